#!/usr/bin/env bash
# The package test's own checks fail a package that lacks what they check:
# packages made here, each with one fault in its fields (a dependency
# missing, another version), go through tools/package_test.sh --inspect,
# which must name that fault; one with both dependencies must pass that
# check. Nothing is installed.
# Usage: package_checks_test.sh <source dir>
set -uo pipefail
source_dir=${1:?source dir}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

missing=()
for tool in dpkg-deb lintian readelf tmux; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [[ ${#missing[@]} -gt 0 ]]; then
  if [[ ${CI:-} == true ]]; then
    fail "not installed: ${missing[*]}"
    exit 1
  fi
  echo "SKIP: not installed: ${missing[*]}; the package checks were not tried"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quentaro-package-checks-XXXXXX")
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^project(quentaro VERSION \([^ ]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
revision=$(sed -n '1s/^quentaro ([^-]*-\([^)]*\)).*/\1/p' "$source_dir/data/package/changelog")
both="libc6 (>= 2.34), libncursesw6 (>= 6)"

# make_package NAME VERSION DEPENDS: a package of one program with those fields.
make_package() {
  local stage=$work/$1
  mkdir -p "$stage/DEBIAN" "$stage/usr/bin"
  cp /bin/true "$stage/usr/bin/quentaro"
  cat >"$stage/DEBIAN/control" <<CONTROL
Package: quentaro
Version: $2
Architecture: $(dpkg --print-architecture)
Maintainer: QUENTARO developers <quentaro@example.org>
Section: utils
Priority: optional
Depends: $3
Description: keep alternative DOS boot configurations
 A package the tests make to try the package checks on.
CONTROL
  dpkg-deb --root-owner-group --build "$stage" "$work/$1.deb" >/dev/null
}

# name | version | Depends | a line the checks must print | one they must not
cases=(
  "no-ncurses|$version-$revision|libc6 (>= 2.34)|FAIL: Depends: libc6 (>= 2.34)|"
  "no-libc|$version-$revision|libncursesw6 (>= 6)|FAIL: Depends: libncursesw6 (>= 6)|"
  "both|$version-$revision|$both|ok: its dependencies are computed: $both|FAIL: Depends"
  "other-version|0.0.1-9|$both|FAIL: version 0.0.1-9, expected $version-$revision|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name package_version depends wanted unwanted <<<"$row"
  make_package "$name" "$package_version" "$depends"
  output=$(bash "$source_dir/tools/package_test.sh" --inspect "$work/$name.deb" 2>&1)
  status=$?
  if [[ $output != *"$wanted"* ]]; then
    fail "$name: no \"$wanted\" line; the checks said:"
    sed 's/^/    /' <<<"$output"
  elif [[ -n $unwanted && $output == *"$unwanted"* ]]; then
    fail "$name: \"$unwanted\" said of a package that has it"
  elif [[ $status -eq 0 ]]; then
    fail "$name: the checks passed a package that lacks most of the program"
  else
    pass "$name: $wanted"
  fi
done

if [[ $failures -gt 0 ]]; then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "the package checks find each fault"

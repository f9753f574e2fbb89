#!/usr/bin/env bash
# tools/install_packages.sh --missing names exactly the packages of the rows
# whose check fails, for the use asked, each once; a check it does not know
# is refused. On the real list, no row whose packages are installed counts
# as missing (a check that names the wrong command or file would make CI
# install them at every run and never notice).
#
#   install_packages_test.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?source dir}
work=$(mktemp -d "${TMPDIR:-/tmp}/quentaro-packages-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

mkdir -p "$work/tools" "$work/a-folder"
cp "$source_dir/tools/install_packages.sh" "$work/tools/"
touch "$work/a-file"
# ldconfig lives in /sbin or /usr/sbin only, which the check adds to PATH.
cat >"$work/tools/packages.txt" <<LIST
# a comment line
ci          command ls                       there-command
ci          command quentaro-no-such-tool    gone-command gone-shared  # a comment after a row
ci          command ldconfig                 there-sbin
ci,bench    file $work/a-file                there-file
ci,bench    file $work/no-file               gone-file gone-shared
ci          file $work/a-folder              gone-folder-as-file
ci          folder $work/a-folder            there-folder
bench       folder $work/no-folder           gone-bench
cix         command quentaro-no-such-tool    gone-other-use
LIST
expected_ci=$'gone-command\ngone-shared\ngone-file\ngone-folder-as-file'
missing=$(PATH=/usr/bin:/bin "$work/tools/install_packages.sh" --missing ci)
[[ $missing == "$expected_ci" ]] && pass "ci: the rows that fail, each package once, in order" ||
  fail "ci: expected \"$expected_ci\", got \"$missing\""
missing=$(PATH=/usr/bin:/bin "$work/tools/install_packages.sh" --missing bench)
[[ $missing == $'gone-file\ngone-shared\ngone-bench' ]] && pass "bench: only its own rows" ||
  fail "bench: got \"$missing\""

echo "ci command-or-so ls never" >>"$work/tools/packages.txt"
message=$("$work/tools/install_packages.sh" --missing ci 2>&1 >/dev/null)
status=$?
[[ $status == 2 && $message == *'"command-or-so" is no check'* ]] && pass "an unknown check is refused" ||
  fail "an unknown check: status $status, \"$message\""

if ! command -v dpkg-query >/dev/null; then
  [[ -n ${CI:-} ]] && { fail "dpkg-query is not installed"; exit 1; }
  echo "SKIP: dpkg-query is not installed; the real list was not checked"
  [[ $failures -eq 0 ]] && exit 77 || exit 1
fi
for use in ci bench; do
  while IFS= read -r package; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$'; then
      fail "$use: $package is installed, but its row's check says it is missing"
    fi
  done < <("$source_dir/tools/install_packages.sh" --missing "$use")
done
pass "the real list: every installed package's check finds it"
[[ $failures -eq 0 ]]

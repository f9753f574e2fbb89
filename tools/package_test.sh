#!/usr/bin/env bash
# Builds the Debian package (every compile of it shown, and none may warn),
# checks it with lintian and by its fields and contents, installs it with apt
# into a clean Debian root made by mmdebstrap (only what the package depends
# on; where no root can be made, without the Debian mirror, that is said and
# the machine's own installation below stands alone) and runs it there, then
# installs it on this machine with dpkg -i, runs the installed program from a
# folder of its own (--version, a command-line run on a copy of the installed
# demo drive, F1 in the editor finding the installed help file in tmux, the
# completion as bash-completion loads it, the man page), and removes it with
# dpkg -r, checking that every file is gone and the system's file list is as
# before.
#
# It installs into the system, so it needs root; without root it says why
# and skips (with CI=true it fails). It refuses to run where the package is
# installed already.
#
# With --inspect it only checks a package that is built already (its fields,
# lintian's verdict, its contents and modes), installing nothing: the tests
# run that part on packages of their own that lack what it checks.
#
# Usage: tools/package_test.sh
#        tools/package_test.sh --inspect DEB
set -uo pipefail
inspected=""
if [[ ${1:-} == --inspect ]]; then
  inspected=$(realpath "${2:?--inspect needs the package file}")
fi
cd "$(dirname "$0")/.." || exit 1
source_dir=$PWD

skip_or_fail() {
  if [[ ${CI:-} == true ]]; then
    echo "FAIL: $1" >&2
    exit 1
  fi
  echo "SKIP: $1; the package was not tested"
  exit 0
}
if [[ -n $inspected ]]; then
  for tool in dpkg-deb lintian readelf; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is not installed"
  done
else
  [[ $(id -u) == 0 ]] || skip_or_fail "installing the package needs root"
  for tool in dpkg-deb dpkg-shlibdeps lintian tmux man; do
    command -v "$tool" >/dev/null || skip_or_fail "$tool is not installed"
  done
  if dpkg-query -W -f '${Status}' quentaro 2>/dev/null | grep -q installed; then
    echo "FAIL: the quentaro package is installed already; remove it first (dpkg -r quentaro)" >&2
    exit 1
  fi
fi

# shellcheck source=../tests/e2e/tmux_lib.sh
source tests/e2e/tmux_lib.sh package

# The system's files, as far as a package may touch them.
system_files() {
  find /usr /etc /opt /var/lib/dpkg/info -xdev 2>/dev/null | LC_ALL=C sort
}

installed=0
remove_package() {
  if [[ $installed == 1 ]]; then
    dpkg -r quentaro >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; return 1; }
    installed=0
  fi
}
trap 'remove_package; cleanup' EXIT

version=$(sed -n 's/^project(quentaro VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
revision=$(sed -n '1s/^quentaro ([^-]*-\([^)]*\)).*/\1/p' data/package/changelog)

# ---------------------------------------------------------------------------
if [[ -n $inspected ]]; then
  deb=$inspected
else
  echo "== building the package"
  # From clean objects, so that the log shows every compile's warnings.
  [[ -f build-package/build.ninja ]] && cmake --build build-package --target clean >/dev/null 2>&1
  if ! cmake --workflow --preset package >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    echo "FAIL: the package did not build"
    exit 1
  fi
  if grep -q 'warning:' "$work/build.log"; then
    fail "the package's build warns:"
    grep -B2 -A6 'warning:' "$work/build.log" | head -60
  else
    pass "the package's build prints no warning"
  fi
  deb=build-package/quentaro_${version}-${revision}_$(dpkg --print-architecture).deb
fi
if [[ -f $deb ]]; then
  pass "the package is $deb ($(stat -c %s "$deb") bytes)"
else
  fail "no $deb was made"
  finish_checks
fi

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Version) == "$version-$revision" ]] && pass "its version is the project's: $(field Version)" ||
  fail "version $(field Version), expected $version-$revision"
[[ $(field Depends) == *libc6* && $(field Depends) == *libncursesw6* ]] &&
  pass "its dependencies are computed: $(field Depends)" || fail "Depends: $(field Depends)"
# What image drives (mtools) and the advice for other image formats
# (qemu-img) need, the completion and the applying of --diff's output.
suggests=$(field Suggests)
missing_suggestions=""
for package in bash-completion patch mtools qemu-utils; do
  [[ ", $suggests," == *", $package,"* ]] || missing_suggestions+=" $package"
done
[[ -z $missing_suggestions ]] && pass "it suggests $suggests" ||
  fail "Suggests: $suggests (lacks$missing_suggestions)"

lintian --pedantic "$deb" >"$work/lintian" 2>&1
if grep -q '^E:' "$work/lintian"; then
  fail "lintian reports errors:"
  cat "$work/lintian"
else
  pass "lintian reports no error"
  grep -E '^[WIP]:' "$work/lintian" | sed 's/^/    lintian: /'
fi

# Every file a user finds, with its mode; everything root's.
dpkg-deb -c "$deb" >"$work/contents"
expect_entry() {
  local mode=$1 path=$2
  if grep -qE "^$mode root/root +[0-9]+ [0-9-]+ [0-9:]+ \./$path\$" "$work/contents"; then
    pass "$mode root/root /$path"
  else
    fail "no $mode root/root entry for /$path: $(grep -F "./$path" "$work/contents" || echo missing)"
  fi
}
expect_entry -rwxr-xr-x usr/bin/quentaro
expect_entry -rw-r--r-- usr/share/quentaro/QUENTARO.DAT
expect_entry -rw-r--r-- usr/share/man/man1/quentaro.1.gz
expect_entry -rw-r--r-- usr/share/doc/quentaro/copyright
expect_entry -rw-r--r-- usr/share/doc/quentaro/changelog.Debian.gz
expect_entry -rw-r--r-- usr/share/doc/quentaro/GUIDE.md.gz
expect_entry -rw-r--r-- usr/share/bash-completion/completions/quentaro
for file in KELMAR.DAT CONFIG.OPT AUTOEXEC.OPT; do
  expect_entry -rw-r--r-- "usr/share/doc/quentaro/examples/demo/$file"
done
while IFS= read -r example; do
  mode=-rw-r--r--
  [[ -x data/examples/$example ]] && mode=-rwxr-xr-x
  expect_entry "$mode" "usr/share/doc/quentaro/examples/$example"
done < <(cd data/examples && find . -type f | sed 's|^\./||')
odd=$(grep -vE '^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) root/root ' "$work/contents")
[[ -z $odd ]] && pass "every entry is 0755 or 0644 and root's" || fail "odd entries: $odd"

mkdir -p "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
program_size=$(stat -c %s "$work/unpacked/usr/bin/quentaro")
if readelf -S "$work/unpacked/usr/bin/quentaro" | grep -qE '\.(symtab|debug_)'; then
  fail "the program is not stripped"
else
  pass "the program is stripped ($program_size bytes)"
fi

[[ -z $inspected ]] || finish_checks

# ---------------------------------------------------------------------------
echo "== installing it into a clean Debian root"
# As a user installs it: apt-get install ./quentaro_*.deb, which takes from
# the Debian mirror only what the package declares it depends on.
clean_root_install() {
  local suite root=$work/clean-root name
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if ! command -v mmdebstrap >/dev/null || [[ -z $suite ]]; then
    # CI installs mmdebstrap (tools/packages.txt): there, its absence fails.
    local missing="no clean root (mmdebstrap or the release's code name is missing)"
    if [[ ${CI:-} == true ]]; then
      fail "$missing"
    else
      echo "SKIP: $missing; the package is installed on this machine only"
    fi
    return
  fi
  if ! mmdebstrap --variant=apt "$suite" "$root" >"$work/mmdebstrap.log" 2>&1; then
    echo "SKIP: no clean $suite root could be made (mmdebstrap needs the Debian mirror: $(tail -1 "$work/mmdebstrap.log")); the package is installed on this machine only"
    rm -rf "$root"
    return
  fi
  name=$(basename "$deb")
  cp "$deb" "$root/tmp/$name"
  if chroot "$root" apt-get update -q >"$work/root-install.log" 2>&1 &&
    chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
      --no-install-recommends "/tmp/$name" >>"$work/root-install.log" 2>&1; then
    pass "apt-get installs it into a clean $suite root with what it depends on"
    [[ $(chroot "$root" quentaro --version 2>&1) == "quentaro $version" ]] &&
      pass "the program runs there: --version says quentaro $version" ||
      fail "--version in the clean root: $(chroot "$root" quentaro --version 2>&1)"
    if chroot "$root" sh -c 'mkdir /tmp/drive && cp -R /usr/share/doc/quentaro/examples/demo/. /tmp/drive &&
        cd /tmp/drive && QUENTARO_DRIVES=C=/tmp/drive quentaro B+ D+ && test -s CONFIG.SYS' \
      >"$work/root-run.out" 2>&1; then
      pass "a command-line run on the installed demo drive writes CONFIG.SYS there"
    else
      fail "the run in the clean root failed: $(cat "$work/root-run.out")"
    fi
  else
    tail -20 "$work/root-install.log"
    fail "apt-get could not install it into a clean $suite root"
  fi
  rm -rf "$root"
}
clean_root_install

# ---------------------------------------------------------------------------
echo "== installing it"
system_files >"$work/before"
if dpkg -i "$deb" >"$work/install.log" 2>&1; then
  installed=1
  pass "dpkg -i installs it"
else
  cat "$work/install.log"
  fail "dpkg -i failed"
  finish_checks
fi

# From a folder of its own, nothing of the work tree in reach.
away=$work/away
mkdir -p "$away"
cd "$away" || exit 1
[[ $(command -v quentaro) == /usr/bin/quentaro ]] && pass "quentaro is /usr/bin/quentaro" ||
  fail "quentaro is $(command -v quentaro)"
[[ $(quentaro --version) == "quentaro $version" ]] && pass "--version says quentaro $version" ||
  fail "--version says $(quentaro --version)"

drive=$work/drive
cp -R /usr/share/doc/quentaro/examples/demo "$drive"
cd "$drive" || exit 1
if QUENTARO_DRIVES="C=$drive" quentaro /C B+ D+ >"$work/run.out" 2>&1; then
  pass "a command-line run on a copy of the installed demo drive ends with status 0"
else
  fail "the run on the demo drive failed: $(cat "$work/run.out")"
fi
on=$(QUENTARO_DRIVES="C=$drive" quentaro --list | sed -n 's/^  \([A-Z]\)  on .*/\1/p' | paste -sd '')
[[ $on == BD ]] && pass "the run turned on B and D only" || fail "options on after the run: $on"
[[ -s CONFIG.SYS && -s AUTOEXEC.BAT ]] && pass "the run wrote CONFIG.SYS and AUTOEXEC.BAT" ||
  fail "the run wrote no start-up files: $(ls)"

# F1 in the editor: the help file is the installed one (none in the drive).
[[ ! -e $drive/QUENTARO.DAT ]] || fail "the demo drive holds a help file of its own"
start editor "cd '$drive' && env QUENTARO_DRIVES='C=$drive' QUENTARO_CAPSLOCK=off ESCDELAY=25 quentaro"
if wait_for editor "Veltrano"; then
  tm send-keys -t editor F1
  if wait_for editor "The option editor"; then
    pass "F1 in the installed editor shows the help from /usr/share/quentaro"
  else
    fail "F1 shows no help"
    show_screen editor
  fi
  tm send-keys -t editor Escape
  wait_gone editor "The option editor"
  tm send-keys -t editor Escape
  check_end editor 0
else
  fail "the installed editor did not open"
  show_screen editor
fi
cd "$away" || exit 1

# The completion as bash-completion finds it, and the man page.
registered=$(bash -c 'source /usr/share/bash-completion/bash_completion; __load_completion quentaro; complete -p quentaro' 2>&1)
[[ $registered == "complete -F _quentaro quentaro" ]] && pass "bash-completion loads the completion" ||
  fail "bash-completion's loader gives: $registered"
[[ $(man -w quentaro 2>&1) == /usr/share/man/man1/quentaro.1.gz ]] && pass "man finds quentaro(1)" ||
  fail "man -w quentaro: $(man -w quentaro 2>&1)"
MANWIDTH=80 man quentaro 2>/dev/null | grep -q '^EXAMPLES' && pass "the man page shows its EXAMPLES" ||
  fail "man quentaro shows no EXAMPLES section"

# ---------------------------------------------------------------------------
echo "== removing it"
listed=$(dpkg -L quentaro | grep -vx '/\.')
if remove_package; then
  pass "dpkg -r removes it"
else
  fail "dpkg -r failed"
fi
left=""
while IFS= read -r path; do
  [[ -e $path ]] && ! grep -qxF "$path" "$work/before" && left+=" $path"
done <<<"$listed"
[[ -z $left ]] && pass "every file the package brought is gone" || fail "left behind:$left"
dpkg-query -W -f '${Status}' quentaro 2>/dev/null | grep -q installed &&
  fail "dpkg still lists quentaro: $(dpkg-query -W -f '${Status}' quentaro)"
system_files >"$work/after"
if cmp -s "$work/before" "$work/after"; then
  pass "the system's files are as before the installation"
else
  fail "the system's files differ from before the installation:"
  diff "$work/before" "$work/after" | head -20
fi

finish_checks

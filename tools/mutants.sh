#!/usr/bin/env bash
# Plants each small fault of tests/mutants/*.patch, one at a time, in a
# scratch copy of the working tree, rebuilds, runs the unit and end-to-end
# tests, and lists the faults that no test caught. The working tree and its
# build folders are never touched.
#
#   tools/mutants.sh [PATCH...]     (default: every tests/mutants/*.patch)
#
# Every patch is first tried on the copy: one that no longer applies is
# stale (the code it changes has moved on) and is named as such, without a
# build. Exit statuses:
#   0  every patch applied and every fault was caught
#   1  a fault was not caught (a survivor: a test is missing)
#   2  the unchanged copy does not build or pass its tests, or no such patch
#   3  no survivor, but a patch is stale: it no longer applies (refresh it)
#   4  no survivor and none stale, but a patch does not build
# Each kind has its own summary line at the end ("mutants: not caught: ...",
# "mutants: stale, no longer apply: ...", "mutants: do not build: ...").
set -u

repo="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${MUTANT_JOBS:-8}"

if [ "$#" -gt 0 ]; then
  patches=("$@")
else
  patches=("$repo"/tests/mutants/*.patch)
fi
for i in "${!patches[@]}"; do
  case "${patches[$i]}" in /*) ;; *) patches[$i]="$PWD/${patches[$i]}" ;; esac
  if [ ! -f "${patches[$i]}" ]; then
    echo "mutants: no such patch: ${patches[$i]}" >&2
    exit 2
  fi
done

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quentaro-mutants-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
# Some end-to-end tests run the program as another user, who must reach it.
chmod 755 "$scratch"
tree="$scratch/tree"
mkdir -p "$tree"

# The files of the working tree as they are now, edits and new files
# included, without build folders or anything git ignores.
(cd "$repo" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf -) | tar -xf - -C "$tree"
# A repository of its own, so that git apply works on the copy wherever the
# scratch folder lies.
git -C "$tree" init -q

build="$tree/build"
log="$scratch/log"

build_and_test() {
  cmake --build "$build" -j"$jobs" >"$log" 2>&1 || return 2
  ctest --test-dir "$build" -j"$jobs" --stop-on-failure --timeout 300 >>"$log" 2>&1 || return 1
  return 0
}

# A patch that no longer applies is told apart before anything is built.
applying=()
stale=()
for patch in "${patches[@]}"; do
  if git -C "$tree" apply --check "$patch" >/dev/null 2>&1; then
    applying+=("$patch")
  else
    stale+=("$(basename "$patch" .patch)")
  fi
done
for name in "${stale[@]}"; do printf '  %-32s STALE: no longer applies\n' "$name"; done

caught=()
survived=()
broken=()
if [ "${#applying[@]}" -gt 0 ]; then
  echo "mutants: building the unchanged copy in $tree"
  if ! cmake -S "$tree" -B "$build" -G Ninja >"$log" 2>&1 || ! build_and_test; then
    echo "mutants: the unchanged copy does not build or pass its tests:" >&2
    tail -n 30 "$log" >&2
    exit 2
  fi
fi
for patch in "${applying[@]}"; do
  name="$(basename "$patch" .patch)"
  # The patch's first line says what fault it plants.
  what="$(head -n 1 "$patch")"
  git -C "$tree" apply "$patch"
  build_and_test
  result=$?
  git -C "$tree" apply -R "$patch"
  case $result in
    0)
      printf '  %-32s NOT CAUGHT: %s\n' "$name" "$what"
      survived+=("$name")
      ;;
    1)
      failed="$(grep -m 1 -E '^[[:space:]]*[0-9]+ - ' "$log" | sed 's/^[[:space:]]*[0-9]* - //')"
      [ -n "$failed" ] || failed="$(grep -m 1 -E '\*\*\*Failed|Failed  ' "$log" | sed 's/^ *//')"
      printf '  %-32s caught by %s\n' "$name" "${failed:-a failing test}"
      caught+=("$name")
      ;;
    *)
      printf '  %-32s does not build\n' "$name"
      broken+=("$name")
      ;;
  esac
done
# Leave the copy's build as the unchanged tree gives it (for a rerun by hand).
[ "${#applying[@]}" -eq 0 ] || cmake --build "$build" -j"$jobs" >/dev/null 2>&1

echo "mutants: ${#patches[@]} planted, ${#caught[@]} caught, ${#survived[@]} not caught," \
  "${#stale[@]} stale, ${#broken[@]} do not build"
[ "${#survived[@]}" -eq 0 ] || echo "mutants: not caught: ${survived[*]}"
[ "${#stale[@]}" -eq 0 ] || echo "mutants: stale, no longer apply: ${stale[*]}"
[ "${#broken[@]}" -eq 0 ] || echo "mutants: do not build: ${broken[*]}"
[ "${#survived[@]}" -eq 0 ] || exit 1
[ "${#stale[@]}" -eq 0 ] || exit 3
[ "${#broken[@]}" -eq 0 ] || exit 4
exit 0

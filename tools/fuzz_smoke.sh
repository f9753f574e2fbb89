#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UBSan) and runs
# every one for a short time from its seed corpus, all side by side. A
# target whose own checks fail on an input (an oracle that no longer knows
# what the program does, say) or that crashes fails the run, with the
# input it failed on named.
#
#   tools/fuzz_smoke.sh [SECONDS]     (default 15 a target)
#
# The seeds are the project's own files where it has some of the kind (the
# demo drive's data file and templates, the help source and the help file
# compiled from it), the small inputs of fuzz/seeds/TARGET/, and a few
# disk-image sectors and a small floppy made here. Nothing is written outside the fuzz build
# folder (build-fuzz, or FUZZ_BUILD) and a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-15}"
build="${FUZZ_BUILD:-build-fuzz}"
jobs=$(nproc 2>/dev/null || echo 2)

command -v clang++ >/dev/null || { echo "fuzz_smoke: clang++ is not installed (Debian: clang)" >&2; exit 2; }
generator=()
command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DQUENTARO_FUZZ=ON -DQUENTARO_TESTS=OFF \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
bin="$(cd "$build" && pwd)/fuzz"

work="$(mktemp -d "${TMPDIR:-/tmp}/quentaro-fuzz-smoke-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# A 1.44 MB floppy's boot sector (FAT12), and an MBR with one FAT16
# partition; the image probe's input starts with its two control bytes
# (no partition named, no length added).
floppy_boot_sector() {
  printf '\353\074\220MSDOS5.0\000\002\001\001\000\002\340\000\100\013\360\011\000'
  head -c 486 /dev/zero
  printf '\125\252'
}
partition_table() {
  printf '\353\143\220'
  head -c 443 /dev/zero
  printf '\200\000\000\000\006\000\000\000\000\010\000\000\000\000\001\000'
  head -c 48 /dev/zero
  printf '\125\252'
}

seed() {  # seed TARGET FILE...: copies the files into the target's corpus
  local target="$1"
  shift
  mkdir -p "$work/corpus/$target"
  [ "$#" -eq 0 ] || cp "$@" "$work/corpus/$target/"
}

for source in fuzz/fuzz_*.cpp; do
  target="$(basename "$source" .cpp)"
  seed "$target"
  [ ! -d "fuzz/seeds/$target" ] || cp fuzz/seeds/"$target"/* "$work/corpus/$target/"
done
seed fuzz_data_file data/demo/KELMAR.DAT
seed fuzz_generator data/demo/CONFIG.OPT data/demo/AUTOEXEC.OPT
seed fuzz_template_check data/demo/CONFIG.OPT data/demo/AUTOEXEC.OPT
seed fuzz_help_source data/help/quentaro-help.txt
seed fuzz_help_file "$build/share/quentaro/QUENTARO.DAT"
{ printf '\377\000'; floppy_boot_sector; } >"$work/corpus/fuzz_image_probe/floppy"
{ printf '\001\001'; partition_table; } >"$work/corpus/fuzz_image_probe/partition_table"
# The FAT check's input: a small FAT12 of its own after a first byte 0, and
# where dosfstools is installed a whole 160 KB floppy after a first byte 255.
{ printf '\000'; head -c 2048 /dev/zero; } >"$work/corpus/fuzz_fat_check/fat12_empty"
mkfs=$(PATH=$PATH:/usr/sbin:/sbin command -v mkfs.fat || true)
if [ -n "$mkfs" ] && "$mkfs" -C "$work/floppy.img" 160 >/dev/null 2>&1; then
  { printf '\377'; cat "$work/floppy.img"; } >"$work/corpus/fuzz_fat_check/floppy"
fi

pids=()
targets=()
for source in fuzz/fuzz_*.cpp; do
  target="$(basename "$source" .cpp)"
  mkdir -p "$work/run/$target"
  (cd "$work/run/$target" &&
    TMPDIR="$work/run/$target" exec "$bin/$target" -max_total_time="$seconds" \
      -artifact_prefix="$work/run/$target/" -print_final_stats=1 "$work/corpus/$target" \
      >"$work/run/$target.log" 2>&1) &
  pids+=("$!")
  targets+=("$target")
done

failed=()
for i in "${!pids[@]}"; do
  target="${targets[$i]}"
  if wait "${pids[$i]}"; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/run/$target.log")"
    printf '  %-22s %s inputs in %ss\n' "$target" "${runs:-?}" "$seconds"
  else
    failed+=("$target")
    printf '  %-22s FAILED\n' "$target"
    tail -n 25 "$work/run/$target.log" | sed 's/^/    /'
    for input in "$work/run/$target"/crash-* "$work/run/$target"/leak-* "$work/run/$target"/timeout-*; do
      [ -f "$input" ] || continue
      echo "    the input, as C escapes: $(od -An -c "$input" | tr -s ' \n' ' ' | head -c 400)"
    done
  fi
done
[ "${#failed[@]}" -eq 0 ] || { echo "fuzz_smoke: failed: ${failed[*]}" >&2; exit 1; }
echo "fuzz_smoke: ${#targets[@]} targets ran ${seconds}s each, nothing found"

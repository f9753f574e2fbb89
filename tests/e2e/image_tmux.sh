#!/usr/bin/env bash
# The option editor on an image drive, inside tmux: the demo drive packed
# into a FAT floppy image, mapped as C: (the host's current directory lies
# on no drive). The same keys on a folder copy of the demo give the files
# that the image must hold afterwards, with the same dates and times; the
# image's file system stays clean; Esc leaves the image byte for byte as it
# was; a save after another run wrote the image is noticed; a full root
# directory is a full disk.
#
# Usage: bash image_tmux.sh <quentaro binary> <build dir>
set -uo pipefail

binary=${1:?usage: image_tmux.sh <quentaro binary> <build dir>}
here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=tmux_lib.sh
source "$here/tmux_lib.sh" image

binary=$(built "$binary") || exit 1

mkfs=$(command -v mkfs.fat || echo /usr/sbin/mkfs.fat)
fsck=$(command -v fsck.fat || echo /usr/sbin/fsck.fat)
if ! command -v mcopy >/dev/null 2>&1 || [[ ! -x $mkfs || ! -x $fsck ]]; then
  if [[ ${CI:-} == true ]]; then
    echo "FAIL: mtools and dosfstools are needed for the image drive tests"
    exit 1
  fi
  echo "SKIP: mtools or dosfstools is not installed; the image drive tests did not run"
  exit 0
fi
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
unset QUENTARO_CWD

# The demo's files with old even-second times, in a folder ($1/folder) and
# packed into a floppy image ($1/c.img).
new_drives() {
  local dir=$work/$1
  mkdir -p "$dir/folder" "$dir/out"
  cp -R "$demo"/. "$dir/folder"/
  touch -d '2001-02-03 04:05:06' "$dir/folder/KELMAR.DAT"
  touch -d '1999-12-31 23:58:00' "$dir/folder/CONFIG.OPT"
  touch -d '2000-06-15 12:30:10' "$dir/folder/AUTOEXEC.OPT"
  "$mkfs" -C "$dir/c.img" 1440 >/dev/null
  mcopy -m -i "$dir/c.img" "$dir/folder"/* ::/
  cp "$dir/c.img" "$dir/c.img.before"
}

# Starts the editor of session $1 on the image ($2 = image) or the folder.
open_on() {
  local name=$1 kind=$2 dir=$work/$1 mapping
  [[ $kind == image ]] && mapping="C=$dir/c.img" || mapping="C=$dir/folder"
  local cwd=$dir
  [[ $kind == folder ]] && cwd=$dir/folder
  start "$name-$kind" "cd '$cwd' && env QUENTARO_DRIVES='$mapping' QUENTARO_CAPSLOCK=off ESCDELAY=25 '$binary'"
  wait_for "$name-$kind" "Veltrano  ( Vers: 2.3 )" && return 0
  fail "$name-$kind: the editor did not open"
  show_screen "$name-$kind"
  return 1
}

# Each file of the image, its bytes and its time, as "name size mtime md5".
image_files() {
  local dir=$work/$1 out=$work/$1/out
  rm -rf "$out" && mkdir -p "$out"
  mcopy -n -m -i "$dir/c.img" '::/*' "$out/" 2>/dev/null
  folder_files "$out"
}
folder_files() {
  (cd "$1" && for f in *; do echo "$f $(stat -c '%s %Y' "$f") $(md5sum <"$f" | cut -c1-32)"; done)
}

# F3 after B and W are toggled: the image ends as the folder does.
new_drives save
if open_on save image && open_on save folder; then
  for kind in image folder; do
    press save-$kind "═ Option B is now OFF ═" b
    press save-$kind "═ Option W is now ON  ═" w
    tm send-keys -t save-$kind F3
  done
  if check_end save-image 0 && check_end save-folder 0; then
    if diff <(folder_files "$work/save/folder") <(image_files save) >"$work/save/changes"; then
      pass "save: the image holds the files the folder run wrote, with their times"
    else
      fail "save: the image and the folder differ:"
      sed 's/^/    /' "$work/save/changes"
    fi
    "$fsck" -n "$work/save/c.img" >"$work/save/fsck" 2>&1 &&
      pass "save: fsck.fat -n finds the image clean" || fail "save: $(cat "$work/save/fsck")"
    [[ $(mdir -a -b -i "$work/save/c.img" ::/ | grep -c '~Q') == 0 ]] ||
      fail "save: a temporary file was left in the image"
  fi
fi

# Esc: nothing is written, not a byte of the image.
new_drives abort
if open_on abort image; then
  press abort-image "═ Option B is now OFF ═" b
  tm send-keys -t abort-image Escape
  if check_end abort-image 0; then
    cmp -s "$work/abort/c.img" "$work/abort/c.img.before" &&
      pass "abort: the image is byte for byte as it was" || fail "abort: the image changed"
  fi
fi

# Another run saves into the image while the editor is open: F3 notices
# (the editor's listing and copies of the image are dropped under the lock);
# Esc goes back to the editor, whose own Esc then ends the run.
new_drives changed
if open_on changed image; then
  press changed-image "═ Option B is now OFF ═" b
  (cd "$work/changed" && env QUENTARO_DRIVES="C=$work/changed/c.img" "$binary" C+ \
    </dev/null >/dev/null 2>&1) || fail "changed: the other run failed"
  press changed-image "has been changed by another run since the editor read it." F3
  press changed-image "Nothing was saved" Escape
  tm send-keys -t changed-image Escape
  check_end changed-image 0
fi

# A root directory without a free entry (a floppy's 224): F3 shows a full
# disk in DOS's words, in one box (no hardware failure), and the run ends
# with status 1, the image clean and its files as they were.
new_drives full
mkdir -p "$work/full/fill"
for i in $(seq 1 221); do echo f >"$work/full/fill/F$i.TXT"; done
mcopy -i "$work/full/c.img" "$work/full/fill"/* ::/
cp "$work/full/c.img" "$work/full/c.img.before"
if open_on full image; then
  press full-image "═ Option B is now OFF ═" b
  if press full-image "I/O Error: Disk is full" F3; then
    screen_of full-image | grep -q "Hardware failure" && fail "full: a hardware failure is shown"
    # The box drops the keys typed before it waits: a key until it ends.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      tm send-keys -t full-image x
      sleep 0.3
      screen_of full-image | grep -q RUN-ENDED && break
    done
    if check_end full-image 1; then
      ! screen_of full-image | grep -qE "Hardware failure|Disk is full" ||
        fail "full: the trouble is told again after the box: $(screen_of full-image | grep -E 'Hardware|full')"
      cmp -s "$work/full/c.img" "$work/full/c.img.before" &&
        pass "full: the image is byte for byte as it was" || fail "full: the image changed"
    fi
  fi
fi

finish_checks

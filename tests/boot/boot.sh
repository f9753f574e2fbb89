#!/bin/bash
# boot.sh - a real FreeDOS kernel as the judge.
#
#   boot.sh missing             the tools a boot needs that are not installed
#                               (with their Debian packages), "" when none
#   boot.sh make IMG            make a bootable FreeDOS FAT32 hard-disk image;
#                               exits 77 (skipped) naming the missing tools,
#                               or 1 where CI=true, which installs them
#   boot.sh run IMG OUTDIR [options]
#                               boot IMG headless in QEMU, capture the screen
#                               and the files AUTOEXEC writes, quit QEMU
#       --key K       type key K (a digit, or "ret" for Enter) with the
#                     monitor's sendkey once the kernel's menu is on screen
#                     (else MENUDEFAULT decides)
#       --menu-text T text that shows the menu is waiting (default: the
#                     kernel's own prompt, see MENU_RE below)
#       --done FILE   file in the image whose appearance ends the run
#                     (default DONE.TXT); every *.TXT of the root is fetched
#       --timeout S   give up after S seconds (default 40); QEMU always ends
#       --probe       at the first steady C:\> prompt type SET>C:\ENVP.TXT and
#                     ECHO done>C:\DONE.TXT (for files that write no DONE.TXT)
#
# Output in OUTDIR: screen.txt (last 25-line text screen), transcript.txt
# (every screen line seen, scrolling merged), files/<NAME> (root *.TXT files
# read back with mtools), status (done|timeout), qemu.log.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
MAT=$HERE/freedos
PART_OFF_SECT=2048
PART_OFF=$((PART_OFF_SECT * 512))
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
PATH=$PATH:/usr/sbin:/sbin

missing_tools() {
  local missing=() tool
  for tool in qemu-system-i386:qemu-system-x86 python3:python3 mcopy:mtools mdir:mtools \
    mattrib:mtools mdel:mtools mkfs.fat:dosfstools sfdisk:fdisk; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || missing+=("${tool%%:*} (${tool##*:})")
  done
  [ "${#missing[@]}" -eq 0 ] || echo "${missing[*]}"
}

make_image() {
  local img=$1 mb=${2:-64} missing
  missing=$(missing_tools)
  if [ -n "$missing" ]; then
    [ "${CI:-}" = true ] && { echo "needs $missing, which CI must install" >&2; return 1; }
    echo "SKIP: needs $missing"
    return 77
  fi
  mkdir -p "$(dirname "$img")" || return 1
  rm -f "$img"
  truncate -s "${mb}M" "$img"
  # MBR: one FAT32 (LBA) partition at 1 MiB, active
  echo "start=$PART_OFF_SECT, type=c, bootable" | sfdisk -q "$img" >/dev/null || return 1
  local psect=$(( mb * 2048 - PART_OFF_SECT ))
  # CHS fields of the entry in QEMU's geometry (16 heads, 63 sectors), so
  # that the kernel does not warn about a "suspect partition"
  python3 - "$img" $PART_OFF_SECT $(( mb * 2048 - 1 )) <<'EOF'
import sys
img, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def chs(l):
    c, r = divmod(l, 16 * 63); h, s = divmod(r, 63); s += 1
    c = min(c, 1023)
    return bytes([h, ((c >> 2) & 0xc0) | s, c & 0xff])
with open(img, 'r+b') as f:
    f.seek(0x1be + 1); f.write(chs(first))
    f.seek(0x1be + 5); f.write(chs(last))
EOF
  # FAT32 in place, hidden sectors = partition start, 1 sector per cluster
  mkfs.fat -F 32 -s 1 -g 16/63 -h $PART_OFF_SECT --offset=$PART_OFF_SECT -n FREEDOS \
    -i 12345678 "$img" $((psect / 2)) >/dev/null || return 1
  # MBR code: bytes 0..445 only (the partition table stays): a 60-line
  # standard MBR (mbr.asm, assembled with nasm as mbr.bin)
  local mbr=$HERE/mbr.bin
  [ -s "$mbr" ] || nasm -f bin -o "$mbr" "$HERE/mbr.asm" || return 1
  dd if="$mbr" of="$img" bs=1 count=446 conv=notrunc status=none
  # FreeDOS FAT32 boot code: jump (0..2) and code (0x5A..0x1FF), keeping the
  # new BPB (3..0x59) - what SYS does. Into the boot sector and its backup.
  local bk
  bk=$(python3 - "$img" $PART_OFF <<'EOF'
import struct, sys
img, off = sys.argv[1], int(sys.argv[2])
with open(img, 'rb') as f:
    f.seek(off); bs = f.read(512)
print(struct.unpack_from('<H', bs, 0x32)[0])
EOF
)
  for s in 0 "$bk"; do
    local at=$(( PART_OFF_SECT + s ))
    dd if="$MAT/BOOT.BSS" of="$img" bs=1 count=3 seek=$((at*512)) conv=notrunc status=none
    dd if="$MAT/BOOT.BSS" of="$img" bs=1 skip=90 count=422 seek=$((at*512+90)) conv=notrunc status=none
  done
  # boot drive number 0x80 in the BPB (the code stores DL there too)
  printf '\x80' | dd of="$img" bs=1 seek=$((PART_OFF + 0x40)) conv=notrunc status=none
  mcopy -i "$img@@$PART_OFF" "$MAT/KERNEL.SYS" "$MAT/COMMAND.COM" "$MAT/FDAPM.COM" ::/ || return 1
  mattrib -i "$img@@$PART_OFF" +s +h ::/KERNEL.SYS
}

run_image() {
  local img=$1 out=$2; shift 2
  local key="" menutext="" probe="" done_file=DONE.TXT timeout=40
  while [ $# -gt 0 ]; do
    case $1 in
      --key) key=$2; shift 2 ;;
      --menu-text) menutext=$2; shift 2 ;;
      --done) done_file=$2; shift 2 ;;
      --timeout) timeout=$2; shift 2 ;;
      --probe) probe=--probe; shift ;;
      *) echo "boot.sh: unknown option $1" >&2; return 2 ;;
    esac
  done
  rm -rf "$out"; mkdir -p "$out/files" "$out/frames"
  local mon=$out/mon.sock
  # the done-file must not be left over from an earlier boot
  mdel -i "$img@@$PART_OFF" "::/$done_file" 2>/dev/null
  qemu-system-i386 -display none -m 16 -no-reboot \
    -drive file="$img",format=raw,if=ide,index=0,cache=writethrough \
    -boot c -monitor unix:"$mon",server,nowait \
    -serial none -parallel none -net none > "$out/qemu.log" 2>&1 &
  local qpid=$!
  echo $qpid > "$out/qemu.pid"
  python3 "$HERE/watch.py" --mon "$mon" --img "$img@@$PART_OFF" --out "$out" \
      --done "$done_file" --timeout "$timeout" $probe ${key:+--key "$key"} \
      ${menutext:+--menu-text "$menutext"} --pid $qpid
  local rc=$?
  # QEMU always ends: monitor quit was sent by watch.py; make sure
  for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 $qpid 2>/dev/null || break; sleep 0.2; done
  kill -0 $qpid 2>/dev/null && kill $qpid 2>/dev/null
  sleep 0.2; kill -0 $qpid 2>/dev/null && kill -9 $qpid 2>/dev/null
  wait $qpid 2>/dev/null
  # read back the files AUTOEXEC wrote (QEMU is gone, the image is quiet)
  mdir -b -i "$img@@$PART_OFF" ::/ 2>/dev/null | sed 's#^::/##' | while read -r n; do
    case ${n^^} in *.TXT) mcopy -n -i "$img@@$PART_OFF" "::/$n" "$out/files/${n^^}" ;; esac
  done
  return $rc
}

case ${1:-} in
  missing) missing_tools ;;
  make) shift; make_image "$@" ;;
  run) shift; run_image "$@" ;;
  *) sed -n '2,25p' "$0"; exit 2 ;;
esac

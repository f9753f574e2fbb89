#!/usr/bin/env bash
# Disk images for the tests of image drives, made with dosfstools, sfdisk and
# mtools: FAT12, FAT16 and FAT32, as the whole file or in an MBR partition.
# Sourced by the terminal tests for its functions, and run by the C++ tests:
#   disk_images.sh make IMAGE FAT LAYOUT [LABEL]   prints the file system's offset
#   disk_images.sh put IMAGE OFFSET HOSTFILE DOSPATH [ATTRIBUTE...]
#   disk_images.sh check IMAGE OFFSET              fsck.fat -n of the file system
#   disk_images.sh missing                          the tools not installed
# FAT is 12, 16 or 32. LAYOUT is whole (the file is the file system: a 1.44 MB
# floppy for FAT12), mbr1 (partition 1 of an MBR) or mbr2 (partition 2, after
# a FAT12 partition 1 labelled FIRST). The files are sparse and small: FAT16
# 8 MB, FAT32 40 MB (the least with enough clusters for FAT32 at 512 bytes a
# cluster), FAT12 in a partition 1 MB.

# Which of the tools the images need are missing, with their Debian packages.
disk_images_missing() {
  local missing=() tool
  disk_images_env
  for tool in mkfs.fat:dosfstools fsck.fat:dosfstools sfdisk:fdisk mcopy:mtools mattrib:mtools \
    mmd:mtools mtype:mtools; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || missing+=("${tool%%:*} (${tool##*:})")
  done
  [ "${#missing[@]}" -eq 0 ] || echo "${missing[*]}"
}

# mtools with no configuration of the user's, and the sbin tools found.
disk_images_env() {
  export MTOOLSRC=/dev/null
  PATH=$PATH:/sbin:/usr/sbin
}

# The size in KiB and the MBR type of a file system of FAT bits.
disk_images_size() {
  case "$1:$2" in
  12:whole) echo 1440 ;;
  12:*) echo 1024 ;;
  16:*) echo 8192 ;;
  32:*) echo 40960 ;;
  *) return 1 ;;
  esac
}

disk_images_type() {
  case "$1" in 12) echo 01 ;; 16) echo 06 ;; 32) echo 0c ;; esac
}

# disk_image_make IMAGE FAT LAYOUT [LABEL]: makes the image afresh and
# prints the byte offset of the file system of FAT bits in it.
disk_image_make() {
  local image=$1 fat=$2 layout=$3 label=${4:-QUENTARO} kib start
  disk_images_env
  kib=$(disk_images_size "$fat" "$layout") || {
    echo "disk_image_make: FAT $fat?" >&2
    return 2
  }
  rm -f "$image"
  case "$layout" in
  whole)
    truncate -s "${kib}K" "$image" && mkfs.fat -F "$fat" -s 1 -i 2a2a2a2a -n "$label" "$image" \
      >/dev/null || return 1
    echo 0
    ;;
  mbr1 | mbr2)
    start=2048
    local table="label: dos"$'\n'
    if [ "$layout" = mbr2 ]; then
      table+="start=2048, size=2048, type=01"$'\n'
      start=4096
    fi
    table+="start=$start, size=$((kib * 2)), type=$(disk_images_type "$fat")"$'\n'
    truncate -s "$((start / 2 + kib))K" "$image" &&
      printf '%s' "$table" | sfdisk -q --no-reread --no-tell-kernel "$image" >/dev/null || return 1
    if [ "$layout" = mbr2 ]; then
      mkfs.fat -F 12 -s 1 -i 1a1a1a1a -n FIRST --offset=2048 -h 2048 "$image" 1024 \
        >/dev/null 2>&1 || return 1
    fi
    mkfs.fat -F "$fat" -s 1 -i 2a2a2a2a -n "$label" --offset="$start" -h "$start" "$image" "$kib" \
      >/dev/null 2>&1 || return 1
    echo $((start * 512))
    ;;
  *)
    echo "disk_image_make: layout $layout?" >&2
    return 2
    ;;
  esac
}

# disk_image_put IMAGE OFFSET HOSTFILE DOSPATH [ATTRIBUTE...]: copies a host
# file in (its folders made as needed, its modification time kept), then
# sets the attributes (mattrib's +r +h +s +a -a).
disk_image_put() {
  local image=$1 offset=$2 host=$3 dos=${4//\\//} folder=
  shift 4
  disk_images_env
  local part IFS=/
  local parts=(${dos%/*})
  unset IFS
  if [ "${dos%/*}" != "$dos" ]; then
    for part in "${parts[@]}"; do
      [ -n "$part" ] || continue
      folder+=/$part
      mmd -i "$image@@$offset" "::$folder" >/dev/null 2>&1 || true
    done
  fi
  mcopy -o -m -i "$image@@$offset" "$host" "::/${dos#/}" || return 1
  if [ "$#" -gt 0 ]; then
    mattrib -i "$image@@$offset" "$@" "::/${dos#/}" || return 1
  fi
}

# disk_image_check IMAGE OFFSET: fsck.fat -n on a copy of the file system
# alone (its sectors as its boot sector counts them), made beside the image;
# prints what fsck.fat said and fails when it found anything to mend.
disk_image_check() {
  local image=$1 offset=$2 sectors16 sectors32 sector bytes copy status
  disk_images_env
  sector=$(od -An -tu2 -j $((offset + 11)) -N2 "$image" | tr -d ' ')
  sectors16=$(od -An -tu2 -j $((offset + 19)) -N2 "$image" | tr -d ' ')
  sectors32=$(od -An -tu4 -j $((offset + 32)) -N4 "$image" | tr -d ' ')
  bytes=$(((sectors16 != 0 ? sectors16 : sectors32) * sector))
  copy=$(mktemp "$(dirname "$image")/fsck-XXXXXX")
  dd if="$image" of="$copy" bs=512 skip=$((offset / 512)) count=$((bytes / 512)) conv=sparse \
    status=none || {
    rm -f "$copy"
    return 1
  }
  fsck.fat -n "$copy" 2>&1
  status=$?
  rm -f "$copy"
  return "$status"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  command=$1
  shift
  case "$command" in
  make) disk_image_make "$@" ;;
  put) disk_image_put "$@" ;;
  check) disk_image_check "$@" ;;
  missing) disk_images_missing ;;
  *)
    echo "usage: $0 make|put|check|missing ..." >&2
    exit 2
    ;;
  esac
fi

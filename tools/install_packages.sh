#!/usr/bin/env bash
# Installs with apt-get the Debian packages of tools/packages.txt that a use
# (ci: the tests and CI; bench: the benchmarks) needs and this machine lacks;
# does nothing when none is missing. --missing only prints them, one a line.
# Usage: tools/install_packages.sh [--missing] ci|bench
set -euo pipefail
only_list=false
if [[ ${1:-} == --missing ]]; then
  only_list=true
  shift
fi
use=${1:?usage: tools/install_packages.sh [--missing] ci|bench}
list=$(dirname "$0")/packages.txt

need=()
declare -A named=()
while read -r uses kind what packages; do
  [[ -n $uses && ,$uses, == *,$use,* ]] || continue
  case $kind in
    command) PATH=$PATH:/usr/sbin:/sbin command -v "$what" >/dev/null && continue ;;
    file) [[ -f $what ]] && continue ;;
    folder) [[ -d $what ]] && continue ;;
    *) echo "$list: \"$kind\" is no check (command, file or folder)" >&2; exit 2 ;;
  esac
  for package in $packages; do
    [[ -n ${named[$package]:-} ]] && continue
    named[$package]=1
    need+=("$package")
  done
done < <(sed 's/#.*//' "$list")

if $only_list; then
  [[ ${#need[@]} -eq 0 ]] || printf '%s\n' "${need[@]}"
  exit 0
fi
if [[ ${#need[@]} -gt 0 ]]; then
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi

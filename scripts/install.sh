#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, and the
# locales the tests run under (pt_BR.UTF-8, and en_US/de_DE for the dates).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/packages.txt")

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# pt_BR is the program's own; en_US and de_DE show that dates do not follow the desktop's language.
locales=(pt_BR.UTF-8 en_US.UTF-8 de_DE.UTF-8)
missing_locales=()
for l in "${locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "${l%%.*}\.utf-\?8" || missing_locales+=("$l")
done
need_locale=0
[ ${#missing_locales[@]} -gt 0 ] && need_locale=1

if [ ${#missing[@]} -eq 0 ] && [ $need_locale -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages or locale. Run as root:" >&2
  [ ${#missing[@]} -gt 0 ] && echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  for l in "${missing_locales[@]}"; do
    echo "  sed -i 's/^# *$l/$l/' /etc/locale.gen  (or add '$l UTF-8')" >&2
  done
  [ $need_locale -eq 1 ] && echo "  locale-gen" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi
if [ $need_locale -eq 1 ]; then
  for l in "${missing_locales[@]}"; do
    if grep -q "^# *$l" /etc/locale.gen 2>/dev/null; then
      sed -i "s/^# *$l/$l/" /etc/locale.gen
    elif ! grep -q "^$l" /etc/locale.gen 2>/dev/null; then
      echo "$l UTF-8" >> /etc/locale.gen
    fi
  done
  locale-gen
fi

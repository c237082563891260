#!/usr/bin/env bash
# Installs what Quarlex needs to build, run and test on Debian 12.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl1-mesa-dev qt6-translations-l10n
  libsqlite3-dev libpugixml-dev libpcre2-dev
  libgsf-1-dev libxml2-dev python3-xlwt python3-xlrd python3-dbfread
  libxlsxwriter-dev python3-openpyxl
  libgtest-dev desktop-file-utils pandoc
  clang libclang-rt-14-dev
  # the packages: scripts/package-check.sh
  lintian rpm help2man file dpkg-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

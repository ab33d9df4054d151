#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quorva needs.
# Quick when everything is present: the package lists are refreshed only when a
# package is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang libclang-rt-14-dev llvm
  qt6-base-dev qt6-base-dev-tools
  libcurl4-openssl-dev libssl-dev openssl ca-certificates libxml2-dev libxml2-utils zlib1g-dev
  libx11-dev libdbus-1-dev
  libgtest-dev libgmock-dev
  dbus python3 python3-dbusmock locales
  xdg-utils xvfb xdotool x11-utils imagemagick
  fonts-dejavu-core fonts-liberation2
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

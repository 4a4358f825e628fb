#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need.
# Quick when everything is present; needs root only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 socat procps iproute2 file
  erlang-base erlang-asn1 erlang-crypto
  tshark libssl-dev openssl ca-certificates libpng-dev libfreetype-dev fonts-dejavu-core
  clang libclang-rt-14-dev
  libopencore-amrnb-dev
  tcl-dev gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libspandsp-dev libbcg729-dev libsrtp2-dev sox libspeexdsp-dev
  python3-mido ffmpeg timgm6mb-soundfont fluidsynth libfluidsynth-dev
  python3-crcmod python3-vobject
  wamerican witalian wfrench wngerman wspanish
  ncal espeak-ng dnsmasq-base
  mobile-broadband-provider-info python3-phonenumbers
  gammu python3-gammu
  liburiparser-dev libxml2-utils libxml2-dev libwbxml2-dev libwbxml2-utils zlib1g-dev
  libgif-dev libjpeg62-turbo-dev giflib-tools libjpeg-turbo-progs netpbm python3-pil
  python3-aiohttp tinyproxy lighttpd lighttpd-mod-openssl lighttpd-mod-deflate libpsl-dev libhttp-parser-dev
  python3-tinycss2 lynx w3m
)

# Installed for its WMLScript compiler and disassembler only: its services
# never start (a policy-rc.d refusing every start) and stay disabled.
daemon_packages=(kannel)

install_refusing_starts() {
  local policy=/usr/sbin/policy-rc.d saved=""
  if [ -e "$policy" ]; then saved=$(mktemp); cp -p "$policy" "$saved"; fi
  printf '#!/bin/sh\nexit 101\n' >"$policy"
  chmod 755 "$policy"
  local rc=0
  apt-get install -y -qq --no-install-recommends "$@" || rc=$?
  if [ -n "$saved" ]; then mv "$saved" "$policy"; else rm -f "$policy"; fi
  for svc in kannel; do
    if command -v systemctl >/dev/null 2>&1; then systemctl disable "$svc" >/dev/null 2>&1 || true; fi
    if command -v update-rc.d >/dev/null 2>&1; then update-rc.d "$svc" disable >/dev/null 2>&1 || true; fi
  done
  return $rc
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

missing_daemons=()
for p in "${daemon_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing_daemons+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_daemons[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup-deps: missing packages: ${missing[*]} ${missing_daemons[*]}" >&2
  echo "setup-deps: run this script as root" >&2
  exit 1
fi

echo "setup-deps: installing ${missing[*]} ${missing_daemons[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
if [ ${#missing[@]} -ne 0 ]; then
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_daemons[@]} -ne 0 ]; then
  install_refusing_starts "${missing_daemons[@]}"
fi

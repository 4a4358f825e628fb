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
  python3-tinycss2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup-deps: missing packages: ${missing[*]}" >&2
  echo "setup-deps: run this script as root (or: sudo apt-get install ${missing[*]})" >&2
  exit 1
fi

echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"

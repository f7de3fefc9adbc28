#!/usr/bin/env bash
# Installs what building and testing need, only what is missing.
# Idempotent: runs apt-get update once, and only when a package must be installed.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

have_cmd cmake || need+=(cmake)
have_cmd g++ || need+=(g++)
have_cmd make || need+=(make)
have_cmd clang-format || need+=(clang-format)
have_cmd ccache || need+=(ccache)
have_pkg libgtest-dev || need+=(libgtest-dev)
have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
# Independent CAD-file readers for the exporter tests (DRAW needs its -dev package to load).
have_pkg occt-draw || need+=(occt-draw)
have_pkg libocct-draw-dev || need+=(libocct-draw-dev)
have_cmd python3 || need+=(python3)

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  if have_cmd sudo; then
    SUDO=sudo
  else
    echo "Missing packages: ${need[*]}" >&2
    echo "Run as root: apt-get update && apt-get install -y ${need[*]}" >&2
    exit 1
  fi
else
  SUDO=
fi

echo "Installing: ${need[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"

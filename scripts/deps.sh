#!/usr/bin/env bash
# Installs what is missing for the given purposes, only what is missing:
#   build   cmake, g++, make: enough to build and run the program (make demo, make release)
#   test    build + GoogleTest, the independent CAD-file readers the exporter tests use,
#           python3, a locale with a decimal comma for the parameter-number test, and fuzz
#   fuzz    clang++ with its runtime libraries (libFuzzer and the sanitizers): make fuzz
#   bench   build + Google Benchmark + meshes (make bench makes its larger meshes)
#   meshes  gmsh's Python module: tests/data/meshes/make_meshes.py
#   mcad    meshes + OpenSCAD, its MCAD library and FreeCAD: tests/data/meshes/make_mcad.py
#   format  clang-format
#   ccache  ccache (a compiler cache; used when present)
# Without an argument: build. Idempotent: runs apt-get update once, and only when a package
# must be installed. As root, or through sudo; otherwise prints the exact command to run.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
want_cmd() { have_cmd "$1" || need+=("${2:-$1}"); }
want_pkg() { have_pkg "$1" || need+=("$1"); }
# A locale whose decimal point is a comma (the parameter-number test sets it).
have_comma_locale() { locale -a 2>/dev/null | grep -qiE '^(de_DE|fr_FR)\.utf-?8$'; }

want_build() {
  want_cmd cmake
  want_cmd g++
  want_cmd make
}

want_fuzz() {
  want_cmd cmake
  want_cmd make
  want_cmd clang++ clang
  want_pkg libclang-rt-dev
}

comma_locale=no
for purpose in "${@:-build}"; do
  case "$purpose" in
    build) want_build ;;
    test)
      want_build
      want_pkg libgtest-dev
      # Independent CAD-file readers for the exporter tests (DRAW needs its -dev package to load).
      want_pkg occt-draw
      want_pkg libocct-draw-dev
      want_cmd python3
      want_pkg locales
      comma_locale=yes
      want_fuzz
      ;;
    fuzz) want_fuzz ;;
    bench)
      want_build
      want_pkg libbenchmark-dev
      want_pkg python3-gmsh
      ;;
    meshes) want_pkg python3-gmsh ;;
    mcad)
      want_pkg python3-gmsh
      want_pkg openscad
      want_pkg openscad-mcad
      want_pkg freecad
      ;;
    format) want_cmd clang-format ;;
    ccache) want_cmd ccache ;;
    *)
      echo "deps.sh: unknown purpose \"$purpose\" (build, test, fuzz, bench, meshes, mcad, format, ccache)" >&2
      exit 2
      ;;
  esac
done

make_locale=no
if [ "$comma_locale" = yes ] && ! have_comma_locale; then
  make_locale=yes
fi
if [ ${#need[@]} -eq 0 ] && [ "$make_locale" = no ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  if have_cmd sudo; then
    SUDO=sudo
  else
    [ ${#need[@]} -gt 0 ] && echo "Missing packages: ${need[*]}" >&2
    echo "Run as root:" >&2
    [ ${#need[@]} -gt 0 ] && echo "  apt-get update && apt-get install -y ${need[*]}" >&2
    [ "$make_locale" = yes ] && echo "  localedef -i de_DE -f UTF-8 de_DE.UTF-8" >&2
    exit 1
  fi
else
  SUDO=
fi

if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
if [ "$make_locale" = yes ]; then
  echo "Generating the locale de_DE.UTF-8"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

#!/usr/bin/env bash
# Converts the bundled sample with the program built in the given build folder.
set -euo pipefail
build="${1:-build/release}"
if [ ! -x "$build/quillon" ]; then
  echo "quillon is built as a library only so far: the converter's entry point is not there yet."
  exit 0
fi
if [ ! -f examples/block.txt ]; then
  echo "quillon is built ($build/quillon), but the bundled sample is not there yet."
  exit 0
fi
cd examples
"../$build/quillon" block.txt
echo "Log and progress files: examples/"

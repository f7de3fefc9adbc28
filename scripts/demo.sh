#!/usr/bin/env bash
# Converts the bundled sample with the program built in the given build folder.
set -euo pipefail
build="${1:-build/release}"
cd examples
status=0
"../$build/quillon" block.txt || status=$?
if [ "$status" -ne 0 ]; then
  echo "quillon ended with status $status on examples/block.stl; see examples/block.log" >&2
  exit "$status"
fi
echo "quillon built the working mesh of examples/block.stl (log: examples/block.log, progress:"
echo "examples/block_progress.txt). Segmentation into regions and surface fitting are not built"
echo "yet, so no CAD file is written."

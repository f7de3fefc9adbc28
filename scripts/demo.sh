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
echo "quillon converted examples/block.stl into examples/quillon.iges and examples/quillon.step"
echo "(log: examples/block.log, progress: examples/block_progress.txt)."

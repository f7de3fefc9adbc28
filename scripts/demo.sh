#!/usr/bin/env bash
# Converts the bundled sample, a 60 x 40 x 8 mm plate with two holes and a pocket meshed with
# 17,682 facets (examples/plate.stl), with the program built in the given build folder.
set -euo pipefail
build="${1:-build/release}"
cd examples
status=0
"../$build/quillon" plate.txt || status=$?
if [ "$status" -ne 0 ]; then
  echo "quillon ended with status $status on examples/plate.stl; see examples/plate.log" >&2
  exit "$status"
fi
echo "quillon converted examples/plate.stl into examples/plate.iges and examples/plate.step"
echo "(log: examples/plate.log, progress: examples/plate_progress.txt)."

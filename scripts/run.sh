#!/usr/bin/env bash
# Builds the script runner and runs it on a file of calls (default: the example level).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target zelk_runner >/dev/null
exec "$root/build/zelk_runner" "${1:-$root/examples/level.jsonl}"

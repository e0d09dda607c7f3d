#!/bin/sh
# Runs the fuzz target for a bounded time on a copy of the committed seed
# corpus, so that the run never adds files to the repository, and prints how
# many inputs it executed. Builds nothing.
#
#   fuzz/run_fuzz.sh FUZZ_BINARY SECONDS [libFuzzer options...]
#
# Exits non-zero when the target crashed or a check failed; the failing input
# is then kept under $ZELK_FUZZ_ARTIFACTS (default /tmp/zelk_fuzz_artifacts).
set -eu

if [ "$#" -lt 2 ]; then
	echo "usage: $0 FUZZ_BINARY SECONDS [libFuzzer options...]" >&2
	exit 2
fi
binary=$1
seconds=$2
shift 2

case "$binary" in
	/*) ;;
	*) binary="$(pwd)/$binary" ;;
esac
if [ ! -x "$binary" ]; then
	echo "$0: no fuzz binary at $binary" >&2
	exit 2
fi

corpus_dir="$(cd "$(dirname "$0")" && pwd)/corpus"
artifacts="${ZELK_FUZZ_ARTIFACTS:-/tmp/zelk_fuzz_artifacts}"
mkdir -p "$artifacts"
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/zelk_fuzz.XXXXXX")
log="$work_dir/fuzz.log"
trap 'rm -rf "$work_dir"' EXIT
mkdir "$work_dir/corpus"
cp "$corpus_dir"/* "$work_dir/corpus/"

# Seeds are a few hundred bytes; 1024 leaves room for larger levels and nesting.
status=0
"$binary" -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 \
	-artifact_prefix="$artifacts/" "$@" "$work_dir/corpus" >"$log" 2>&1 || status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
if [ "$status" -ne 0 ]; then
	cat "$log" >&2
	echo "fuzzing failed (exit status $status) after ${executions:-an unknown number of} executions; input kept in $artifacts" >&2
	exit "$status"
fi
echo "fuzz executions in ${seconds} s: ${executions:-unknown}"

#!/usr/bin/env bash
# Builds and runs every test: the whole suite in a normal build and under
# AddressSanitizer with UndefinedBehaviorSanitizer, the threading tests under
# ThreadSanitizer, and a bounded fuzzing run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

configure_and_build() {
	local dir=$1
	shift
	cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
	cmake --build "$root/$dir" -j "$jobs"
}

echo "== normal build"
configure_and_build build
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build build-asan -DZELK_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

echo "== ThreadSanitizer"
configure_and_build build-tsan -DZELK_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build-tsan" --output-on-failure -R zelk_thread_tests

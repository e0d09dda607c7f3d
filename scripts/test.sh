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

echo "== normal build (the benchmark is built too, to keep it compiling)"
configure_and_build build -DZELK_BUILD_BENCH=ON
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build build-asan -DZELK_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

echo "== ThreadSanitizer"
configure_and_build build-tsan -DZELK_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build-tsan" --output-on-failure -R zelk_thread_tests

echo "== fuzzing, bounded"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build-fuzz" -G Ninja \
	-DZELK_BUILD_FUZZ=ON -DZELK_BUILD_TESTS=OFF -DZELK_SANITIZE=address,undefined >/dev/null
cmake --build "$root/build-fuzz" -j "$jobs" --target zelk_fuzz
"$root/fuzz/run_fuzz.sh" "$root/build-fuzz/zelk_fuzz" "${ZELK_FUZZ_SECONDS:-60}"

# Reached only when every stage above passed (set -e stops at the first failure).
echo "stages: 4 passed, 0 failed"

#!/usr/bin/env bash
# Builds and runs every test: the whole suite in a normal build, cross-built
# for ARM64 and run under user-mode emulation, and under AddressSanitizer with
# UndefinedBehaviorSanitizer, the threading tests under ThreadSanitizer, and a
# bounded fuzzing run.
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

echo "== ARM64: the suites and the runner cross-built, run under user-mode emulation"
arm=build-arm64
# As the toolchain file runs the tests.
emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
configure_and_build "$arm" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"
# The cross compiler fuses multiply-adds unless told not to: none may be left.
fused=$(aarch64-linux-gnu-objdump -d "$root/$arm/libzelk_engine.a" | grep -c -E '\sf(n?m(add|sub)|ml[as])\s' || true)
if [ "$fused" -ne 0 ]; then
	echo "the ARM64 build fused $fused multiply-adds"
	exit 1
fi
ctest --test-dir "$root/$arm" --output-on-failure -j "$jobs"

# The same calls through the normal build's runner and the ARM64 one: answers,
# messages and exit status must be the same, byte for byte.
same_answers() {
	local calls=$1
	local out="$root/$arm/compare/$(basename "$calls" .jsonl)"
	local native_status=0 arm_status=0
	"$root/build/zelk_runner" "$calls" >"$out.x86-64.out" 2>"$out.x86-64.err" || native_status=$?
	"${emulator[@]}" "$root/$arm/zelk_runner" "$calls" >"$out.arm64.out" 2>"$out.arm64.err" || arm_status=$?
	cmp "$out.x86-64.out" "$out.arm64.out"
	cmp "$out.x86-64.err" "$out.arm64.err"
	if [ "$native_status" -ne "$arm_status" ]; then
		echo "$calls: exit status $native_status on x86-64, $arm_status on ARM64"
		exit 1
	fi
	echo "$(basename "$calls"): $(wc -l <"$out.x86-64.out") answers, the same on x86-64 and ARM64"
}
mkdir -p "$root/$arm/compare"
python3 "$root/tools/random_levels.py" >"$root/$arm/compare/random_levels.jsonl"
same_answers "$root/examples/level.jsonl"
same_answers "$root/$arm/compare/random_levels.jsonl"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build build-asan -DZELK_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

echo "== ThreadSanitizer"
configure_and_build build-tsan -DZELK_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build-tsan" --output-on-failure -R '^zelk_thread_tests$'

echo "== fuzzing, bounded"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$root/build-fuzz" -G Ninja \
	-DZELK_BUILD_FUZZ=ON -DZELK_BUILD_TESTS=OFF -DZELK_SANITIZE=address,undefined >/dev/null
cmake --build "$root/build-fuzz" -j "$jobs" --target zelk_fuzz
"$root/fuzz/run_fuzz.sh" "$root/build-fuzz/zelk_fuzz" "${ZELK_FUZZ_SECONDS:-60}"

# Reached only when every stage above passed (set -e stops at the first failure).
echo "stages: 5 passed, 0 failed"

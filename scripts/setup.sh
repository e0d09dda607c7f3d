#!/usr/bin/env bash
# Installs the Debian packages the build, the tests (the ARM64 stage too), the benchmark and
# the fuzzer need.
set -euo pipefail

packages=(cmake ninja-build g++ clang-14 libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
	nlohmann-json3-dev libtsl-ordered-map-dev libpcg-cpp-dev python3 googletest g++-aarch64-linux-gnu qemu-user)

missing=()
for package in "${packages[@]}"; do
	dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
	sudo=""
	[ "$(id -u)" -eq 0 ] || sudo=sudo
	$sudo apt-get update -qq
	DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

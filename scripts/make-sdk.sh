#!/usr/bin/env bash
# Builds the reference host for this machine (release, no tests) and installs the SDK into PREFIX:
# vexlo_host, the CMake package (find_package(vexlo CONFIG)) with the mingw toolchain files, the
# sources the package builds a module and the kit from, the database tools, the docs and the
# example.
# Usage: make-sdk.sh PREFIX      (the build tree: build/sdk, or $VEXLO_SDK_BUILD)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 1 ]; then
  echo "usage: scripts/make-sdk.sh PREFIX" >&2
  exit 2
fi
prefix=$1
tree=${VEXLO_SDK_BUILD:-build/sdk}
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXLO_TESTS=OFF >/dev/null
cmake --build "$tree" -j "${VEXLO_JOBS:-2}" --target vexlo_host
cmake --install "$tree" --prefix "$prefix" >/dev/null
echo "make-sdk: installed vexlo $(sed -n 's/^project(vexlo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt) into $prefix"

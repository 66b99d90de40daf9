#!/usr/bin/env bash
# The SDK as a module author meets it: installed into a temporary prefix (scripts/make-sdk.sh), the
# lane-keeping example copied out of the tree and built with that prefix alone on
# CMAKE_PREFIX_PATH, for linux (its kit tests run, and vexlo_host of the SDK runs the module
# against the example's capture) and for the 32-bit product (the DLL's exports and version
# resource read back). The example's builds reuse nothing of the tree's build folders; the SDK's
# vexlo_host is built in build/sdk, kept between runs.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${VEXLO_JOBS:-2}
version=$(sed -n 's/^project(vexlo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d "${TMPDIR:-/tmp}/vexlo-sdk.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/sdk
example=$work/lane-keeping
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
# run <log name> <command>...: the command's output kept, and shown only when it fails.
run() {
  local log=$work/$1.log
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    return 1
  fi
}

if ! run make-sdk bash scripts/make-sdk.sh "$prefix"; then
  echo "test-sdk: the SDK could not be made" >&2
  exit 1
fi
echo "ok: SDK $version installed into a temporary prefix"
# The SDK stands alone: nothing installed names this tree (the host's own fallback to the source
# tree it was built from aside).
if leaks=$(grep -rlF "$root" "$prefix" --exclude-dir=bin); then
  fail "installed files name the source tree: $leaks"
fi
host_version=$("$prefix/bin/vexlo_host" --version)
[ "$host_version" = "vexlo_host $version" ] || fail "vexlo_host --version says '$host_version'"

cp -r examples/lane-keeping "$example"
if refs=$(grep -rnE -e "$root" -e '\.\./\.\.' "$example"); then
  fail "the example refers to the tree: $refs"
fi

# A project that asks for another major version is refused by the package's version file.
mkdir -p "$work/next-major"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(next NONE)\nfind_package(vexlo %s CONFIG REQUIRED)\n' \
  "$((${version%%.*} + 1)).0" >"$work/next-major/CMakeLists.txt"
if cmake -S "$work/next-major" -B "$work/next-major/build" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/next-major.log" 2>&1; then
  fail "find_package(vexlo $((${version%%.*} + 1)).0) took SDK $version"
elif ! grep -q "version: $version" "$work/next-major.log"; then
  cat "$work/next-major.log" >&2
  fail "find_package of the next major version failed, but not for the version"
fi

# Linux: the module and the kit's tests.
configure=(cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix")
if run linux-configure "${configure[@]}" -S "$example" -B "$example/build-linux" &&
  run linux-build cmake --build "$example/build-linux" -j "$jobs"; then
  if grep -E "warning:" "$work/linux-build.log" >&2; then fail "the linux build warns"; fi
  if run linux-tests ctest --test-dir "$example/build-linux" --output-on-failure; then
    echo "ok: the example's kit tests pass on linux"
  else
    fail "the example's kit tests"
  fi
else
  fail "the example's linux build"
fi

# The module in the SDK's vexlo_host against the example's capture (4 s, in real time), its DBC
# converted on the way by the SDK's converter: the commands that the kit's test expects, decoded
# by the host. Each lasts a second, ten transmissions, so that a loaded machine cannot skip one;
# the one before the heartbeat, and the one after the reboot, may or may not go out.
module=$example/build-linux/liblane_keeping.so
if [ -f "$module" ]; then
  if (cd "$example" && "$prefix/bin/vexlo_host" --replay drive.log --no-status \
    --log "$work/tx.log" --decode "$work/decoded.log" --database "HS CAN=database/socialledge.dbc" \
    "$module") >"$work/host.log" 2>&1; then
    commands=$(awk '$3 == "Tx" && $4 == "MOTOR_CMD" { print $5, $6 }' "$work/decoded.log" |
      uniq | sed -e '1{/steer=0 MOTOR_CMD_drive=0$/d}' -e '${/steer=0 MOTOR_CMD_drive=0$/d}')
    expected="MOTOR_CMD_steer=0 MOTOR_CMD_drive=4
MOTOR_CMD_steer=-5 MOTOR_CMD_drive=4
MOTOR_CMD_steer=-2 MOTOR_CMD_drive=4
MOTOR_CMD_steer=1 MOTOR_CMD_drive=0"
    if [ "$commands" = "$expected" ]; then
      echo "ok: vexlo_host runs the module against the capture"
    else
      fail "vexlo_host's motor commands:"$'\n'"$commands"$'\n'"expected:"$'\n'"$expected"
    fi
    grep -qx "lane keeping on" "$work/host.log" &&
      grep -qx "lane keeping off: the driver controller reboots" "$work/host.log" ||
      fail "vexlo_host did not show the logic engage and disengage"
  else
    cat "$work/host.log" >&2
    fail "vexlo_host could not run the module"
  fi
fi

# The 32-bit product: the DLL, its exports and its version resource (check-win32-exports.sh).
if run win32-configure "${configure[@]}" -S "$example" -B "$example/build-win32" \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/vexlo/toolchain-mingw-i686.cmake" &&
  run win32-build cmake --build "$example/build-win32" -j "$jobs"; then
  if grep -E "warning:" "$work/win32-build.log" >&2; then fail "the win32 build warns"; fi
  dll=$example/build-win32/lane_keeping.dll
  bash scripts/check-win32-exports.sh "$dll" || fail "the DLL's exports, imports and version"
else
  fail "the example's win32 build"
fi

if [ "$failed" -ne 0 ]; then
  echo "test-sdk: FAILED" >&2
  exit 1
fi
echo "test-sdk: passed"

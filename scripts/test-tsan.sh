#!/usr/bin/env bash
# The linux suite under ThreadSanitizer (the linux-tsan preset). Any data race or other report
# ends its test program with a failure.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${VEXLO_JOBS:-2}

cmake --preset linux-tsan >/dev/null || exit 1
cmake --build build/linux-tsan -j "$jobs" || exit 1
# Left out: the retargeted module's nested builds, which would only repeat those of the linux
# suite (the tree they build is not sanitized either), and the database tools' test, which runs
# Python alone.
excluded="reference_host_retargeted_module|database_tools_test"
# halt_on_error: the first report fails the test, as -fno-sanitize-recover does for the others.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  ctest --preset linux-tsan -j "$jobs" --timeout 600 -E "$excluded"

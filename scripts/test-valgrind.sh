#!/usr/bin/env bash
# The linux suite under valgrind memcheck, in a plain Debug build of its own (valgrind cannot run
# sanitized programs). Every test program runs as valgrind's client through the test launcher;
# any memory error or definite leak fails its test.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${VEXLO_MEMCHECK_DIR:-build/linux-memcheck}
jobs=${VEXLO_JOBS:-2}

valgrind_command="valgrind;--tool=memcheck;--error-exitcode=99;--leak-check=full"
valgrind_command+=";--errors-for-leak-kinds=definite;--show-leak-kinds=definite"
valgrind_command+=";--track-origins=yes;--quiet;--suppressions=$PWD/scripts/valgrind.supp"
# Valgrind runs one thread at a time; without fair scheduling the threads of
# shell_start_gate_concurrency_test that spin on yield took from one to more than 15 minutes.
valgrind_command+=";--fair-sched=yes"
# ctest prefixes every test whose command is a built program with this launcher.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXLO_SANITIZE= \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$valgrind_command" >/dev/null || exit 1
cmake --build "$dir" -j "$jobs" || exit 1

# Left out, each for a reason:
excluded=(
  # Run their program inside a shell script that starts a socat pseudo-terminal pair, so the
  # launcher never reaches the program; the serial code is covered by ports_serial_messages.
  ports_serial_pty
  # Driven by a Python script that starts the reference host with timeouts of a few seconds;
  # the launcher does not reach the host program. The host's own unit test runs.
  "reference_host_(default_module|replay|bad_input|interface_map|socketcand_.*|responsive)"
  # The same for the project database tests (the codec check is fed by a Python script too); the
  # retargeted module's nested builds would only repeat those of the linux suite.
  "reference_host_(database_codec|database_run|database_diagnostics|bad_databases|retargeted_module)"
  # Python scripts as well: the reference host and the kit side by side, the capture formats
  # against python-can, ISO-TP reception through the host, the database tools alone.
  "kit_agrees_with_host|capture_formats_python_can|reference_host_isotp_reception|database_tools_test"
  # Assert waits of a few hundred milliseconds against the real clock; valgrind's slowdown
  # (20 to 50 times) breaks their bounds, not the module. The same gate runs in
  # shell_entry_points_test under a substituted clock.
  shell_start_gate_timing_test
  # The main loop's one-second rhythm against the real clock, as above.
  integration_main_loop_test
)
pattern=$(IFS='|'; echo "${excluded[*]}")
# Slow under valgrind: a longer timeout than ctest's default per test.
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 -E "$pattern"

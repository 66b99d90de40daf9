#!/usr/bin/env bash
# Runs a loader test program from a directory whose path, with "inpout32.DLL", does not fit the
# loader's 260-byte buffer, with a stand-in library beside it: the library must not be loaded.
# Usage: run_from_long_path.sh <work-dir> <program> <stand-in library> [program arguments...]
set -euo pipefail
work=$1 program=$2 standin=$3
shift 3
dir=$work/long-path/$(printf 'd%.0s' {1..120})/$(printf 'e%.0s' {1..120})
rm -rf "$work/long-path"
mkdir -p "$dir"
cp "$program" "$dir/"
cp "$standin" "$dir/inpout32.DLL"
"$dir/$(basename "$program")" "$@"

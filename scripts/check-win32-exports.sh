#!/usr/bin/env bash
# Reads the export and import tables of the 32-bit product DLL back with objdump and checks that
# it exports exactly the entry points of VEXLO_ENTRY_POINTS (include/vexlo/entry_points.h) under
# their ordinals, imports from system DLLs only (the C and C++ runtimes must be linked in
# statically), and carries the project's version (CMakeLists.txt) in its version resource.
# Usage: check-win32-exports.sh [path/to/vexlo_extension.dll]
set -uo pipefail
cd "$(dirname "$0")/.."

dll=${1:-}
if [ -z "$dll" ]; then
  for candidate in build/win32/bin/vexlo_extension.dll build/win32/vexlo_extension.dll; do
    if [ -f "$candidate" ]; then
      dll=$candidate
      break
    fi
  done
fi
if [ -z "$dll" ] || [ ! -f "$dll" ]; then
  echo "check-win32-exports: no DLL found (build the win32 preset first): ${dll:-build/win32/bin/vexlo_extension.dll}" >&2
  exit 1
fi
objdump=i686-w64-mingw32-objdump
if ! command -v "$objdump" >/dev/null; then
  echo "check-win32-exports: $objdump is not installed" >&2
  exit 1
fi
if ! dump=$("$objdump" -p "$dll"); then
  echo "check-win32-exports: $objdump -p $dll failed" >&2
  exit 1
fi

# The one list of entry points, read from the header that the module's exports are made from.
if ! listed=$(cmake -D HEADER=include/vexlo/entry_points.h -D FORMAT=list -P cmake/export_lists.cmake); then
  echo "check-win32-exports: cannot read the entry point list of include/vexlo/entry_points.h" >&2
  exit 1
fi
expected=$(sort -n <<<"$listed")
count=$(wc -l <<<"$expected")

failed=0
echo "check-win32-exports: $dll"
if ! grep -q "file format pei-i386" <<<"$dump"; then
  echo "FAIL: not a 32-bit PE image" >&2
  failed=1
fi

# Named exports as "<ordinal> <name>". objdump prints each name with its index into the export
# address table (newer versions also print "+base[<ordinal>]"); the ordinal is index + base.
exports=$(awk '
  /^Export Address Table -- Ordinal Base/ { base = $NF; next }
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  names && /^[ \t]*$/ { names = 0 }
  names {
    line = $0
    gsub(/[][]/, " ", line)
    n = split(line, f, " ")
    if (f[2] == "+base") print f[3], f[n]; else print f[1] + base, f[n]
  }' <<<"$dump" | sort -n)
address_entries=$(awk '/^Export Address Table -- Ordinal Base/ { t = 1; next }
  t && /Export RVA|Forwarder RVA/ { c++ } t && /^[ \t]*$/ { t = 0 } END { print c + 0 }' <<<"$dump")

if [ "$exports" = "$expected" ]; then
  echo "ok: exports exactly the $count entry points of the list, ordinals 1-$count"
else
  echo "FAIL: the named exports differ from the list of entry points (< expected, > found):" >&2
  diff <(echo "$expected") <(echo "$exports") >&2
  failed=1
fi
if [ "$address_entries" -eq "$count" ]; then
  echo "ok: the export address table holds $count entries (nothing exported by ordinal only)"
else
  echo "FAIL: the export address table holds $address_entries entries, expected $count" >&2
  failed=1
fi

imports=$(awk '/DLL Name:/ { print $NF }' <<<"$dump" | sort -u)
if [ -z "$imports" ]; then
  echo "FAIL: no imports found; is this the right file?" >&2
  failed=1
fi
for name in $imports; do
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$name")
  case "$lower" in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll | ucrtbase.dll | api-ms-win-crt-*.dll)
      echo "ok: imports from system DLL $name" ;;
    libstdc++*.dll | libgcc_s_*.dll | libwinpthread*.dll)
      echo "FAIL: imports from $name: the runtime must be linked statically" >&2
      failed=1 ;;
    *)
      echo "FAIL: imports from $name, which is not an allowed system DLL" >&2
      failed=1 ;;
  esac
done

version=$(sed -n 's/^project(vexlo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if ! /usr/bin/python3 scripts/version_resource.py "$dll" "$version"; then
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "check-win32-exports: FAILED" >&2
  exit 1
fi
echo "check-win32-exports: passed"

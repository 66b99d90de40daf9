# Writes an export list of the module from its one list of entry points, VEXLO_ENTRY_POINTS in
# include/vexlo/entry_points.h:
#   cmake -D HEADER=<entry_points.h> -D FORMAT=<format> [-D OUTPUT=<file>] -P export_lists.cmake
# FORMAT def: the .def file of the Windows DLLs, every name with its ordinal;
#        version-script: the linker version script of the Linux library, which exports these
#                        names and hides everything else;
#        list: one "<ordinal> <name>" line each, for scripts/check-win32-exports.sh.
# Without OUTPUT the list goes to standard output.
foreach(argument HEADER FORMAT)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "export_lists.cmake: -D ${argument}=... is missing")
  endif()
endforeach()

file(READ "${HEADER}" header_text)
# The macro's lines: its #define and every continued line after it.
string(REGEX MATCH "#define VEXLO_ENTRY_POINTS\\(X\\)([^\n\\\\]*\\\\\n)*[^\n]*" entry_list
       "${header_text}")
string(REGEX MATCHALL "X\\([0-9]+, *[A-Za-z_][A-Za-z0-9_]*" rows "${entry_list}")
if(NOT rows)
  message(FATAL_ERROR "${HEADER}: no X(ordinal, name, member) rows in VEXLO_ENTRY_POINTS(X)")
endif()

set(expected_ordinal 1)
set(def_lines "LIBRARY vexlo_extension\nEXPORTS\n")
set(version_lines "{\n  global:\n")
set(list_lines "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "X\\(([0-9]+), *([A-Za-z0-9_]+)" "\\1" ordinal "${row}")
  string(REGEX REPLACE "X\\(([0-9]+), *([A-Za-z0-9_]+)" "\\2" name "${row}")
  # Hosts resolve the entry points by ordinal as well, so the ordinals may have no gap.
  if(NOT ordinal EQUAL expected_ordinal)
    message(FATAL_ERROR "${HEADER}: ${name} has ordinal ${ordinal}, expected ${expected_ordinal}")
  endif()
  math(EXPR expected_ordinal "${expected_ordinal} + 1")
  string(APPEND def_lines "  ${name} @${ordinal}\n")
  string(APPEND version_lines "    ${name};\n")
  string(APPEND list_lines "${ordinal} ${name}\n")
endforeach()
string(APPEND version_lines "  local:\n    *;\n};\n")

if(FORMAT STREQUAL "def")
  set(text "${def_lines}")
elseif(FORMAT STREQUAL "version-script")
  set(text "${version_lines}")
elseif(FORMAT STREQUAL "list")
  set(text "${list_lines}")
else()
  message(FATAL_ERROR "export_lists.cmake: FORMAT must be def, version-script or list")
endif()
if(DEFINED OUTPUT)
  # Rewritten only when it changes, so that an edit elsewhere in the header relinks nothing.
  file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${text}" @ONLY)
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${text}")
endif()

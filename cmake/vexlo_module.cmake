# How a module is built, for this tree and for the installed SDK alike: the sources of each part,
# relative to the root (this tree, or <prefix>/share/vexlo), and the functions that make the
# targets. A set is one catalogue's build of the module's code: <set>_headers,
# <set>_internal_headers, <set>_core, <set>_default_handlers, <set>_export_list and
# <set>_catalogue_generated.
#
# Before the functions run: VEXLO_ROOT (the root), VEXLO_VERSION (x.y.z) and VEXLO_PYTHON (the
# interpreter of the generator) are set.

set_property(GLOBAL PROPERTY VEXLO_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

if(WIN32)
  set(VEXLO_PLATFORM_DIR win32)
else()
  set(VEXLO_PLATFORM_DIR posix)
endif()

# All module code but the user logic and the default handlers.
set(VEXLO_MODULE_SOURCES
  shell/entry_points.cpp
  shell/start_gate.cpp
  shell/stop_request.cpp
  shell/event_dispatch.cpp
  host/host_services.cpp
  host/records.cpp
  host/output.cpp
  host/timing.cpp
  host/hex_text.cpp
  host/message_transmit.cpp
  host/other_services.cpp
  host/text_area.cpp
  host/value_access.cpp
  database/binding.cpp
  database/lookups.cpp
  database/message_objects.cpp
  database/value_accessors.cpp
  ports/serial_ports.cpp
  ports/inpout32_loader.cpp
  platform/${VEXLO_PLATFORM_DIR}/clock.cpp
  platform/${VEXLO_PLATFORM_DIR}/text.cpp
  platform/${VEXLO_PLATFORM_DIR}/errors.cpp
  platform/${VEXLO_PLATFORM_DIR}/serial.cpp
  platform/clock_seam.cpp
  platform/wide_length.cpp)
if(WIN32)
  list(APPEND VEXLO_MODULE_SOURCES platform/win32/library_entry.cpp)
else()
  list(APPEND VEXLO_MODULE_SOURCES platform/posix/wide_format.cpp)
endif()

# What the generator writes from a catalogue, under its output folder.
set(VEXLO_GENERATED_HEADERS
  include/vexlo/catalogue_entries.inc
  include/vexlo/catalogue_networks.inc
  include/vexlo/catalogue_database.inc
  include/vexlo/catalogue_objects.h)
set(VEXLO_GENERATED_SOURCES
  database/catalogue_objects.cpp
  database/message_accessors.cpp
  database/job_network_accessors.cpp)
# The generator reads the values of the public constants it names from these.
set(VEXLO_GENERATOR_INPUTS
  database/generate_catalogue.py
  include/vexlo/host_table.h
  include/vexlo/records.h
  include/vexlo/catalogue.h)

# One object file per handler: the linker takes one only where the user logic has no definition of
# its own, on ELF and PE alike.
set(VEXLO_DEFAULT_HANDLER_SOURCES
  shell/default_handlers/user_before_started.cpp
  shell/default_handlers/user_started.cpp
  shell/default_handlers/user_main.cpp
  shell/default_handlers/user_stopped.cpp
  shell/default_handlers/user_key_press.cpp
  shell/default_handlers/user_error_frame.cpp
  shell/default_handlers/user_error_state.cpp
  shell/default_handlers/user_process_ms.cpp
  shell/default_handlers/user_process_gui.cpp
  shell/default_handlers/user_message.cpp
  shell/default_handlers/user_long_message.cpp)

# The one library loader (platform/library.h): every module, the reference host, the tests.
set(VEXLO_LIBRARY_LOADER_SOURCES platform/${VEXLO_PLATFORM_DIR}/library.cpp)

# What only a host program needs from the system (platform/host_program.h); never in a module.
set(VEXLO_HOST_PLATFORM_SOURCES
  platform/${VEXLO_PLATFORM_DIR}/host_terminal.cpp
  platform/${VEXLO_PLATFORM_DIR}/host_interrupt.cpp
  platform/${VEXLO_PLATFORM_DIR}/host_paths.cpp
  platform/${VEXLO_PLATFORM_DIR}/host_process.cpp
  platform/${VEXLO_PLATFORM_DIR}/host_input.cpp
  platform/${VEXLO_PLATFORM_DIR}/host_socket.cpp
  platform/${VEXLO_PLATFORM_DIR}/host_wakeup.cpp
  platform/${VEXLO_PLATFORM_DIR}/host_can.cpp)

# The reference host's layers under the kit, relative to reference_host/.
set(VEXLO_HOST_TEXT_SOURCES text/text.cpp)
set(VEXLO_HOST_DATABASE_SOURCES
  database/project_file.cpp
  database/signal_codec.cpp
  database/database_conversion.cpp)
set(VEXLO_HOST_CORE_SOURCES
  core/host_core.cpp
  core/project.cpp
  core/catalogue.cpp
  core/value_store.cpp
  core/database_binding.cpp
  core/record_check.cpp
  core/frame_decoding.cpp
  core/transmission.cpp
  core/entries/host_table.cpp
  core/entries/entry_call.cpp
  core/entries/trace_text.cpp
  core/entries/value_access.cpp
  core/entries/message_entries.cpp
  core/entries/window_entries.cpp)
set(VEXLO_CAPTURE_FORMATS_SOURCES
  logs/logged_frame.cpp
  logs/input_blocks.cpp
  logs/log_text.cpp
  logs/adler32.cpp
  logs/asc.cpp
  logs/blf.cpp
  logs/blf_pipeline.cpp
  logs/trc.cpp
  logs/capture.cpp)
set(VEXLO_BUS_FORMATS_SOURCES
  bus/can_frame.cpp
  bus/candump.cpp
  bus/interface_map.cpp
  bus/replay_sources.cpp
  bus/replay.cpp
  bus/blf_replay_source.cpp)

# The test kit, relative to kit/.
set(VEXLO_KIT_SOURCES
  logic_host.cpp
  virtual_clock.cpp
  candump_text.cpp
  capture_reading.cpp
  matchers.cpp)

# vexlo_target_settings(<target>...): what every part of a module is built with, so that a project
# of another's that builds one needs to set nothing for it.
function(vexlo_target_settings)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON
                          CXX_EXTENSIONS OFF C_STANDARD 11 POSITION_INDEPENDENT_CODE ON
                          CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(WIN32)
      target_compile_definitions(${target} PRIVATE __USE_MINGW_ANSI_STDIO=1 WIN32_LEAN_AND_MEAN
                                 NOMINMAX)
      # The DLLs and test programs depend on system DLLs only.
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "EXECUTABLE")
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
      endif()
    endif()
  endforeach()
endfunction()

# vexlo_prefixed(<variable> <base> <paths>...): the paths under base.
function(vexlo_prefixed variable base)
  set(paths "")
  foreach(path ${ARGN})
    list(APPEND paths ${base}/${path})
  endforeach()
  set(${variable} ${paths} PARENT_SCOPE)
endfunction()

# vexlo_module_set(<set> CATALOGUE <file> GENERATED <folder>): the module's code built for one
# catalogue, its generated layer written under GENERATED.
function(vexlo_module_set set)
  cmake_parse_arguments(ARG "" "CATALOGUE;GENERATED" "" ${ARGN})
  vexlo_prefixed(headers ${ARG_GENERATED} ${VEXLO_GENERATED_HEADERS})
  vexlo_prefixed(generated ${ARG_GENERATED} ${VEXLO_GENERATED_SOURCES})
  vexlo_prefixed(inputs ${VEXLO_ROOT} ${VEXLO_GENERATOR_INPUTS})
  add_custom_command(
    OUTPUT ${headers} ${generated}
    COMMAND ${VEXLO_PYTHON} ${VEXLO_ROOT}/database/generate_catalogue.py ${ARG_CATALOGUE}
            ${ARG_GENERATED}
    DEPENDS ${ARG_CATALOGUE} ${inputs}
    COMMENT "Generating the catalogue layer from ${ARG_CATALOGUE}"
    VERBATIM)
  add_custom_target(${set}_catalogue_generated DEPENDS ${headers} ${generated})

  # What user logic and hosts may include: the public headers and the generated catalogue.
  # Everything that includes them waits for the generated files.
  add_library(${set}_headers INTERFACE)
  target_include_directories(${set}_headers INTERFACE ${VEXLO_ROOT}/include
                             ${ARG_GENERATED}/include)
  add_dependencies(${set}_headers ${set}_catalogue_generated)

  # The module's internal headers besides, for its own code and its tests.
  add_library(${set}_internal_headers INTERFACE)
  target_include_directories(${set}_internal_headers INTERFACE ${VEXLO_ROOT})
  target_link_libraries(${set}_internal_headers INTERFACE ${set}_headers)
  target_compile_definitions(${set}_internal_headers INTERFACE VEXLO_BUILDING_MODULE)

  vexlo_prefixed(sources ${VEXLO_ROOT} ${VEXLO_MODULE_SOURCES})
  add_library(${set}_core OBJECT ${sources} ${generated})
  target_link_libraries(${set}_core PUBLIC ${set}_internal_headers)
  add_dependencies(${set}_core ${set}_catalogue_generated)
  # Every function of the module is declared before it is defined, so that an entry point missing
  # from the list in include/vexlo/entry_points.h, or a stray global, fails the build.
  target_compile_options(${set}_core PRIVATE
    $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Werror=missing-declarations>
    $<$<COMPILE_LANG_AND_ID:CXX,Clang>:-Werror=missing-prototypes>)

  vexlo_prefixed(handlers ${VEXLO_ROOT} ${VEXLO_DEFAULT_HANDLER_SOURCES})
  add_library(${set}_default_handlers STATIC ${handlers})
  target_link_libraries(${set}_default_handlers PRIVATE ${set}_headers)
  vexlo_target_settings(${set}_core ${set}_default_handlers)

  # The export list, written at build time from the one list of the entry points: a .def file for
  # the DLLs, a version script for the Linux library.
  set(entry_points ${VEXLO_ROOT}/include/vexlo/entry_points.h)
  get_property(cmake_dir GLOBAL PROPERTY VEXLO_CMAKE_DIR)
  if(WIN32)
    set(format def)
    set(list ${ARG_GENERATED}/exports/vexlo_extension.def)
  else()
    set(format version-script)
    set(list ${ARG_GENERATED}/exports/exports.map)
  endif()
  add_custom_command(
    OUTPUT ${list}
    COMMAND ${CMAKE_COMMAND} -D HEADER=${entry_points} -D FORMAT=${format} -D OUTPUT=${list}
            -P ${cmake_dir}/export_lists.cmake
    DEPENDS ${entry_points} ${cmake_dir}/export_lists.cmake
    COMMENT "Writing the export list from include/vexlo/entry_points.h"
    VERBATIM)
  add_custom_target(${set}_export_list DEPENDS ${list})
  set_property(GLOBAL PROPERTY VEXLO_EXPORT_LIST_${set} ${list})
endfunction()

# vexlo_library_loader(): the loader library, once per build.
function(vexlo_library_loader)
  vexlo_prefixed(sources ${VEXLO_ROOT} ${VEXLO_LIBRARY_LOADER_SOURCES})
  add_library(vexlo_library_loader STATIC ${sources})
  target_include_directories(vexlo_library_loader PUBLIC ${VEXLO_ROOT})
  target_link_libraries(vexlo_library_loader PUBLIC ${CMAKE_DL_LIBS})
  vexlo_target_settings(vexlo_library_loader)
endfunction()

# vexlo_json(): Debian's nlohmann-json3-dev (header only), which reads project database files. The
# cross builds must not search /usr/include whole, so only its folder is linked into the build tree.
function(vexlo_json)
  find_path(VEXLO_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            NO_DEFAULT_PATH REQUIRED)
  set(folder ${CMAKE_BINARY_DIR}/vexlo_third_party)
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${VEXLO_NLOHMANN_JSON_DIR}/nlohmann ${folder}/nlohmann SYMBOLIC)
  add_library(vexlo_json INTERFACE)
  target_include_directories(vexlo_json SYSTEM INTERFACE ${folder})
endfunction()

# vexlo_host_platform(): what a host program needs from the system, once per build.
function(vexlo_host_platform)
  vexlo_prefixed(sources ${VEXLO_ROOT} ${VEXLO_HOST_PLATFORM_SOURCES})
  add_library(vexlo_host_platform STATIC EXCLUDE_FROM_ALL ${sources})
  target_include_directories(vexlo_host_platform PUBLIC ${VEXLO_ROOT})
  if(WIN32)
    target_link_libraries(vexlo_host_platform PUBLIC ws2_32 winmm)
  endif()
  vexlo_target_settings(vexlo_host_platform)
endfunction()

# vexlo_module_library(<target> <set> <user-logic sources>...): the module built with the given
# user logic, which sees the public headers only; the handlers it leaves out are the defaults. The
# DLLs carry the version in their version resource.
function(vexlo_module_library target set)
  add_library(${target}_logic OBJECT ${ARGN})
  target_link_libraries(${target}_logic PRIVATE ${set}_headers)
  add_library(${target} SHARED $<TARGET_OBJECTS:${target}_logic> $<TARGET_OBJECTS:${set}_core>)
  target_link_libraries(${target} PRIVATE ${set}_headers ${set}_default_handlers
                        vexlo_library_loader)
  get_property(list GLOBAL PROPERTY VEXLO_EXPORT_LIST_${set})
  add_dependencies(${target} ${set}_core ${set}_export_list)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list})
  set_property(TARGET ${target} PROPERTY VEXLO_SET ${set})
  vexlo_target_settings(${target}_logic ${target})
  if(WIN32)
    # The .def file on the link line names the exports and gives them their ordinals.
    target_link_options(${target} PRIVATE ${list})
    set_target_properties(${target} PROPERTIES PREFIX "")
    get_property(cmake_dir GLOBAL PROPERTY VEXLO_CMAKE_DIR)
    string(REPLACE "." ";" parts ${VEXLO_VERSION})
    list(GET parts 0 VEXLO_VERSION_MAJOR)
    list(GET parts 1 VEXLO_VERSION_MINOR)
    list(GET parts 2 VEXLO_VERSION_PATCH)
    set(VEXLO_MODULE_NAME ${target})
    set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${cmake_dir}/module_version.rc.in ${resource} @ONLY)
    target_sources(${target} PRIVATE ${resource})
  else()
    target_link_options(${target} PRIVATE -Wl,--version-script=${list} -Wl,--no-undefined)
    target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  endif()
endfunction()

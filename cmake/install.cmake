# The SDK that cmake --install writes (scripts/make-sdk.sh): the reference host for this machine,
# the module's and the kit's sources with the public headers and the database tools under
# share/vexlo (laid out as in this tree, so that cmake/vexlo_module.cmake builds them alike), the
# CMake package with the toolchain files, the docs and the example.
include(CMakePackageConfigHelpers)
set(vexlo_share share/vexlo)
set(vexlo_package lib/cmake/vexlo)

if(TARGET vexlo_host)
  install(TARGETS vexlo_host RUNTIME DESTINATION bin)
endif()

install(DIRECTORY include/ DESTINATION ${vexlo_share}/include)
install(FILES ${CMAKE_BINARY_DIR}/generated/include/vexlo/version.h
        DESTINATION ${vexlo_share}/include/vexlo)
# The database tools beside the module's database code, and the built-in catalogue.
install(DIRECTORY database/ DESTINATION ${vexlo_share}/database
        FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h" PATTERN "catalogue.txt"
        PATTERN "__pycache__" EXCLUDE)
install(DIRECTORY database/ DESTINATION ${vexlo_share}/database
        FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE
        PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                    WORLD_READ WORLD_EXECUTE)
foreach(folder shell host ports platform kit)
  install(DIRECTORY ${folder}/ DESTINATION ${vexlo_share}/${folder}
          FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
endforeach()
# The reference host's layers under the kit.
foreach(folder text database core logs bus)
  install(DIRECTORY reference_host/${folder}/ DESTINATION ${vexlo_share}/reference_host/${folder}
          FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h")
endforeach()
install(FILES cmake/vexlo_module.cmake cmake/export_lists.cmake cmake/googletest.cmake
              cmake/module_version.rc.in
        DESTINATION ${vexlo_share}/cmake)
install(PROGRAMS cmake/wine-run.sh DESTINATION ${vexlo_share}/cmake)
install(DIRECTORY examples/ DESTINATION ${vexlo_share}/examples)

configure_file(cmake/vexlo-config.cmake.in ${CMAKE_BINARY_DIR}/package/vexlo-config.cmake @ONLY)
# The SDK builds every target from its sources, whatever the machine that installed it.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/vexlo-config-version.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion
                                 ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/package/vexlo-config.cmake
              ${CMAKE_BINARY_DIR}/package/vexlo-config-version.cmake
              cmake/toolchain-mingw-i686.cmake cmake/toolchain-mingw-x86_64.cmake
        DESTINATION ${vexlo_package})

install(FILES README.md CHANGELOG.md DESTINATION share/doc/vexlo)
install(DIRECTORY docs/ DESTINATION share/doc/vexlo/docs)
install(FILES reference_host/README.md DESTINATION share/doc/vexlo/reference_host)

# What `cmake --install` puts under the prefix besides the targets' own
# rules (src/capi, src/cli, src/interface/host): the CMake package of the C
# interface, the tool's man page, the documentation and the examples, and
# the Pascal units, package and example for Delphi and Lazarus hosts.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(kovo_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kovolink)
if(WIN32)
  # The Windows DLLs' C hosts link the import library (src/capi); the
  # package for them is the zip (cmake/windows_zip.cmake).
  return()
endif()
install(EXPORT kovolink_targets NAMESPACE kovolink:: FILE kovolinkTargets.cmake
  DESTINATION ${kovo_cmake_dir} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kovolinkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kovolinkConfig.cmake INSTALL_DESTINATION ${kovo_cmake_dir})
# Any version of the same major version will do: within it the interface
# only grows (the ABI notes in kovolink.h).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kovolinkConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kovolinkConfig.cmake ${PROJECT_BINARY_DIR}/kovolinkConfigVersion.cmake
  DESTINATION ${kovo_cmake_dir} COMPONENT development)

configure_file(${PROJECT_SOURCE_DIR}/docs/kovolink.1.in ${PROJECT_BINARY_DIR}/kovolink.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kovolink.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT tool
  FILES_MATCHING PATTERN "*.md")
install(FILES ${PROJECT_SOURCE_DIR}/examples/c_host.c ${PROJECT_SOURCE_DIR}/examples/notas-exemplo.json
              ${PROJECT_SOURCE_DIR}/examples/cadastros-exemplo.sql
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT tool)

# What lazbuild leaves beside the package when it is built in place is no
# source.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/pascal/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kovolink/pascal
  COMPONENT pascal
  PATTERN lib EXCLUDE PATTERN backup EXCLUDE PATTERN "*.ppu" EXCLUDE PATTERN "*.o" EXCLUDE
  PATTERN "*.compiled" EXCLUDE)

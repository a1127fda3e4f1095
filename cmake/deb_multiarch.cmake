# Run by CPack once the Debian packages are built (CPACK_POST_BUILD_SCRIPTS):
# kovolink-pascal installs for several architectures at once, so that one
# machine builds both i386 and x86-64 hosts. That takes "Multi-Arch: same",
# for which CPack has no setting: the package is unpacked, the field added
# to its control file, and the package built again. Its files outside
# /usr/lib/<triplet> are the same sources for every architecture, as dpkg
# requires of such a package.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${deb}" NAME)
  if(NOT name MATCHES "^kovolink-pascal_.*\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb -R ${deb} failed")
  endif()
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\n+$" "" control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}\nMulti-Arch: same\n")
  execute_process(COMMAND dpkg-deb --root-owner-group -b "${tree}" "${deb}"
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb -b ${deb} failed")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()

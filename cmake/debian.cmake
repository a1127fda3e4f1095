# Debian packages, one per install component: `cpack -G DEB` in a build
# tree configured with CMAKE_INSTALL_PREFIX=/usr (the `package` preset).
#   libkovolinkN     the shared library (N: the soname's major version)
#   libkovolink-dev  headers, link name, pkg-config file, CMake package
#   kovolink         the tool, its man page, the documentation
#   kovolink-pascal  libkovolink_host.so (the exports of kovolink.dll for
#                    Free Pascal and Lazarus hosts on Linux) and the Pascal
#                    units, Lazarus package and example in
#                    /usr/share/kovolink/pascal
# A cross build (the i686-linux-release preset) makes packages of its
# target's architecture (i386); kovolink-pascal is Multi-Arch: same, so
# that the i386 and the amd64 one install side by side.
# The engines' client libraries are loaded at run time, so they are
# recommended or suggested, never required.
set(CPACK_PACKAGE_NAME kovolink)
set(CPACK_PACKAGE_VENDOR kovolink)
set(CPACK_PACKAGE_CONTACT "kovolink maintainers <kovolink@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_COMPONENTS_ALL library development tool)
if(TARGET kovolink_host)
  list(APPEND CPACK_COMPONENTS_ALL pascal)
endif()
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A program linked against 0.x runs with any later 0.x (kovolink.h, ABI).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(kovo_engines_recommended "libsqlite3-0")
set(kovo_engines_suggested "libfbclient2, firebird3.0-server-core, libpq5")

set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
  "kovolink C library: registers sales documents in an NF-e issuer's database
Writes invoice headers, items, instalments and coupon links into the
database of an NF-e issuing application (SQLite, Firebird) as plain SQL
text, and derives the CFOP of a sale. The engines' client libraries are
loaded at run time.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libkovolink${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_RECOMMENDS ${kovo_engines_recommended})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SUGGESTS ${kovo_engines_suggested})

set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "kovolink C library: development files
The header kovolink.h, the link name, the pkg-config file kovolink.pc and
the CMake package (find_package(kovolink CONFIG), target kovolink::kovolink).")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkovolink-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SUGGESTS "pkg-config, cmake")

set(CPACK_COMPONENT_TOOL_DESCRIPTION
  "kovolink command-line tool: NF-e issuer databases from JSON documents
Creates issuer databases, registers JSON documents one transaction each,
derives CFOPs and runs a demo, through the same code as the library.")
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME kovolink)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION database)
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS ${kovo_engines_recommended})
set(CPACK_DEBIAN_TOOL_PACKAGE_SUGGESTS ${kovo_engines_suggested})

set(CPACK_COMPONENT_PASCAL_DESCRIPTION
  "kovolink for Free Pascal and Lazarus hosts
libkovolink_host.so exports the functions of kovolink.dll in the host
compiler's own convention, over its reference-counted AnsiStrings; the
units KovoLink and KovoSqlConnection, the Lazarus package kovolinkpkg.lpk
and an example program are in /usr/share/kovolink/pascal.")
set(CPACK_DEBIAN_PASCAL_PACKAGE_NAME kovolink-pascal)
set(CPACK_DEBIAN_PASCAL_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PASCAL_PACKAGE_RECOMMENDS ${kovo_engines_recommended})
set(CPACK_DEBIAN_PASCAL_PACKAGE_SUGGESTS "fp-units-db, lcl-utils, ${kovo_engines_suggested}")
# kovolink-pascal:i386 beside kovolink-pascal:amd64.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_multiarch.cmake)

include(CPack)

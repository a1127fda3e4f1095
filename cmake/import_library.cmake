# Writes the import library of the C interface in kovolink.dll: reads the
# interface's exported functions from its object files (NM), writes a .def
# with their decorated names (DEF) and has dlltool make LIBRARY from it,
# importing each by its undecorated name. Run by the build after the DLL is
# linked.
#   cmake -DNM=… -DDLLTOOL=… -DOBJECTS=a.obj;b.obj -DEXPORTS_DEF=kovolink.def
#         -DDEF=… -DLIBRARY=… -DDLL_NAME=… -P import_library.cmake
execute_process(COMMAND ${NM} --defined-only --extern-only ${OBJECTS}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on the C interface's objects")
endif()
# " T _kovo_open@8" in 32 bits, " T kovo_open" in 64: C functions only (a
# C++ name starts with _Z).
string(REGEX MATCHALL " T _?kovo_[A-Za-z0-9_]+(@[0-9]+)?" exported "${symbols}")
set(lines)
foreach(entry ${exported})
  string(REGEX REPLACE "^ T _?" "" name "${entry}")
  list(APPEND lines "  ${name}")
endforeach()
list(REMOVE_DUPLICATES lines)
list(SORT lines)
list(LENGTH lines count)
if(count EQUAL 0)
  message(FATAL_ERROR "no kovo_ function found in the C interface's objects")
endif()
# Each must be exported by the DLL's own .def (EXPORTS_DEF), or a host
# would link and then fail to load.
file(READ ${EXPORTS_DEF} exports_def)
foreach(line ${lines})
  string(REGEX REPLACE "^  ([A-Za-z0-9_]+).*" "\\1" name "${line}")
  if(NOT exports_def MATCHES "\n[ \t]*${name}[ \t]*(\n|$)")
    message(FATAL_ERROR "${name} is missing from ${EXPORTS_DEF}")
  endif()
endforeach()
string(REPLACE ";" "\n" body "${lines}")
file(WRITE ${DEF} "LIBRARY ${DLL_NAME}\nEXPORTS\n${body}\n")
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${DEF} --dllname ${DLL_NAME} --output-lib ${LIBRARY}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not write ${LIBRARY}")
endif()

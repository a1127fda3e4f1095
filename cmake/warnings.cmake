# The project's warnings, on every build of its own code. Developers and CI
# turn them into errors (KOVO_WARNINGS_AS_ERRORS, on in the presets); a
# plain build leaves it off, so that a compiler newer or older than the
# project's sees warnings and still builds.
option(KOVO_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

function(kovo_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${KOVO_WARNINGS_AS_ERRORS}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
      -Wconversion -Wno-sign-conversion $<$<BOOL:${KOVO_WARNINGS_AS_ERRORS}>:-Werror>)
  endif()
endfunction()

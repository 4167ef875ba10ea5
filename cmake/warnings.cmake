# The project's own targets build with every warning; third-party code
# (GoogleTest, Lua, ncurses headers) is never built with these flags. The
# presets and CI make each warning an error (ZOR_WERROR); a plain build from
# source leaves it off, so that a newer compiler's new warning stops no one.
option(ZOR_WERROR "Make every warning of the project's own code an error" OFF)
function(zor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic
                         $<$<BOOL:${ZOR_WERROR}>:-Werror>)
  # GCC 12 at -O3 takes some std::string concatenations for overlapping copies
  # (its bug 105651, a false -Wrestrict inside char_traits): a warning there,
  # not an error, so the release build does not stop on library code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
  endif()
endfunction()

# The project's own targets build with every warning as an error; third-party
# code (GoogleTest, Lua, ncurses headers) is never built with these flags.
function(zor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic -Werror)
  # GCC 12 at -O3 takes some std::string concatenations for overlapping copies
  # (its bug 105651, a false -Wrestrict inside char_traits): a warning there,
  # not an error, so the release build does not stop on library code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
  endif()
endfunction()

# The project's own targets build with every warning as an error; third-party
# code (GoogleTest, Lua, ncurses headers) is never built with these flags.
function(zor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic -Werror)
endfunction()

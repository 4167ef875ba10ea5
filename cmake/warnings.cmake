# The project's own targets build with every warning; third-party code
# (GoogleTest, Lua, ncurses headers) is never built with these flags. The
# presets and CI make each warning an error (ZOR_WERROR); a plain build from
# source leaves it off, so that a newer compiler's new warning stops no one.
option(ZOR_WERROR "Make every warning of the project's own code an error" OFF)
function(zor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic
                         $<$<BOOL:${ZOR_WERROR}>:-Werror>)
endfunction()

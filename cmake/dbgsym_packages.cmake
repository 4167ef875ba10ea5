# Run by CPack after packaging (CPACK_POST_BUILD_SCRIPTS): each -dbgsym
# package gets what Debian asks of every package and CPack leaves out. Its
# documentation folder is a link to its package's (as Debian's own -dbgsym
# packages have it; it depends on that package at the same version), so the
# copyright and changelog are that package's; and its md5sums name the
# files it installs rather than where they were in the build folder, so
# that dpkg --verify checks them.
foreach(ddeb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT ddeb MATCHES "\\.ddeb$")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/dbgsym-mended)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${ddeb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --field ${ddeb} Package OUTPUT_VARIABLE package
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "-dbgsym$" "" of ${package})

  file(GLOB_RECURSE files RELATIVE ${tree} LIST_DIRECTORIES false ${tree}/usr/*)
  list(SORT files)
  set(md5sums "")
  foreach(file IN LISTS files)
    file(MD5 ${tree}/${file} sum)
    string(APPEND md5sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${md5sums}")
  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(CREATE_LINK ${of} ${tree}/usr/share/doc/${package} SYMBOLIC)

  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${ddeb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()

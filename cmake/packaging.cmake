# Three Debian packages from the install components, made by CPack:
#   zorpanel-modules  the two modules, in their own folder
#   zorhost           the program, its manual pages, the manual and the examples
#   zorpanel-dev      the boundary header, pkg-config and CMake files
# Configure with -DCMAKE_INSTALL_PREFIX=/usr and Debian's build flags
# (scripts/package.sh does), so the files land where Debian keeps them and
# the binaries are hardened as Debian's are. Dependencies on system libraries
# come from dpkg-shlibdeps; the binaries are stripped into -dbgsym packages,
# so a debugger still finds everything.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorpanel)
set(CPACK_PACKAGE_VENDOR "the zorpanel developers")
set(CPACK_PACKAGE_CONTACT "zorpanel developers <maintainers@zorpanel.example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL modules host dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(same_version "(= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_MODULES_PACKAGE_NAME zorpanel-modules)
set(CPACK_DEBIAN_MODULES_PACKAGE_SECTION libs)
# No shlibs file and no ldconfig: the modules are plugins in a folder of
# their own, which the library cache does not cover and nothing links.
set(CPACK_DEBIAN_MODULES_DESCRIPTION
  "panel and utility modules for text-terminal data entry
libpanelmod (panels of input fields with an in-place editor, scanner input
routed by data identifier, help texts and validation) and libutilmod
(counters, comparisons, arithmetic, uniqueness lists, date and time texts,
a pop-up box, delays and waits), plugins loaded by a host such as zorhost.")

set(CPACK_DEBIAN_HOST_PACKAGE_NAME zorhost)
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_HOST_PACKAGE_DEPENDS "zorpanel-modules ${same_version}")
set(CPACK_DEBIAN_HOST_DESCRIPTION
  "host of the zorpanel modules: Lua host scripts, a 40x25 panel screen
zorhost loads the zorpanel modules, runs host scripts written in Lua and
shows the 40x25 panel screen in a terminal, or runs headless on a virtual
clock with operator input from an events file for tests. With the manual
pages zorhost(1) and zorpanel(5) (the help-file format of the panels).")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME zorpanel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "zorpanel-modules ${same_version}")
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "development files for hosts of the zorpanel modules
The boundary header zor/module.h, a pkg-config file and a CMake package
(find_package(zorpanel)) for programs that host the zorpanel modules.")

# Each package's copyright file and changelog, where Debian looks for them.
set(ZOR_PACKAGES zorpanel-modules zorhost zorpanel-dev)
foreach(component package IN ZIP_LISTS CPACK_COMPONENTS_ALL ZOR_PACKAGES)
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog/${package}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/changelog/${package}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/cmake/package_changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/package_changelog VERBATIM)
  add_custom_target(zor_changelog_${component} ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component})
  install(FILES cmake/package_copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          RENAME copyright COMPONENT ${component})
  # What lintian is told to let pass, each with its reason in the file.
  if(EXISTS ${PROJECT_SOURCE_DIR}/cmake/lintian/${package})
    install(FILES cmake/lintian/${package} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
            COMPONENT ${component})
  endif()
endforeach()

# The -dbgsym packages as CPack makes them lack these two files and list
# the debug files under the build folder in their md5sums; a script run
# after packaging mends them.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/dbgsym_packages.cmake)

include(CPack)

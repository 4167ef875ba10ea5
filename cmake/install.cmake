# What `cmake --install` puts where (GNUInstallDirs), and the three Debian
# packages CPack makes from it: zorpanel-modules (the two modules), zorhost
# (the program, its manual pages, the manual and the examples) and
# zorpanel-dev (the boundary header, pkg-config and CMake files).

# The modules: lib<name>.so.1 and the file it links to in the module folder
# (cmake/install_dirs.cmake). Hosts load lib<name>.so.1 with dlopen and no
# program links them, so there is no unversioned link for the linker.
install(TARGETS panelmod utilmod EXPORT zorpanel-targets
        LIBRARY DESTINATION ${ZOR_INSTALL_MODULEDIR} COMPONENT modules NAMELINK_SKIP)

install(TARGETS zorhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host)
install(TARGETS zorhost_postgres LIBRARY DESTINATION ${ZOR_INSTALL_PLUGINDIR} COMPONENT host)
install(FILES ${PROJECT_BINARY_DIR}/zorhost/zorhost-serve@.service DESTINATION lib/systemd/system COMPONENT host)
# The manual without the build file that renders its pages (or the pages'
# sources: the rendered pages are installed as manual pages).
install(DIRECTORY docs/ DESTINATION ${ZOR_INSTALL_HOST_DOCDIR}/manual COMPONENT host
        PATTERN man EXCLUDE PATTERN CMakeLists.txt EXCLUDE)
install(DIRECTORY examples/ DESTINATION ${ZOR_INSTALL_HOST_DOCDIR}/examples COMPONENT host)

# The manual pages, compressed as Debian keeps them, both with the program:
# zorhost(1) sends every panel writer to zorpanel(5), the help-file format.
foreach(page IN LISTS ZOR_MANPAGE_FILES)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\." "" section ${name})
  add_custom_command(OUTPUT ${page}.gz COMMAND gzip -9n -c ${page} > ${page}.gz
                     DEPENDS ${page} VERBATIM)
  add_custom_target(zor_manpage_${name}_gz ALL DEPENDS ${page}.gz)
  add_dependencies(zor_manpage_${name}_gz zor_manpages)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT host)
endforeach()

# The boundary header, on its own target so that hosts can use it through
# find_package(zorpanel) as zorpanel::headers.
add_library(zorpanel_headers INTERFACE)
target_include_directories(zorpanel_headers INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(zorpanel_headers PROPERTIES EXPORT_NAME headers)
install(TARGETS zorpanel_headers EXPORT zorpanel-targets)
install(FILES include/zor/module.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zor COMPONENT dev)

include(CMakePackageConfigHelpers)
set(ZOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zorpanel)
install(EXPORT zorpanel-targets NAMESPACE zorpanel:: DESTINATION ${ZOR_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/zorpanelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/zorpanelConfig.cmake INSTALL_DESTINATION ${ZOR_CMAKE_DIR}
  PATH_VARS ZOR_INSTALL_MODULEDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zorpanelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zorpanelConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/zorpanelConfigVersion.cmake
        DESTINATION ${ZOR_CMAKE_DIR} COMPONENT dev)
configure_file(cmake/zorpanel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zorpanel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zorpanel.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
include(cmake/packaging.cmake)

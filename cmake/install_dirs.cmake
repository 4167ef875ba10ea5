# Where the installed files go, beside the folders of GNUInstallDirs. The
# modules are plugins that hosts load with dlopen, never libraries a program
# links, so they have a folder of their own (as Debian keeps plugins) rather
# than the library folder and its cache. zorhost looks for them there
# (module_library.cpp); the manual pages name the manual's folder.
set(ZOR_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/zorpanel)
set(ZOR_INSTALL_FULL_MODULEDIR ${CMAKE_INSTALL_FULL_LIBDIR}/zorpanel)
# zorhost's own plugin, the PostgreSQL store, loaded at first use.
set(ZOR_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/zorhost)
set(ZOR_INSTALL_FULL_PLUGINDIR ${CMAKE_INSTALL_FULL_LIBDIR}/zorhost)
# The program's documentation folder is named for its package.
set(ZOR_INSTALL_HOST_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zorhost)
set(ZOR_INSTALL_FULL_HOST_DOCDIR ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/zorhost)

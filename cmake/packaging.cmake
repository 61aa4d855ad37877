# Install rules and release archives.
#
# `cmake --install` puts the tool in bin/ and the README in the documentation
# folder (component Kivmod). The simulated QCWWAN.dll and qcwwan-sim form the
# component Simulator, in a folder simulator/ of their own: the release
# archives hold it, for trying Kivmod without a module, but a plain install
# leaves it out, so that no stand-in library lands beside a real one.
# `cmake --install BUILD --component Simulator` adds it.

if(WIN32)
  # Windows has no share/: the README goes to doc/.
  set(CMAKE_INSTALL_DOCDIR doc CACHE PATH "Documentation (doc)")
endif()
include(GNUInstallDirs)

install(TARGETS Kivmod RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Kivmod)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT Kivmod)
# The DLL's import library (Windows) is for linking against the library,
# which no one does: it stays out of every component that is installed.
install(TARGETS qcwwan_simulator qcwwan-sim
  RUNTIME DESTINATION simulator COMPONENT Simulator EXCLUDE_FROM_ALL
  LIBRARY DESTINATION simulator COMPONENT Simulator EXCLUDE_FROM_ALL
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT SimulatorImportLibrary EXCLUDE_FROM_ALL)

# One archive per build, both components in it, under a top-level folder of
# the archive's own name: Kivmod-0.3-win32.zip, Kivmod-0.3-win64.zip,
# Kivmod-0.3-linux-x86_64.tar.gz.
if(WIN32)
  math(EXPR kivmod_bits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(kivmod_system win${kivmod_bits})
  set(CPACK_GENERATOR ZIP)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" kivmod_system)
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_NAME Kivmod)
set(CPACK_PACKAGE_VENDOR Kivmod)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware manager for Qualcomm WWAN modules")
set(CPACK_PACKAGE_FILE_NAME Kivmod-${PROJECT_VERSION}-${kivmod_system})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL_IN_ONE_PACKAGE ON)
set(CPACK_COMPONENTS_ALL Kivmod Simulator)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)

# Install rules, and what scripts/lib/pack_release.sh needs to pack a release.
#
# `cmake --install` puts the tool in bin/, and the user's README and the
# licence in the documentation folder (component Kivmod). The simulated
# QCWWAN.dll and qcwwan-sim form the component Simulator, in a folder
# simulator/ of their own: the release archives hold it, for trying Kivmod
# without a module, but a plain install and the MSI leave it out, so that no
# stand-in library lands beside a real one.
# `cmake --install BUILD --component Simulator` adds it.
include(${CMAKE_CURRENT_LIST_DIR}/user_readme.cmake)

# The release's name, which is its archive's, its top folder's and (on
# Windows) its MSI's: Kivmod-0.3-win32, Kivmod-0.3-win64,
# Kivmod-0.3-linux-x86_64.
if(WIN32)
  math(EXPR kivmod_bits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(kivmod_system win${kivmod_bits})
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" kivmod_system)
endif()
set(kivmod_release Kivmod-${PROJECT_VERSION}-${kivmod_system})
file(WRITE ${CMAKE_BINARY_DIR}/release.env
  "release_name=${kivmod_release}\n"
  "release_version=${PROJECT_VERSION}\n")

# What the user's README says of this download: its name, version and width.
set(kivmod_readme_values version=${PROJECT_VERSION} release=${kivmod_release})
if(WIN32)
  math(EXPR kivmod_other_bits "96 - ${kivmod_bits}")
  list(APPEND kivmod_readme_values bits=${kivmod_bits} other_bits=${kivmod_other_bits}
    file_version=${KIVMOD_FILE_VERSION})
endif()

if(WIN32)
  # Windows users meet README.txt and LICENSE.txt beside bin/, with Windows
  # line ends, and the README's cmd examples.
  set(kivmod_readme README.txt)
  set(kivmod_licence LICENSE.txt)
  # Plain text, for Notepad.
  kivmod_user_readme(${CMAKE_BINARY_DIR}/${kivmod_readme} windows CRLF PLAIN_TEXT UTF8_BOM
    VALUES ${kivmod_readme_values})
  # The licence names no @NAME@: configuring changes only its line ends.
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/${kivmod_licence} @ONLY
    NEWLINE_STYLE CRLF)
else()
  set(kivmod_readme README.md)
  set(kivmod_licence LICENSE)
  kivmod_user_readme(${CMAKE_BINARY_DIR}/${kivmod_readme} linux VALUES ${kivmod_readme_values})
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/${kivmod_licence} COPYONLY)
endif()
include(GNUInstallDirs)
# Beside bin/ on Windows; not through CMAKE_INSTALL_DOCDIR, whose cached value
# a build folder configured before would keep.
if(WIN32)
  set(kivmod_docdir .)
else()
  set(kivmod_docdir ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS Kivmod RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Kivmod)
# The deployment job's example scripts, in examples/: the zip archive's
# beside bin/, and the MSI's (made from this install) beside Kivmod.exe,
# which they find in either layout.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/examples/request-firmware.cmd
    ${PROJECT_SOURCE_DIR}/packaging/examples/request-firmware.ps1
    DESTINATION examples COMPONENT Kivmod)
endif()
install(FILES ${CMAKE_BINARY_DIR}/${kivmod_readme} ${CMAKE_BINARY_DIR}/${kivmod_licence}
  DESTINATION ${kivmod_docdir} COMPONENT Kivmod)
# The --json document's JSON Schema, as the source holds it, for scripts
# that check what they read: schema/ beside examples/ on Windows (in the
# MSI too), share/Kivmod on Linux.
if(WIN32)
  set(kivmod_schemadir schema)
else()
  set(kivmod_schemadir ${CMAKE_INSTALL_DATADIR}/Kivmod)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/schema/kivmod-document.schema.json
  DESTINATION ${kivmod_schemadir} COMPONENT Kivmod)
# The DLL's import library (Windows) is for linking against the library,
# which no one does: it stays out of every component that is installed.
install(TARGETS qcwwan_simulator qcwwan-sim
  RUNTIME DESTINATION simulator COMPONENT Simulator EXCLUDE_FROM_ALL
  LIBRARY DESTINATION simulator COMPONENT Simulator EXCLUDE_FROM_ALL
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT SimulatorImportLibrary EXCLUDE_FROM_ALL)

# The Windows programs a release ships are made ready for a signature that
# comes off again byte for byte once linked (kivmod_ready_for_signing), and
# again once installed when `cmake --install --strip` has rewritten them.
if(WIN32)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${KIVMOD_PERL}\" \"${kivmod_pad_and_checksum}\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:Kivmod>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT Kivmod)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${KIVMOD_PERL}\" \"${kivmod_pad_and_checksum}\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/simulator/$<TARGET_FILE_NAME:qcwwan-sim>\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/simulator/$<TARGET_FILE_NAME:qcwwan_simulator>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT Simulator EXCLUDE_FROM_ALL)
endif()

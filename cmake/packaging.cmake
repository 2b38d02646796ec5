# The installed layout and the Debian package (`./dev.sh package`, or
# `cpack -G DEB` in a build directory).
#   bin/                      tovrel and the authors' tools
#   share/tovrel/samples/     the sample applications; their configurations
#                             name the installed folder as AppRootDir and
#                             its media folder as MediaRootDir
#   share/man/man1/            the manual pages of the reader and its tools
#   share/doc/tovrel/          copyright, README, the guide, the reference, tovrelapp.dtd
#   the desktop entry, the icons and the configurations' MIME type
# An installed reader finds share/tovrel from its own place (../share/tovrel),
# so an unpacked package runs where it lies.

foreach(tool tovrel-dump tovrel-lint tovrel-pack tovrel-test tovrel-demo-server)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin)
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION share/tovrel/samples
        PATTERN CMakeLists.txt EXCLUDE
        PATTERN "*.cfg" EXCLUDE)
# The documents name "tovrelapp.dtd" beside themselves.
file(GLOB sample_folders LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/samples/*)
foreach(folder IN LISTS sample_folders)
  if(IS_DIRECTORY ${folder})
    get_filename_component(leaf ${folder} NAME)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/tovrelapp.dtd DESTINATION share/tovrel/samples/${leaf})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/tovrelapp.dtd DESTINATION share/tovrel)
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/authoring.md
              ${PROJECT_SOURCE_DIR}/docs/reference.md ${PROJECT_SOURCE_DIR}/docs/tovrelapp.dtd
        DESTINATION share/doc/tovrel)
file(GLOB sample_configurations RELATIVE ${PROJECT_SOURCE_DIR}/samples ${PROJECT_SOURCE_DIR}/samples/*/*.cfg)
foreach(configuration IN LISTS sample_configurations)
  get_filename_component(folder ${configuration} DIRECTORY)
  # The prefix is the one installed into (the package's /usr), known only then.
  install(CODE "
    file(READ \"${PROJECT_SOURCE_DIR}/samples/${configuration}\" text)
    string(REGEX REPLACE \"AppRootDir=[^\\n]*\" \"AppRootDir=\${CMAKE_INSTALL_PREFIX}/share/tovrel/samples/${folder}\"
           text \"\${text}\")
    string(REGEX REPLACE \"MediaRootDir=[^\\n]*\" \"MediaRootDir=\${CMAKE_INSTALL_PREFIX}/share/tovrel/samples/${folder}/media\"
           text \"\${text}\")
    file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/tovrel/samples/${configuration}\" \"\${text}\")
    message(STATUS \"Installing: \${CMAKE_INSTALL_PREFIX}/share/tovrel/samples/${configuration}\")")
endforeach()

find_program(TOVREL_GZIP gzip REQUIRED)
set(man_pages "")
foreach(page tovrel tovrel-lint tovrel-pack tovrel-dump tovrel-test tovrel-demo-server)
  set(man_page ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${man_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${TOVREL_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/${page}.1 > ${man_page}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page}.1
    COMMENT "Compressing the manual page ${page}(1)"
    VERBATIM)
  list(APPEND man_pages ${man_page})
endforeach()
add_custom_target(tovrel_man_page ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tovrel Reader project")
set(CPACK_PACKAGE_CONTACT "Tovrel Reader project <tovrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader of form-based business applications, shown as a hand-held device")
# One string: a list of two would reach the control file joined by ";".
set(CPACK_PACKAGE_DESCRIPTION
    "Tovrel Reader fetches small business applications (XML documents with a script) from their\nservers, installs and caches them, and runs them on a hand-held device shown on the desktop.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Windows need Qt's platform plug-ins, which no linked library names; the
# device's face comes from fonts-wine (the system sans face stands in).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)

# The installed layout and the Debian package (`./dev.sh package`, or
# `cpack -G DEB` in a build directory).
#   bin/                      tovrel and the authors' tools
#   share/tovrel/samples/     the sample applications; their configurations
#                             name the installed folder as AppRootDir and
#                             its media folder as MediaRootDir
#   share/man/man1/tovrel.1.gz, the desktop entry and the icons
# An installed reader finds share/tovrel from its own place (../share/tovrel),
# so an unpacked package runs where it lies.

foreach(tool tovrel-dump tovrel-lint tovrel-pack tovrel-test)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin)
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION share/tovrel/samples
        PATTERN CMakeLists.txt EXCLUDE
        PATTERN "*.cfg" EXCLUDE)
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
set(man_page ${CMAKE_BINARY_DIR}/tovrel.1.gz)
add_custom_command(OUTPUT ${man_page}
  COMMAND ${TOVREL_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/tovrel.1 > ${man_page}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/tovrel.1
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(tovrel_man_page ALL DEPENDS ${man_page})
install(FILES ${man_page} DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tovrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tovrel Reader project")
set(CPACK_PACKAGE_CONTACT "Tovrel Reader project <tovrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader of form-based business applications, shown as a hand-held device")
set(CPACK_PACKAGE_DESCRIPTION
    "Tovrel Reader fetches small business applications (XML documents with a script) from their\n"
    "servers, installs and caches them, and runs them on a hand-held device shown on the desktop.")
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

# Installing, the CMake package, and the Debian package and Windows ZIP
# that CPack makes.
include(GNUInstallDirs)
if(WIN32)
  # The ZIP: programs and texts side by side, texts as Windows has them.
  install(TARGETS murvelin murvelin-verlauf RUNTIME DESTINATION .)
  # Copied as they are, line ends aside: the README shows workflows whose
  # ${{ }} configure_file would take for variables.
  foreach(text README.md:README.txt LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" text ${text})
    list(GET text 0 from)
    list(GET text 1 to)
    file(READ ${from} body)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${from})
    string(REPLACE "\n" "\r\n" body "${body}")
    file(WRITE ${CMAKE_BINARY_DIR}/${to} "${body}")
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "murvelin-${PROJECT_VERSION}-win64")
else()
  install(TARGETS murvelin murvelin-verlauf EXPORT MurvelinTargets
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # find_package(Murvelin): relocatable, found from any install prefix.
  include(CMakePackageConfigHelpers)
  set(package_dir lib/cmake/Murvelin)
  install(EXPORT MurvelinTargets NAMESPACE Murvelin::
          DESTINATION ${package_dir})
  configure_package_config_file(cmake/MurvelinConfig.cmake.in
    MurvelinConfig.cmake INSTALL_DESTINATION ${package_dir})
  write_basic_package_version_file(MurvelinConfigVersion.cmake
    COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  install(FILES ${CMAKE_BINARY_DIR}/MurvelinConfig.cmake
                ${CMAKE_BINARY_DIR}/MurvelinConfigVersion.cmake
                cmake/MurvelinTrack.cmake
          DESTINATION ${package_dir})
  # Compressed as Debian wants them; man reads them so everywhere.
  set(docs)
  # The English page beside the German one of the same name: en/.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/en)
  foreach(text man/murvelin.1 man/murvelin-verlauf.1 man/en/murvelin-verlauf.1
               pkg/changelog)
    string(REGEX REPLACE "^(man|pkg)/" "" name ${text})
    add_custom_command(OUTPUT ${name}.gz
      COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/${text} > ${name}.gz
      DEPENDS ${text})
    list(APPEND docs ${CMAKE_BINARY_DIR}/${name}.gz)
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${docs})
  install(FILES ${CMAKE_BINARY_DIR}/murvelin.1.gz
                ${CMAKE_BINARY_DIR}/murvelin-verlauf.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/en/murvelin-verlauf.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/en/man1)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz pkg/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_CONTACT "Murvelin project <murvelin@example.org>")
set(CPACK_PACKAGE_VENDOR "Murvelin project")
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# murvelin-verlauf --git, --git-push, --git-fetch and --git-verlauf run it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "git")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://murvelin.example.org/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "murvelin adds up the record-length fields of an Intel HEX file and prints,
in German, how many bytes of program memory the firmware image occupies.
Given a second file name it appends a dated line with that count to a
usage log.
.
murvelin-verlauf reads such a log and shows the size history as a table,
CSV, JSON or SVG chart, with the share of the flash and a limit that fails
a build. A CMake package wires both into firmware builds.")
include(CPack)

# Installs the build into a fresh prefix and runs the installed binary.
# cmake -DBUILD_DIR=... -DPREFIX=... -DFIXTURE=... -P install_test.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
                        --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f share/man/man1/murvelin.1.gz share/man/man1/murvelin-verlauf.1.gz
          share/man/en/man1/murvelin-verlauf.1.gz
          share/doc/murvelin/copyright bin/murvelin-verlauf)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "${f} not installed")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/murvelin" "${FIXTURE}"
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
set(want "\nKein Dateiname fuer Logdatei angegeben!\n\nDas Hexfile belegt 162 Bytes Programmspeicher\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL want)
  message(FATAL_ERROR "installed murvelin: status ${rc}, output [${out}]")
endif()
file(REMOVE_RECURSE "${PREFIX}")

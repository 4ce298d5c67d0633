# Debian's AVR toolchain: apt-get install gcc-avr binutils-avr avr-libc
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR avr)
set(CMAKE_C_COMPILER avr-gcc)
set(CMAKE_OBJCOPY avr-objcopy CACHE FILEPATH "objcopy for AVR")
# As most toolchain files have it: programs from the build machine,
# libraries, headers and packages from the target's root only. A package of
# build-machine programs (Murvelin) is then found with
# find_package(... NO_CMAKE_FIND_ROOT_PATH).
set(CMAKE_FIND_ROOT_PATH /usr/lib/avr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

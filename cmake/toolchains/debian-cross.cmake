# What every cross build with Debian's cross compilers shares; a target's
# toolchain file sets ZELPHORIA_TRIPLET, CMAKE_SYSTEM_PROCESSOR and
# ZELPHORIA_QEMU, then includes this.
#
# The tests run under qemu-user, on the target's libraries of Debian's
# packages for that architecture (scripts/install-deps ARCH): the loader and
# the C library of one build. The cross compiler's copies under
# /usr/<triplet>, for linking, may be of another, and a program run on that
# loader with the other C library hangs or crashes in the child of a fork().
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZELPHORIA_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZELPHORIA_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ZELPHORIA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${ZELPHORIA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELPHORIA_QEMU} -L /)

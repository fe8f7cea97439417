# Cross build for the panel's 32-bit ARM board (armhf: ARMv7, hard-float
# EABI) with Debian's cross compiler and multiarch libraries:
#   cmake -S . -B build/armhf -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake
# The target's libraries (liblz4-dev:armhf, libgtest-dev:armhf, ...) live
# beside the host's under /usr/lib/arm-linux-gnueabihf; the cross compiler's
# own C and C++ libraries under /usr/arm-linux-gnueabihf. Test programs run
# under qemu-user (CMAKE_CROSSCOMPILING_EMULATOR), so ctest and the GoogleTest
# discovery work as in a native build.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(PANEL_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${PANEL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PANEL_CROSS_TRIPLET}-g++)

# Multiarch: find_library and find_package look in lib/arm-linux-gnueabihf
# below each prefix, never in the host's lib/x86_64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE ${PANEL_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${PANEL_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu
    /usr/lib/x86_64-linux-gnu/cmake /usr/lib32 /lib32 /usr/local/lib)

# GCC notes that the argument passing of some aggregates changed in GCC 7.1;
# everything here is built by one compiler, so the note is noise.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")

# The emulator's library prefix stays "/": the multiarch C library
# (libc6:armhf, pulled in by the armhf -dev packages) brings its own dynamic
# loader, and a prefix of /usr/arm-linux-gnueabihf would pair the cross
# package's loader with the multiarch libc.so.6 of another glibc build.
set(PANEL_QEMU_LD_PREFIX "/" CACHE PATH "Library prefix (-L) of qemu-arm for the test programs")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L ${PANEL_QEMU_LD_PREFIX})

# Cross-compiling for 64-bit ARM Linux with Debian's cross toolchain (g++-aarch64-linux-gnu):
#   cmake --preset aarch64 && cmake --build --preset aarch64
# Programs built this way run on an arm64 machine, or here under qemu-user through the cross
# loader: qemu-aarch64 /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1 --library-path
# /usr/aarch64-linux-gnu/lib PROGRAM ... (qemu-aarch64 -L /usr/aarch64-linux-gnu would also
# redirect "/" to that directory, and the DOS layer, which resolves a path from "/" one
# component at a time, would then look for the host path in the wrong tree).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and headers from the cross sysroot only; programs (gzip, readelf, ...) from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

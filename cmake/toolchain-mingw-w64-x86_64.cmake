# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the packages
# g++-mingw-w64-x86-64 and mingw-w64-tools). The -posix compilers are the
# ones whose C++ library has std::thread and std::mutex.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake ...
# tools/cross_windows.sh uses it and gives the interpreter's headers and
# import library as well.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(_qv_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_qv_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_qv_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_qv_triplet}-windres)

# Libraries and headers come from the target's folder (and the folders given
# on the command line), programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_qv_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

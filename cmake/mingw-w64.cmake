# Cross build of the Windows x64 plug-ins on Linux with MinGW-w64 (Debian: g++-mingw-w64-x86-64).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(FX_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix thread model: GCC's win32 model has no std::mutex.
set(CMAKE_C_COMPILER ${FX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${FX_MINGW_TRIPLET}-windres)

# Headers and libraries come from the MinGW sysroot only, programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${FX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC's, the C++ and the thread runtime are linked in: a plug-in DLL may need no DLL that a
# Windows machine does not already have.
set(FX_MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${FX_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${FX_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${FX_MINGW_STATIC_RUNTIME}")

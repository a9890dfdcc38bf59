# Cross-builds the Windows edition (64-bit) with Debian's mingw-w64 on Linux:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKVX_WIN_DEPS=DIR
# DIR holds SDL2, libopenmpt, libpng, GoogleTest and libxmp built as static
# libraries for Windows (scripts/setup-windows.sh prints it); the compiler's
# runtime DLLs are copied, stripped, beside the programs (CMakeLists.txt). Test programs
# run under Wine (CMAKE_CROSSCOMPILING_EMULATOR), so ctest works in build-win.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The POSIX-threads flavour: std::thread and std::mutex.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The toolchain file is read again for each try-compile; the folder travels along.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KVX_WIN_DEPS)
if(NOT KVX_WIN_DEPS)
  message(FATAL_ERROR "-DKVX_WIN_DEPS=DIR is needed: the Windows libraries (scripts/setup-windows.sh prints DIR)")
endif()

set(CMAKE_FIND_ROOT_PATH ${KVX_WIN_DEPS} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The libraries found are the static ones.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)

# pkg-config sees only the Windows libraries, with what static linking needs.
set(ENV{PKG_CONFIG_LIBDIR} ${KVX_WIN_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# The libraries are linked in, but the C++ runtime, libgcc and winpthread:
# their DLLs (about 2 MB stripped) beside the programs serve all of them,
# where linked into each they added about 1 MB to every program. Each
# function in a section of its own, so what no program calls is left out.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--gc-sections")

find_program(KVX_WINE NAMES wine wine64)
if(KVX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KVX_WINE})
endif()

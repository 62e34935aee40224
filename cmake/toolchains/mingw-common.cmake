# What both MinGW-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR and
# TESMIRA_MINGW_TRIPLE first.
#
# The -posix compilers are used because they implement std::thread, std::mutex and
# friends over winpthreads; the -win32 flavour lacks them. Everything is linked
# statically (libgcc, libstdc++, winpthreads) so that each .exe depends on system
# DLLs only and can be copied anywhere, a Wine prefix included. -municode belongs
# to the GUI target that defines wWinMain, not here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TESMIRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESMIRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TESMIRA_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TESMIRA_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TESMIRA_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${TESMIRA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Lets ctest and add_custom_command run the built programs through Wine where
# that works (x86_64 only on hosts whose kernel cannot execute 32-bit code).
find_program(TESMIRA_WINE NAMES wine)
if(TESMIRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESMIRA_WINE})
endif()

# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::thread).
# OVR_WINDOWS_DEPS names the folder of the libraries built for Windows (scripts/windows-deps).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT DEFINED OVR_WINDOWS_DEPS AND DEFINED ENV{OVR_WINDOWS_DEPS})
    set(OVR_WINDOWS_DEPS "$ENV{OVR_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(OVR_WINDOWS_DEPS)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${OVR_WINDOWS_DEPS}/openssl" "${OVR_WINDOWS_DEPS}/curl"
         "${OVR_WINDOWS_DEPS}/gtest" "${OVR_WINDOWS_DEPS}/qt" "${OVR_WINDOWS_DEPS}/expat"
         "${OVR_WINDOWS_DEPS}/zlib" "${OVR_WINDOWS_DEPS}/libzip" "${OVR_WINDOWS_DEPS}/nlohmann_json")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Tests and test discovery run the programs through Wine, each with a spawner for the Linux
# servers it starts.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run
                                  "${OVR_WINDOWS_DEPS}")

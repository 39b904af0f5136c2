# The hardening Debian's dpkg-buildflags gives packages, for every target of this project: the
# program parses replies from a server on the network. Every build type gets it, so that the
# tests run what is shipped; only _FORTIFY_SOURCE waits for an optimised build, since glibc's
# checked functions need the optimiser (and warn without it).
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
# Position-independent code for every target and a position-independent program; CMake picks
# -fPIE or -fPIC per target (Qt asks for -fPIC), which a global -fPIE would override.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(optimised "$<AND:$<BOOL:$<CONFIG>>,$<NOT:$<CONFIG:Debug>>>")
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                    "$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>")
if(WIN32)
    # The Windows loader's counterparts: address randomisation and no execution of data.
    add_link_options(-fstack-protector-strong LINKER:--dynamicbase LINKER:--nxcompat
                     LINKER:--high-entropy-va)
else()
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

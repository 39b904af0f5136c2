# Installs the build into a fresh folder and checks that the command line's documents land
# where man and the README look for them, and that the installed program answers --help.
#   cmake -DBUILD=<build dir> -DPREFIX=<empty folder to fill> -P install_layout.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/ovr-eksport share/man/man1/ovr-eksport.1.gz
             share/doc/ovr-eksport/examples/ovr-eksport-nightly.service
             share/doc/ovr-eksport/examples/ovr-eksport-nightly.timer)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/ovr-eksport" --help RESULT_VARIABLE result
                OUTPUT_VARIABLE help)
if(NOT result EQUAL 0 OR NOT help MATCHES "^Użycie: ovr-eksport")
    message(FATAL_ERROR "the installed program's --help: ${result}\n${help}")
endif()
file(REMOVE_RECURSE "${PREFIX}")

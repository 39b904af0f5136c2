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
             lib/systemd/user/ovr-eksport-nightly.service
             lib/systemd/user/ovr-eksport-nightly.timer
             lib/systemd/user/ovr-eksport-failed.service
             libexec/ovr-eksport/nightly-failed)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
# The units run what this installation holds, not what some other prefix would.
foreach(unit_command ovr-eksport-nightly.service:bin/ovr-eksport
                     ovr-eksport-failed.service:libexec/ovr-eksport/nightly-failed)
    string(REPLACE ":" ";" pair "${unit_command}")
    list(GET pair 0 unit)
    list(GET pair 1 command)
    file(STRINGS "${PREFIX}/lib/systemd/user/${unit}" exec REGEX "^ExecStart=")
    if(NOT exec MATCHES "^ExecStart=${PREFIX}/${command}( |$)")
        message(FATAL_ERROR "${unit} runs ${exec}, not ${PREFIX}/${command}")
    endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/ovr-eksport" --help RESULT_VARIABLE result
                OUTPUT_VARIABLE help)
if(NOT result EQUAL 0 OR NOT help MATCHES "^Użycie: ovr-eksport")
    message(FATAL_ERROR "the installed program's --help: ${result}\n${help}")
endif()
file(REMOVE_RECURSE "${PREFIX}")

# Runs the guard GUARD over the print library LIBRARY as the build runs it
# (SETTINGS: its allowances, sources and unity batches), then over a copy of
# it with one more object, OBJECT, of a new source SOURCE that writes a file
# by its path and by AT_FDCWD: the library as built passes; with the new
# source it is refused, naming that source and no other.
cmake_minimum_required(VERSION 3.25)
include(${SETTINGS})

function(run_guard library sources out_failed out_text)
    execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARY=${library} -DNM=${NM}
        "-DALLOWED=${ALLOWED}" "-DSOURCES=${sources}" -DUNITY=${UNITY} -P ${GUARD}
        RESULT_VARIABLE failed ERROR_VARIABLE text OUTPUT_VARIABLE text)
    set(${out_failed} ${failed} PARENT_SCOPE)
    set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(archive "${LIBRARY}" NAME)
file(COPY_FILE ${LIBRARY} ${WORK}/${archive})
run_guard(${WORK}/${archive} "${SOURCES}" failed text)
if(failed)
    message(FATAL_ERROR "The guard refused the print library as it is built: ${text}")
endif()

execute_process(COMMAND ${AR} q ${WORK}/${archive} ${OBJECT} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "Cannot add ${OBJECT} to ${WORK}/${archive}")
endif()
run_guard(${WORK}/${archive} "${SOURCES};${SOURCE}" failed text)
if(NOT failed)
    message(FATAL_ERROR "The guard passed a new source of the print library that opens by path")
endif()
foreach(call "newprintsource\\.cpp: (__)?open(_2)?\n" "newprintsource\\.cpp: openat given AT_FDCWD")
    if(NOT text MATCHES "${call}")
        message(SEND_ERROR "The guard did not name ${call}: ${text}")
    endif()
endforeach()
string(REGEX MATCHALL "[A-Za-z0-9_]+\\.(cpp|h|cxx): " named "${text}")
list(REMOVE_ITEM named "newprintsource.cpp: ")
if(named)
    message(SEND_ERROR "The guard named more than the new source (${named}): ${text}")
endif()
file(REMOVE_RECURSE ${WORK})

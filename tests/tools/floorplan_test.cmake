# The floor plan's check (tools/floorplan.cmake) passes the file layer as it
# is, and refuses a copy of it with one include going up (the handle asking
# the walk), spelt as the layer spells its includes or in any other way the
# compiler takes, with one running in a circle inside a floor, and with a
# room that is on no floor.
# Run as: cmake -DFOLDER=<src/runtime/fs> -DCHECK=<floorplan.cmake> -DWORK=<dir> -P ...
function(check folder expected)
    execute_process(COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -P ${CHECK}
                    RESULT_VARIABLE result ERROR_VARIABLE told OUTPUT_VARIABLE out)
    if(expected STREQUAL "")
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "The file layer as it is was refused:\n${told}")
        endif()
        return()
    endif()
    string(REPLACE "\n" " " flat "${told}")
    string(REGEX REPLACE " +" " " flat "${flat}")
    if(result EQUAL 0 OR NOT flat MATCHES "${expected}")
        message(FATAL_ERROR "Not refused as \"${expected}\" (${result}):\n${told}")
    endif()
endfunction()

check("${FOLDER}" "")

foreach(case up quoted angled spaced circle room)
    set(copy "${WORK}/${case}")
    file(REMOVE_RECURSE "${copy}")
    file(MAKE_DIRECTORY "${copy}")
    file(GLOB sources "${FOLDER}/*.h" "${FOLDER}/*.cpp")
    file(COPY ${sources} DESTINATION "${copy}")
    if(case STREQUAL "up")
        file(READ "${copy}/folder.cpp" text)
        file(WRITE "${copy}/folder.cpp" "#include \"runtime/fs/resolve.h\"\n${text}")
        check("${copy}" "folder.cpp: includes resolve.h, which is not below it")
    elseif(case MATCHES "^(quoted|angled|spaced)$")
        # The same include going up, in each other spelling the compiler takes.
        set(line_quoted "#include \"resolve.h\"")
        set(line_angled "#include <runtime/fs/resolve.h>")
        set(line_spaced "#  include  \"runtime/fs/resolve.h\"")
        file(READ "${copy}/folder.cpp" text)
        file(WRITE "${copy}/folder.cpp" "${line_${case}}\n${text}")
        check("${copy}" "folder.cpp: includes resolve.h, which is not below it")
    elseif(case STREQUAL "circle")
        file(READ "${copy}/heldfolders.cpp" text)
        file(WRITE "${copy}/heldfolders.cpp" "#include \"runtime/fs/heldnames.h\"\n${text}")
        check("${copy}" "heldfolders.cpp: includes heldnames.h, which is not below it")
    else()
        file(WRITE "${copy}/newroom.cpp" "#include \"runtime/fs/folder.h\"\n")
        check("${copy}" "newroom.cpp: the room newroom is on no floor")
    endif()
endforeach()

# The floor plan's check (tools/floorplan.cmake) passes the file layer as it
# is, and refuses a copy of it with one include going up (the handle asking
# the walk), spelt as the layer spells its includes or in any other way the
# compiler takes (a path to normalise, a comment, the digraph, a spliced
# line), with one given by a macro, which it cannot place, with one running
# in a circle inside a floor, and with a room that is on no floor.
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

# Each copy as the layer lies in the tree (<case>/runtime/fs), so that a name
# spelled from the layer's folder or from the root finds the same files.
foreach(case up quoted angled spaced dot dotdot dotdotmid doubled commented digraph spliced
        macro circle room)
    set(copy "${WORK}/${case}/runtime/fs")
    file(REMOVE_RECURSE "${WORK}/${case}")
    file(MAKE_DIRECTORY "${copy}")
    file(GLOB sources "${FOLDER}/*.h" "${FOLDER}/*.cpp")
    file(COPY ${sources} DESTINATION "${copy}")
    if(case STREQUAL "up")
        file(READ "${copy}/folder.cpp" text)
        file(WRITE "${copy}/folder.cpp" "#include \"runtime/fs/resolve.h\"\n${text}")
        check("${copy}" "folder.cpp: includes resolve.h, which is not below it")
    elseif(case STREQUAL "macro")
        # A file named by a macro cannot be placed by the plan: refused.
        file(READ "${copy}/folder.cpp" text)
        file(WRITE "${copy}/folder.cpp"
             "#define ROOM \"runtime/fs/resolve.h\"\n#include ROOM\n${text}")
        check("${copy}" "folder.cpp: #include ROOM, an include whose file the plan cannot place")
    elseif(NOT case MATCHES "^(circle|room)$")
        # The same include going up, in each other spelling the compiler takes.
        set(line_quoted "#include \"resolve.h\"")
        set(line_angled "#include <runtime/fs/resolve.h>")
        set(line_spaced "#  include  \"runtime/fs/resolve.h\"")
        set(line_dot "#include \"./resolve.h\"")
        set(line_dotdot "#include \"../fs/resolve.h\"")
        set(line_dotdotmid "#include \"runtime/fs/../fs/resolve.h\"")
        set(line_doubled "#include \"runtime//fs/resolve.h\"")
        set(line_commented "/* the walk */ #include \"resolve.h\"")
        set(line_digraph "%:include \"resolve.h\"")
        set(line_spliced "#inc\\\nlude \"runtime/fs/res\\\nolve.h\"")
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

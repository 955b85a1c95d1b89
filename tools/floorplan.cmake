# The floor plan of the file layer (src/runtime/fs), kept by the build's
# tests: each room (x.h with its x.cpp) includes only rooms on a floor below
# its own, so that no room calls one above it and no includes run in a
# circle. A room on no floor is refused too: a new one is given its floor
# here. Run as: cmake -DFOLDER=<the layer's folder> -P floorplan.cmake
#
# Bottom floor first:
#  - what needs nothing of the layer: the descriptor, the causes and the
#    system's words, the test harness's fault points, paths as text, and the
#    link rule's judgement, a pure function of the states the walk read;
#  - what a name is and the mode a new file gets, through an open handle;
#    every flush to a disk, and who watches them fail;
#  - the folder handle;
#  - what the program holds: its names, and the folders held for the run;
#  - the walk, which stands on the handle and asks the judgement;
#  - the start folder, and the files held, found by walks;
#  - the door every open of a file for writing passes, which asks them;
#  - a name's letter case on disk;
#  - the words of a refusal's remedy, which walk nothing of their own;
#  - the whole-file write, then the journal of a run written with it.
set(floors
    "fd failcause faultpoint filesizelimit pathtext linkrule"
    "filemode nameondisk flushwatch"
    "folder"
    "heldnames heldfolders"
    "resolve"
    "startfolder heldfiles"
    "door"
    "paths"
    "remedies"
    "atomicfile"
    "journal")

if(NOT FOLDER)
    message(FATAL_ERROR "FOLDER is not given")
endif()

set(floor 0)
foreach(rooms IN LISTS floors)
    string(REPLACE " " ";" rooms "${rooms}")
    foreach(room IN LISTS rooms)
        set(floor_${room} ${floor})
    endforeach()
    math(EXPR floor "${floor} + 1")
endforeach()

set(faults "")
file(GLOB files RELATIVE "${FOLDER}" "${FOLDER}/*.h" "${FOLDER}/*.cpp")
list(SORT files)
foreach(file IN LISTS files)
    get_filename_component(room "${file}" NAME_WE)
    if(NOT DEFINED floor_${room})
        string(APPEND faults "\n  ${file}: the room ${room} is on no floor of the plan")
        continue()
    endif()
    # Every spelling the compiler takes: a room by its path or by its name
    # alone in quotes, by its path in angle brackets, with spaces after the
    # hash or before the name.
    set(include "^[ \t]*#[ \t]*include[ \t]*")
    file(STRINGS "${FOLDER}/${file}" includes REGEX "${include}[\"<]")
    foreach(line IN LISTS includes)
        if(line MATCHES "${include}\"(runtime/fs/)?([^\"/]+)\\.h\"")
            set(to "${CMAKE_MATCH_2}")
        elseif(line MATCHES "${include}<runtime/fs/([^>/]+)\\.h>")
            set(to "${CMAKE_MATCH_1}")
        else()
            continue()
        endif()
        if(to STREQUAL room)
            continue()
        endif()
        if(NOT DEFINED floor_${to})
            string(APPEND faults "\n  ${file}: includes ${to}.h, a room on no floor of the plan")
        elseif(NOT floor_${to} LESS floor_${room})
            string(APPEND faults
                   "\n  ${file}: includes ${to}.h, which is not below it (floor ${floor_${to}}, "
                   "not below ${floor_${room}})")
        endif()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "The file layer's floor plan is broken:${faults}")
endif()

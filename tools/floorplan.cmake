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

# Where an include leads, as the compiler finds it: a quoted name beside the
# including file first, then (as an angled one) from the root the layer's
# includes are spelled from (runtime/fs/x.h: two folders above the layer);
# each way normalised ("./x.h", "../fs/x.h", "runtime//fs/x.h" and
# "runtime/fs/../fs/x.h" are x.h, as the disk resolves them). The room it
# names, in `out`, where it is a header of the layer; else empty.
get_filename_component(layer "${FOLDER}" REALPATH)
get_filename_component(root "${layer}/../.." REALPATH)
function(room_of spelled quoted out)
    set(bases "${root}")
    if(quoted)
        set(bases "${layer}" "${root}")
    endif()
    foreach(base IN LISTS bases)
        cmake_path(ABSOLUTE_PATH spelled BASE_DIRECTORY "${base}" OUTPUT_VARIABLE path)
        if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
            get_filename_component(path "${path}" REALPATH)
            get_filename_component(folder "${path}" DIRECTORY)
            set(room)
            if(folder STREQUAL layer AND path MATCHES "\\.h$")
                get_filename_component(room "${path}" NAME_WE)
            endif()
            set(${out} "${room}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

set(faults "")
file(GLOB files RELATIVE "${FOLDER}" "${FOLDER}/*.h" "${FOLDER}/*.cpp")
list(SORT files)
foreach(file IN LISTS files)
    get_filename_component(room "${file}" NAME_WE)
    if(NOT DEFINED floor_${room})
        string(APPEND faults "\n  ${file}: the room ${room} is on no floor of the plan")
        continue()
    endif()
    # Every include as the compiler reads it: lines spliced, comments gone
    # (one before or inside the directive too), "#" or its digraph "%:",
    # spaces anywhere between; the name quoted or angled. One whose file is
    # given otherwise (a macro) cannot be placed, and is refused.
    file(READ "${FOLDER}/${file}" text)
    string(REPLACE "\\\n" "" text "${text}")
    string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" " " text "${text}")
    string(REPLACE ";" "," text "${text}")
    set(directive "[ \t]*(#|%:)[ \t]*(include|include_next|import)([^A-Za-z0-9_\n][^\n]*)?")
    string(REGEX MATCHALL "(^|\n)${directive}" lines "${text}")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^\n?${directive}$" "\\3" operand "${line}")
        if(operand MATCHES "^[ \t]*\"([^\"]*)\"")
            room_of("${CMAKE_MATCH_1}" TRUE to)
        elseif(operand MATCHES "^[ \t]*<([^>]*)>")
            room_of("${CMAKE_MATCH_1}" FALSE to)
        else()
            string(STRIP "${line}" line)
            string(APPEND faults "\n  ${file}: ${line}, an include whose file the plan cannot place")
            continue()
        endif()
        if(to STREQUAL "" OR to STREQUAL room)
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

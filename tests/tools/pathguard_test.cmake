# Runs the guard GUARD over the probe library LIBRARY: with no allowance it
# must fail naming each call by path with its object and none of the others;
# with each call allowed to the object that makes it, it must pass, and an
# allowance given to one object must not cover another.
cmake_minimum_required(VERSION 3.25)

function(run_guard allowed out_failed out_text)
    execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARY=${LIBRARY} -DNM=${NM}
        "-DALLOWED=${allowed}" -P ${GUARD}
        RESULT_VARIABLE failed ERROR_VARIABLE text OUTPUT_VARIABLE text)
    # The message is wrapped: words joined again for the search.
    string(REGEX REPLACE "[ \n]+" " " text "${text}")
    set(${out_failed} ${failed} PARENT_SCOPE)
    set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

# Each call the probe makes by path: the guard's name for it, then what the
# message must hold of the symbol.
set(seen
    "__open_2|__open_2 (pathprobe.cpp)"
    "__realpath_chk|__realpath_chk (pathprobe.cpp)"
    "readlink|readlink (pathprobe.cpp)"
    "std::filesystem|std::filesystem::status("
    "std::filesystem|std::filesystem::remove("
    # The streams' constructors and opens by name come down to their buffer's.
    "std::fstream|std::basic_filebuf<char, std::char_traits<char> >::open(char const*"
    "QImage|QImage::save(QString const&"
    "QImageWriter|QImageWriter::QImageWriter(QString const&"
    "QPdfWriter|QPdfWriter::QPdfWriter(QString const&"
    "QPrinter|QPrinter::setOutputFileName(QString const&"
    "QSettings|QSettings::QSettings(QString const&"
    "QFile|QFile::exists(QString const&"
    "QDir|QDir::entryList("
    "QProcess|QProcess::start(QString const&")
# Calls on handles, into devices and on names as text.
set(unseen "openat" "fstat" "parent_path" "QImage::save(QIODevice" "QDir::cleanPath"
    "QFile::encodeName" "QDir::filePath" "QDir::QDir(")

run_guard("" failed text)
if(NOT failed)
    message(FATAL_ERROR "The guard passed the probe's calls by path")
endif()
set(allowed "otherprobe.cpp:open")
foreach(row IN LISTS seen)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 name)
    list(GET row 1 symbol)
    string(FIND "${text}" "${symbol}" at)
    if(at EQUAL -1)
        message(SEND_ERROR "The guard did not see ${symbol}: ${text}")
    endif()
    list(APPEND allowed "pathprobe.cpp:${name}")
endforeach()
string(FIND "${text}" "open (otherprobe.cpp)" at)
if(at EQUAL -1)
    message(SEND_ERROR "The guard did not see open in otherprobe.cpp: ${text}")
endif()
foreach(symbol IN LISTS unseen)
    string(FIND "${text}" "${symbol}" at)
    if(NOT at EQUAL -1)
        message(SEND_ERROR "The guard refused ${symbol}, which reaches no file by its path")
    endif()
endforeach()

# Each call allowed to the object that makes it: passes.
list(REMOVE_DUPLICATES allowed)
run_guard("${allowed}" failed text)
if(failed)
    message(SEND_ERROR "The guard refused what was allowed: ${text}")
endif()

# The same call allowed to the other object only: refused, naming its own.
list(REMOVE_ITEM allowed "otherprobe.cpp:open")
list(APPEND allowed "pathprobe.cpp:open")
run_guard("${allowed}" failed text)
string(FIND "${text}" "open (otherprobe.cpp)" at)
if(NOT failed OR at EQUAL -1)
    message(SEND_ERROR "An allowance of one object covered another: ${text}")
endif()

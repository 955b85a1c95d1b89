# Runs the guard GUARD over the probe library LIBRARY (its SOURCES, its unity
# batches in UNITY): with no allowance it must fail naming each call by path
# with the source that makes it, a call in a unity batch too, and none of
# the others, an open for writing by its flags too; with each call allowed
# to the source that makes it, only the
# call in the unity batch is left, which no allowance covers, and an
# allowance given to one object must not cover another.
cmake_minimum_required(VERSION 3.25)

function(run_guard allowed out_failed out_text)
    execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARY=${LIBRARY} -DNM=${NM}
        "-DALLOWED=${allowed}" "-DSOURCES=${SOURCES}" -DUNITY=${UNITY} -P ${GUARD}
        RESULT_VARIABLE failed ERROR_VARIABLE text OUTPUT_VARIABLE text)
    # The message's lines are indented: words joined again for the search.
    string(REGEX REPLACE "[ \n]+" " " text "${text}")
    set(${out_failed} ${failed} PARENT_SCOPE)
    set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

# Each call the probe makes by path: the guard's name for it, the source
# that makes it, then what the message must hold of the symbol.
set(seen
    "__open_2|pathprobe.cpp|__open_2"
    "__realpath_chk|pathprobe.cpp|__realpath_chk"
    "readlink|pathprobe.cpp|readlink"
    "std::filesystem|pathprobe.cpp|std::filesystem::status("
    "std::filesystem|pathprobe.cpp|std::filesystem::remove("
    # The streams' constructors and opens by name come down to their buffer's.
    "std::fstream|pathprobe.cpp|std::basic_filebuf<char, std::char_traits<char> >::open(char const*"
    "QImage|pathprobe.cpp|QImage::save(QString const&"
    "QImageWriter|pathprobe.cpp|QImageWriter::QImageWriter(QString const&"
    "QPdfWriter|pathprobe.cpp|QPdfWriter::QPdfWriter(QString const&"
    "QPrinter|pathprobe.cpp|QPrinter::setOutputFileName(QString const&"
    "QSettings|pathprobe.cpp|QSettings::QSettings(QString const&"
    "QFile|pathprobe.cpp|QFile::exists(QString const&"
    "QDir|pathprobe.cpp|QDir::entryList("
    "QProcess|pathprobe.cpp|QProcess::start(QString const&"
    "open|otherprobe.cpp|open"
    # The libraries' own forms by name.
    "Magick::Image|nameprobe.cpp|Magick::Image::read(std::__cxx11::basic_string<char"
    "Magick::Image|nameprobe.cpp|Magick::Image::write(std::__cxx11::basic_string<char"
    "Magick::Image|nameprobe.cpp|Magick::Image::Image(std::__cxx11::basic_string<char"
    "WriteImage|nameprobe.cpp|WriteImage"
    "TIFFOpen|nameprobe.cpp|TIFFOpen"
    "cupsPrintFile|nameprobe.cpp|cupsPrintFile"
    "cupsDoFileRequest|nameprobe.cpp|cupsDoFileRequest"
    "syscall|nameprobe.cpp|syscall"
    "dlopen|nameprobe.cpp|dlopen"
    "QIcon|nameprobe.cpp|QIcon::QIcon(QString const&"
    "QMimeDatabase|nameprobe.cpp|QMimeDatabase::mimeTypeForFile(QString const&"
    "QFontDatabase|nameprobe.cpp|QFontDatabase::addApplicationFont(QString const&"
    "QLibrary|nameprobe.cpp|QLibrary::QLibrary(QString const&"
    "QStandardPaths|nameprobe.cpp|QStandardPaths::locate("
    "QFileSystemModel|nameprobe.cpp|QFileSystemModel::setRootPath(QString const&"
    # A URL handed to the desktop may name a local file.
    "QDesktopServices|nameprobe.cpp|QDesktopServices::openUrl(QUrl const&"
    # The *at calls given AT_FDCWD, found in the source's text.
    "AT_FDCWD|atprobe.cpp|openat given AT_FDCWD"
    "AT_FDCWD|atprobe.cpp|renameat2 given AT_FDCWD"
    "AT_FDCWD|atprobe.cpp|unlinkat given AT_FDCWD"
    "AT_FDCWD|atprobe.cpp|linkat given AT_FDCWD"
    "AT_FDCWD|atprobe.cpp|mkdirat given AT_FDCWD"
    "AT_FDCWD|atprobe.cpp|fchmodat given AT_FDCWD"
    "AT_FDCWD|atprobe.cpp|utimensat given AT_FDCWD"
    "AT_FDCWD|atprobe.cpp|statx given AT_FDCWD"
    "AT_FDCWD|atprobe.cpp|faccessat given AT_FDCWD"
    # Files opened for writing by the flags alone, on a handle too: the
    # door's work, never another source's.
    "O_WRONLY|atprobe.cpp|O_WRONLY, an open for writing"
    "O_CREAT|atprobe.cpp|O_CREAT, an open for writing"
    "O_TRUNC|atprobe.cpp|O_TRUNC, an open for writing"
    "O_RDWR|writeprobe.cpp|O_RDWR, an open for writing"
    "O_CREAT|writeprobe.cpp|O_CREAT, an open for writing"
    "O_WRONLY|writeprobe.cpp|O_WRONLY, an open for writing"
    "O_APPEND|writeprobe.cpp|O_APPEND, an open for writing"
    "O_TMPFILE|writeprobe.cpp|O_TMPFILE, an open for writing"
    # Or by flags not spelled by name, which say the same.
    "flags|writeprobe.cpp|openat given the flags 01 | 0100, which are not spelled by name"
    "flags|writeprobe.cpp|openat given the flags O_RDONLY + 1 + 0100, which are not"
    # In a unity batch: named by its own source, not the batch's file.
    "chmod|batchprobe.cpp|chmod")
# Calls on handles, into devices, on bytes and on names as text; a unity
# batch's file; AT_FDCWD in a comment, or a source beside the one that calls.
set(unseen "openat(" "fstat" "parent_path" "QImage::save(QIODevice" "QDir::cleanPath"
    "QFile::encodeName" "QDir::filePath" "QDir::QDir(" "Magick::Image::read(Magick::Blob"
    "Magick::Image::write(Magick::Blob" "TIFFFdOpen" "QIcon::fromTheme" "QIcon::QIcon(QPixmap"
    "mimeTypeForName" "addApplicationFontFromData" "writableLocation" "unity_"
    "atprobe.cpp: AT_FDCWD" "atprobe.cpp or" "O_RDONLY |" "O_RDONLY," "O_NOFOLLOW"
    "batchprobe.cpp: O_")

run_guard("" failed text)
if(NOT failed)
    message(FATAL_ERROR "The guard passed the probe's calls by path")
endif()
set(allowed)
foreach(row IN LISTS seen)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 name)
    list(GET row 1 source)
    list(GET row 2 symbol)
    string(FIND "${text}" "${source}: ${symbol}" at)
    if(at EQUAL -1)
        message(SEND_ERROR "The guard did not see ${symbol} in ${source}: ${text}")
    endif()
    list(APPEND allowed "${source}:${name}")
endforeach()
foreach(symbol IN LISTS unseen)
    string(FIND "${text}" "${symbol}" at)
    if(NOT at EQUAL -1)
        message(SEND_ERROR "The guard refused ${symbol}, which reaches no file by its path")
    endif()
endforeach()

# Each call allowed to the source that makes it: only the call in the unity
# batch is left, an object of no source alone.
list(REMOVE_DUPLICATES allowed)
run_guard("${allowed}" failed text)
string(REGEX MATCHALL "[A-Za-z0-9_]+\\.(cpp|h|cxx): " named "${text}")
if(NOT failed OR NOT named STREQUAL "batchprobe.cpp: ")
    message(SEND_ERROR "The guard refused what was allowed, or passed a unity batch: ${text}")
endif()

# The same call allowed to the other object only: refused, naming its own.
list(REMOVE_ITEM allowed "otherprobe.cpp:open")
list(APPEND allowed "pathprobe.cpp:open")
run_guard("${allowed}" failed text)
string(FIND "${text}" "otherprobe.cpp: open" at)
if(NOT failed OR at EQUAL -1)
    message(SEND_ERROR "An allowance of one object covered another: ${text}")
endif()

# Fails when the library LIBRARY reaches a file by its path, but for the
# calls ALLOWED lists. Two looks:
#  - the undefined symbols of each of its objects (NM -u, demangled), so that
#    a call the sources hide from a text scan is seen too: the system's calls
#    on a path with the fortified forms the compiler puts in (__open_2,
#    __realpath_chk), std::filesystem and the file streams, the toolkit's
#    classes and forms that take a file's name (a URL handed to the
#    desktop, which may name a local file, among them), the picture, TIFF and print
#    libraries' own calls by name, a library loaded by its name;
#  - the text of each of its SOURCES (comments left out) for AT_FDCWD, which
#    turns a call of the *at family into one on a path: the symbols cannot
#    show an argument; and for the flags that open a file for writing
#    (O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND, O_TMPFILE), which only
#    the file layer's door may use; and for an open (openat, and the
#    system's own ::open) whose flags are not spelled by name (a number, a
#    sum, a value kept elsewhere), which would hide a flag for writing.
# An allowance is "<source>:<call>": the call as named below (AT_FDCWD, a
# flag, or "flags" for an open whose flags are not spelled by name, for the
# second look) made by that one source. A symbol is allowed only in the
# object of that source alone: in an object of a unity batch (UNITY names
# the folder of the batches' files) it is refused, naming the batch's source
# whose text makes the call. A program is looked at in its objects
# (OBJECTS, joined by "|"), each its own source's; LIBRARY then names it.
# SETTINGS, where given, is a file that sets ALLOWED, SOURCES and UNITY (and
# OBJECTS). Run by qf_refuse_path_symbols (top CMakeLists.txt) after each
# build of the library or program.
cmake_minimum_required(VERSION 3.25)
if(SETTINGS)
    include("${SETTINGS}")
endif()

# The system's calls on a path, not those on a handle (the *at family, seen
# in the sources), with their fortified forms.
set(calls realpath __realpath_chk canonicalize_file_name open open64 __open_2 __open64_2 creat
    creat64 fopen fopen64 freopen freopen64 stat stat64 lstat lstat64 __xstat __lxstat __xstat64
    __lxstat64 access euidaccess eaccess opendir scandir scandir64 glob glob64 ftw nftw mkdir rmdir
    unlink remove rename link symlink readlink __readlink_chk chmod lchmod chown lchown truncate
    truncate64 utime utimes lutimes mkfifo mknod chdir chroot statfs statvfs statfs64 statvfs64
    pathconf mkstemp mkstemp64 mkostemp mkostemp64 mkstemps mkostemps mkdtemp tmpnam tempnam
    setxattr lsetxattr getxattr lgetxattr listxattr llistxattr removexattr lremovexattr
    inotify_add_watch execv execve execvp execvpe execl execlp execle posix_spawn posix_spawnp popen
    system dlopen dlmopen
    # The picture library's reads and writes of an image info's file name.
    ReadImage PingImage WriteImage WriteImages ImageToFile BlobToFile FileToBlob OpenBlob
    # TIFF's open of a name.
    TIFFOpen TIFFOpenExt
    # The print service's calls that send, fetch or make a file by its name.
    cupsPrintFile cupsPrintFile2 cupsPrintFiles cupsPrintFiles2 cupsGetFile cupsPutFile cupsGetPPD
    cupsGetPPD2 cupsGetPPD3 cupsTempFile cupsTempFile2 cupsTempFd cupsFileOpen ppdOpenFile
    cupsDoFileRequest
    # The system's calls by number, syscall(SYS_open, ...) among them.
    syscall)
# The toolkit's classes asked about a name, or told to read or write the
# file of a name; their text functions (cleanPath, the separators, the
# temporary, working and home folders' names, a name joined to a folder's,
# encodeName) ask nothing. A form is a class's member "<class>::<member>(",
# one taking a name as a string where it has others.
set(classes "QFileInfo|QDirIterator|QSaveFile|QLockFile|QTemporaryFile|QTemporaryDir|QStorageInfo")
string(APPEND classes "|QFileSystemWatcher|QSettings|QLibrary|QPluginLoader")
set(string "(QString|std::__cxx11::basic_string<char)")
# Every class the forms below name, for the filter before them.
set(named "${classes}|QDir|QFile|QImage|QPixmap|QPicture|QIcon|QMovie|QImageWriter|QImageReader")
string(APPEND named "|QTextDocumentWriter|QPdfWriter|QPrinter|QProcess|QMimeDatabase|QFontDatabase")
string(APPEND named "|QStandardPaths|QResource|QTranslator|Magick::Image|std::filesystem")
string(APPEND named "|QFileSystemModel|QDesktopServices")

if(OBJECTS)
    # Each object listed under its name, as the library's archive lists them.
    string(REPLACE "|" ";" objects "${OBJECTS}")
    set(symbols)
    foreach(object IN LISTS objects)
        execute_process(COMMAND ${NM} -u -C "${object}" OUTPUT_VARIABLE listed
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "Cannot list the symbols of ${object}")
        endif()
        get_filename_component(name "${object}" NAME)
        string(APPEND symbols "\n${name}:\n${listed}")
    endforeach()
else()
    execute_process(COMMAND ${NM} -u -C "${LIBRARY}" OUTPUT_VARIABLE symbols
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "Cannot list the symbols of ${LIBRARY}")
    endif()
endif()
string(REPLACE "\n" ";" lines "${symbols}")
# Only the objects' names, the C calls, the members of the classes named
# and the file streams go on to the loop, which a library's thousand
# symbols would keep busy.
list(FILTER lines INCLUDE REGEX
    "\\.o:$|^ *U [A-Za-z0-9_]+$|^ *U (${named})::|^ *U std::basic_(i|o)?f(stream|ilebuf)<")

# The name of one source in a message: its file's name.
function(source_name path out)
    get_filename_component(name "${path}" NAME)
    set(${out} "${name}" PARENT_SCOPE)
endfunction()

# The text of the source `path` without its comments, in `out`.
function(source_text path out)
    file(READ "${path}" text)
    string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" " " text "${text}")
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The sources of the unity batch `object` whose text makes the call `name`,
# in `out`: every source of the batch where none does (a call made through
# a macro or another library's header), joined with " or ".
function(batch_sources object name out)
    file(STRINGS "${UNITY}/${object}" includes REGEX "^#include \"")
    list(TRANSFORM includes REPLACE "^#include \"(.*)\"$" "\\1")
    # A C call by its own name ("::open(", "open ("), never a member's of the
    # same name ("file.open(", "QFile::open("); a class by its last name.
    string(REGEX REPLACE "^__(l?)x(stat)" "\\1\\2" word "${name}")
    string(REGEX REPLACE "^__|_2$|_chk$" "" word "${word}")
    if(word MATCHES "^[A-Za-z0-9_]+$" AND NOT word MATCHES "^Q[A-Z]")
        set(pattern "(^|[^A-Za-z0-9_.>])${word}[ \t\r\n]*\\(")
    elseif(word STREQUAL "std::fstream")
        set(pattern "(^|[^A-Za-z0-9_])([io]?fstream|filebuf)([^A-Za-z0-9_]|$)")
    else()
        string(REGEX REPLACE "^.*::" "" word "${word}")
        set(pattern "(^|[^A-Za-z0-9_])${word}([^A-Za-z0-9_]|$)")
    endif()
    set(making)
    set(all)
    foreach(path IN LISTS includes)
        source_name("${path}" source)
        list(APPEND all "${source}")
        source_text("${path}" text)
        string(REGEX REPLACE "([A-Za-z0-9_>])::" "\\1." text "${text}")
        if(text MATCHES "${pattern}")
            list(APPEND making "${source}")
        endif()
    endforeach()
    if(NOT making)
        set(making ${all})
    endif()
    list(JOIN making " or " joined)
    set(${out} "${joined}" PARENT_SCOPE)
endfunction()

set(found)
set(object)
foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^(.+)\\.o:$")
        set(object "${CMAKE_MATCH_1}")
        continue()
    endif()
    if(NOT line MATCHES "^U (.+)$")
        continue()
    endif()
    set(symbol "${CMAKE_MATCH_1}")
    if(symbol IN_LIST calls)
        set(name "${symbol}")
    elseif(symbol MATCHES "^(${classes})::")
        set(name "${CMAKE_MATCH_1}")
    elseif(symbol MATCHES "^QDir::" AND NOT symbol MATCHES
           "^QDir::(cleanPath|toNativeSeparators|fromNativeSeparators|tempPath|separator|currentPath|homePath|home|filePath|QDir|~QDir)\\(")
        set(name "QDir")
    elseif(symbol MATCHES "^QFile::(QFile\\(QString|exists|remove|rename|copy|link|setFileName|permissions|setPermissions|resize|moveToTrash|symLinkTarget)")
        set(name "QFile")
    elseif(symbol MATCHES "^(QImage|QPixmap|QPicture)::(save|load)\\(QString")
        set(name "${CMAKE_MATCH_1}")
    elseif(symbol MATCHES "^(QImage|QPixmap|QIcon|QMovie)::(QImage|QPixmap|QIcon|QMovie|addFile|setFileName)\\(QString")
        set(name "${CMAKE_MATCH_1}")
    elseif(symbol MATCHES "^(QImageWriter|QImageReader|QTextDocumentWriter)::(QImageWriter|QImageReader|QTextDocumentWriter|setFileName|imageFormat)\\(QString")
        set(name "${CMAKE_MATCH_1}")
    elseif(symbol MATCHES "^QPdfWriter::QPdfWriter\\(QString")
        set(name "QPdfWriter")
    elseif(symbol MATCHES "^QPrinter::setOutputFileName\\(")
        set(name "QPrinter")
    elseif(symbol MATCHES "^QProcess::(start|startDetached|execute|setProgram|startCommand)\\(")
        set(name "QProcess")
    elseif(symbol MATCHES "^QMimeDatabase::mimeTypeFor(File|Url)\\(")
        set(name "QMimeDatabase")
    elseif(symbol MATCHES "^QFileSystemModel::(setRootPath|index|mkdir|remove|rmdir)\\(")
        set(name "QFileSystemModel")
    elseif(symbol MATCHES "^QDesktopServices::openUrl\\(")
        # A URL may name a local file: only the sources allowed to hand the
        # desktop a web address call it.
        set(name "QDesktopServices")
    elseif(symbol MATCHES "^QFontDatabase::addApplicationFont\\(")
        set(name "QFontDatabase")
    elseif(symbol MATCHES "^QStandardPaths::(locate|locateAll|findExecutable)\\(")
        set(name "QStandardPaths")
    elseif(symbol MATCHES "^(QResource::registerResource|QTranslator::load)\\(QString")
        string(REGEX REPLACE "::.*" "" name "${symbol}")
    elseif(symbol MATCHES "^Magick::Image::(Image|read|ping|write)\\((Magick::Geometry const&, )?${string}")
        set(name "Magick::Image")
    elseif(symbol MATCHES "^std::filesystem::" AND NOT symbol MATCHES
           "^std::filesystem::(__cxx11::)?(path|filesystem_error)(::|<|$)")
        set(name "std::filesystem")
    elseif(symbol MATCHES "^std::basic_(i|o)?fstream<.*>::(basic_(i|o)?fstream\\(|open\\()"
           AND NOT symbol MATCHES "::basic_(i|o)?fstream\\((\\)|std::basic_(i|o)?fstream)")
        set(name "std::fstream")
    elseif(symbol MATCHES "^std::basic_filebuf<.*>::open\\(")
        set(name "std::fstream")
    else()
        continue()
    endif()
    if(object MATCHES "^unity_.*\\.cxx$")
        batch_sources("${object}" "${name}" source)
        list(APPEND found "  ${source}: ${symbol}")
    elseif(NOT "${object}:${name}" IN_LIST ALLOWED)
        list(APPEND found "  ${object}: ${symbol}")
    endif()
endforeach()

# A call of the *at family given AT_FDCWD reaches its name from the working
# folder, as a call on a path does: named by the innermost call whose
# arguments hold it, each AT_FDCWD in turn; one in no call's arguments (a
# value kept for later) by itself.
# And a file opened for writing by the system's own flags, on a handle too:
# every open for writing passes the file layer's door (runtime/fs/door.h),
# which alone makes a writable descriptor; a source that names such a flag
# opens a file for writing by itself.
# The flags of an open count only where each is spelled by name: a number
# or a sum (01|0100, O_RDONLY + 1) says O_WRONLY | O_CREAT all the same.
set(call "[A-Za-z0-9_]+[ \t\r\n]*\\(([^();]|\\([^();]*\\))*")
set(writeFlags O_WRONLY O_RDWR O_CREAT O_TRUNC O_APPEND O_TMPFILE)

# The flags given each open of `text` that are not spelled by name, in
# `out`, each as "<call> given the flags <flags>": the system's openat (its
# third argument) and ::open (its second; an open without "::" is a
# member's or the call by path the symbols show). Arguments are split at
# the commas outside parentheses.
function(unnamed_open_flags text out)
    set(unnamed)
    set(rest "${text}")
    set(opening "(^|[^A-Za-z0-9_.>:])(::)?(openat64|openat|open64|open)[ \t\r\n]*\\(")
    while(rest MATCHES "${opening}")
        set(qualified "${CMAKE_MATCH_2}")
        set(name "${CMAKE_MATCH_3}")
        string(FIND "${rest}" "${CMAKE_MATCH_0}" at)
        string(LENGTH "${CMAKE_MATCH_0}" length)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${rest}" ${at} -1 rest)
        if(name MATCHES "^open(64)?$" AND NOT qualified)
            continue()
        endif()
        # The arguments, up to the parenthesis that closes the call.
        set(arguments)
        set(argument)
        set(depth 0)
        string(LENGTH "${rest}" size)
        set(i 0)
        while(i LESS size)
            string(SUBSTRING "${rest}" ${i} 1 c)
            math(EXPR i "${i} + 1")
            if(c STREQUAL "(")
                math(EXPR depth "${depth} + 1")
            elseif(c STREQUAL ")")
                if(depth EQUAL 0)
                    break()
                endif()
                math(EXPR depth "${depth} - 1")
            elseif(c STREQUAL "," AND depth EQUAL 0)
                list(APPEND arguments "${argument}")
                set(argument)
                continue()
            endif()
            string(APPEND argument "${c}")
        endwhile()
        list(APPEND arguments "${argument}")
        set(index 1)
        if(name MATCHES "^openat")
            set(index 2)
        endif()
        list(LENGTH arguments count)
        if(count LESS_EQUAL index)
            continue()
        endif()
        list(GET arguments ${index} flags)
        string(REGEX REPLACE "O_[A-Z0-9_]+|[|() \t\r\n]" "" left "${flags}")
        if(NOT left STREQUAL "")
            string(STRIP "${flags}" flags)
            string(REGEX REPLACE "[ \t\r\n]+" " " flags "${flags}")
            list(APPEND unnamed "${name} given the flags ${flags}")
        endif()
    endwhile()
    set(${out} "${unnamed}" PARENT_SCOPE)
endfunction()

foreach(path IN LISTS SOURCES)
    source_name("${path}" source)
    source_text("${path}" text)
    foreach(flag IN LISTS writeFlags)
        if(text MATCHES "(^|[^A-Za-z0-9_])${flag}([^A-Za-z0-9_]|$)"
           AND NOT "${source}:${flag}" IN_LIST ALLOWED)
            list(APPEND found "  ${source}: ${flag}, an open for writing outside the file layer's door")
        endif()
    endforeach()
    if(NOT "${source}:flags" IN_LIST ALLOWED)
        unnamed_open_flags("${text}" unnamed)
        foreach(open IN LISTS unnamed)
            list(APPEND found "  ${source}: ${open}, which are not spelled by name")
        endforeach()
    endif()
    if("${source}:AT_FDCWD" IN_LIST ALLOWED)
        continue()
    endif()
    set(given)
    while(text MATCHES "AT_FDCWD")
        string(REGEX MATCHALL "${call}AT_FDCWD" calls "${text}")
        if(NOT calls)
            list(APPEND given "AT_FDCWD")
            break()
        endif()
        list(TRANSFORM calls REPLACE "^([A-Za-z0-9_]+).*$" "\\1 given AT_FDCWD")
        list(APPEND given ${calls})
        string(REGEX REPLACE "(${call})AT_FDCWD" "\\1" text "${text}")
    endwhile()
    list(REMOVE_DUPLICATES given)
    foreach(call IN LISTS given)
        list(APPEND found "  ${source}: ${call}")
    endforeach()
endforeach()

if(found)
    list(REMOVE_DUPLICATES found)
    list(JOIN found "\n" named)
    message(FATAL_ERROR "${LIBRARY} reaches files by their paths, which it must not, in:\n${named}")
endif()

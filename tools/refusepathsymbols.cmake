# Fails when the library LIBRARY calls what reaches a file by its path, but
# for the calls ALLOWED lists: the undefined symbols of each of its objects
# (NM -u, demangled), so that a call the sources hide from a text scan is
# seen too, the fortified forms the compiler puts in (__open_2,
# __realpath_chk) and the C++ ones (std::filesystem, the file streams, the
# toolkit's classes that take a file's name) among them. An allowance is
# "<source>:<call>": the call as named below, made by the object of that
# one source. With OBJECTS, only the objects of those sources are looked
# at. Run by qf_refuse_path_symbols (top CMakeLists.txt) after each build of
# the library.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -u -C "${LIBRARY}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "Cannot list the symbols of ${LIBRARY}")
endif()
# The system's calls on a path, not those on a handle (the *at family), with
# their fortified forms.
set(calls realpath __realpath_chk canonicalize_file_name open open64 __open_2 __open64_2 creat
    creat64 fopen fopen64 freopen freopen64 stat stat64 lstat lstat64 __xstat __lxstat __xstat64
    __lxstat64 access euidaccess eaccess opendir scandir scandir64 glob glob64 ftw nftw mkdir rmdir
    unlink remove rename link symlink readlink __readlink_chk chmod chown lchown truncate
    truncate64 utime utimes lutimes mkfifo mknod chdir statfs statvfs statfs64 statvfs64 mkstemp
    mkstemp64 mkostemp mkostemp64 mkstemps mkostemps mkdtemp tmpnam tempnam setxattr lsetxattr
    getxattr lgetxattr removexattr lremovexattr execv execve execvp execvpe execl execlp execle
    posix_spawn posix_spawnp popen system)
# The toolkit's classes asked about a name, or told to read or write the
# file of a name; their text functions (cleanPath, the separators, the
# temporary, working and home folders' names, a name joined to a folder's,
# encodeName) ask nothing.
set(classes "QFileInfo|QDirIterator|QSaveFile|QLockFile|QTemporaryFile|QTemporaryDir|QStorageInfo")
string(APPEND classes "|QFileSystemWatcher|QSettings")
string(REPLACE "\n" ";" lines "${symbols}")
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
    if(OBJECTS AND NOT object IN_LIST OBJECTS)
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
    elseif(symbol MATCHES "^(QImage|QPixmap)::(QImage|QPixmap)\\(QString")
        set(name "${CMAKE_MATCH_1}")
    elseif(symbol MATCHES "^(QImageWriter|QImageReader|QTextDocumentWriter)::(QImageWriter|QImageReader|QTextDocumentWriter|setFileName)\\(QString")
        set(name "${CMAKE_MATCH_1}")
    elseif(symbol MATCHES "^QPdfWriter::QPdfWriter\\(QString")
        set(name "QPdfWriter")
    elseif(symbol MATCHES "^QPrinter::setOutputFileName\\(")
        set(name "QPrinter")
    elseif(symbol MATCHES "^QProcess::(start|startDetached|execute|setProgram|startCommand)\\(")
        set(name "QProcess")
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
    if(NOT "${object}:${name}" IN_LIST ALLOWED)
        list(APPEND found "${symbol} (${object})")
    endif()
endforeach()
if(found)
    list(REMOVE_DUPLICATES found)
    list(JOIN found ", " named)
    message(FATAL_ERROR "${LIBRARY} reaches files by their paths, which it must not: ${named}")
endif()

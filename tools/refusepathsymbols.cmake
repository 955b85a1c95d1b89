# Fails when the library LIBRARY calls what reaches a file by its path, but
# for the calls ALLOWED lists: the undefined symbols of its objects (NM -u),
# so that a call the sources hide from a text scan is seen too. Run by
# qf_refuse_path_symbols (top CMakeLists.txt) after each build of the library.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -u -C "${LIBRARY}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "Cannot list the symbols of ${LIBRARY}")
endif()
# The system's calls on a path, not those on a handle (the *at family).
set(calls realpath canonicalize_file_name open open64 __open_2 __open64_2 creat creat64 fopen
    fopen64 freopen stat stat64 lstat lstat64 __xstat __lxstat __xstat64 __lxstat64 access
    euidaccess eaccess opendir mkdir rmdir unlink remove rename link symlink readlink chmod chown
    lchown truncate truncate64 utime utimes mkfifo mknod chdir statfs statvfs statfs64 statvfs64
    mkstemp mkostemp mkdtemp tmpnam tempnam)
string(REPLACE "\n" ";" lines "${symbols}")
set(found)
foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(NOT line MATCHES "^U (.+)$")
        continue()
    endif()
    set(symbol "${CMAKE_MATCH_1}")
    if(symbol IN_LIST calls)
        set(name "${symbol}")
    elseif(symbol MATCHES "^(QFileInfo|QDirIterator|QSaveFile|QLockFile|QTemporaryFile|QTemporaryDir|QStorageInfo|QFileSystemWatcher)::")
        set(name "${CMAKE_MATCH_1}")
    elseif(symbol MATCHES "^QDir::" AND NOT symbol MATCHES
           "^QDir::(cleanPath|toNativeSeparators|fromNativeSeparators|tempPath|separator)\\(")
        set(name "QDir")
    elseif(symbol MATCHES "^QFile::(QFile\\(QString|exists|remove|rename|copy|link|setFileName|permissions|setPermissions|resize|moveToTrash|symLinkTarget)")
        set(name "QFile::${CMAKE_MATCH_1}")
    else()
        continue()
    endif()
    if(NOT name IN_LIST ALLOWED)
        list(APPEND found "${symbol}")
    endif()
endforeach()
if(found)
    list(REMOVE_DUPLICATES found)
    list(JOIN found ", " named)
    message(FATAL_ERROR "${LIBRARY} reaches files by their paths, which it must not: ${named}")
endif()

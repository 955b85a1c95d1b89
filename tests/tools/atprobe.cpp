// The *at calls given AT_FDCWD, each reaching its name from the working
// folder as a call on a path does, beside one on a folder's handle. Compiled
// in one unity batch with batchprobe.cpp. Never run: only its text is read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

int openHere(const char* name) {
    return ::openat(AT_FDCWD, name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
}
int renameHere(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}
int removeHere(const char* name) {
    return ::unlinkat(AT_FDCWD, name, 0);
}
int linkHere(const char* from, const char* to) {
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}
int folderHere(const char* name) {
    return ::mkdirat(AT_FDCWD, name, 0700);
}
int modeHere(const char* name) {
    return ::fchmodat(AT_FDCWD, name, 0600, 0);
}
int timesHere(const char* name) {
    return ::utimensat(AT_FDCWD, name, nullptr, 0);
}
int statxHere(const char* name) {
    struct statx st {};
    return ::statx(AT_FDCWD, name, 0, STATX_BASIC_STATS, &st);
}
int accessHere(const char* name) {
    return ::faccessat(AT_FDCWD, name, W_OK, AT_EACCESS);
}

// Not by path: a name in the folder of a handle.
int openInFolder(int folder, const char* name) {
    return ::openat(folder, name, O_RDONLY | O_NOFOLLOW);
}

// A source new to the print library, or to the program, that writes its
// file by its path, as neither may. Never run: only its symbols and text are
// read.

#include <fcntl.h>

int writeSheet(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}
int writeSheetHere(const char* name) {
    return openat(AT_FDCWD, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

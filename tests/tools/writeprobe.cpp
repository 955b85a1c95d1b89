// Files opened for writing on a folder's handle, never by a path: only the
// flags show it, which the file layer's door alone may use. Beside them an
// open to read, and a flag named in a comment (O_RDWR), which open nothing.
// Never run: only its text is read.

#include <fcntl.h>

int writeInFolder(int folder, const char* name) {
    return ::openat(folder, name, O_RDWR | O_CREAT, 0600);
}
int appendInFolder(int folder, const char* name) {
    return ::openat(folder, name, O_WRONLY | O_APPEND);
}
int unnamedInFolder(int folder) {
    return ::openat(folder, ".", O_TMPFILE | O_RDWR, 0600);
}

// The same flags given as numbers, or as a sum: O_WRONLY | O_CREAT all the
// same, though no flag is named.
int writeByNumbers(int folder, const char* name) {
    return ::openat(folder, name, 01 | 0100, 0644);
}
int writeBySum(int folder, const char* name) {
    return ::openat(folder, name, O_RDONLY + 1 + 0100, 0644);
}

// Not for writing: a name read in the folder of a handle.
int readInFolder(int folder, const char* name) {
    return ::openat(folder, name, O_RDONLY | O_NOFOLLOW);
}

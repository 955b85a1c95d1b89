// A call by path in a unity batch, which the guard names by this source, not
// by the batch nor by atprobe.cpp beside it. Never run: only its undefined
// symbols are read.

#include <sys/stat.h>

int modeOf(const char* path) {
    return chmod(path, 0600);
}

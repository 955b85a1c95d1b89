// A second object of the probe library, which an allowance given to the first
// does not cover.

#include <fcntl.h>

int openElsewhere(const char* path) {
    return open(path, O_RDONLY);
}

"""Holds an open-file-description lock on a byte range of a file until its
standard input closes: another program's view of the table locks."""
import fcntl
import os
import struct
import sys

F_OFD_SETLK = getattr(fcntl, "F_OFD_SETLK", 37)


def main(path, kind, offset, length):
    fd = os.open(path, os.O_RDWR)
    lock_type = fcntl.F_WRLCK if kind == "write" else fcntl.F_RDLCK
    # struct flock on Linux x86-64: l_type, l_whence, l_start, l_len, l_pid
    flock = struct.pack("hhxxxxqqixxxx", lock_type, os.SEEK_SET, int(offset), int(length), 0)
    fcntl.fcntl(fd, F_OFD_SETLK, flock)
    print("locked", flush=True)
    sys.stdin.read()
    os.close(fd)


if __name__ == "__main__":
    main(*sys.argv[1:])

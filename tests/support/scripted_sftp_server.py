#!/usr/bin/python3
# An SFTP version 3 server on standard input and output that misbehaves on purpose, for what
# OpenSSH's sftp-server never does. sshd runs it as its "sftp" subsystem. Its one folder is
# "/hostile"; how it lists it is the first argument:
#   names    lists names no real file system has ("a/../b", "x\0y", "", "..", ".") beside
#            "good.txt", then ends the listing
#   endless  lists 1,000 new names at every request and never ends the listing
#   strays   the same, and answers request ids that were never sent with large replies in
#            between (1 MB beside each part)
import struct
import sys

MODE = sys.argv[1]
INPUT = sys.stdin.buffer
OUTPUT = sys.stdout.buffer

HOSTILE_NAMES = [b"a/../b", b"../../.bashrc", b"x\0y", b"", b"..", b".",
                 b"Q3 report.pdf" + b" " * 200 + b"/../../.bashrc"]


def read_exactly(count):
    data = b""
    while len(data) < count:
        more = INPUT.read(count - len(data))
        if not more:
            sys.exit(0)
        data += more
    return data


def string(value):
    return struct.pack(">I", len(value)) + value


def send(kind, body):
    OUTPUT.write(struct.pack(">IB", len(body) + 1, kind) + body)
    OUTPUT.flush()


def status(request, code):
    send(101, struct.pack(">II", request, code) + string(b"") + string(b""))


def file_attributes(size):
    # size and permissions: a regular file, 0644
    return struct.pack(">IQI", 0x1 | 0x4, size, 0o100644)


def names(request, listed):
    body = struct.pack(">II", request, len(listed))
    for name in listed:
        body += string(name) + string(name) + file_attributes(5)
    send(104, body)


def main():
    read_exactly(4 + 1 + 4)  # INIT and its version
    send(2, struct.pack(">I", 3))
    listed = 0
    stray = 0xF0000000
    while True:
        length, kind = struct.unpack(">IB", read_exactly(5))
        request, = struct.unpack(">I", read_exactly(4))
        read_exactly(length - 5)
        if kind == 16:  # REALPATH
            names(request, [b"/hostile"])
        elif kind == 11:  # OPENDIR
            send(102, struct.pack(">I", request) + string(b"h"))
        elif kind == 12:  # READDIR
            if MODE == "names":
                if listed:
                    status(request, 1)
                else:
                    names(request, HOSTILE_NAMES + [b"good.txt"])
                listed += 1
            else:
                for _ in range(4 if MODE == "strays" else 0):
                    send(101, struct.pack(">II", stray, 0) + string(b"x" * 250000) + string(b""))
                    stray += 1
                names(request, [b"file-%d" % (listed + i) for i in range(1000)])
                listed += 1000
        else:  # CLOSE succeeds, anything else fails
            status(request, 0 if kind == 4 else 4)


main()

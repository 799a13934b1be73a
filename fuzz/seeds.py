#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/: small inputs that reach each target's paths.
Inputs that fuzzing found to fail are kept there beside them, under names of their own."""
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
ESC = b"\x1b"


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def firmware_files():
    data = b":0201000012A4A7\r\n:03010200FF0010ED\r\n:00000001FF\r\n"
    write("firmware_file", "crlf", data)
    write("firmware_file", "lf", data.replace(b"\r\n", b"\n"))
    write("firmware_file", "cr", data.replace(b"\r\n", b"\r"))
    write("firmware_file", "lfcr", data.replace(b"\r\n", b"\n\r"))
    write("firmware_file", "comments", b"; title\r\n\r\n  :0100000011EE\r\n:0100000011ee\r\n:00000001FF")
    write("firmware_file", "nul", b":0100000011EE\r\n\x00:00000001FF\r\n")
    write("firmware_file", "short", b":\r\n:0\r\n:0201\r\n:02010000123\r\n:020100001234\r\n")
    write("firmware_file", "types", b":020000040000FA\r\n:0400000300001234B3\r\n:00000001ff\r\n")
    write("firmware_file", "wide", b":FF000000" + b"A5" * 255 + b"00\r\n")
    write("firmware_file", "empty", b"")
    # As compilers write them: a base that moves data, overlaps, a start address, data above
    # 64 KB, an end record with a start address.
    write("firmware_file", "compiler",
          b":020000020100FB\r\n:100000000C9434000C9446000C9446000C9446006A\r\n"
          b":020000040000FA\r\n:023FFE000208B7\r\n:023FFF000208B6\r\n"
          b":0400000300003800C1\r\n:0000C3013C\r\n")
    write("firmware_file", "above64k",
          b":10FFF0000C9434000C9446000C9446000C9446007B\r\n:020000040001F9\r\n"
          b":100000000C9434000C9446000C9446000C9446006A\r\n:00000001FF\r\n")


def hex_scan():
    for i, text in enumerate([b"1A2b", b"FFFFFFFF", b"0FFFFFFFF", b"123456789", b"", b"12\x0034",
                              b" 1", b"$1", b"0x"]):
        write("hex_scan", "hex%d" % i, b"\x00" + text)
    for i, text in enumerate(["5", " 5", "5 ", "-2147483648", "2147483648", "+0", "$FFFFFFFF",
                              "0x00000000A", "x1G", "0X", "-", "\uff15", "0\u0660"]):
        write("hex_scan", "scan%d" % i, b"\x01" + text.encode("utf-16-le"))


def console_log():
    def step(kind, text=b""):
        return bytes([kind, len(text)]) + text

    write("console_log", "command_reply", step(0, b"H") + step(2, b"KESTREL POD") + step(2, b"more"))
    write("console_log", "two_commands", step(0, b"V") + step(1, b"x") + step(2, b"2F"))
    write("console_log", "run_echo", step(3, b"|V:0201000012") + step(4) + step(2, b"") + step(3, ESC))
    write("console_log", "unasked", step(2, b"\nline") + step(2, b"\x00"))


def dialogue():
    # Clock steps (indices into the target's table): 0 ms, 201 ms, 1001 ms, 10001 ms.
    now, quiet, pause, limit = 0, 9, 12, 18

    def step(clock, piece=b""):
        return bytes([clock, len(piece)]) + piece

    def byte_mode_records():
        # File 0: 12 A4 at 0100, then FF 00 10 at 0102; sum 01C5.
        out = step(quiet)  # silence after the header
        for address in (0x0100, 0x0101):
            out += step(now, b"%04X\r" % address)
        out += step(quiet)  # after the CR
        out += step(quiet)  # second header
        for address in (0x0102, 0x0103, 0x0104):
            out += step(now, b"%04X\r" % address)
        out += step(quiet)
        return out

    def burn(dots=2, end=b"DONE"):
        return (step(now, b"(01C5") + step(pause) + step(now, b"PROGRAMMING") +
                step(now, b"." * dots) + b"".join(step(now) for _ in range(dots)) + step(now, end))

    start = bytes([0, 0])  # file 0, no abort
    write("dialogue", "burned_bytes", start + step(now, b">") + step(now, b"2F") +
          byte_mode_records() + burn())
    lines = step(quiet) + step(quiet) + step(quiet) + step(quiet)
    write("dialogue", "burned_lines", start + step(now, b"\r\n>") + step(now, b"31") + lines + burn())
    write("dialogue", "second_bar", start + step(limit) + step(pause) + step(now, b">") +
          step(now, b"2F") + byte_mode_records() + burn(0))
    write("dialogue", "pod_error", start + step(now, b">") + step(now, b"2F") + step(now, b"ERROR   3C  \r\n"))
    write("dialogue", "bad_address", start + step(now, b">") + step(now, b"2F") + step(quiet) +
          step(now, b"0101\r"))
    write("dialogue", "abort", bytes([0, 2]) + step(now, b">") + step(now, b"2F"))
    write("dialogue", "extra", bytes([1, 0]) + step(now, b">") + step(now, b"31") + lines +
          step(now, b"(00FF") + step(pause) + step(now, b"programming.done"))
    write("dialogue", "no_end_record", bytes([3, 0]) + step(now, b">") + step(now, b"30") + lines)
    write("dialogue", "custom_file", bytes([7, 12]) + b":00000001FF\r" + bytes([0]) +
          step(now, b">") + step(now, b"2F") + step(now, b"(0000") + step(pause) +
          step(now, b"PROGRAMMINGX"))


if __name__ == "__main__":
    firmware_files()
    hex_scan()
    console_log()
    dialogue()
    sys.exit(0)

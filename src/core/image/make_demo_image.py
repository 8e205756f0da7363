#!/usr/bin/env python3
"""Writes demo-firmware.bin: a stand-in image for the simulator and the tests.

THIS IS NOT REAL FIRMWARE. Writing it into a real instrument leaves the instrument
without a working program. The bytes are a fixed pseudo-random stream (xorshift32,
fixed seed) behind a readable marker, so that any shifted, dropped or repeated block
shows up when a written flash is compared with the image. Run once; the output is
committed and must stay byte for byte the same.
"""

import pathlib
import sys

SIZE = 0x1A000
MARKER = b"KR-29 DEMO IMAGE - NOT REAL FIRMWARE - F1.23\0"


def demo_image() -> bytes:
    out = bytearray(MARKER)
    state = 0x2901F123
    while len(out) < SIZE:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out.append(state & 0xFF)
    return bytes(out)


if __name__ == "__main__":
    target = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                          pathlib.Path(__file__).with_name("demo-firmware.bin"))
    target.write_bytes(demo_image())

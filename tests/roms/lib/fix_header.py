#!/usr/bin/env python3
"""Fills in the header complement check of a GBA ROM image and pads it to 4 bytes."""
import sys

path = sys.argv[1]
data = bytearray(open(path, "rb").read())
if len(data) < 0xC0:
    data.extend(b"\0" * (0xC0 - len(data)))
check = 0
for b in data[0xA0:0xBD]:
    check = (check - b) & 0xFF
data[0xBD] = (check - 0x19) & 0xFF
while len(data) % 4:
    data.append(0)
open(path, "wb").write(data)

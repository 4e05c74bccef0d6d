#!/usr/bin/env python3
"""Independent reader of the PlayStation parameter file (PARAM.SFO) layout.

Written from the public description of the format: a 20-byte little-endian
header (magic b"\\0PSF", version, key table offset, data table offset, entry
count), then one 16-byte index record per entry (u16 key offset, u16 format,
u32 data length, u32 maximum length, u32 data offset), the NUL-terminated keys
and the data areas.

  psf_reader.py read FILE   prints the header and entries as JSON
  psf_reader.py write FILE  writes a small file with three entries
"""
import json
import struct
import sys


def read(path):
    data = open(path, "rb").read()
    magic, version, key_table, data_table, count = struct.unpack_from("<4sIIII", data, 0)
    entries = []
    for i in range(count):
        key_off, fmt, length, max_len, data_off = struct.unpack_from("<HHIII", data, 20 + 16 * i)
        key_at = key_table + key_off
        key = data[key_at:data.index(b"\0", key_at)]
        area = data[data_table + data_off:data_table + data_off + max(max_len, length)]
        entries.append({
            "key": key.decode("utf-8"),
            "keyOffset": key_off,
            "format": fmt,
            "length": length,
            "maxLength": max_len,
            "dataOffset": data_off,
            "data": area[:length].hex(),
            "paddingZero": all(b == 0 for b in area[length:]),
        })
    print(json.dumps({
        "magicOk": magic == b"\0PSF",
        "version": version,
        "keyTable": key_table,
        "dataTable": data_table,
        "count": count,
        "size": len(data),
        "keyTableBytes": data[key_table:data_table].hex(),
        "entries": entries,
    }))


def write(path):
    # Keys in sorted order; data areas back to back; key table padded to 4.
    entries = [
        (b"*SYS-DATA", 0x0404, struct.pack("<I", 1), 4),
        (b"ATTRIBUTE", 0x0404, struct.pack("<I", 5), 4),
        (b"TITLE", 0x0204, "Olá".encode("utf-8") + b"\0", 8),
    ]
    keys = b""
    areas = b""
    index = b""
    for key, fmt, value, max_len in entries:
        index += struct.pack("<HHIII", len(keys), fmt, len(value), max_len, len(areas))
        keys += key + b"\0"
        areas += value + b"\0" * (max_len - len(value))
    keys += b"\0" * (-len(keys) % 4)
    key_table = 20 + 16 * len(entries)
    header = struct.pack("<4sIIII", b"\0PSF", 0x101, key_table, key_table + len(keys), len(entries))
    open(path, "wb").write(header + index + keys + areas)


if __name__ == "__main__":
    {"read": read, "write": write}[sys.argv[1]](sys.argv[2])

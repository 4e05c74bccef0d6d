"""Python's zipfile as the other side of the interop tests.

  zip_tool.py make KIND OUT   writes OUT: "zip64" (ZIP64 in the local header),
                              "bzip2" or "lzma" (methods 12 and 14)
  zip_tool.py check ARCHIVE   prints JSON: testzip's answer and each member's
                              name, flag bits, system, attributes and DOS fields
"""
import json
import sys
import zipfile


def make(kind, out):
    if kind == "zip64":
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
            with archive.open("QZRV41729DATA/PARAM.SFO", "w", force_zip64=True) as member:
                member.write(b"sfo" * 100)
        return
    method = {"bzip2": zipfile.ZIP_BZIP2, "lzma": zipfile.ZIP_LZMA}[kind]
    with zipfile.ZipFile(out, "w", method) as archive:
        archive.writestr("f.txt", b"hello" * 100)


def check(path):
    with zipfile.ZipFile(path) as archive:
        members = [
            {
                "name": info.filename,
                "flags": info.flag_bits,
                "system": info.create_system,
                "attributes": info.external_attr,
                "date_time": list(info.date_time),
                "data": archive.read(info).decode("latin-1"),
            }
            for info in archive.infolist()
        ]
        print(json.dumps({"bad": archive.testzip(), "members": members}))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    else:
        check(sys.argv[2])

#!/usr/bin/python3
"""Makes pictures that cost far more to decode than they seem to, for the decoder's tests
(made at test time into the folder given, never committed):

grid.heic          one 512 x 512 tile used 31 x 31 times: a 15872 x 15872 grid whose size
                   field (ispe) says 320 x 200; 2 or 3 KB (the tile made by heif-enc)
scans.jpg          a small progressive JPEG whose last scan is repeated to 2,000 scans
interlaced16.png   4800 x 3600, RGBA with 16 bits a component, Adam7-interlaced: 17 million
                   pixels, which an interlaced decoder holds whole; about 150 KB

Run with Debian's python3 (python3-pil) and heif-enc (libheif-examples).
"""
import io
import os
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack(">I", version << 24 | flags) + payload)


def children(data):
    """The boxes in data, as (type, payload) pairs."""
    at = 0
    while at + 8 <= len(data):
        size, kind = struct.unpack_from(">I4s", data, at)
        yield kind, data[at + 8 : at + size]
        at += size


def tile_of_heif_enc():
    """The hvcC property and the coded bytes of a 512 x 512 picture made by heif-enc."""
    with tempfile.TemporaryDirectory() as folder:
        png = os.path.join(folder, "tile.png")
        heic = os.path.join(folder, "tile.heic")
        Image.new("RGB", (512, 512), (180, 120, 90)).save(png)
        subprocess.run(["heif-enc", "-q", "10", "-o", heic, png], check=True,
                       stdout=subprocess.DEVNULL)
        data = open(heic, "rb").read()
    meta = dict(children(data))[b"meta"][4:]
    boxes = dict(children(meta))
    properties = dict(children(boxes[b"iprp"]))
    hvcc = next(box(k, p) for k, p in children(properties[b"ipco"]) if k == b"hvcC")
    primary = struct.unpack_from(">H", boxes[b"pitm"], 4)[0]
    iloc = boxes[b"iloc"]
    version = iloc[0]
    sizes = struct.unpack_from(">H", iloc, 4)[0]
    offset_size, length_size, base_size = sizes >> 12, sizes >> 8 & 15, sizes >> 4 & 15
    assert offset_size in (0, 4) and length_size == 4 and base_size in (0, 4) and version < 2
    items = struct.unpack_from(">H", iloc, 6)[0]
    at = 8
    coded = None
    for _ in range(items):
        item = struct.unpack_from(">H", iloc, at)[0]
        at += 2 + (2 if version == 1 else 0) + 2
        base = struct.unpack_from(">I", iloc, at)[0] if base_size else 0
        at += base_size
        extents = struct.unpack_from(">H", iloc, at)[0]
        at += 2
        data_of_item = b""
        for _ in range(extents):
            offset = struct.unpack_from(">I", iloc, at)[0] if offset_size else 0
            at += offset_size
            length = struct.unpack_from(">I", iloc, at)[0]
            at += 4
            data_of_item += data[base + offset : base + offset + length]
        if item == primary:
            coded = data_of_item
    return hvcc, coded


def grid_heic(path, rows=31, columns=31, tile=512, stated=(320, 200)):
    hvcc, coded = tile_of_heif_enc()
    width, height = columns * tile, rows * tile
    grid = struct.pack(">BBBBHH", 0, 0, rows - 1, columns - 1, width, height)

    def meta(coded_at):
        infe_grid = full_box(b"infe", 2, 0, struct.pack(">HH4s", 1, 0, b"grid") + b"\0")
        infe_tile = full_box(b"infe", 2, 1, struct.pack(">HH4s", 2, 0, b"hvc1") + b"\0")
        iinf = full_box(b"iinf", 0, 0, struct.pack(">H", 2) + infe_grid + infe_tile)
        dimg = box(b"dimg", struct.pack(">HH", 1, rows * columns) +
                   struct.pack(">H", 2) * (rows * columns))
        iref = full_box(b"iref", 0, 0, dimg)
        ipco = box(b"ipco", hvcc +
                   full_box(b"ispe", 0, 0, struct.pack(">II", tile, tile)) +
                   full_box(b"ispe", 0, 0, struct.pack(">II", *stated)))
        ipma = full_box(b"ipma", 0, 0, struct.pack(">I", 2) +
                        struct.pack(">HBB", 1, 1, 3) + struct.pack(">HBBB", 2, 2, 0x81, 2))
        iloc = full_box(b"iloc", 1, 0, struct.pack(">HH", 0x4400, 2) +
                        struct.pack(">HHHHII", 1, 1, 0, 1, 0, len(grid)) +
                        struct.pack(">HHHHII", 2, 0, 0, 1, coded_at, len(coded)))
        return full_box(b"meta", 0, 0,
                        full_box(b"hdlr", 0, 0, struct.pack(">I4s12x", 0, b"pict") + b"\0") +
                        full_box(b"pitm", 0, 0, struct.pack(">H", 1)) +
                        iinf + iref + box(b"iprp", ipco + ipma) + iloc + box(b"idat", grid))

    ftyp = box(b"ftyp", b"heic" + struct.pack(">I", 0) + b"mif1heic")
    coded_at = len(ftyp) + len(meta(0)) + 8
    with open(path, "wb") as out:
        out.write(ftyp + meta(coded_at) + box(b"mdat", coded))


def scans_jpeg(path, scans=2000):
    image = Image.new("RGB", (64, 48), (40, 160, 90))
    buffer = io.BytesIO()
    image.save(buffer, "JPEG", progressive=True, quality=80)
    data = buffer.getvalue()
    # The scans in the file, each from its marker to the next marker after its data.
    last = data.rindex(b"\xff\xda")
    have = data.count(b"\xff\xda")
    body, end = data[:last], data[last:-2]
    assert data.endswith(b"\xff\xd9") and have < scans
    with open(path, "wb") as out:
        out.write(body + end * (scans - have + 1) + b"\xff\xd9")


def interlaced_png(path, width=4800, height=3600):
    def chunk(kind, payload):
        return (struct.pack(">I", len(payload)) + kind + payload +
                struct.pack(">I", zlib.crc32(kind + payload)))

    pixel = struct.pack(">HHHH", 50000, 30000, 20000, 65535)
    packer = zlib.compressobj(6)
    idat = []
    # Adam7: each pass a picture of its own, rows with a filter byte first.
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
                           (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)):
        columns = (width - x0 + dx - 1) // dx
        rows = (height - y0 + dy - 1) // dy
        if columns == 0:
            continue
        row = b"\0" + pixel * columns
        for _ in range(rows):
            idat.append(packer.compress(row))
    idat.append(packer.flush())
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, 1)))
        out.write(chunk(b"IDAT", b"".join(idat)))
        out.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-crafted-pictures.py FOLDER")
    folder = sys.argv[1]
    grid_heic(os.path.join(folder, "grid.heic"))
    scans_jpeg(os.path.join(folder, "scans.jpg"))
    interlaced_png(os.path.join(folder, "interlaced16.png"))


if __name__ == "__main__":
    main()

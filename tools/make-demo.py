#!/usr/bin/env python3
"""Makes a demo folder: a sample GIF87a picture and a sample pilot character file.

Everything here is drawn by this script; the pilot file holds filler bytes with the
tournament byte set, so the whole job can be tried without the game.
"""
import math
import os
import sys


def lzw_encode(pixels, min_code_size):
    """GIF LZW: returns the code stream packed into bytes, least significant bit first."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    acc = 0
    nbits = 0

    def emit(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    width = min_code_size + 1
    table = {bytes([i]): i for i in range(clear)}
    next_code = end + 1
    emit(clear, width)
    current = b""
    for p in pixels:
        candidate = current + bytes([p])
        if candidate in table:
            current = candidate
            continue
        emit(table[current], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = {bytes([i]): i for i in range(clear)}
            next_code = end + 1
            width = min_code_size + 1
        current = bytes([p])
    if current:
        emit(table[current], width)
    emit(end, width)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif87a(width, height, palette, pixels):
    data = bytearray(b"GIF87a")
    data += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    data += bytes([0xF7, 0, 0])  # global colour map of 256 entries, 8 bits per colour
    for r, g, b in palette:
        data += bytes([r, g, b])
    data += b","
    data += (0).to_bytes(2, "little") * 2
    data += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    data += bytes([0])
    data += bytes([8])
    stream = lzw_encode(pixels, 8)
    for i in range(0, len(stream), 255):
        block = stream[i:i + 255]
        data += bytes([len(block)]) + block
    data += bytes([0])
    data += b";"
    return bytes(data)


def demo_picture():
    """A pilot in a helmet against a sky. Colours 224..255 are a skin-and-metal ramp the game
    uses for portraits; the sky uses colours outside that range, so the colour check has
    something to convert."""
    palette = [(0, 0, 0)] * 256
    # Sky bands 0..11 use colour 16 * band; the frame is drawn by exclusive-or with colour 15,
    # so colour 16 * band + 15 is a bright yellow that shows the frame on the sky.
    for band in range(12):
        t = band / 11
        for j in range(15):
            palette[16 * band + j] = (int(40 + 60 * t), int(90 + 100 * t), int(200 + 55 * t))
        palette[16 * band + 15] = (255, 240, 40)
    for i in range(32):  # portrait ramp 224..255
        t = i / 31
        palette[224 + i] = (int(60 + 190 * t), int(40 + 160 * t), int(30 + 120 * t))
    for i in range(8):  # helmet greys 207..214
        v = 60 + 24 * i
        palette[207 + i] = (v, v, min(255, v + 10))
    pixels = bytearray(320 * 200)
    cx, cy = 160, 100
    for y in range(200):
        for x in range(320):
            index = 16 * min(11, y * 12 // 200)  # sky bands
            dx, dy = (x - cx) / 30.0, (y - cy) / 26.0
            d = math.hypot(dx, dy)
            if d < 1.0:
                shade = 0.5 + 0.5 * (1 - d) - 0.2 * dx
                index = 224 + max(0, min(31, int(shade * 31)))
                if abs(dy + 0.25) < 0.12 and 0.25 < abs(dx) < 0.6:
                    index = 224  # eyes
                if abs(dy - 0.45) < 0.07 and abs(dx) < 0.35:
                    index = 230  # mouth
            elif d < 1.25 and dy < 0.2:
                index = 207 + max(0, min(7, int((1.25 - d) * 28)))  # helmet
            pixels[y * 320 + x] = index
    return gif87a(320, 200, palette, pixels)


def pilot_file():
    """A character file: 1560 bytes of filler, the tournament byte 2 and an empty picture
    (the encoding of a fully transparent 71 x 54 picture), then more filler."""
    head = bytes((i * 7 + 3) & 0xFF for i in range(1560))
    picture = bytearray()
    for y in range(54):
        picture += (4 * y + 2).to_bytes(2, "little")
        picture += (4 * 71).to_bytes(2, "little")
        picture += (1).to_bytes(2, "little")
    picture += (7).to_bytes(2, "little") + (0).to_bytes(2, "little")
    tail = bytes((i * 13 + 5) & 0xFF for i in range(4096))
    return head + bytes(picture) + tail


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "demo"
    os.makedirs(os.path.join(folder, "PICS"), exist_ok=True)
    with open(os.path.join(folder, "PICS", "PILOT.GIF"), "wb") as f:
        f.write(demo_picture())
    with open(os.path.join(folder, "ACE.CHR"), "wb") as f:
        f.write(pilot_file())
    print(f"demo folder ready: {folder} (pilot ACE, picture PICS\\PILOT.GIF)")


if __name__ == "__main__":
    main()

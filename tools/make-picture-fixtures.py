#!/usr/bin/python3
"""Makes the small pictures the picture bridge is tested with (tests/fixtures/pictures):

face.png    a face-like drawing, 96 x 72, with soft colour ramps for the dithering
face.webp   the same drawing as WebP (lossless), face.tif as TIFF, face.heic as HEIC (made
            by libvips through ctypes, since Pillow writes no HEIC)
turned.jpg  48 x 32 as stored, left half red and right half blue, with EXIF orientation 6,
            so that it is 32 x 48 upright with red on top
large.jpg   the drawing enlarged to 1280 x 960, for decoding at a reduced size
phone.heic  the drawing enlarged to 1600 x 1200 with a 400 x 300 thumbnail, as phones write
            them (made with heif-enc of libheif-examples)
wide.png    40 x 30 of one colour, (200, 100, 50) in a wide-gamut profile (Display P3's
            primaries, made with liblcms2 through ctypes): a more saturated colour in sRGB
rgb.txt     a text file that is no picture

Run with Debian's python3, python3-pil, libvips and libheif-examples; the files are committed, so this is needed only to
change them. Pillow's output is stable for a given version.
"""
import ctypes
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw


def face(width=96, height=72):
    img = Image.new("RGB", (width, height))
    px = img.load()
    # A sky that goes from deep blue at the top to a pale blue-green below.
    for y in range(height):
        t = y / (height - 1)
        for x in range(width):
            px[x, y] = (int(40 + 120 * t), int(70 + 150 * t), int(160 + 80 * t))
    d = ImageDraw.Draw(img)
    cx, cy = width // 2, height // 2 + 4
    # Hair, then the face over it, ears, eyes, nose and mouth.
    d.ellipse([cx - 27, cy - 36, cx + 27, cy + 14], fill=(70, 42, 20))
    d.ellipse([cx - 31, cy - 6, cx - 21, cy + 8], fill=(214, 160, 120))
    d.ellipse([cx + 21, cy - 6, cx + 31, cy + 8], fill=(214, 160, 120))
    d.ellipse([cx - 23, cy - 28, cx + 23, cy + 30], fill=(228, 176, 136))
    # Shading on the face's right side, a ramp of darker skin.
    for y in range(cy - 28, cy + 31):
        for x in range(cx + 4, cx + 24):
            r, g, b = px[x, y]
            if (r, g, b) == (228, 176, 136):
                k = (x - cx - 4) / 20
                px[x, y] = (int(228 - 60 * k), int(176 - 55 * k), int(136 - 45 * k))
    for ex in (cx - 10, cx + 10):
        d.ellipse([ex - 6, cy - 9, ex + 6, cy - 1], fill=(250, 250, 245))
        d.ellipse([ex - 3, cy - 8, ex + 3, cy - 2], fill=(60, 110, 60))
        d.ellipse([ex - 1, cy - 6, ex + 1, cy - 4], fill=(10, 10, 10))
        d.line([ex - 7, cy - 14, ex + 7, cy - 13], fill=(60, 36, 18), width=2)
    d.polygon([(cx, cy - 2), (cx - 4, cy + 10), (cx + 4, cy + 10)], fill=(200, 140, 105))
    d.arc([cx - 12, cy + 6, cx + 12, cy + 22], start=20, end=160, fill=(150, 40, 40), width=3)
    return img


def turned():
    stored = Image.new("RGB", (48, 32))
    d = ImageDraw.Draw(stored)
    d.rectangle([0, 0, 23, 31], fill=(230, 20, 20))
    d.rectangle([24, 0, 47, 31], fill=(20, 30, 230))
    exif = Image.Exif()
    exif[0x0112] = 6  # orientation: turn 90 degrees clockwise to show
    return stored, exif.tobytes()


def heic(png, out):
    vips = ctypes.CDLL("libvips.so.42")
    vips.vips_init.argtypes = [ctypes.c_char_p]
    vips.vips_image_new_from_file.restype = ctypes.c_void_p
    vips.vips_image_write_to_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    vips.vips_error_buffer.restype = ctypes.c_char_p
    if vips.vips_init(b"make-picture-fixtures") != 0:
        sys.exit("libvips did not start")
    image = vips.vips_image_new_from_file(png.encode(), None)
    if not image or vips.vips_image_write_to_file(
            ctypes.c_void_p(image), (out + "[compression=hevc,Q=60]").encode(), None) != 0:
        sys.exit("libvips: " + vips.vips_error_buffer().decode())


def wide_profile():
    """An RGB profile with Display P3's primaries and white point and the sRGB curve."""
    lcms = ctypes.CDLL("liblcms2.so.2")

    class XyY(ctypes.Structure):
        _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double), ("Y", ctypes.c_double)]

    class Primaries(ctypes.Structure):
        _fields_ = [("red", XyY), ("green", XyY), ("blue", XyY)]

    lcms.cmsBuildParametricToneCurve.restype = ctypes.c_void_p
    lcms.cmsBuildParametricToneCurve.argtypes = [
        ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_double)]
    lcms.cmsCreateRGBProfile.restype = ctypes.c_void_p
    lcms.cmsCreateRGBProfile.argtypes = [
        ctypes.POINTER(XyY), ctypes.POINTER(Primaries), ctypes.POINTER(ctypes.c_void_p)]
    lcms.cmsSaveProfileToMem.argtypes = [
        ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32)]
    params = (ctypes.c_double * 5)(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045)
    curve = lcms.cmsBuildParametricToneCurve(None, 4, params)
    curves = (ctypes.c_void_p * 3)(curve, curve, curve)
    white = XyY(0.3127, 0.3290, 1.0)
    primaries = Primaries(XyY(0.680, 0.320, 1.0), XyY(0.265, 0.690, 1.0),
                          XyY(0.150, 0.060, 1.0))
    profile = lcms.cmsCreateRGBProfile(ctypes.byref(white), ctypes.byref(primaries), curves)
    size = ctypes.c_uint32(0)
    lcms.cmsSaveProfileToMem(ctypes.c_void_p(profile), None, ctypes.byref(size))
    buffer = ctypes.create_string_buffer(size.value)
    lcms.cmsSaveProfileToMem(ctypes.c_void_p(profile), buffer, ctypes.byref(size))
    return buffer.raw[:size.value]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "pictures")
    os.makedirs(out, exist_ok=True)
    img = face()
    img.save(os.path.join(out, "face.png"), optimize=True)
    img.save(os.path.join(out, "face.webp"), lossless=True)
    img.save(os.path.join(out, "face.tif"), compression="tiff_deflate")
    heic(os.path.join(out, "face.png"), os.path.join(out, "face.heic"))
    large = img.resize((1280, 960), Image.BICUBIC)
    large.save(os.path.join(out, "large.jpg"), quality=80)
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "phone.png")
        img.resize((1600, 1200), Image.BICUBIC).save(source)
        subprocess.run(["heif-enc", "-q", "30", "-t", "400", "-o",
                        os.path.join(out, "phone.heic"), source],
                       check=True, stdout=subprocess.DEVNULL)
    Image.new("RGB", (40, 30), (200, 100, 50)).save(
        os.path.join(out, "wide.png"), icc_profile=wide_profile())
    stored, exif = turned()
    stored.save(os.path.join(out, "turned.jpg"), quality=90, exif=exif)
    with open(os.path.join(out, "rgb.txt"), "w") as f:
        f.write("red green blue\n")


if __name__ == "__main__":
    main()

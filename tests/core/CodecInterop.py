"""Independent side of the codec interop tests (Pillow, ImageMagick, numpy).

  CodecInterop.py write DIR   writes files of every format and depth into DIR,
                              each NAME.EXT with NAME.rgba: the RGBA bytes the
                              picture must decode to; prints "NAME.EXT W H" lines.
  CodecInterop.py check DIR   reads each NAME.EXT listed in DIR/list.txt with
                              Pillow and ImageMagick and compares with NAME.rgba;
                              prints "NAME.EXT TOOL DIFFERENT_BYTES" lines.
"""
import struct
import subprocess
import sys

import numpy as np
from PIL import Image

W, H = 29, 17
MAGICK = "/usr/bin/convert"


def pattern_rgba():
    y, x = np.mgrid[0:H, 0:W]
    a = np.zeros((H, W, 4), np.uint8)
    a[..., 0] = (x * 9 + y * 2) & 255
    a[..., 1] = (y * 15 + 7) & 255
    a[..., 2] = (x * y * 3) & 255
    a[..., 3] = (x * 13 + y * 29) & 255
    a[0, 0] = (0, 0, 0, 0)
    a[1, 1] = (255, 255, 255, 255)
    return a


def few_colours():
    """A palette picture of 12 colours; index 3 is the transparent one."""
    y, x = np.mgrid[0:H, 0:W]
    idx = ((x // 3 + y // 2) % 12).astype(np.uint8)
    pal = [(i * 21, 255 - i * 20, (i * 97) & 255) for i in range(12)]
    im = Image.fromarray(idx, "P")
    im.putpalette([c for rgb in pal for c in rgb])
    return im, idx, pal


def rgba_of(im):
    return np.asarray(im.convert("RGBA"), np.uint8)


def opaque(a):
    a = a.copy()
    a[..., 3] = 255
    return a


def magick(src, dst, *args):
    subprocess.run([MAGICK, src, *args, dst], check=True, capture_output=True)


def write_cases(d):
    out = []
    base = pattern_rgba()
    rgba = Image.fromarray(base, "RGBA")
    rgb = rgba.convert("RGB")
    grey = rgb.convert("L")
    mono = grey.point(lambda v: 255 if v > 128 else 0).convert("1")
    pal, idx, colours = few_colours()
    src_png = f"{d}/src.png"
    rgba.save(src_png)
    rgb.save(f"{d}/src_rgb.png")
    pal.save(f"{d}/src_p.png")

    def case(name, expected):
        h, w = expected.shape[:2]
        with open(f"{d}/{name}.rgba", "wb") as f:
            f.write(np.ascontiguousarray(expected, np.uint8).tobytes())
        out.append(f"{name} {w} {h}")

    def pillow(name, im, **kw):
        im.save(f"{d}/{name}", **kw)
        case(name, rgba_of(Image.open(f"{d}/{name}")))

    # PNG
    pillow("rgb.png", rgb)
    pillow("rgba.png", rgba)
    pillow("grey.png", grey)
    pillow("greyalpha.png", Image.merge("LA", (grey, rgba.getchannel("A"))))
    pillow("mono.png", mono)
    ptr = pal.copy()
    ptr.info["transparency"] = 3
    pillow("palette_trns.png", ptr, transparency=3)
    pillow("palette_alpha.png", pal, transparency=bytes([255, 128, 0, 40] + [255] * 8))
    g16 = (np.asarray(grey, np.uint16) * 257 + 3).astype(np.uint16)
    Image.fromarray(g16, "I;16").save(f"{d}/grey16.png")
    hb = (g16 >> 8).astype(np.uint8)
    case("grey16.png", np.dstack([hb, hb, hb, np.full_like(hb, 255)]))
    magick(src_png, f"PNG64:{d}/rgba16.png")
    case("rgba16.png", base)
    magick(src_png, f"{d}/interlaced.png", "-interlace", "PNG")
    case("interlaced.png", base)

    # TIFF
    pillow("rgb.tif", rgb)
    pillow("rgb_lzw.tif", rgb, compression="tiff_lzw")
    pillow("rgba_deflate.tif", rgba, compression="tiff_adobe_deflate")
    pillow("rgb_packbits.tif", rgb, compression="packbits")
    pillow("grey.tif", grey)
    pillow("mono.tif", mono)
    pillow("palette.tif", pal)
    magick(f"{d}/src_rgb.png", f"{d}/rgb16.tif", "-depth", "16")
    case("rgb16.tif", opaque(base))
    magick(f"{d}/src_rgb.png", f"{d}/tiled.tif", "-define", "tiff:tile-geometry=16x16")
    case("tiled.tif", opaque(base))
    magick(src_png, f"{d}/tiled_alpha.tif", "-define", "tiff:tile-geometry=16x16")
    case("tiled_alpha.tif", base)
    magick(f"{d}/src_rgb.png", f"{d}/planar.tif", "-interlace", "Plane")
    case("planar.tif", opaque(base))
    # Grey stored as ink (0 white), in a baseline file written by hand.
    g = np.asarray(grey, np.uint8)
    entries = [(256, 3, 1, W), (257, 3, 1, H), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 0),
               (273, 4, 1, 8), (277, 3, 1, 1), (278, 3, 1, H), (279, 4, 1, W * H)]
    ifd = struct.pack("<H", len(entries)) + b"".join(
        struct.pack("<HHI", t, k, n) + (struct.pack("<HH", v, 0) if k == 3 else struct.pack("<I", v))
        for t, k, n, v in entries) + struct.pack("<I", 0)
    open(f"{d}/minwhite.tif", "wb").write(b"II*\0" + struct.pack("<I", 8 + W * H) + (255 - g).tobytes() + ifd)
    case("minwhite.tif", np.dstack([g, g, g, np.full_like(g, 255)]))

    # GIF
    pillow("palette.gif", pal)
    pillow("palette_trns.gif", pal, transparency=3)
    pillow("flat.gif", pal, interlace=False)

    # BMP
    pillow("rgb.bmp", rgb)
    pillow("rgbx.bmp", rgba)  # 32-bit BI_RGB: the fourth byte is padding
    pillow("grey.bmp", grey)
    pillow("palette.bmp", pal)
    pillow("mono.bmp", mono)
    magick(f"{d}/src_p.png", f"{d}/rle8.bmp", "-type", "Palette", "-compress", "RLE", "-define",
           "bmp:format=bmp3")
    case("rle8.bmp", rgba_of(Image.open(f"{d}/rle8.bmp")))
    magick(f"{d}/src_rgb.png", f"{d}/rgb565.bmp", "-define", "bmp:subtype=RGB565")
    case("rgb565.bmp", rgba_of(Image.open(f"{d}/rgb565.bmp")))
    magick(f"{d}/src_rgb.png", f"{d}/rgb555.bmp", "-define", "bmp:subtype=RGB555")
    case("rgb555.bmp", rgba_of(Image.open(f"{d}/rgb555.bmp")))
    # Top-down 24-bit and 32-bit with an alpha mask, written by hand.
    rows = [bytes(np.asarray(rgb)[y][:, ::-1].tobytes()) for y in range(H)]
    stride = (W * 3 + 3) & ~3
    body = b"".join(r + b"\0" * (stride - W * 3) for r in rows)
    hdr = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, -H, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    open(f"{d}/topdown.bmp", "wb").write(hdr + info + body)
    case("topdown.bmp", rgba_of(Image.open(f"{d}/topdown.bmp")))
    bgra = base[..., [2, 1, 0, 3]]
    body = b"".join(bgra[y].tobytes() for y in range(H - 1, -1, -1))
    info = struct.pack("<IiiHHIIiiII", 56, W, H, 1, 32, 3, len(body), 2835, 2835, 0, 0)
    masks = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    hdr = struct.pack("<2sIHHI", b"BM", 14 + 56 + len(body), 0, 0, 14 + 56)
    open(f"{d}/bitfields_alpha.bmp", "wb").write(hdr + info + masks + body)
    case("bitfields_alpha.bmp", base)
    # A core (OS/2) header with a 3-byte palette, and 4-bit indices.
    pix = (idx % 16).astype(np.uint8)
    pal16 = [(i * 15, 255 - i * 13, (i * 71) & 255) for i in range(16)]
    for name, header in (("core4.bmp", 12), ("plain4.bmp", 40)):
        stride = ((W * 4 + 31) // 32) * 4
        rows = []
        for y in range(H - 1, -1, -1):
            r = pix[y]
            packed = bytes(((r[i] << 4) | (r[i + 1] if i + 1 < W else 0)) for i in range(0, W, 2))
            rows.append(packed + b"\0" * (stride - len(packed)))
        body = b"".join(rows)
        entry = 3 if header == 12 else 4
        palette = b"".join(bytes((b, g, r) + ((0,) if entry == 4 else ())) for r, g, b in pal16)
        if header == 12:
            info = struct.pack("<IHHHH", 12, W, H, 1, 4)
        else:
            info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 4, 0, len(body), 2835, 2835, 16, 0)
        off = 14 + header + len(palette)
        open(f"{d}/{name}", "wb").write(struct.pack("<2sIHHI", b"BM", off + len(body), 0, 0, off) + info + palette + body)
        case(name, rgba_of(Image.open(f"{d}/{name}")))

    # TGA
    pillow("rgb.tga", rgb)
    pillow("rgba.tga", rgba)
    pillow("grey.tga", grey)
    pillow("palette.tga", pal)
    pillow("rgb_rle.tga", rgb, compression="tga_rle")
    pillow("rgba_rle.tga", rgba, compression="tga_rle")
    pillow("grey_rle.tga", grey, compression="tga_rle")
    pillow("palette_rle.tga", pal, compression="tga_rle")
    pillow("rgba_topleft.tga", rgba, orientation=1)
    # 16-bit 5-5-5, and right-to-left columns, written by hand.
    a = np.asarray(rgb, np.uint32)
    v = ((a[..., 0] >> 3) << 10) | ((a[..., 1] >> 3) << 5) | (a[..., 2] >> 3)
    hdr = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, W, H, 16, 0x20)
    open(f"{d}/rgb16.tga", "wb").write(hdr + v.astype("<u2").tobytes())
    exp = np.zeros((H, W, 4), np.uint8)
    for c, s in ((0, 10), (1, 5), (2, 0)):
        exp[..., c] = ((v >> s) & 31) * 255 // 31
    exp[..., 3] = 255
    case("rgb16.tga", exp)
    hdr = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, W, H, 32, 0x28 | 0x10)
    open(f"{d}/mirrored.tga", "wb").write(hdr + base[:, ::-1][..., [2, 1, 0, 3]].tobytes())
    case("mirrored.tga", base)

    # PCX
    pillow("rgb.pcx", rgb)
    pillow("grey.pcx", grey)
    pillow("palette.pcx", pal)
    pillow("mono.pcx", mono)
    # 16 colours in four 1-bit planes with the header palette, by hand.
    bpl = ((W + 7) // 8 + 1) & ~1
    ega = [(i * 17, (i * 53) & 255, 255 - i * 16) for i in range(16)]
    hdr = struct.pack("<BBBBHHHHHH", 10, 5, 1, 1, 0, 0, W - 1, H - 1, 72, 72)
    hdr += bytes(c for rgbv in ega for c in rgbv) + struct.pack("<BBHH", 0, 4, bpl, 1) + b"\0" * 58
    body = bytearray()
    pix = (idx % 16).astype(np.uint8)
    for y in range(H):
        for p in range(4):
            bits = np.zeros(bpl * 8, np.uint8)
            bits[:W] = (pix[y] >> p) & 1
            for byte in np.packbits(bits):
                if byte >= 0xC0:
                    body.append(0xC1)
                body.append(int(byte))
    open(f"{d}/ega.pcx", "wb").write(hdr + bytes(body))
    case("ega.pcx", rgba_of(Image.open(f"{d}/ega.pcx")))

    open(f"{d}/list.txt", "w").write("\n".join(out) + "\n")
    print("\n".join(out))


def check_cases(d):
    for line in open(f"{d}/list.txt").read().split("\n"):
        if not line:
            continue
        name, w, h = line.split()
        w, h = int(w), int(h)
        want = np.frombuffer(open(f"{d}/{name}.rgba", "rb").read(), np.uint8).reshape(h, w, 4)
        got = rgba_of(Image.open(f"{d}/{name}"))
        diff = int(np.count_nonzero(got != want)) if got.shape == want.shape else -1
        print(f"{name} pillow {diff}")
        # ImageMagick keeps a TGA origin as metadata until asked to apply it.
        r = subprocess.run([MAGICK, f"{d}/{name}", "-auto-orient", "-depth", "8", "rgba:-"], capture_output=True)
        got = np.frombuffer(r.stdout, np.uint8)
        if got.size == w * h * 4:
            got = got.reshape(h, w, 4).copy()
            # A fully transparent pixel's colour is not defined by every format.
            got[want[..., 3] == 0] = want[want[..., 3] == 0]
            diff = int(np.count_nonzero(got != want))
        else:
            diff = -1
        print(f"{name} magick {diff}")


if __name__ == "__main__":
    {"write": write_cases, "check": check_cases}[sys.argv[1]](sys.argv[2])

"""Draws the ten banners (450x100, 8 bits with a palette) and the nine-image icon.

Usage: make_art.py OUTDIR   (writes banner1.bmp .. banner10.bmp, WinUpdater.ico and
quorv-updater.png, the icon for Linux desktops)
Pure Python so that it runs anywhere; the results are committed.
"""
import math
import os
import struct
import sys
import zlib

W, H = 450, 100

# A 5x7 pixel font for the captions.
FONT = {
    "A": "01110100011000111111100011000110001", "B": "11110100011000111110100011000111110",
    "C": "01110100011000010000100001000101110", "D": "11110100011000110001100011000111110",
    "E": "11111100001000011110100001000011111", "F": "11111100001000011110100001000010000",
    "G": "01110100011000010111100011000101111", "H": "10001100011000111111100011000110001",
    "I": "01110001000010000100001000010001110", "J": "00111000100001000010000101001001100",
    "K": "10001100101010011000101001001010001",
    "L": "10000100001000010000100001000011111", "M": "10001110111010110101100011000110001",
    "N": "10001110011010110011100011000110001", "O": "01110100011000110001100011000101110",
    "P": "11110100011000111110100001000010000", "Q": "01110100011000110001101011001001101",
    "R": "11110100011000111110101001001010001", "S": "01111100001000001110000010000111110",
    "T": "11111001000010000100001000010000100", "U": "10001100011000110001100011000101110",
    "V": "10001100011000110001100010101000100", "W": "10001100011000110101101011101110001",
    "Y": "10001100010101000100001000010000100", "0": "01110100011001110101110011000101110",
    "1": "00100011000010000100001000010001110", "2": "01110100010000100010001000100011111",
    "3": "11110000010000101110000010000111110",
    ".": "00000000000000000000000000110001100", " ": "0" * 35, "-": "00000000000111100000000000000000000",
}

THEMES = [
    ("QUORV", "HOVER RACING MOD", (18, 30, 80), (40, 140, 220)),
    ("UPDATE", "ALWAYS THE LATEST FILES", (10, 60, 40), (60, 200, 120)),
    ("QUORV", "NEW MAPS EVERY SEASON", (70, 20, 20), (230, 110, 40)),
    ("HOVRA", "FULL THROTTLE", (40, 10, 70), (170, 80, 230)),
    ("QUORV", "JOIN THE LEAGUE", (10, 50, 70), (40, 190, 210)),
    ("SPEED", "BOOST PADS AND RAILS", (60, 50, 10), (230, 190, 40)),
    ("QUORV", "CHECKED BY CRC-32", (30, 30, 30), (150, 160, 180)),
    ("TRACKS", "DESERT CANYON ICE", (70, 35, 10), (240, 150, 70)),
    ("QUORV", "PLAY WITH FRIENDS", (15, 25, 60), (220, 70, 130)),
    ("READY", "PRESS PLAY", (5, 45, 20), (120, 230, 90)),
]


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def banner(title, tagline, dark, light):
    # Palette: 0..191 gradient, 192..223 accent ramp, 224 white, 225 shadow.
    palette = [mix(dark, light, i / 191.0) for i in range(192)]
    palette += [mix(light, (255, 255, 255), i / 31.0) for i in range(32)]
    palette += [(255, 255, 255), (max(dark[0] - 10, 0), max(dark[1] - 10, 0), max(dark[2] - 10, 0))]
    palette += [(0, 0, 0)] * (256 - len(palette))
    px = [[0] * W for _ in range(H)]
    for y in range(H):
        for x in range(W):
            t = 0.55 * x / W + 0.45 * (1 - y / H)
            wave = 0.08 * math.sin(x / 23.0 + y / 17.0)
            px[y][x] = max(0, min(191, int((t + wave) * 191)))
    # Speed streaks behind the craft.
    for i, y0 in enumerate((30, 44, 58, 72)):
        for x in range(250, 440 - i * 25):
            for dy in range(2):
                px[y0 + dy][x] = 192 + min(31, (x - 250) // 6)
    # A stylised hover craft: a wedge with a canopy.
    for y in range(36, 70):
        half = (y - 36) * 1.6
        for x in range(int(330 - half), int(330 + half * 1.8)):
            if 0 <= x < W:
                px[y][x] = 225 if y > 62 else 200 + (y - 36) // 3
    for y in range(40, 52):
        for x in range(335, 360):
            if (x - 347) ** 2 / 144.0 + (y - 52) ** 2 / 144.0 < 1:
                px[y][x] = 224
    text(px, title, 18, 16, 6, 225, 2)
    text(px, title, 16, 14, 6, 224, 0)
    text(px, tagline, 18, 70, 2, 224, 0)
    return palette, px


def text(px, s, x0, y0, scale, colour, _shadow):
    x = x0
    for ch in s:
        if ch not in FONT:
            raise SystemExit("make_art.py: the font has no %r (in %r)" % (ch, s))
        glyph = FONT[ch]
        for gy in range(7):
            for gx in range(5):
                if glyph[gy * 5 + gx] == "1":
                    for sy in range(scale):
                        for sx in range(scale):
                            yy, xx = y0 + gy * scale + sy, x + gx * scale + sx
                            if 0 <= yy < H and 0 <= xx < W:
                                px[yy][xx] = colour
        x += 6 * scale


def bmp8(palette, px, width, height):
    stride = (width + 3) & ~3
    rows = b"".join(bytes(px[y]) + b"\0" * (stride - width) for y in range(height - 1, -1, -1))
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(pal)
    return struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset) + info + pal + rows


def icon_rgb(size):
    """The icon: a blue disc with a white Q and an orange streak."""
    out = []
    c = (size - 1) / 2.0
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x - c, y - c) / (size / 2.0)
            if d > 0.98:
                row.append(None)
            elif 0.45 < d < 0.75 or (x > c and y > c and abs((x - c) - (y - c)) < size / 10.0 and d < 0.98):
                row.append((255, 255, 255))
            elif abs(y - c) < size / 14.0 and x < c - size / 4.0:
                row.append((250, 140, 40))
            else:
                row.append((30, 90, 200) if d < 0.9 else (20, 50, 130))
        out.append(row)
    return out


def ico_image(size, bpp):
    pixels = icon_rgb(size)
    if bpp == 24:
        palette = None
    else:
        colours = [(0, 0, 0), (255, 255, 255), (250, 140, 40), (30, 90, 200), (20, 50, 130)]
        palette = colours + [(0, 0, 0)] * ((1 << bpp) - len(colours))
    rows = []
    for y in range(size - 1, -1, -1):
        if bpp == 24:
            row = b"".join(struct.pack("<BBB", p[2], p[1], p[0]) if p else b"\0\0\0" for p in pixels[y])
        else:
            idx = [palette.index(p) if p else 0 for p in pixels[y]]
            if bpp == 8:
                row = bytes(idx)
            else:
                row = bytes((idx[i] << 4) | idx[i + 1] for i in range(0, size, 2))
        row += b"\0" * ((-len(row)) % 4)
        rows.append(row)
    mask = []
    for y in range(size - 1, -1, -1):
        bits = 0
        out = bytearray()
        for x in range(size):
            bits = (bits << 1) | (1 if pixels[y][x] is None else 0)
            if x % 8 == 7:
                out.append(bits)
                bits = 0
        out += b"\0" * ((-len(out)) % 4)
        mask.append(bytes(out))
    colours = 0 if bpp == 24 else (1 << bpp)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, 0, 0, 0, colours, 0)
    pal = b"" if palette is None else b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + pal + b"".join(rows) + b"".join(mask), colours


def ico():
    images = [(s, b) + ico_image(s, b) for s in (16, 32, 48) for b in (4, 8, 24)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bpp, data, colours in images:
        out += struct.pack("<BBBBHHII", size, size, colours if colours < 256 else 0, 0, 1, bpp, len(data), offset)
        offset += len(data)
    return out + b"".join(d for _, _, d, _ in images)


def png(size):
    """The icon as an RGBA PNG, for the desktop entry."""
    raw = b""
    for row in icon_rgb(size):
        raw += b"\0" + b"".join(bytes(p) + b"\xff" if p else b"\0\0\0\0" for p in row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    outdir = sys.argv[1]
    for i, theme in enumerate(THEMES, 1):
        palette, px = banner(*theme)
        with open(os.path.join(outdir, "banner%d.bmp" % i), "wb") as f:
            f.write(bmp8(palette, px, W, H))
    with open(os.path.join(outdir, "WinUpdater.ico"), "wb") as f:
        f.write(ico())
    with open(os.path.join(outdir, "quorv-updater.png"), "wb") as f:
        f.write(png(48))


if __name__ == "__main__":
    main()

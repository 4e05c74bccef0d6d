#!/usr/bin/env python3
"""A second drawing of the launcher's icon, written from the icon's definition
alone (not from compose.cpp), in single precision: every operation is done in
double precision and rounded to single, which gives the correctly rounded single
result for +, -, *, / and the square root.

  compose_reference.py SIZE   prints the FNV-1a hash (64 bit, hex) of the RGBA
                              bytes of the icon at SIZE for the test picture

compose_test.cpp keeps the hashes it printed; this is slow (about a minute at
1024), so the test does not run it.
"""

import math
import struct
import sys

_single = struct.Struct("f")


def f32(value):
    return _single.unpack(_single.pack(value))[0]


# The test picture: 3 × 2, half of it see-through (alpha 128, 64 and 0).
WIDTH, HEIGHT = 3, 2
PIXELS = [
    (255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0),
    (255, 255, 0, 128), (0, 255, 255, 255), (255, 0, 255, 64),
]


def clamp(v, lo, hi):
    return min(max(v, lo), hi)


def round_half_away(v):
    return math.floor(v + 0.5) if v >= 0 else -math.floor(-v + 0.5)


def distance(x, y, cx, cy, a, b, r):
    qx = f32(f32(abs(f32(x - cx))) - f32(a - r))
    qy = f32(f32(abs(f32(y - cy))) - f32(b - r))
    mx, my = max(qx, 0.0), max(qy, 0.0)
    root = f32(math.sqrt(f32(f32(mx * mx) + f32(my * my))))
    return f32(f32(root + min(max(qx, qy), 0.0)) - r)


def sample(x, y):
    x = clamp(x, 0.0, float(WIDTH - 1))
    y = clamp(y, 0.0, float(HEIGHT - 1))
    x0, y0 = math.floor(x), math.floor(y)
    x1, y1 = min(x0 + 1, WIDTH - 1), min(y0 + 1, HEIGHT - 1)
    fx, fy = f32(x - x0), f32(y - y0)
    gx, gy = f32(1.0 - fx), f32(1.0 - fy)
    taps = [(x0, y0, f32(gx * gy)), (x1, y0, f32(fx * gy)), (x0, y1, f32(gx * fy)), (x1, y1, f32(fx * fy))]
    r = g = b = a = 0.0
    for px, py, weight in taps:
        red, green, blue, alpha = PIXELS[py * WIDTH + px]
        w = f32(weight * f32(alpha / 255.0))
        r = f32(r + f32(w * red))
        g = f32(g + f32(w * green))
        b = f32(b + f32(w * blue))
        a = f32(a + w)
    return r, g, b, a


def icon(size):
    s = float(size)
    u = f32(s / 1024.0)
    c = f32(s / 2.0)
    half = f32(412.0 * u)
    radius = f32(f32(185.4) * u)
    top = f32(c - half)
    height = f32(824.0 * u)
    rim = f32(3.0 * u)
    fade = f32(28.0 * u)
    shadow_cy = f32(c + f32(10.0 * u))
    k = f32(f32(720.0 * u) / max(WIDTH, HEIGHT))
    pw, ph = f32(k * WIDTH), f32(k * HEIGHT)
    px, py = f32(f32(s - pw) / 2.0), f32(f32(s - ph) / 2.0)
    pcx, pcy = f32(px + f32(pw / 2.0)), f32(py + f32(ph / 2.0))
    pr = f32(26.0 * u)
    out = bytearray()
    for row in range(size):
        y = row + 0.5
        t = clamp(f32(f32(y - top) / height), 0.0, 1.0)
        grad = (f32(19.0 - f32(13.0 * t)), f32(26.0 - f32(18.0 * t)), f32(36.0 - f32(24.0 * t)))
        for col in range(size):
            x = col + 0.5
            d = distance(x, y, c, c, half, half, radius)
            tile = clamp(f32(0.5 - d), 0.0, 1.0)
            ds = distance(x, y, c, shadow_cy, half, half, radius)
            shadow = f32(0.38)
            if ds > 0:
                f = f32(1.0 - min(f32(ds / fade), 1.0))
                shadow = f32(f32(0.38) * f32(f * f))
            if tile <= 0:
                out += bytes((0, 0, 0, min(round_half_away(f32(shadow * 255.0)), 255)))
                continue
            inner = clamp(f32(0.5 - f32(d + rim)), 0.0, 1.0)
            amount = clamp(f32(tile - inner), 0.0, 1.0)
            m = f32(amount / max(tile, f32(0.000001)))
            base = [f32(g + f32(f32(rc - g) * m)) for g, rc in zip(grad, (42.0, 55.0, 71.0))]
            p = clamp(f32(0.5 - distance(x, y, pcx, pcy, f32(pw / 2.0), f32(ph / 2.0), pr)), 0.0, 1.0)
            colour = base
            if p > 0:
                sx = f32(f32(f32(f32(x - px) / pw) * WIDTH) - 0.5)
                sy = f32(f32(f32(f32(y - py) / ph) * HEIGHT) - 0.5)
                sr, sg, sb, sa = sample(sx, sy)
                keep = f32(1.0 - f32(sa * p))
                colour = [f32(f32(sv * p) + f32(bv * keep)) for sv, bv in zip((sr, sg, sb), base)]
            alpha = f32(tile + f32(shadow * f32(1.0 - tile)))
            for channel in colour:
                out.append(clamp(round_half_away(f32(f32(tile * channel) / alpha)), 0, 255))
            out.append(min(round_half_away(f32(alpha * 255.0)), 255))
    return bytes(out)


def fnv1a(data):
    h = 0xCBF29CE484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


if __name__ == "__main__":
    print(f"{fnv1a(icon(int(sys.argv[1]))):016x}")

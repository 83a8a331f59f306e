#!/usr/bin/env python3
"""Draws the home-screen icons of the browser build from the game's own colours.

The icon is the player's boat with two passengers and an oar on the start pool under the game's
sky, each colour read from assets/ (the materials and the game scene's sky), so the icon follows the
art when a colour changes. Written as PNG without any imaging library: the machine that builds the
game needs nothing beyond Python.

    python3 tools/draw_icons.py OUTDIR [--assets DIR]

writes the files listed in ICONS into OUTDIR.
"""

import argparse
import json
import os
import struct
import sys
import zlib

# file name, size in pixels, and how the art fills it: "rounded" has transparent rounded corners;
# a number is a full-bleed square with the art scaled by it about the centre (the maskable icon keeps
# the boat inside the central 80 % circle every mask shape leaves; iOS rounds its icon itself and
# shows transparency as black).
ICONS = (
    ("icon-192.png", 192, "rounded"),
    ("icon-512.png", 512, "rounded"),
    ("icon-maskable-512.png", 512, 0.78),
    ("apple-touch-icon.png", 180, 0.92),
)

# The boat drawn in a unit square, y down. Every polygon is convex, listed clockwise on screen.
HULL = ((0.10, 0.55), (0.92, 0.47), (0.80, 0.73), (0.27, 0.75))
HULL_RIM = ((0.10, 0.55), (0.92, 0.47), (0.905, 0.505), (0.12, 0.595))
PASSENGERS = (0.40, 0.60)  # their x; each is a vest with a head above it
OAR = ((0.70, 0.22), (0.80, 0.80), 0.022)  # from, to, half width
OAR_BLADE = ((0.80, 0.80), 0.035, 0.075)  # centre, half width, half height
WATER_LINE = 0.62
BOAT_TOP, BOAT_BOTTOM = 0.19, 0.88  # every shape of the boat lies between these heights
CORNER_RADIUS = 0.18  # of the rounded icon


def fail(message):
    print(f"draw_icons: {message}", file=sys.stderr)
    sys.exit(1)


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        fail(f"{path}: {e}")


def rgb(value, where):
    if not (isinstance(value, list) and len(value) >= 3 and all(isinstance(c, (int, float)) for c in value[:3])):
        fail(f"{where}: expected a colour [r, g, b, a], got {value!r}")
    return tuple(max(0, min(255, round(c * 255))) for c in value[:3])


def find_key(node, key):
    """The first value stored under key anywhere in a JSON tree (the scene nests its settings)."""
    if isinstance(node, dict):
        if key in node:
            return node[key]
        children = node.values()
    elif isinstance(node, list):
        children = node
    else:
        return None
    for child in children:
        found = find_key(child, key)
        if found is not None:
            return found
    return None


def load_palette(assets):
    def material(name):
        path = os.path.join(assets, "materials", name + ".json")
        return rgb(read_json(path).get("color"), f"{path}: color")

    scene_path = os.path.join(assets, "scenes", "Game.json")
    scene = read_json(scene_path)

    def scene_colour(key):
        value = find_key(scene, key)
        if value is None:
            fail(f"{scene_path}: no field {key}")
        return rgb(value, f"{scene_path}: {key}")

    return {
        "skyTop": scene_colour("skyTop"),
        "skyHorizon": scene_colour("skyHorizon"),
        "pool": material("Pool"),
        "water": material("Water"),
        "hull": material("HullPlayer"),
        "rim": material("HullInside"),
        "vest": material("Vest"),
        "skin": material("Skin"),
        "oar": material("OarShaft"),
        "blade": material("OarBlade"),
        "foam": material("White"),
    }


def inside_convex(poly, x, y):
    for (ax, ay), (bx, by) in zip(poly, poly[1:] + poly[:1]):
        if (bx - ax) * (y - ay) - (by - ay) * (x - ax) < 0:
            return False
    return True


def near_segment(a, b, half_width, x, y):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx - x, ay + t * dy - y
    return px * px + py * py <= half_width * half_width


def in_ellipse(cx, cy, rx, ry, x, y):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def mix(a, b, t):
    return tuple(round(p + (q - p) * t) for p, q in zip(a, b))


def shape_at(palette, x, y):
    """The shape at (x, y) of the unit square, front-most first, as (name, colour)."""
    if BOAT_TOP <= y <= BOAT_BOTTOM:
        found = boat_shape_at(palette, x, y)
        if found:
            return found
    if y < WATER_LINE:
        return "sky", mix(palette["skyTop"], palette["skyHorizon"], max(0.0, y) / WATER_LINE)
    return "water", mix(palette["pool"], palette["water"], min(1.0, (y - WATER_LINE) / (1.0 - WATER_LINE)))


def boat_shape_at(palette, x, y):
    for px in PASSENGERS:
        if in_ellipse(px, 0.33, 0.062, 0.062, x, y):
            return "skin", palette["skin"]
    if inside_convex(HULL_RIM, x, y):
        return "rim", palette["rim"]
    for px in PASSENGERS:
        if inside_convex(((px - 0.065, 0.40), (px + 0.065, 0.40), (px + 0.075, 0.57), (px - 0.075, 0.57)), x, y):
            return "vest", palette["vest"]
    if in_ellipse(*OAR_BLADE[0], OAR_BLADE[1], OAR_BLADE[2], x, y):
        return "blade", palette["blade"]
    if near_segment(OAR[0], OAR[1], OAR[2], x, y):
        return "oar", palette["oar"]
    if inside_convex(HULL, x, y):
        return "hull", palette["hull"]
    for cx, cy, rx in ((0.14, 0.70, 0.09), (0.06, 0.66, 0.06), (0.24, 0.77, 0.10)):
        if in_ellipse(cx, cy, rx, rx * 0.35, x, y):
            return "foam", palette["foam"]
    return None


def in_rounded_square(x, y, radius):
    cx = min(max(x, radius), 1.0 - radius)
    cy = min(max(y, radius), 1.0 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def icon_sample(palette, fill, x, y):
    """(shape, RGBA) of one sample; a full-bleed icon shrinks the art, the sky and water reaching out
    to the edges."""
    if fill != "rounded":
        ax = 0.5 + (x - 0.5) / fill
        ay = 0.5 + (y - 0.5) / fill
        if not (0.0 <= ax <= 1.0 and 0.0 <= ay <= 1.0):
            ax, ay = min(max(ax, 0.0), 1.0), min(max(ay, -0.2), 1.0)
        name, colour = shape_at(palette, ax, ay)
        return name, colour + (255,)
    if not in_rounded_square(x, y, CORNER_RADIUS):
        return "outside", (0, 0, 0, 0)
    name, colour = shape_at(palette, x, y)
    return name, colour + (255,)


def render(palette, size, fill):
    """Pixel rows of RGBA; pixels on an edge between shapes are averaged over 4x4 samples."""
    centre = [[icon_sample(palette, fill, (i + 0.5) / size, (j + 0.5) / size) for i in range(size)] for j in range(size)]
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            here, colour = centre[j][i]
            neighbours = (centre[max(j - 1, 0)][i], centre[min(j + 1, size - 1)][i], centre[j][max(i - 1, 0)],
                          centre[j][min(i + 1, size - 1)])
            if all(n[0] == here for n in neighbours):
                row.extend(colour)
                continue
            samples = [icon_sample(palette, fill, (i + (a + 0.5) / 4) / size, (j + (b + 0.5) / 4) / size)[1]
                       for a in range(4) for b in range(4)]
            alpha = sum(s[3] for s in samples)
            if alpha == 0:
                row.extend((0, 0, 0, 0))
                continue
            colour = [round(sum(s[c] * s[3] for s in samples) / alpha) for c in range(3)]
            row.extend(colour + [round(alpha / len(samples))])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\0" + row for row in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def write_icons(out_dir, assets):
    palette = load_palette(assets)
    os.makedirs(out_dir, exist_ok=True)
    for name, size, fill in ICONS:
        path = os.path.join(out_dir, name)
        with open(path + ".tmp", "wb") as f:
            f.write(png(size, render(palette, size, fill)))
        os.replace(path + ".tmp", path)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description="Draw the browser build's icons from the game's colours.")
    parser.add_argument("out_dir", help="folder the PNG files are written to")
    parser.add_argument("--assets", default=os.path.join(root, "assets"), help="the game's assets folder")
    args = parser.parse_args()
    write_icons(args.out_dir, args.assets)


if __name__ == "__main__":
    main()

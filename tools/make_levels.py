#!/usr/bin/env python3
"""Writes the ten race courses, assets/AllLevels/Level1.json ... Level10.json.

Every course starts in a pool at the world origin and runs down along +z: slides, flat runs with
swimmers and rocks, jump ramps over drops, raised pools with waterfalls and mid-land pads, and
ends in the open sea with the finish line. Falls cost passengers by how far below the origin a
boat lands (a drop from 35 below the start on costs one, from 105 on two), so later levels go
deeper; the table LEVELS sets how keen and how many the rivals are and how many rocks and
swimmers each course carries.

Run with --stats to print each course's length, depth and landing heights; --out ROOT writes
the courses under ROOT instead of assets/.
"""
import math
import random

from content_lib import parse_args, r3, write_json

WIDTH = 12.0  # channel width; boats are held within x = +-5
LANE = 4.2    # swimmers sit within x = +-LANE
ROCK_LANE = 2.6  # rocks leave a boat-wide gap to either wall
ROCK_GAP = 8.0   # the least distance along the course between two rocks of one stretch


WALLS = ["SlideWallOrange", "SlideWallPink", "SlideWallYellow", "SlideWallGreen", "SlideWallWhite"]


class Course:
    def __init__(self, level, steep=1.0):
        self.level = level
        self.steep = steep  # scales every slope and drop so the course ends at its planned depth
        self.rng = random.Random(1000 + level)
        self.z = -14.0
        self.y = 0.0
        self.pieces = []
        self.items = []
        self.decor = []
        self.landings = []  # surface heights boats fall onto
        self.count = {}
        self.wall = WALLS[(level - 1) % len(WALLS)]

    def name(self, base):
        self.count[base] = self.count.get(base, 0) + 1
        return "%s%d" % (base, self.count[base])

    # --- pieces -------------------------------------------------------------------------------

    def slide(self, length, pitch=0.0, rocks=0, swimmers=0, template="templates/Slide"):
        pitch = math.degrees(math.atan(self.steep * math.tan(math.radians(pitch))))
        p = math.radians(pitch)
        start_z, start_y = self.z, self.y
        floor = "MidLandFloor" if template == "templates/MidLand" else "SlideFloor"
        wall = "MidLandWall" if template == "templates/MidLand" else self.wall
        height = 0.8 if template == "templates/MidLand" else 1.3
        self.pieces.append({
            "template": template, "name": self.name("MidLand" if template == "templates/MidLand" else "Slide"),
            "transform": {"position": [0, r3(start_y), r3(start_z)], "rotation": [r3(pitch), 0, 0]},
            "overrides": [
                {"type": "MeshFilter", "mesh": {"shape": "slide", "length": r3(length), "width": WIDTH,
                                                "wallHeight": height, "wallThickness": 0.45}},
                {"type": "MeshRenderer", "materials": ["materials/" + floor, "materials/" + wall]},
            ]})
        self.z = start_z + length * math.cos(p)
        self.y = start_y - length * math.sin(p)
        self.pillars(start_z, start_y, self.z, self.y)
        self.scatter(start_z, start_y, length, p, rocks, swimmers, surface=0.0)

    def midland(self, length, pitch=10.0, swimmers=0):
        self.slide(length, pitch, 0, swimmers, "templates/MidLand")

    def ramp(self):
        # A jump ramp on the last 6 units of the floor just built; the drop follows.
        self.pieces.append({"template": "templates/Ramp", "name": self.name("Ramp"),
                            "transform": {"position": [0, r3(self.y), r3(self.z - 6.0)]}})
        self.y += 1.5

    def drop(self, height):
        # Anything under 5 would not keep a boat in the air long enough to count as a fall.
        self.y -= max(5.0, height * self.steep)
        self.landings.append(self.y)

    def pool(self, length, rocks=0, swimmers=0):
        self.pieces.append({
            "template": "templates/Water", "name": self.name("Pool"),
            "transform": {"position": [0, r3(self.y), r3(self.z + length / 2)]},
            "overrides": [{"type": "MeshFilter", "mesh": {"shape": "water", "size": [WIDTH, r3(length)],
                                                          "subdivisions": 24}}]})
        self.pieces.append({
            "template": "templates/Basin", "name": self.name("Basin"),
            "transform": {"position": [0, r3(self.y - 0.4), r3(self.z)]},
            "overrides": [{"type": "MeshFilter", "mesh": {"shape": "slide", "length": r3(length), "width": WIDTH,
                                                          "wallHeight": 1.6, "wallThickness": 0.45}}]})
        start = self.z
        self.z += length
        self.pillars(start, self.y - 0.4, self.z, self.y - 0.4)
        self.scatter(start, self.y, length, 0.0, rocks, swimmers, surface=0.0)

    def sea(self, finish_at, beyond):
        length = finish_at + beyond
        self.sea_y = self.y
        centre = self.z + length / 2 - 40
        self.pieces.append({
            "template": "templates/Sea", "name": "Sea",
            "transform": {"position": [0, r3(self.y), r3(centre)]},
            "overrides": [{"type": "MeshFilter", "mesh": {"shape": "water", "size": [420, r3(length + self.z + 260)],
                                                          "subdivisions": 96}}]})
        # The sea spans the whole course so the pillars stand in it.
        self.pieces[-1]["transform"]["position"][2] = r3((self.z + length - 150) / 2)
        self.scatter(self.z + 6, self.y, finish_at - 12, 0.0, 0, 2 + self.level // 4, surface=0.0)
        self.finish_z = self.z + finish_at
        self.pieces.append({"template": "templates/FinishLine", "name": "FinishLine",
                            "transform": {"position": [0, r3(self.y), r3(self.finish_z)]}})
        # Harbour walls: rivals keep their last push after the race and would drift off forever.
        run_out = length + 20
        for side in (-1, 1):
            self.pieces.append(self.wall_piece([side * 9.0, self.y, self.z + run_out / 2], [1.0, 3.0, run_out]))
        self.pieces.append(self.wall_piece([0, self.y, self.z + run_out], [19.0, 3.0, 1.0]))
        # Buoys line the run-out so the sea reads as a lane.
        for k in range(0, int(length), 12):
            for side in (-1, 1):
                self.decor.append({"template": "templates/Buoy", "name": self.name("Buoy"),
                                   "transform": {"position": [side * 6.3, r3(self.y), r3(self.z + k)]}})
        self.z += length

    def wall_piece(self, pos, size):
        box = {"shape": "box", "size": [r3(v) for v in size], "center": [0, 1.0, 0]}
        return {"template": "templates/Breakwater", "name": self.name("Breakwater"),
                "transform": {"position": [r3(v) for v in pos]},
                "overrides": [{"type": "MeshFilter", "mesh": box},
                              {"type": "BoxCollider", "size": [r3(v) for v in size], "center": [0, 1.0, 0]}]}

    # --- what goes on a piece -----------------------------------------------------------------

    def scatter(self, z0, y0, length, pitch, rocks, swimmers, surface):
        usable = length - 8.0
        if usable <= 0:
            return
        # Rocks are spread out so a boat can line up again between them (closer than ROCK_GAP, a
        # boat weaving from one side to the other can be pinned between two), and never so far
        # out that the gap between rock and wall is too narrow to pass.
        rocks = min(rocks, int(usable // ROCK_GAP))
        rock_at = [4.0 + usable * (i + 0.5) / rocks + self.rng.uniform(-1.5, 1.5) for i in range(rocks)]
        swim_at = []
        for _ in range(swimmers):
            for _try in range(20):
                at = self.rng.uniform(4.0, 4.0 + usable)
                if all(abs(at - r) > 4.0 for r in rock_at):
                    break
            swim_at.append(at)
        last_x = None
        for at in rock_at:
            x = self.rng.uniform(-ROCK_LANE, ROCK_LANE)
            if last_x is not None and abs(x - last_x) < 1.2:
                x = -x if abs(x) > 0.8 else x + 1.6
            last_x = x
            z, y = z0 + at * math.cos(pitch), y0 - at * math.sin(pitch) + surface
            self.items.append({"template": "templates/Rock", "name": self.name("Rock"),
                               "transform": {"position": [r3(x), r3(y + 0.45), r3(z)],
                                             "rotation": [0, self.rng.randint(0, 359), 0],
                                             "scale": [0.9, 0.9, 0.9]}})
        for at in swim_at:
            x = self.rng.uniform(-LANE, LANE)
            z, y = z0 + at * math.cos(pitch), y0 - at * math.sin(pitch) + surface
            self.items.append({"template": "templates/Swimmer", "name": self.name("Swimmer"),
                               "transform": {"position": [r3(x), r3(y), r3(z)],
                                             "rotation": [r3(math.degrees(pitch)), 0, 0]}})

    def pillars(self, z0, y0, z1, y1):
        self.pending_pillars = getattr(self, "pending_pillars", [])
        self.pending_pillars.append(((z0 + z1) / 2, (y0 + y1) / 2))

    def finish_pillars(self):
        for z, y in self.pending_pillars:
            height = y - 0.6 - self.sea_y
            if height < 1.0:
                continue
            for side in (-1, 1):
                self.decor.append({"template": "templates/Pillar", "name": self.name("Pillar"),
                                   "transform": {"position": [side * 4.5, r3(self.sea_y + height / 2), r3(z)],
                                                 "scale": [1, r3(height), 1]}})

    def islands(self):
        for k in range(8 + self.level):
            side = -1 if k % 2 == 0 else 1
            x = side * self.rng.uniform(28, 90)
            z = self.rng.uniform(-20, self.finish_z + 60)
            s = self.rng.uniform(5, 11)
            self.decor.append({"template": "templates/Island", "name": self.name("Island"),
                               "transform": {"position": [r3(x), r3(self.sea_y - 0.6), r3(z)],
                                             "scale": [r3(s), r3(s * 0.22), r3(s)]}})


def rival_records(keen):
    """The two tuning records a level's rivals draw from, by how keen they are (0 the mildest):
    keener rivals go for more of the swimmers they see, push harder to keep ahead of the player
    and hold back less when they are well ahead."""
    keen_rival = {"BehindPickUpItemChance": round(35 + 55 * keen), "FrontPickUpItemChance": round(25 + 50 * keen),
                  "SpeedUpPercentage": r3(1.5 + 3.0 * keen), "speedUpMinDistance": r3(-8 + 13 * keen),
                  "SpeedDownPercentage": r3(3.0 - 1.6 * keen), "speedDownMinDistance": r3(3 + 10 * keen)}
    steady = {"BehindPickUpItemChance": round(25 + 50 * keen), "FrontPickUpItemChance": round(20 + 45 * keen),
              "SpeedUpPercentage": r3(1.0 + 2.6 * keen), "speedUpMinDistance": r3(-10 + 12 * keen),
              "SpeedDownPercentage": r3(3.5 - 1.8 * keen), "speedDownMinDistance": r3(2 + 8 * keen)}
    return [keen_rival, steady]


# What makes each level as hard as it is: how keen its rivals are, how many there are, rocks
# added to every rocky stretch, and the share of the usual swimmers left in the water. Tuned with
# bench/balance (README, "Balance") so that the expert autopilot wins nearly every race and a
# casual player about nine races in ten on level 1, falling to about half by level 10. The
# rivals' keenness is the strongest lever (past about 0.45 even the expert loses races on the
# longer courses); rocks and fewer swimmers tell a careless player from a careful one, since the
# expert misses neither. Each course plays differently (length, drops, where its rocks fall), so
# the levers do not simply rise with the level.
LEVELS = {
    1: {"keen": 0.14},
    2: {"keen": 0.22},
    3: {"keen": 0.40, "rivals": 4, "more_rocks": 4, "swimmers": 0.5},
    4: {"keen": 0.58, "more_rocks": 2, "swimmers": 0.8},
    5: {"keen": 0.45, "more_rocks": 3, "swimmers": 0.8},
    6: {"keen": 0.25, "more_rocks": 2},
    7: {"keen": 0.30, "more_rocks": 1, "swimmers": 1.2},
    8: {"keen": 0.30},
    9: {"keen": 0.34, "more_rocks": 5, "swimmers": 0.6},
    10: {"keen": 0.30, "more_rocks": 5, "swimmers": 0.8},
}


def knobs(level):
    """A level's rivals (how many, and their two tuning records), how many stretches its course
    has, rocks added to each rocky stretch, swimmers per stretch (as a share of the base number)
    and the depth the course ends at."""
    tune = LEVELS[level]
    return {"rivals": tune.get("rivals", [3, 3, 3, 4, 4, 4, 5, 5, 5, 5][level - 1]),
            "records": rival_records(tune["keen"]),
            "blocks": 4 + level // 2,
            "extra_rocks": (level - 1) // 3 + tune.get("more_rocks", 0),
            "swimmers": tune.get("swimmers", 1.0),
            "depth": 42.0 + 9.0 * (level - 1)}


def target_depth(level):
    return knobs(level)["depth"]


def build(level, steep=None):
    if steep is None:
        raw = build(level, 1.0)
        steep = target_depth(level) / -raw.sea_y
        # One more pass: drops clamped at 5 keep the first guess a little deep.
        steep *= target_depth(level) / -build(level, steep).sea_y
    c = Course(level, steep)
    rng = c.rng
    n = level
    k = knobs(level)
    first = [True]

    def swimmers(base):
        return max(0, round(base * k["swimmers"]))

    def rocks(base):
        # The first stretch of rocks is gentler: a new crew has only two passengers to lose.
        extra = k["extra_rocks"] - (1 if first[0] else 0)
        first[0] = False
        return max(0, base + extra)
    drop = lambda base: base + 0.5 * n
    # Start pool: the boats wait here.
    c.pool(34, 0, swimmers(2))
    c.slide(36, 13, 0, swimmers(1))
    blocks = ["run", "pool", "mid", "run", "chicane", "pool", "run", "mid", "chicane", "run"]
    order = blocks[:k["blocks"]]
    for i, kind in enumerate(order):
        if kind == "run":
            c.slide(48 + 2 * n, 0, rocks(1), swimmers(4))
            c.ramp()
            c.drop(drop(5))
            c.slide(28 + rng.randint(0, 10), 14 + rng.randint(0, 4), 0, swimmers(1))
        elif kind == "pool":
            c.pool(44, rocks(0), swimmers(4))
            c.drop(drop(6))
            c.slide(30, 0, rocks(1), swimmers(2))
            c.slide(26, 16, 0, swimmers(1))
        elif kind == "mid":
            c.slide(26, 0, 0, swimmers(2))
            c.ramp()
            c.drop(drop(4))
            c.midland(24, 11, swimmers(1))
            c.drop(drop(5))
            c.slide(34, 0, rocks(1), swimmers(2))
        elif kind == "chicane":
            c.slide(56, 0, rocks(3), swimmers(2))
            c.slide(30, 15, 0, swimmers(1))
    c.slide(24, 0, rocks(0), swimmers(2))
    c.ramp()
    c.drop(drop(8))
    c.sea(finish_at=44, beyond=90)
    c.finish_pillars()
    c.islands()
    return c


def level_object(level, c):
    rivals = knobs(level)["rivals"]
    starts = [[-3.4, 0.3, 1.5], [3.4, 0.3, 1.5], [-1.8, 0.3, -4.0], [1.8, 0.3, -4.0], [0, 0.3, -8.5]]
    start_objects = [{"name": "AI%d" % i, "transform": {"position": starts[i]}} for i in range(rivals)]
    return {
        "name": "Level%d" % level,
        "components": [{
            "type": "LevelDetails",
            "aiNumber": rivals,
            "aiPlayerTemplate": {"template": "templates/RivalBoat"},
            "LevelParent": {"ref": "."},
            "OffSet": 0,
            "PlayerStartPos": {"ref": "StartPositions"},
            "AiStartPos": [{"ref": "StartPositions/AI%d" % i} for i in range(rivals)],
            "AiProbablities": knobs(level)["records"],
        }],
        "children": [
            {"name": "StartPositions", "children": start_objects},
            {"name": "Course", "children": c.pieces},
            {"name": "Items", "children": c.items},
            {"name": "Scenery", "children": c.decor},
        ],
    }


def main(argv=None):
    args = parse_args("Writes the race courses, AllLevels/Level1.json ... Level10.json.", argv,
                      lambda p: p.add_argument("--stats", action="store_true",
                                               help="print each course's length, depth and landings"))
    for level in range(1, 11):
        c = build(level)
        write_json(args.out, "AllLevels/Level%d.json" % level, level_object(level, c))
        if args.stats:
            rocks = sum(1 for i in c.items if i["template"] == "templates/Rock")
            swimmers = sum(1 for i in c.items if i["template"] == "templates/Swimmer")
            lands = ", ".join("%.0f" % (-y) for y in c.landings)
            print("Level %2d: finish z %.0f, sea %.0f, %d rocks, %d swimmers, landings at %s" %
                  (level, c.finish_z, c.sea_y, rocks, swimmers, lands))


if __name__ == "__main__":
    main()

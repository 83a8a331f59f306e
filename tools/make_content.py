#!/usr/bin/env python3
"""Writes the game's hand-tuned data: materials, animation controllers, object templates and the
game scene. Levels come from make_levels.py. Run from anywhere; output goes to ../assets, or to
--out ROOT.

Everything is generated so the player's boat and the rival boat stay the same object tree, and
so seat, oar and label tables always have the lengths the boats need.
"""
from content_lib import parse_args, r3, rgba, write_json, ASSETS

FULL_BOAT = 10  # passengers a boat holds; seat and label tables follow it
OUT = ASSETS  # where write() puts files; main() sets it from --out


def write(path, data):
    write_json(OUT, path + ".json", data)


def obj(name, components=None, children=None, pos=None, rot=None, scale=None, tag=None, layer=None, active=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if layer is not None:
        o["layer"] = layer
    if active is not None:
        o["active"] = active
    t = {}
    if pos is not None:
        t["position"] = pos
    if rot is not None:
        t["rotation"] = rot
    if scale is not None:
        t["scale"] = scale
    if t:
        o["transform"] = t
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def ref(path, component=None):
    r = {"ref": path}
    if component:
        r["component"] = component
    return r


def mesh(shape, **fields):
    m = {"shape": shape}
    m.update(fields)
    return m


def model(mesh_desc, materials):
    return [{"type": "MeshFilter", "mesh": mesh_desc}, {"type": "MeshRenderer", "materials": materials}]


def badge(color, shape="circle", letter="", letter_color=None):
    s = {"color": color, "shape": shape}
    if letter:
        s["letter"] = letter
        s["letterColor"] = letter_color or rgba(1, 1, 1)
    return s


# ---------------------------------------------------------------------------------------------
# Materials

MATERIALS = {
    "HullInside": rgba(0.95, 0.86, 0.66),
    "HullPlayer": rgba(0.13, 0.46, 0.98),
    "HullRed": rgba(0.92, 0.22, 0.2),
    "HullYellow": rgba(1.0, 0.8, 0.12),
    "HullGreen": rgba(0.22, 0.78, 0.34),
    "HullPurple": rgba(0.62, 0.32, 0.9),
    "HullOrange": rgba(1.0, 0.52, 0.12),
    "Wood": rgba(0.62, 0.42, 0.24),
    "OarShaft": rgba(0.78, 0.58, 0.32),
    "OarBlade": rgba(0.97, 0.97, 0.97),
    "Vest": rgba(1.0, 0.42, 0.08),
    "Skin": rgba(0.97, 0.79, 0.63),
    "SlideFloor": rgba(0.36, 0.82, 0.98),
    "SlideWallWhite": rgba(0.97, 0.97, 0.97),
    "SlideWallOrange": rgba(1.0, 0.56, 0.2),
    "SlideWallPink": rgba(1.0, 0.45, 0.66),
    "SlideWallYellow": rgba(1.0, 0.84, 0.25),
    "SlideWallGreen": rgba(0.4, 0.85, 0.45),
    "MidLandFloor": rgba(1.0, 0.86, 0.32),
    "MidLandWall": rgba(0.98, 0.6, 0.16),
    "RampTop": rgba(1.0, 0.3, 0.32),
    "RampSide": rgba(0.98, 0.98, 0.98),
    "Rock": rgba(0.5, 0.48, 0.52),
    "RingRed": rgba(0.96, 0.16, 0.16),
    "White": rgba(1, 1, 1),
    "Black": rgba(0.08, 0.08, 0.1),
    "Pillar": rgba(0.88, 0.9, 0.95),
    "Sand": rgba(0.96, 0.86, 0.6),
    "Leaf": rgba(0.2, 0.7, 0.3),
    "Trunk": rgba(0.55, 0.38, 0.2),
}


def write_materials():
    for name, color in MATERIALS.items():
        write("materials/" + name, {"color": color, "shading": "lit"})
    write("materials/Water", {"color": rgba(0.12, 0.55, 0.86), "shading": "water"})
    write("materials/Sea", {"color": rgba(0.08, 0.42, 0.75), "shading": "water"})
    write("materials/Pool", {"color": rgba(0.2, 0.7, 0.95), "shading": "water"})
    write("materials/Bubble", {"color": rgba(1, 1, 1), "shading": "unlit"})


def mat(name):
    return "materials/" + name


# ---------------------------------------------------------------------------------------------
# Animation controllers


def clip(length, curves, loop=False):
    c = {"length": length, "curves": curves}
    if loop:
        c["loop"] = True
    return c


def curve(prop, keys, path=None):
    c = {"property": prop, "keys": keys}
    if path:
        c["path"] = path
    return c


# Oar stroke: the blade sweeps back through the water and swings forward above it.
def oar_stroke_anim():
    return {
        "defaultState": "Ore",
        "states": [{"name": "Ore", "loop": True, "clip": clip(0.9, [
            curve("rotation.x", [[0, 38], [0.45, -34], [0.9, 38]]),
            curve("rotation.y", [[0, 0], [0.3, 12], [0.6, 0], [0.9, 0]]),
        ], loop=True)}],
    }


# Passenger: waiting with a paddle held up, rowing once the race starts, tumbling overboard.
def passenger_anim():
    return {
        "parameters": [{"name": "Start", "type": "bool"}, {"name": "Fall", "type": "bool"}],
        "defaultState": "Idle",
        "states": [
            {"name": "Idle", "loop": True, "clip": clip(1.6, [
                curve("rotation.z", [[0, -4], [0.8, 4], [1.6, -4]], "Body"),
                curve("position.y", [[0, 0], [0.8, 0.04], [1.6, 0]], "Body")], loop=True)},
            {"name": "Row", "loop": True, "clip": clip(0.9, [
                curve("rotation.x", [[0, 16], [0.45, -12], [0.9, 16]], "Body")], loop=True)},
            {"name": "Fall", "clip": clip(0.8, [
                curve("rotation.x", [[0, 0], [0.8, -160]], "Body"),
                curve("rotation.z", [[0, 0], [0.8, 40]], "Body")])},
        ],
        "transitions": [
            {"from": "Idle", "to": "Row", "conditions": [{"param": "Start", "value": True}], "duration": 0.2},
            {"from": "Idle", "to": "Fall", "conditions": [{"param": "Fall", "value": True}], "duration": 0.1},
            {"from": "Row", "to": "Fall", "conditions": [{"param": "Fall", "value": True}], "duration": 0.1},
        ],
    }


# Rank label pop at the finish line.
def rank_pop_anim():
    return {
        "defaultState": "Idle",
        "states": [
            {"name": "Idle", "length": 0},
            {"name": "RankText", "clip": clip(0.6, [
                curve("scale", [[0, [1, 1, 1]], [0.2, [2.0, 2.0, 2.0]], [0.6, [1.5, 1.5, 1.5]]])])},
        ],
    }


# The boat rocks gently while it is on the water.
def boat_bob_anim():
    return {
        "defaultState": "Bob",
        "states": [{"name": "Bob", "loop": True, "clip": clip(2.0, [
            curve("rotation.z", [[0, -2.5], [1.0, 2.5], [2.0, -2.5]]),
            curve("position.y", [[0, 0], [0.5, 0.05], [1.0, 0], [1.5, 0.05], [2.0, 0]])], loop=True)}],
    }


# A swimmer treading water and waving for a lift.
def swimmer_wave_anim():
    return {
        "defaultState": "Wave",
        "states": [{"name": "Wave", "loop": True, "clip": clip(1.2, [
            curve("position.y", [[0, -0.42], [0.6, -0.3], [1.2, -0.42]], "Body"),
            curve("rotation.z", [[0, -10], [0.6, 10], [1.2, -10]], "Body"),
            curve("rotation.y", [[0, 0], [1.2, 360]], "Ring")], loop=True)}],
    }


# Floating texts rise and swell.
def float_text_rise_anim():
    return {
        "defaultState": "Up",
        "states": [{"name": "Up", "clip": clip(1.0, [
            curve("position.y", [[0, 0], [1.0, 1.8]], "Label"),
            curve("scale", [[0, [0.4, 0.4, 0.4]], [0.2, [1.25, 1.25, 1.25]], [0.4, [1, 1, 1]], [1.0, [0.9, 0.9, 0.9]]],
                  "Label")])}],
    }


# The screens: every screen root carries this controller and plays its own state.
def screen_transitions_anim():
    return {
        "defaultState": "Idle",
        "states": [
            {"name": "Idle", "length": 0},
            {"name": "GamePlayOff", "clip": clip(0.4, [curve("alpha", [[0, 1], [0.4, 0]])])},
            {"name": "GameWinOn", "clip": clip(0.6, [
                curve("alpha", [[0, 0], [0.3, 1]]),
                curve("scale", [[0, [0.6, 0.6, 1]], [0.35, [1.06, 1.06, 1]], [0.6, [1, 1, 1]]], "Panel")])},
            {"name": "GameOverOn", "clip": clip(0.5, [
                curve("alpha", [[0, 0], [0.3, 1]]),
                curve("scale", [[0, [0.8, 0.8, 1]], [0.5, [1, 1, 1]]], "Panel")])},
            {"name": "SettingPopUpOn", "clip": clip(0.35, [
                curve("alpha", [[0, 0], [0.2, 1]]),
                curve("scale", [[0, [0.5, 0.5, 1]], [0.25, [1.05, 1.05, 1]], [0.35, [1, 1, 1]]], "Panel")])},
            {"name": "SettingPopUpoff", "clip": clip(0.3, [
                curve("alpha", [[0, 1], [0.3, 0]]),
                curve("scale", [[0, [1, 1, 1]], [0.3, [0.6, 0.6, 1]]], "Panel")])},
        ],
    }


# The tap-to-play button breathes so a first-time player sees where to press.
def pulse_anim():
    return {
        "defaultState": "Pulse",
        "states": [{"name": "Pulse", "loop": True, "clip": clip(1.2, [
            curve("scale", [[0, [1, 1, 1]], [0.6, [1.07, 1.07, 1]], [1.2, [1, 1, 1]]])], loop=True)}],
    }


# Camera director: shots relative to the camera rig, which trails the player's boat.
def camera_director_anim():
    return {
        "parameters": [{"name": "Home", "type": "trigger"}, {"name": "Finish", "type": "trigger"},
                       {"name": "Fall", "type": "bool"}],
        "defaultState": "HomeShot",
        "states": [
            {"name": "HomeShot", "length": 1, "shot": {"offset": [5.0, 4.2, 9.5], "lookAt": [0, 2.6, 0], "fieldOfView": 46}},
            {"name": "CountDown", "length": 2.6, "shot": {"offset": [0, 6.0, -9.5], "lookAt": [0, 0.8, 5], "fieldOfView": 54}},
            {"name": "Walk", "length": 2, "shot": {"offset": [0, 6.0, -9.0], "lookAt": [0, 0.5, 6], "fieldOfView": 55}},
            {"name": "Play", "length": 2, "shot": {"offset": [0, 9.0, -12.5], "lookAt": [0, 0.0, 10], "fieldOfView": 56}},
            {"name": "Fall", "length": 1, "shot": {"offset": [0, 10.5, -13.5], "lookAt": [0, -2.0, 10], "fieldOfView": 60}},
            {"name": "Finish", "length": 2, "shot": {"offset": [-5.0, 4.0, 13.0], "lookAt": [0, 1.0, 5], "fieldOfView": 52}},
            {"name": "Win", "length": 3, "shot": {"offset": [0, 13.0, 2.0], "lookAt": [0, 0.0, 16], "fieldOfView": 60}},
        ],
        "transitions": [
            {"from": "HomeShot", "to": "CountDown", "conditions": [{"param": "Home"}], "duration": 0.4},
            {"from": "CountDown", "to": "Play", "hasExitTime": True, "exitTime": 1, "duration": 0.25},
            {"from": "Walk", "to": "Play", "hasExitTime": True, "exitTime": 1, "duration": 0.25},
            {"from": "Play", "to": "Fall", "conditions": [{"param": "Fall", "value": True}], "duration": 0.6},
            {"from": "Fall", "to": "Play", "conditions": [{"param": "Fall", "value": False}], "duration": 0.35},
            {"from": "Any", "to": "Finish", "conditions": [{"param": "Finish"}], "duration": 0.4},
            {"from": "Finish", "to": "Win", "hasExitTime": True, "exitTime": 1, "duration": 0.5},
        ],
    }


def write_anims():
    write("anim/Ore", oar_stroke_anim())
    write("anim/Passenger", passenger_anim())
    write("anim/RankText", rank_pop_anim())
    write("anim/BoatBob", boat_bob_anim())
    write("anim/Swimmer", swimmer_wave_anim())
    write("anim/FloatText", float_text_rise_anim())
    write("anim/Screen", screen_transitions_anim())
    write("anim/Pulse", pulse_anim())
    write("anim/CameraDirector", camera_director_anim())


# ---------------------------------------------------------------------------------------------
# Effect templates


def particles(**fields):
    p = {"type": "ParticleSystem"}
    p.update(fields)
    return p


def write_fx():
    def float_text(text, color):
        return obj("FloatText", [{"type": "Animator", "controller": "anim/FloatText"}], [
            obj("Label", [{"type": "TextMesh", "text": text, "fontSize": 10, "characterSize": 0.7, "color": color,
                           "outline": 0.1, "outlineColor": rgba(0.05, 0.1, 0.25, 0.9)}])])

    write("templates/fx/TextSpeedUp", float_text("Speed up!", rgba(0.55, 1.0, 0.35)))
    write("templates/fx/TextFull", float_text("Full!", rgba(1.0, 0.85, 0.2)))
    splash_soft = particles(looping=False, duration=0.1, rate=0, burst=36, maxParticles=80, lifetime=0.9,
                            startColor=rgba(0.9, 0.97, 1.0, 0.95), startSize=0.45, startSpeed=5.0,
                            direction=[0, 1, 0], spread=45, radius=0.8, gravity=1.4, endSize=0.4)
    splash_sharp = particles(looping=False, duration=0.1, rate=0, burst=80, maxParticles=160, lifetime=1.2,
                             startColor=rgba(1.0, 1.0, 1.0, 1.0), startSize=0.6, startSpeed=9.0,
                             direction=[0, 1, 0], spread=35, radius=1.2, gravity=1.6, endSize=0.3)
    write("templates/fx/SplashSoft", obj("SplashSoft", [splash_soft]))
    write("templates/fx/SplashSharp", obj("SplashSharp", [splash_sharp], [
        obj("Ring", [particles(looping=False, duration=0.1, rate=0, burst=40, maxParticles=60, lifetime=0.7,
                               startColor=rgba(0.85, 0.95, 1.0, 0.8), startSize=0.5, startSpeed=6.0,
                               direction=[0, 1, 0], spread=85, radius=0.4, gravity=0.3, endSize=1.5)])]))
    write("templates/fx/Drip", obj("Drip", [particles(looping=False, duration=0.1, rate=0, burst=10, maxParticles=20,
                                                      lifetime=0.6, startColor=rgba(0.8, 0.95, 1, 0.9),
                                                      startSize=0.15, startSpeed=1.5, spread=30, gravity=1)]))
    write("templates/fx/Coin", obj("Coin", [
        {"type": "SpriteRenderer", "sprite": badge(rgba(1.0, 0.8, 0.15), "circle", "$", rgba(0.6, 0.4, 0.0)),
         "sortingLayerName": "UI", "sortingOrder": 10},
        {"type": "AnimateItem"}], scale=[0.35, 0.35, 0.35]))
    write("templates/fx/Confetti", obj("Confetti", [confetti(0)]))


def confetti(seed_color):
    colors = [rgba(1, 0.3, 0.4), rgba(1, 0.85, 0.2), rgba(0.3, 0.8, 1), rgba(0.5, 1, 0.4)]
    return particles(looping=True, rate=70, maxParticles=300, lifetime=2.5, startColor=colors[seed_color % 4],
                     startSize=0.16, startSpeed=4.5, direction=[0, 1, 0], spread=40, radius=0.6, gravity=0.35,
                     endSize=1.0, fadeOut=True)


# ---------------------------------------------------------------------------------------------
# Boats

SEAT_SPACING = 0.55
HULL = {"length": 2.4, "width": 1.3, "depth": 0.5, "growth": [0.5, 0.3, 1.4]}
DECK = 0.45  # gunwale height above the boat's root (the collider's bottom)


def seat_z(k):
    # Single file, filling front and back alternately so the crew stays centred.
    if k == 0:
        return 0.0
    step = (k + 1) // 2
    return step * SEAT_SPACING * (1 if k % 2 == 1 else -1)


def crew_offset():
    # Even counts have one more seat forward than back; the crew shifts back by half a seat.
    return [0, 0, -SEAT_SPACING / 2]


def seats():
    out = []
    for k in range(FULL_BOAT):
        out.append(obj("Seat%d" % k, model(mesh("box", size=[0.9, 0.08, 0.22]), [mat("Wood")]),
                       pos=[0, -0.12, r3(seat_z(k))], active=False))
    return out


def oars():
    out = []
    for k in range(FULL_BOAT):
        side = -1 if k % 2 == 0 else 1
        oar = obj("Oar", [{"type": "MeshFilter", "mesh": mesh("oar", length=1.7, bladeWidth=0.24)},
                          {"type": "MeshRenderer", "materials": [mat("OarShaft"), mat("OarBlade")]},
                          {"type": "Animator", "controller": "anim/Ore"}], active=False)
        out.append(obj("OarMount%d" % k, children=[oar], pos=[side * 0.28, 0.3, r3(seat_z(k))],
                       rot=[0, 0, side * 62]))
    return out


def effect_rows():
    rows = []
    for k in range(FULL_BOAT + 1):
        half = HULL["length"] * (1 + HULL["growth"][2] * k / 10) / 2
        side = HULL["width"] * (1 + HULL["growth"][0] * k / 10) / 2
        rows.append({"BackEffect": [0, 0.15, r3(-half)], "LeftEffect": [r3(-side), 0.15, 0.3],
                     "RightEffect": [r3(side), 0.15, 0.3]})
    return rows


def bubbles():
    return particles(emissionEnabled=False, rate=22, maxParticles=120, lifetime=0.9, startColor=rgba(1, 1, 1, 0.85), startSize=0.28,
                     startSpeed=1.2, direction=[0, 1, -0.6], spread=35, radius=0.25, gravity=0.2, endSize=1.6)


def walker_controller(is_player):
    """How the boat moves; only the player's boat listens to the drag, at its own sensitivity."""
    return {"type": "CharacterWalkerController", "pc": ref(".", "PlayerControl"), "movementSpeed": 10,
            "airControl": 0.4, "airFriction": 0.5, "groundFriction": 100, "gravity": 30, "slideGravity": 30,
            "slopeLimit": 80, "AdditionForceMultiplier": 12, "AdditionForceRockMultiplier": 30,
            "currentSensitivity": 0.0075 if is_player else 1.0, "isPlayer": is_player,
            "listenToDrag": is_player}


def player_control(is_player):
    """The boat's own controller, with the paths into the boat's tree it reaches."""
    pc = {
        "type": "PlayerControl",
        "CW": ref(".", "CharacterWalkerController"),
        "isPlayer": is_player,
        "ForwardSpeed": 1,
        "HuamnParent": ref("TurnBody/Bob/Crew/Humans"),
        "HumanTransforms": [ref("TurnBody/Bob/Crew/Seats/Seat%d" % k) for k in range(FULL_BOAT)],
        "OreList": [ref("TurnBody/Bob/Crew/Oars/OarMount%d/Oar" % k) for k in range(FULL_BOAT)],
        "BoatAnimator": ref("TurnBody/Bob", "Animator"),
        "isFallenTime": 0.3,
        "XClamp": 5,
        "BubbleEffectArray": [ref("Effects/Back/Bubbles"), ref("Effects/Left/Bubbles"),
                              ref("Effects/Right/Bubbles")],
        "RB": ref(".", "Rigidbody"),
        "CollidePos": [0, 0, 0],
        "WaterSplashPoint": ref("SplashPoint"),
        "SMR": ref("TurnBody/Bob/Hull", "SkinnedMeshRenderer"),
        "BoatParentMove": ref("TurnBody/Bob/Crew"),
        "BoatOffset": crew_offset(),
        "AiMovementControling": [{"targetVector": [0, 0, 1], "timeDelay": 1.5},
                                 {"targetVector": [0, 0, 1], "timeDelay": 2.5}],
        "BoatEffectPosition": effect_rows(),
        "BackEffectTrans": ref("Effects/Back"),
        "LeftEffectTrans": ref("Effects/Left"),
        "RightEffectTrans": ref("Effects/Right"),
        "RankText": ref("Labels/Rank", "TextMesh"),
        "NameText": ref("Labels/Name", "TextMesh"),
        "PlayerIcon": ref("Labels/Icon", "SpriteRenderer"),
        "RankParent": ref("Labels"),
    }
    if not is_player:
        pc["sensor"] = ref("Sensor", "TriggerSensor")
    return pc


def platform_controller():
    return {"type": "PlatfromController", "PC": ref(".", "PlayerControl"), "dragSestivity": 0.6,
            "PlayerWalkBody": ref("WalkBody"), "PlayerTurnBody": ref("TurnBody"), "Player": ref("."),
            "RotateSensitivity": 6, "RotateSensitivityFreeForm": 4, "zDistance": 2.5,
            "mask": ["Ground", "Ground1"]}


def boat_labels(is_player):
    """Name, rank and icon floating above the boat; the game turns them on when it needs them."""
    name_color = rgba(1, 1, 1) if not is_player else rgba(1.0, 0.95, 0.4)
    return obj("Labels", children=[
        obj("Name", [{"type": "TextMesh", "text": "You" if is_player else "Rival", "fontSize": 10,
                      "characterSize": 0.42, "color": name_color, "outline": 0.12,
                      "outlineColor": rgba(0.02, 0.06, 0.18, 0.9)}], pos=[0, 2.2, 0]),
        obj("Rank", [{"type": "TextMesh", "text": "", "fontSize": 10, "characterSize": 0.55,
                      "color": rgba(1, 1, 1), "outline": 0.12, "outlineColor": rgba(0.02, 0.06, 0.18, 0.9)},
                     {"type": "Animator", "controller": "anim/RankText", "enabled": False}], pos=[0, 3.5, 0]),
        obj("Icon", [{"type": "SpriteRenderer",
                      "sprite": badge(rgba(0.13, 0.46, 0.98), "star", "", None) if is_player else
                      badge(rgba(0.6, 0.6, 0.6), "circle"),
                      "billboard": True, "sortingOrder": 1}], pos=[0, 4.35, 0], scale=[0.6, 0.6, 0.6]),
    ], active=False)


def boat_children(is_player, hull_material):
    children = [
        obj("WalkBody"),
        obj("TurnBody", children=[
            obj("Bob", [{"type": "Animator", "controller": "anim/BoatBob"}], children=[
                obj("Hull", [{"type": "SkinnedMeshRenderer", "mesh": mesh("hull", **HULL),
                              "materials": [mat("HullInside"), mat(hull_material)]}], pos=[0, DECK, 0]),
                obj("Crew", children=[
                    obj("Humans"),
                    obj("Seats", children=seats()),
                    obj("Oars", children=oars()),
                ], pos=[0, DECK, 0]),
            ]),
        ]),
        obj("Effects", children=[
            obj("Back", children=[obj("Bubbles", [bubbles()])]),
            obj("Left", children=[obj("Bubbles", [bubbles()])]),
            obj("Right", children=[obj("Bubbles", [bubbles()])]),
        ]),
        obj("SplashPoint", pos=[0, 0.2, -0.6]),
        obj("CamFollow"),
        obj("CamFollowFar", pos=[0, 0, -2.5]),
        boat_labels(is_player),
        obj("PickupTrigger", [{"type": "BoxCollider", "isTrigger": True, "size": [2.2, 2.0, 3.4], "center": [0, 0.6, 0]},
                              {"type": "BoatTrigger", "PC": ref(".", "PlayerControl")}], layer="PickUp"),
    ]
    if not is_player:
        children.append(obj("Sensor", [
            {"type": "BoxCollider", "isTrigger": True, "size": [11, 4, 24], "center": [0, 0.5, 14]},
            {"type": "TriggerSensor", "tags": ["PickUp"]}], layer="PickUp"))
    return children


def boat_components(is_player):
    return [
        {"type": "Rigidbody", "mass": 2, "useGravity": False, "isKinematic": False, "constraints": 112,
         "drag": 0, "angularDrag": 0.05},
        # Rounded all round, so a boat glances off rocks and other boats instead of parking on them.
        {"type": "CapsuleCollider", "radius": 0.7, "height": 3.0, "direction": 2, "center": [0, 0.7, 0]},
        {"type": "Mover", "probeShape": 0, "stepHeight": 0.25, "extendedRange": 0.8,
         "groundLayers": ["Default", "Ground", "Ground1"]},
        walker_controller(is_player),
        player_control(is_player),
        platform_controller(),
    ]


def boat(name, is_player, hull_material):
    return obj(name, boat_components(is_player), boat_children(is_player, hull_material), tag="Player",
               layer="Boat")


def write_boats():
    write("templates/PlayerBoat", boat("PlayerBoat", True, "HullPlayer"))
    write("templates/RivalBoat", boat("RivalBoat", False, "HullRed"))


# ---------------------------------------------------------------------------------------------
# Passenger, swimmers, course pieces, the finish line


def write_people():
    write("templates/Human", obj("Human", [
        {"type": "BoatHumans", "BoatAnim": ref(".", "Animator"), "BoatDummyOre": ref("Body/DummyOar")},
        {"type": "Animator", "controller": "anim/Passenger"},
        {"type": "Rigidbody", "mass": 0.6, "isKinematic": True, "useGravity": True},
        {"type": "CapsuleCollider", "radius": 0.22, "height": 0.9, "center": [0, 0.45, 0]},
    ], [
        obj("Body", model(mesh("human", height=0.95), [mat("Vest"), mat("Skin")]), children=[
            obj("DummyOar", model(mesh("oar", length=1.3, bladeWidth=0.2), [mat("OarShaft"), mat("OarBlade")]),
                pos=[0.22, 1.15, 0.1], rot=[0, 0, -12]),
        ]),
    ], layer="Ignore Raycast"))

    write("templates/Swimmer", obj("Swimmer", [
        {"type": "SphereCollider", "isTrigger": True, "radius": 1.4, "center": [0, 0.4, 0]},
        {"type": "Animator", "controller": "anim/Swimmer"},
    ], [
        obj("Ring", model(mesh("cylinder", radius=0.55, height=0.16, segments=20), [mat("RingRed")]),
            pos=[0, 0.05, 0]),
        obj("Body", model(mesh("human", height=0.95), [mat("Vest"), mat("Skin")]), pos=[0, -0.4, 0]),
    ], tag="PickUp", layer="PickUp"))


def write_course_pieces():
    write("templates/Rock", obj("Rock", [
        {"type": "SphereCollider", "radius": 1.0},
        {"type": "MeshFilter", "mesh": mesh("sphere", radius=1.0, segments=7, rings=5)},
        {"type": "MeshRenderer", "materials": [mat("Rock")]},
    ], tag="Rock", layer="Obstacle"))

    slide = mesh("slide", length=40, width=12, wallHeight=1.3, wallThickness=0.45)
    write("templates/Slide", obj("Slide", model(slide, [mat("SlideFloor"), mat("SlideWallOrange")]) +
                                 [{"type": "MeshCollider"}], layer="Ground"))
    midland = mesh("slide", length=20, width=12, wallHeight=0.8, wallThickness=0.45)
    write("templates/MidLand", obj("MidLand", model(midland, [mat("MidLandFloor"), mat("MidLandWall")]) +
                                   [{"type": "MeshCollider"}], layer="Ground1"))
    write("templates/Ramp", obj("Ramp", model(mesh("ramp", length=6, width=12, height=1.5),
                                              [mat("RampTop"), mat("RampSide")]) + [{"type": "MeshCollider"}],
                                layer="Ground"))
    # Open water: the surface is ground the boats float on; a basin (placed by the level) walls it in.
    write("templates/Water", obj("Water", model(mesh("water", size=[12, 40], subdivisions=24), [mat("Pool")]) +
                                 [{"type": "MeshCollider"}], tag="Water", layer="Ground"))
    write("templates/Basin", obj("Basin", model(mesh("slide", length=40, width=12, wallHeight=1.6, wallThickness=0.45),
                                                [mat("SlideFloor"), mat("SlideWallWhite")]) + [{"type": "MeshCollider"}]))
    write("templates/Buoy", obj("Buoy", model(mesh("sphere", radius=0.35, segments=10, rings=6), [mat("RingRed")]),
                                [obj("Top", model(mesh("cylinder", radius=0.08, height=0.6, segments=6), [mat("White")]),
                                     pos=[0, 0.45, 0])]))
    write("templates/Sea", obj("Sea", model(mesh("water", size=[400, 400], subdivisions=64), [mat("Sea")]) +
                               [{"type": "MeshCollider"}], tag="Water", layer="Ground"))
    # Harbour walls round the sea run-out: boats still drifting after the race end up against them.
    write("templates/Breakwater", obj("Breakwater", model(mesh("box", size=[1, 3, 1], center=[0, 1.0, 0]),
                                                          [mat("Pillar")]) +
                                      [{"type": "BoxCollider", "size": [1, 3, 1], "center": [0, 1.0, 0]}]))
    write("templates/Pillar", obj("Pillar", model(mesh("cylinder", radius=0.8, height=1, segments=12),
                                                  [mat("Pillar")])))
    write("templates/Island", obj("Island", model(mesh("sphere", radius=1, segments=20, rings=10), [mat("Sand")]),
                                  [
        obj("Trunk", model(mesh("cylinder", radius=0.06, height=1.0, segments=8), [mat("Trunk")]),
            pos=[0, 0.95, 0], rot=[0, 0, 8]),
        obj("Leaves", model(mesh("sphere", radius=0.35, segments=10, rings=6), [mat("Leaf")]),
            pos=[-0.07, 1.5, 0], scale=[1.6, 0.5, 1.6]),
    ], scale=[6, 1.2, 6]))


# The finish line: a trigger across the course under a chequered banner.
def write_finish_line():
    squares = []
    for i in range(12):
        for row in range(2):
            black = (i + row) % 2 == 0
            squares.append(obj("Sq%d_%d" % (i, row), model(mesh("box", size=[1.1, 0.55, 0.2]),
                                                           [mat("Black" if black else "White")]),
                               pos=[r3(-6.05 + 1.1 * i), 6.2 + 0.55 * row, 0]))
    write("templates/FinishLine", obj("FinishLine", [
        {"type": "BoxCollider", "isTrigger": True, "size": [16, 10, 1.0], "center": [0, 3, 0]},
    ], [
        obj("PoleLeft", model(mesh("cylinder", radius=0.3, height=7.2), [mat("White")]), pos=[-7.0, 3.3, 0]),
        obj("PoleRight", model(mesh("cylinder", radius=0.3, height=7.2), [mat("White")]), pos=[7.0, 3.3, 0]),
        obj("Banner", children=squares),
        obj("Title", [{"type": "TextMesh", "text": "FINISH", "fontSize": 10, "characterSize": 1.0,
                       "color": rgba(1, 0.9, 0.2), "faceCamera": False, "outline": 0.08}], pos=[0, 8.3, 0]),
    ], tag="FinishLine"))


# ---------------------------------------------------------------------------------------------
# UI


def rect(size, pos=(0, 0), anchor=(0.5, 0.5), pivot=None, anchor_max=None):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
            "pivot": list(pivot or anchor if anchor_max is None else (0.5, 0.5)), "sizeDelta": list(size),
            "anchoredPosition": list(pos)}


def full_rect():
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
            "sizeDelta": [0, 0], "anchoredPosition": [0, 0]}


def text(s, size, color=None, align="MiddleCenter", outline=True, shadow=False):
    t = {"type": "UiText", "text": s, "fontSize": size, "color": color or rgba(1, 1, 1), "alignment": align,
         "outline": outline, "outlineColor": rgba(0.05, 0.12, 0.3, 1)}
    if shadow:
        t["shadow"] = True
        t["shadowColor"] = rgba(0, 0, 0.1, 0.45)
    return t


def image(color, radius=0, sprite=None, raycast=False):
    i = {"type": "UiImage", "color": color, "cornerRadius": radius}
    if sprite:
        i["sprite"] = sprite
    if raycast:
        i["raycastTarget"] = True
    return i


UI = ref("Canvas", "UiManager")


def button(name, label, method, size, pos, anchor, color, font=64, extra_children=None, active=None):
    children = [obj("Label", [full_rect(), text(label, font)])] + (extra_children or [])
    return obj(name, [rect(size, pos, anchor), image(color, 36, raycast=True),
                      {"type": "Button", "target": UI, "method": method}], children, active=active)


COIN_SPRITE = badge(rgba(1.0, 0.8, 0.15), "circle", "$", rgba(0.55, 0.35, 0.0))
LEVEL_DONE = badge(rgba(1.0, 0.78, 0.15), "circle")
LEVEL_TODO = badge(rgba(0.55, 0.65, 0.8), "circle")
# The settings switch shows the sprite named for "off" while haptics are on (tapping it turns them
# off) and the one named for "on" while they are off. A player reads the switch as its state, so
# the "off" sprite carries the on state's art and the "on" sprite the off state's.
HAPTICS_READ_ON = badge(rgba(0.25, 0.8, 0.4), "roundedSquare", "ON")
HAPTICS_READ_OFF = badge(rgba(0.55, 0.58, 0.65), "roundedSquare", "OFF")


# The sound and music switches show their own state: the "on" sprite while on.
SWITCH_ON = HAPTICS_READ_ON
SWITCH_OFF = HAPTICS_READ_OFF


def switch_row(label, method, y):
    """A settings row: the label on the left, the switch on the right (a fresh install has it on)."""
    return [obj(label + "Label", [rect([380, 120], [90, y], (0, 0.5), (0, 0.5)),
                                  text(label, 60, rgba(0.15, 0.25, 0.45), "MiddleLeft", outline=False)]),
            obj(label + "Button", [rect([220, 120], [-90, y], (1, 0.5), (1, 0.5)),
                                   image(rgba(1, 1, 1), 20, sprite=SWITCH_ON, raycast=True),
                                   {"type": "Button", "target": UI, "method": method}])]


def coin_pill(name, text_name):
    return obj(name, [rect([270, 96], [36, -36], (0, 1), (0, 1)), image(rgba(0.05, 0.12, 0.3, 0.55), 48)], [
        obj("Icon", [rect([76, 76], [12, 0], (0, 0.5), (0, 0.5)), image(rgba(1, 1, 1), sprite=COIN_SPRITE)]),
        obj(text_name, [rect([170, 90], [-14, 0], (1, 0.5), (1, 0.5)), text("0", 54, align="MiddleRight")]),
    ])


def level_header():
    slots = []
    for i in range(5):
        x = -300 + 150 * i
        slots.append(obj("Slot%d" % i, [rect([104, 104], [x, 0])], [
            obj("Image", [full_rect(), image(rgba(1, 1, 1), sprite=LEVEL_TODO)]),
            obj("Text", [full_rect(), text(str(i + 1), 50)]),
        ]))
    bar = obj("Bar", [rect([620, 16], [0, 0]), image(rgba(1, 1, 1, 0.6), 8)])
    return obj("LevelHeader", [rect([800, 120], [0, -560], (0.5, 1), (0.5, 0.5))], [bar] + slots)


def result_panel(name, title_name, title, title_color, list_name, button_label, controller_state):
    return obj(name, [full_rect(), {"type": "CanvasGroup"},
                      {"type": "Animator", "controller": "anim/Screen"}], [
        obj("Dim", [full_rect(), image(rgba(0.02, 0.05, 0.15, 0.45), raycast=True)]),
        obj("Panel", [rect([900, 1180], [0, 40])], [
            obj("Card", [full_rect(), image(rgba(1, 1, 1, 0.96), 60)]),
            obj("Ribbon", [rect([760, 170], [0, -40], (0.5, 1), (0.5, 1)), image(title_color, 40)]),
            obj(title_name, [rect([760, 170], [0, -40], (0.5, 1), (0.5, 1)), text(title, 110, shadow=True)]),
            obj("Subtitle", [rect([760, 80], [0, -230], (0.5, 1), (0.5, 1)),
                             text("Final standings", 46, rgba(0.2, 0.3, 0.5), outline=False)]),
            obj(list_name, [rect([760, 620], [0, -310], (0.5, 1), (0.5, 1)),
                            {"type": "VerticalLayoutGroup", "spacing": 14, "childAlignment": "UpperCenter",
                             "controlChildWidth": True}]),
            button("RestartButton", button_label, "OnPressedRestart", [560, 150], [0, 70], (0.5, 0),
                   rgba(0.2, 0.75, 0.35), 66),
        ]),
    ], active=False)


def start_screen():
    start = obj("StartScreen", [full_rect(), {"type": "CanvasGroup"}], [
        coin_pill("CoinPill", "CoinText"),
        button("SettingsButton", "", "TapToSetting", [110, 110], [-36, -36], (1, 1), rgba(0.05, 0.12, 0.3, 0.55),
               extra_children=[obj("Gear", [rect([70, 70], [0, 0]), image(rgba(1, 1, 1),
                                   sprite=badge(rgba(0.85, 0.9, 1.0), "star", "", None))])]),
        obj("Title", [rect([1000, 200], [0, -250], (0.5, 1), (0.5, 1)),
                      text("BOAT RACE", 150, rgba(1.0, 0.95, 0.35), shadow=True)]),
        obj("Tagline", [rect([1000, 90], [0, -430], (0.5, 1), (0.5, 1)),
                        text("Pick up swimmers, dodge rocks, finish top 2!", 44)]),
        level_header(),
        button("TapToPlay", "Tap to play", "TapToPlay", [660, 180], [0, 330], (0.5, 0), rgba(0.18, 0.74, 0.32), 78),
        obj("SlideToPlay", [rect([900, 140], [0, 330], (0.5, 0), (0.5, 0)),
                            text("Slide to play  <  >", 70)], active=False),
        obj("Hint", [rect([900, 80], [0, 200], (0.5, 0), (0.5, 0)),
                     text("Drag left and right to steer", 42, rgba(1, 1, 1, 0.9))]),
    ])
    # The play button breathes.
    for child in start["children"]:
        if child["name"] == "TapToPlay":
            child["components"].append({"type": "Animator", "controller": "anim/Pulse"})
    return start


def countdown_screen():
    countdown = obj("CountDown", [full_rect()], [
        obj("Number", [rect([600, 400], [0, 180]), text("3", 320, rgba(1, 0.95, 0.35), shadow=True)]),
    ], active=False)
    return countdown


def gameplay_screen():
    gameplay = obj("GamePlayScreen", [full_rect(), {"type": "CanvasGroup"},
                                      {"type": "Animator", "controller": "anim/Screen"}], [
        coin_pill("CoinPill", "CoinText"),
        obj("LevelPill", [rect([330, 100], [0, -36], (0.5, 1), (0.5, 1)), image(rgba(0.05, 0.12, 0.3, 0.55), 50)], [
            obj("LevelText", [full_rect(), text("Level 1", 58)])]),
    ], active=False)
    return gameplay


# The settings pop-up: its switches, and the sprites the switch shows, live here and in ui_manager.
def settings_screen():
    settings = obj("SettingScreen", [full_rect(), {"type": "CanvasGroup"},
                                     {"type": "Animator", "controller": "anim/Screen"}], [
        obj("Dim", [full_rect(), image(rgba(0.02, 0.05, 0.15, 0.5), raycast=True)]),
        obj("Panel", [rect([820, 820], [0, 120])], [
            obj("Card", [full_rect(), image(rgba(1, 1, 1, 0.97), 50)]),
            obj("Title", [rect([700, 120], [0, -30], (0.5, 1), (0.5, 1)),
                          text("Settings", 80, rgba(0.1, 0.2, 0.45), outline=False)]),
            *switch_row("Sound", "OnSoundPressed", 150),
            *switch_row("Music", "OnMusicPressed", 10),
            obj("HapticsLabel", [rect([380, 120], [90, -130], (0, 0.5), (0, 0.5)),
                                 text("Haptics", 60, rgba(0.15, 0.25, 0.45), "MiddleLeft", outline=False)]),
            obj("HapticButton", [rect([220, 120], [-90, -130], (1, 0.5), (1, 0.5)),
                                 image(rgba(1, 1, 1), 20, sprite=HAPTICS_READ_ON, raycast=True),  # a fresh install has them on
                                 {"type": "Button", "target": UI, "method": "OnHapticPressed"}]),
            button("CloseButton", "Close", "TapToSettingClose", [360, 120], [0, 50], (0.5, 0),
                   rgba(0.25, 0.5, 0.95), 56),
        ]),
    ], active=False)
    return settings


def ui_manager():
    """The UiManager's fields: the screens above, the settings switch and the level ladder."""
    ui = {
        "type": "UiManager",
        "StartScreen": {"About": "start", "ScreenObject": ref("Canvas/StartScreen"), "Startdelay": 0, "EndDelay": 0.3},
        "GameWinScreen": {"About": "win", "ScreenObject": ref("Canvas/GameWinScreen"),
                          "ScreenAnimatior": ref("Canvas/GameWinScreen", "Animator"), "EndDelay": 0.5},
        "GamePlayScreen": {"About": "game play", "ScreenObject": ref("Canvas/GamePlayScreen"),
                           "ScreenAnimatior": ref("Canvas/GamePlayScreen", "Animator"), "EndDelay": 0.8},
        "GameOverScreen": {"About": "loss", "ScreenObject": ref("Canvas/GameOverScreen"),
                           "ScreenAnimatior": ref("Canvas/GameOverScreen", "Animator"), "EndDelay": 0.5},
        "SettingScreen": {"About": "settings", "ScreenObject": ref("Canvas/SettingScreen"),
                          "ScreenAnimatior": ref("Canvas/SettingScreen", "Animator"), "EndDelay": 0.3},
        "currentStartButton": 0,
        "startBtnObjectSimple": [ref("Canvas/StartScreen/TapToPlay")],
        "startBtnObjectSlide": [ref("Canvas/StartScreen/SlideToPlay")],
        "CountDownScreen": ref("Canvas/CountDown"),
        "CountDowntext": ref("Canvas/CountDown/Number", "UiText"),
        "HapticImg": ref("Canvas/SettingScreen/Panel/HapticButton", "UiImage"),
        "HapticOnSprite": HAPTICS_READ_OFF,
        "HapticOffSprite": HAPTICS_READ_ON,
        "SoundImg": ref("Canvas/SettingScreen/Panel/SoundButton", "UiImage"),
        "SoundOnSprite": SWITCH_ON,
        "SoundOffSprite": SWITCH_OFF,
        "MusicImg": ref("Canvas/SettingScreen/Panel/MusicButton", "UiImage"),
        "MusicOnSprite": SWITCH_ON,
        "MusicOffSprite": SWITCH_OFF,
        "CoinTxtHeader": [ref("Canvas/StartScreen/CoinPill/CoinText", "UiText"),
                          ref("Canvas/GamePlayScreen/CoinPill/CoinText", "UiText")],
        "CoinTxtScreen": [],
        "textUpdateAnimationDelay": 1.0,
        "RestartSceneDelay": 1.0,
        "WinParticleObject": [ref("Main Camera/Confetti/Left"), ref("Main Camera/Confetti/Right"),
                              ref("Main Camera/Confetti/Middle")],
        "winScreenParant": ref("Canvas/GameWinScreen/Panel/Results", "RectTransform"),
        "lossScreenParant": ref("Canvas/GameOverScreen/Panel/Results", "RectTransform"),
        "winTemplate": {"template": "templates/ResultRow"},
        "lossScreenTitel": ref("Canvas/GameOverScreen/Panel/Title", "UiText"),
        "levelHeader": [{"MainObject": ref("Canvas/StartScreen/LevelHeader/Slot%d" % i),
                         "leveltext": ref("Canvas/StartScreen/LevelHeader/Slot%d/Text" % i, "UiText"),
                         "levelImage": ref("Canvas/StartScreen/LevelHeader/Slot%d/Image" % i, "UiImage")}
                        for i in range(5)],
        "LevelTxt": ref("Canvas/GamePlayScreen/LevelPill/LevelText", "UiText"),
        "CurrentLevelColor": LEVEL_DONE,
        "RegularLevelColor": LEVEL_TODO,
    }
    return ui


def canvas():
    win = result_panel("GameWinScreen", "Title", "YOU WIN!", rgba(1.0, 0.72, 0.1), "Results", "Next level",
                       "GameWinOn")
    loss = result_panel("GameOverScreen", "Title", "LOSS", rgba(0.92, 0.25, 0.25), "Results", "Try again",
                        "GameOverOn")
    screens = [start_screen(), countdown_screen(), gameplay_screen(), win, loss, settings_screen()]
    return obj("Canvas", [{"type": "Canvas", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5},
                          ui_manager()], screens, layer="UI")


def write_result_row():
    write("templates/ResultRow", obj("ResultRow", [
        rect([760, 92]), image(rgba(0.9, 0.94, 1.0), 30),
        {"type": "RankHendler", "palyerRank": ref("Rank", "UiText"), "palyerName": ref("Name", "UiText")},
    ], [
        obj("Badge", [rect([76, 76], [14, 0], (0, 0.5), (0, 0.5)), image(rgba(0.13, 0.46, 0.98), 38)]),
        obj("Rank", [rect([76, 76], [14, 0], (0, 0.5), (0, 0.5)), text("1", 48)]),
        obj("Name", [rect([560, 80], [120, 0], (0, 0.5), (0, 0.5)),
                     text("Name", 50, rgba(0.1, 0.18, 0.38), "MiddleLeft", outline=False)]),
    ], layer="UI"))


# ---------------------------------------------------------------------------------------------
# The game scene

RIVAL_NAMES = ["Mia", "Leo", "Zara", "Finn", "Ivy", "Oscar", "Nina", "Kai", "Ruby", "Theo", "Luna", "Milo",
               "Aria", "Jonas", "Sofia", "Emil", "Maya", "Hugo", "Lena", "Noah", "Iris", "Felix", "Nora", "Ravi",
               "Yuki", "Omar", "Elsa", "Tariq", "Chloe", "Bruno"]

ICONS = [badge(rgba(1.0, 0.8, 0.15), "star"), badge(rgba(0.95, 0.3, 0.4), "heart"),
         badge(rgba(0.3, 0.8, 1.0), "diamond"), badge(rgba(0.45, 0.85, 0.4), "circle", "A"),
         badge(rgba(0.7, 0.45, 0.95), "roundedSquare", "K"), badge(rgba(1.0, 0.55, 0.2), "triangle"),
         badge(rgba(0.2, 0.55, 0.95), "circle", "7"), badge(rgba(0.95, 0.95, 0.95), "star", "", None),
         badge(rgba(0.1, 0.75, 0.7), "heart"), badge(rgba(0.95, 0.4, 0.75), "diamond")]


def speed_rows(table):
    return [{"About": "%d aboard" % n, "afterPlayrcount": n, "Speed": s} for n, s in table]


def fall_rows():
    return [
        {"About": "bump", "Height": 0, "Duration": 0.35, "Vibration": 8, "Randomness": 40, "Strength": [0.1, 0.25, 0.1]},
        {"About": "small drop", "Height": 10, "Duration": 0.5, "Vibration": 10, "Randomness": 50,
         "Strength": [0.2, 0.45, 0.2]},
        {"About": "big drop", "Height": 50, "Duration": 0.7, "Vibration": 12, "Randomness": 60,
         "Strength": [0.3, 0.7, 0.3]},
        {"About": "huge drop", "Height": 100, "Duration": 0.9, "Vibration": 14, "Randomness": 70,
         "Strength": [0.4, 0.9, 0.4]},
    ]


def effect(template, offset=(0, 0, 0), time=2.0, parent=None, about=""):
    e = {"About": about, "EffectTemplate": {"template": template}, "EffectOffset": list(offset), "DestroyTime": time}
    if parent:
        e["EffectParent"] = ref(parent)
    return e


def write_scene():
    managers = obj("GameManager", [
        {"type": "GameManager",
         "isDebugEnable": False,
         "MobileLEanMuliplier": 10,
         # The gate runner's gate frames (character gates, height gates), shared with its scene.
         "gateSprite": [badge(rgba(0.25, 0.75, 0.95), "roundedSquare", "+"),
                        badge(rgba(1.0, 0.6, 0.2), "roundedSquare", "H")],
         "HumanObjectTemplate": {"template": "templates/Human"},
         "HumanObjectOffset": [0, -0.3, 0],
         "BoatRankLocalOffset": [[0, round(2.1 + 0.07 * n, 3), 0] for n in range(FULL_BOAT)],
         "BoatRankOffset": [0, 0, 0],
         "HumanPickUpEase": 15,
         "StartingCharacter": 3,
         "StartingAiCharacter": 3,
         "playerSpeedSetup": speed_rows([(0, 9), (1, 10), (2, 11), (3, 11), (4, 12), (5, 12), (6, 13), (7, 13),
                                         (8, 14), (9, 14), (10, 15)]),
         "aiSpeedSetup": speed_rows([(0, 9), (1, 10), (2, 11), (3, 11), (4, 11), (5, 12), (6, 12), (7, 12),
                                     (8, 13), (9, 13), (10, 13)]),
         "BoatFallAnimation": fall_rows(),
         "AdditionalForceTime": 0.3,
         "AdditionalRockCollideForceTime": 0.35,
         "additionalSlideSpeed": 2,
         "AdditionalSpeedUpDownTime": 2,
         "NameStrings": RIVAL_NAMES,
         "icons": ICONS,
         "playerCollideRockDropAmount": 1,
         "FullBoatAmount": FULL_BOAT},
        {"type": "LevelManager", "Maxlevels": 11, "levelParent": ref("LevelRoot"), "isLevelTest": False,
         "LevelTestNumber": 1,
         "aiPlayerColors": [mat("HullRed"), mat("HullYellow"), mat("HullGreen"), mat("HullPurple"),
                            mat("HullOrange")]},
        {"type": "SetPhysicsLayersMatrix"},
        {"type": "EventManagerSDK"},
        {"type": "AttributionManager"},
        {"type": "HapticManager"},
        {"type": "ScoreManager", "DisplayCoinHeader": 0, "DisplayCoinScreens": 0},
        {"type": "InputManager", "listenToDrag": True},
        {"type": "EffectManager",
         "TextUpEffect": effect("templates/fx/TextSpeedUp", (0, 2.6, 0), 1.1, about="Speed up text"),
         "TextUpFullEffect": effect("templates/fx/TextFull", (0, 2.6, 0), 1.1, about="Full boat text"),
         "ConfettiBlast": effect("templates/fx/Confetti", (0, 2, 0), 3, about="confetti"),
         "currencyEffect": effect("templates/fx/Coin", time=3, parent="Main Camera/CoinLayer", about="coins"),
         "currencyEffectSingle": effect("templates/fx/Coin", time=3, parent="Main Camera/CoinLayer",
                                        about="one coin"),
         "WinParticleEffect": ref("Main Camera/Confetti"),
         "WaterSplashSharpEffect": effect("templates/fx/SplashSharp", (0, 0.2, 0), 2.5, about="hard landing"),
         "WaterSplashSoftEffect": effect("templates/fx/SplashSoft", (0, 0.2, 0), 2.0, about="soft landing"),
         "waterdripEffect": effect("templates/fx/Drip", (0, 0, 0), 1.0, about="drip"),
         "tottleCoinText": [ref("Canvas/StartScreen/CoinPill/CoinText", "UiText"),
                            ref("Canvas/GamePlayScreen/CoinPill/CoinText", "UiText")]},
    ])
    camera = obj("Main Camera", [
        {"type": "Camera", "fieldOfView": 58, "nearClip": 0.3, "farClip": 600, "clearColor": rgba(0.72, 0.86, 0.97)},
        {"type": "CameraDirector", "controller": "anim/CameraDirector", "target": ref("CameraRig")},
        {"type": "CameraAnimator", "Cameraanimator": ref("Main Camera", "CameraDirector"),
         "PlayerFollower": ref("PlayerBoat/CamFollow"), "Player2Follower": ref("PlayerBoat/CamFollowFar"),
         "DummyPlayerFollower": ref("CameraRig")},
    ], [
        obj("Confetti", children=[
            obj("Left", [confetti(0)], pos=[-2.2, -2.5, 7], rot=[-20, 0, -20], active=False),
            obj("Right", [confetti(1)], pos=[2.2, -2.5, 7], rot=[-20, 0, 20], active=False),
            obj("Middle", [confetti(2)], pos=[0, -3.0, 8], active=False),
        ]),
        obj("CoinLayer", pos=[0, 0, 3]),
    ], pos=[4.5, 3.5, 7.5], tag="MainCamera")
    rig = obj("CameraRig", [{"type": "CameraFollower", "cameraTransform": ref("CameraRig"),
                             "targettransform": ref("PlayerBoat"), "targetOffset": [0, 0, 0], "Speed": 7,
                             "SpeedDownSpeed": 4.5, "speedDownTime": 1.5}], pos=[0, 0.3, 0])
    sun = obj("Sun", [{"type": "Light", "color": rgba(1.0, 0.96, 0.88), "intensity": 1.1},
                      {"type": "RenderSettings", "ambientColor": rgba(0.5, 0.56, 0.66), "fog": True,
                       "fogColor": rgba(0.74, 0.87, 0.97), "fogStart": 90, "fogEnd": 330,
                       "skyTop": rgba(0.22, 0.52, 0.94), "skyHorizon": rgba(0.78, 0.9, 0.99),
                       "clearColor": rgba(0.74, 0.87, 0.97), "sky": True}], rot=[50, -35, 0])
    player = {"template": "templates/PlayerBoat", "name": "PlayerBoat",
              "transform": {"position": [0, 0.3, 0]}}
    scene = {"objects": [managers, obj("LevelRoot"), sun, rig, camera, player, canvas()]}
    write("scenes/Game", scene)


def main(argv=None):
    global OUT
    OUT = parse_args("Writes the materials, animations, templates and game scene.", argv).out
    write_materials()
    write_anims()
    write_fx()
    write_boats()
    write_people()
    write_course_pieces()
    write_finish_line()
    write_result_row()
    write_scene()


if __name__ == "__main__":
    main()

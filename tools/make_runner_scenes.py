#!/usr/bin/env python3
"""Builds assets/scenes/Runner.json, assets/scenes/DragRide.json and the runner's 3-panel gate
template. The screens are copied from the game scene so both modes share one UI look, which is
why make_content.py runs first: this reads the scenes/Game.json it wrote (under --out ROOT when
given, else assets/)."""
import copy, math

from content_lib import parse_args, read_generated, write_json
ADD, SUB, MUL, DIV = 0, 1, 2, 3
SIGN = {ADD: '+', SUB: '-', MUL: 'X', DIV: '/'}
GOOD = [0.2, 0.75, 1.0, 0.42]
BAD = [1.0, 0.3, 0.3, 0.42]


def box(name, pos, size, material, layer=None, collider=True, extra=None, rot=None):
    o = {"name": name, "transform": {"position": pos}}
    if rot: o["transform"]["rotation"] = rot
    if layer: o["layer"] = layer
    comps = [{"type": "MeshFilter", "mesh": {"shape": "box", "size": size}},
             {"type": "MeshRenderer", "material" if isinstance(material, dict) else "materials": material if isinstance(material, dict) else [material]}]
    if collider: comps.append({"type": "BoxCollider", "size": size})
    o["components"] = comps + (extra or [])
    return o


def game_scene(root):
    return read_generated(root, 'scenes/Game.json', 'make_content.py')


def screens(game, title, tagline, hint, drop_results=True):
    """The game's canvas with our texts; the result screens go (these modes have no ranking)."""
    canvas = copy.deepcopy([o for o in game['objects'] if o['name'] == 'Canvas'][0])
    ui = canvas['components'][1]
    assert ui['type'] == 'UiManager'
    ui['WinParticleObject'] = []
    if drop_results:
        canvas['children'] = [c for c in canvas['children'] if c['name'] not in ('GameWinScreen', 'GameOverScreen')]
        for k in ('GameWinScreen', 'GameOverScreen', 'winScreenParant', 'lossScreenParant', 'winTemplate', 'lossScreenTitel'):
            ui.pop(k, None)

    # No level ladder in these modes: they have one course each.
    ui['levelHeader'] = []
    start = [c for c in canvas['children'] if c['name'] == 'StartScreen'][0]
    start['children'] = [c for c in start['children'] if c['name'] != 'LevelHeader']

    def retext(o):
        for c in o.get('components', []):
            if c['type'] == 'UiText':
                if c.get('text') == 'BOAT RACE': c['text'] = title
                elif c.get('text', '').startswith('Pick up swimmers'): c['text'] = tagline
                elif c.get('text') == 'Drag left and right to steer': c['text'] = hint
        for ch in o.get('children', []): retext(ch)
    retext(canvas)
    return canvas


def child(o, name):
    return [c for c in o['children'] if c['name'] == name][0]


def sun(game):
    return copy.deepcopy([o for o in game['objects'] if o['name'] == 'Sun'][0])


def managers(extra_gm):
    gm = {"type": "GameManager", "isDebugEnable": False,
          "gateSprite": [{"color": [0.2, 0.75, 1.0, 1], "shape": "star"},
                         {"color": [1.0, 0.7, 0.2, 1], "shape": "triangle"}],
          "HumanObjectTemplate": {"template": "templates/runner/Figure"},
          "HumanObjectOffset": [0, 0, 0],
          "StartingCharacter": 2, "StartingAiCharacter": 0, "FullBoatAmount": 2,
          "BoatRankLocalOffset": [[0, 2, 0], [0, 2, 0]],
          "BoatFallAnimation": [
              {"About": "bump", "Height": 0, "Duration": 0.4, "Vibration": 8, "Randomness": 40, "Strength": [0.15, 0.35, 0.15]},
              {"About": "small drop", "Height": 5, "Duration": 0.6, "Vibration": 10, "Randomness": 50, "Strength": [0.25, 0.6, 0.25]},
              {"About": "big drop", "Height": 50, "Duration": 0.9, "Vibration": 14, "Randomness": 60, "Strength": [0.4, 1.0, 0.4]}],
          "currentBoatSpeed": 1}
    gm.update(extra_gm)
    return {"name": "GameManager", "components": [
        gm,
        # Registered for the screens' level header only: these modes load no level template.
        {"type": "LevelManager", "enabled": False, "Maxlevels": 1},
        {"type": "ScoreManager"},
        {"type": "InputManager"}]}


def camera(pos, rot, fov=58):
    return {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": pos, "rotation": rot},
            "components": [{"type": "Camera", "fieldOfView": fov, "nearClip": 0.3, "farClip": 700,
                            "clearColor": [0.72, 0.86, 0.97, 1.0]}]}


# ---- gate runner ----------------------------------------------------------------------------

def panel(name, x, op, amount, width):
    return {"name": name, "transform": {"position": [x, 1.5, 0]},
            "components": [
                {"type": "ItemPartData", "Mainblock": {"ref": ".", "component": "Mainblock"}, "opertaion": op,
                 "Amount": amount, "Amounttxt": {"ref": name + "/Label", "component": "TextMesh"}},
                {"type": "BoxCollider", "isTrigger": True, "size": [width, 3, 0.5]}],
            "children": [{"name": "Label", "transform": {"position": [0, 0.2, -0.3]},
                          "components": [{"type": "TextMesh", "faceCamera": False, "characterSize": 1.6,
                                          "fontSize": 10, "color": [1, 1, 1, 1], "outline": 0.08,
                                          "outlineColor": [0.05, 0.1, 0.2, 1]}]}]}


def gate3_template():
    w = 6.4
    return {"name": "Gate3", "components": [
        {"type": "Mainblock", "gateType": 0, "gateSprite": {"ref": "Frame", "component": "SpriteRenderer"}}],
        "children": [
            {"name": "Frame", "transform": {"position": [0, 4.4, 0]}, "components": [{"type": "SpriteRenderer"}]},
            panel("Left", -w, ADD, 3, w), panel("Middle", 0, MUL, 2, w), panel("Right", w, SUB, 2, w)]}


def tile_children(ops, xs, width):
    """Coloured glass in each panel and a frame around them (visual only)."""
    out = []
    for i, ((op, amount), x) in enumerate(zip(ops, xs)):
        col = GOOD if op in (ADD, MUL) else BAD
        out.append(box("Glass%d" % i, [x, 1.5, 0.05], [width - 0.3, 3, 0.08],
                       {"color": col, "shading": "unlit"}, collider=False))
    half = (xs[-1] - xs[0]) / 2 + width / 2
    for i in range(len(xs) + 1):
        px = xs[0] - width / 2 + i * width
        out.append(box("Post%d" % i, [px, 1.6, 0], [0.3, 3.2, 0.3], "materials/White", collider=False))
    out.append(box("Beam", [0, 3.3, 0], [2 * half + 0.3, 0.35, 0.35], "materials/White", collider=False))
    return out


def gate(name, z, y, ops, height_gate=False):
    if len(ops) == 2:
        xs, width, tmpl, names = [-3, 3], 6, "templates/runner/Gate", ["Left", "Right"]
    else:
        xs, width, tmpl, names = [-6.4, 0, 6.4], 6.4, "templates/runner/Gate3", ["Left", "Middle", "Right"]
    o = {"template": tmpl, "name": name, "transform": {"position": [0, y, z]},
         "overrides": [{"type": "Mainblock", "gateType": 1 if height_gate else 0}] +
                      [{"path": n, "type": "ItemPartData", "opertaion": op, "Amount": a} for n, (op, a) in zip(names, ops)],
         "children": tile_children(ops, xs, width)}
    return o


def runner_object():
    slots = []
    for i in range(30):
        row, col = divmod(i, 3)
        slots.append({"name": "Slot%d" % i, "transform": {"position": [(col - 1) * 0.55, 0.55 + 0.35 * (row // 8), 1.5 - 0.42 * (row % 8)]}})
    oars = []
    for i in range(6):
        side = -1 if i % 2 == 0 else 1
        z = 1.0 - 1.0 * (i // 2)
        oars.append({"name": "OarMount%d" % i, "transform": {"position": [side * 1.0, 0.9, z], "rotation": [0, 0, side * 62]},
                     "children": [{"name": "Oar", "components": [
                         {"type": "MeshFilter", "mesh": {"shape": "oar", "length": 2.4, "bladeWidth": 0.3}},
                         {"type": "MeshRenderer", "materials": ["materials/OarShaft", "materials/OarBlade"]},
                         {"type": "Animator", "controller": "anim/runner/Oar"}]}]})
    body = {"name": "Body", "children": [
        {"name": "Hull", "transform": {"position": [0, 0.55, 0]}, "components": [
            {"type": "SkinnedMeshRenderer", "mesh": {"shape": "hull", "length": 4.2, "width": 2.0, "depth": 0.7},
             "materials": ["materials/HullInside", "materials/HullPlayer"]}]},
        {"name": "Humans"},
        {"name": "Slots", "children": slots},
        {"name": "Oars", "children": oars},
        {"name": "Label", "transform": {"position": [0, 3.2, 0]}, "components": [
            {"type": "TextMesh", "characterSize": 1.3, "fontSize": 10, "color": [1, 1, 1, 1], "outline": 0.08,
             "outlineColor": [0.05, 0.1, 0.25, 1], "faceCamera": True}]}]}
    return {"name": "Runner", "tag": "Player", "layer": "Passenger", "components": [
        {"type": "PlayerController", "isPlayer": True, "groundLayer": ["Ground"],
         "rb": {"ref": "Runner", "component": "Rigidbody"}, "VelocityVector": [0, 0, 600],
         "MovementLerpSpeed": 8, "currentSensitivity": 0.03, "isFallenTime": 0.3,
         "playerItemsTxt": {"ref": "Runner/Body/Label", "component": "TextMesh"},
         "OreList": [{"ref": "Runner/Body/Oars/OarMount%d/Oar" % i} for i in range(6)],
         "HuamnParent": {"ref": "Runner/Body/Humans"},
         "HumanTransforms": [{"ref": "Runner/Body/Slots/Slot%d" % i} for i in range(30)],
         "SpeedFactor": 1, "SpeedReducer": 0.001},
        {"type": "Rigidbody", "mass": 1, "useGravity": False, "constraints": 112},
        {"type": "BoxCollider", "size": [1.8, 1.2, 3.8], "center": [0, 0.6, 0]},
        # Kept off: its turn body is what a landing shakes.
        {"type": "PlatfromController", "enabled": False, "PlayerWalkBody": {"ref": "Runner"},
         "PlayerTurnBody": {"ref": "Runner/Body"}, "Player": {"ref": "Runner"}},
        {"type": "DragBinding", "target": {"ref": "Runner", "component": "PlayerController"}, "method": "PlayerMoveInput"}],
        "children": [body]}


def pickup(name, x, y, z):
    return {"template": "templates/runner/Pickup", "name": name, "transform": {"position": [x, y + 0.2, z]}}


def platform(name, y, z0, z1, width=26, material={"color": [0.45, 0.52, 0.66, 1], "shading": "lit"}):
    return box(name, [0, y - 1, (z0 + z1) / 2], [width, 2, z1 - z0], material, layer="Ground")


def runner_scene(game, course):
    objs = [managers({}),  # gates check their sprite against the race manager at load: it comes first
            {"name": "Level", "components": [{"type": "LevelDetails", "PlayerStartPos": {"ref": "/Course/Start"}}]},
            sun(game),
            camera([0, 10, -16], [24, 0, 0]),
            {"name": "CameraRig", "components": [{"type": "CameraFollower", "cameraTransform": {"ref": "/Main Camera"},
                                                   "targettransform": {"ref": "/Runner"}, "targetOffset": [0, 10, -16],
                                                   "Speed": 6}]},
            course,
            runner_object(),
            screens(game, "GATE RUNNER", "Pick the gate that makes your crew bigger!", "Drag left and right to pick a gate")]
    return {"objects": objs}


def runner_course():
    ch = [{"name": "Start", "transform": {"position": [0, 0, 0]}}]
    ch += [platform("Deck1", 0, -15, 72), platform("Deck2", -8, 72, 150), platform("Deck3", -66, 150, 340)]
    # Cliff walls under the drops, so a drop reads as a drop.
    ch.append(box("Cliff1", [0, -4, 72.5], [26, 8, 1], "materials/MidLandWall", collider=False))
    ch.append(box("Cliff2", [0, -37, 150.5], [26, 58, 1], "materials/MidLandWall", collider=False))
    ch.append(gate("Gate1", 22, 0, [(ADD, 3), (MUL, 2)]))
    ch += [pickup("Pickup%d" % i, -5, 0, 32 + 3 * i) for i in range(3)]
    ch.append(gate("Gate2", 50, 0, [(SUB, 2), (MUL, 2), (ADD, 5)]))
    ch.append(gate("Gate3", 95, -8, [(DIV, 2), (ADD, 6)]))
    ch += [pickup("Pickup%d" % (3 + i), 6, -8, 105 + 3 * i) for i in range(2)]
    ch.append(gate("Gate4", 125, -8, [(MUL, 2), (SUB, 4), (ADD, 8)], height_gate=True))
    ch.append(gate("Gate5", 255, -66, [(ADD, 5), (DIV, 2)]))
    ch += [pickup("Pickup%d" % (5 + i), -6 + 4 * i, -66, 268) for i in range(4)]
    ch.append(gate("Gate6", 285, -66, [(MUL, 3), (SUB, 5), (ADD, 10)]))
    ch.append({"name": "Finish", "transform": {"position": [0, -66, 312]}, "children": [
        box("Line", [0, 0.02, 0], [26, 0.05, 1.2], {"color": [1, 1, 1, 1], "shading": "unlit"}, collider=False),
        box("PostL", [-12.5, 3, 0], [0.6, 6, 0.6], "materials/White", collider=False),
        box("PostR", [12.5, 3, 0], [0.6, 6, 0.6], "materials/White", collider=False),
        box("Banner", [0, 6, 0], [25.6, 1.6, 0.3], {"color": [1.0, 0.35, 0.35, 1], "shading": "lit"}, collider=False),
        {"name": "Text", "transform": {"position": [0, 6, -0.3]}, "components": [
            {"type": "TextMesh", "text": "FINISH", "characterSize": 1.3, "fontSize": 10, "color": [1, 1, 1, 1], "faceCamera": False}]}]})
    # The course ends against a wall: the runner stops there.
    ch.append(box("EndWall", [0, -63, 336], [26, 6, 2], "materials/MidLandWall", layer="Obstacle"))
    return {"name": "Course", "children": ch}


# ---- drag ride ------------------------------------------------------------------------------

def ride_path():
    pts = [(0, 0)]
    # Gentle S-bends: the rider's sideways slide stays across the carrier's own heading.
    for i in range(1, 13):
        z = 22 * i
        x = 10 * math.sin(i * 0.55)
        pts.append((round(x, 2), z))
    return pts


def ride_road(pts):
    """The road along the path, a rail either side of each stretch and the goal at its end."""
    ground = []
    for i in range(len(pts) - 1):
        (x0, z0), (x1, z1) = pts[i], pts[i + 1]
        length = math.hypot(x1 - x0, z1 - z0)
        yaw = math.degrees(math.atan2(x1 - x0, z1 - z0))
        ground.append(box("Road%d" % i, [(x0 + x1) / 2, -0.5, (z0 + z1) / 2], [18, 1, length + 9],
                          {"color": [0.45, 0.52, 0.66, 1], "shading": "lit"}, layer="Ground", collider=False, rot=[0, yaw, 0]))
        for side in (-1, 1):
            rad = math.radians(yaw)
            px = (x0 + x1) / 2 + side * 9.6 * math.cos(rad)
            pz = (z0 + z1) / 2 - side * 9.6 * math.sin(rad)
            ground.append(box("Rail%d%s" % (i, "L" if side < 0 else "R"), [px, 0.4, pz], [0.5, 0.8, length],
                              "materials/White", collider=False, rot=[0, yaw, 0]))
    end = pts[-1]
    ground.append({"name": "Goal", "transform": {"position": [end[0], 0, end[1]]}, "children": [
        box("PostL", [-9, 3, 0], [0.6, 6, 0.6], "materials/White", collider=False),
        box("PostR", [9, 3, 0], [0.6, 6, 0.6], "materials/White", collider=False),
        box("Banner", [0, 6, 0], [18.6, 1.6, 0.3], {"color": [1.0, 0.35, 0.35, 1], "shading": "lit"}, collider=False)]})
    return ground


def rider():
    return {"name": "Rider", "components": [
        {"type": "PlayerMovementDragSpline", "MovementLerpSpeed": 6, "currentSensitivity": 0.02,
         "dragSestivity": 5, "PlayerWalkBody": {"ref": "Carrier/Rider/WalkBody"},
         "PlayerTurnBody": {"ref": "Carrier/Rider/TurnBody"},
         "PlayerRotateanimation": {"ref": "Carrier/Rider/TurnBody", "component": "RotationTween"},
         "RotateSensitivity": 4, "zDistance": 1, "listenToDrag": True}],
        "children": [
            {"name": "WalkBody"},
            {"name": "TurnBody", "components": [
                {"type": "RotationTween", "from": [0, 0, 0], "to": [0, 360, 0], "duration": 0.8, "ease": 0}],
             "children": [
                 {"name": "Board", "transform": {"position": [0, 0.15, 0]}, "components": [
                     {"type": "MeshFilter", "mesh": {"shape": "box", "size": [1.4, 0.2, 2.6]}},
                     {"type": "MeshRenderer", "materials": ["materials/HullPlayer"]}]},
                 {"name": "Figure", "template": "templates/runner/Figure", "transform": {"position": [0, 0.25, 0]}}]}]}


def ride_carrier(pts):
    """The deck that carries the rider and the camera along the path."""
    return {"name": "Carrier", "transform": {"position": [0, 0, 0]}, "components": [
        {"type": "CourseCarrier", "speed": 12, "waypoints": [{"ref": "/Course/Path/P%d" % i} for i in range(1, len(pts))]}],
        "children": [
            {"name": "Deck", "transform": {"position": [0, 0.02, 0]}, "components": [
                {"type": "MeshFilter", "mesh": {"shape": "box", "size": [15, 0.04, 3.2]}},
                {"type": "MeshRenderer", "material": {"color": [0.3, 0.85, 0.95, 1], "shading": "lit"}}]},
            rider(),
            {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 9, -14], "rotation": [26, 0, 0]},
             "components": [{"type": "Camera", "fieldOfView": 58, "nearClip": 0.3, "farClip": 700,
                             "clearColor": [0.72, 0.86, 0.97, 1.0]}]}]}


def spin_button():
    return {"name": "SpinButton", "components": [
        {"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
         "sizeDelta": [260, 260], "anchoredPosition": [-60, 120]},
        {"type": "UiImage", "sprite": {"color": [1.0, 0.55, 0.2, 1], "shape": "circle"}},
        {"type": "Button", "target": {"ref": "Carrier/Rider", "component": "PlayerMovementDragSpline"},
         "method": "DoRoundRotate"}],
        "children": [{"name": "Label", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
            {"type": "UiText", "text": "SPIN", "fontSize": 64, "color": [1, 1, 1, 1]}]}]}


def drag_ride_scene(game):
    pts = ride_path()
    waypoints = [{"name": "P%d" % i, "transform": {"position": [x, 0, z]}} for i, (x, z) in enumerate(pts)]
    ground = ride_road(pts)
    canvas = screens(game, "DRAG RIDE", "Slide across the deck as it rides the course", "Drag left and right to slide")
    child(canvas, 'GamePlayScreen')['children'].append(spin_button())
    carrier = ride_carrier(pts)
    objs = [managers({}), sun(game),
            {"name": "Course", "children": [{"name": "Path", "children": [{"name": "P0"}] + waypoints[1:]}] + ground},
            carrier, canvas]
    return {"objects": objs}


def main(argv=None):
    out = parse_args("Writes the gate runner's and the drag ride's scenes and the 3-panel gate.", argv).out
    game = game_scene(out)
    write_json(out, 'templates/runner/Gate3.json', gate3_template())
    write_json(out, 'scenes/Runner.json', runner_scene(game, runner_course()))
    write_json(out, 'scenes/DragRide.json', drag_ride_scene(game))


if __name__ == '__main__':
    main()

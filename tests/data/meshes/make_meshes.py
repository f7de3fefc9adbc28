#!/usr/bin/python3
"""Makes the realistic test meshes of this folder with gmsh's OpenCASCADE kernel.

Each part is built as an exact solid, meshed on its surface at one uniform element size and
written as STL with every facet turned outwards. Run from anywhere:

    /usr/bin/python3 tests/data/meshes/make_meshes.py [OUTPUT_FOLDER] [--large | --huge | --dense]

Without an option it writes the committed meshes (about 2k, 20k and 30k facets) into this
folder, and the plate of 20k facets again as the demo's sample, examples/plate.stl;
--large writes only the larger ones the benchmarks use (plate_200k_bin.stl, 177,970 facets)
and --huge only the plate of about 1M facets (plate_1m_bin.stl); neither is ever committed
(`make bench` makes them in build/bench/meshes); --dense writes only the two 30k-facet
machined parts, pulley_30k_bin.stl (a V-groove pulley with a bore) and boss_ribs_30k_bin.stl
(a ribbed plate with a round boss), not committed either: a run of the pulley takes minutes
under the sanitizers. Needs Debian's
python3-gmsh (`scripts/deps.sh meshes`). gmsh runs on one thread with fixed options, so
the same gmsh version writes the same files.
"""
import math
import os
import struct
import sys

import gmsh

HERE = os.path.dirname(os.path.abspath(__file__))


def box_fillet(occ):
    # 40 x 30 x 20 mm block, every one of its 12 edges rounded with radius 3 mm.
    v = occ.addBox(0, 0, 0, 40, 30, 20)
    occ.synchronize()
    edges = [e[1] for e in gmsh.model.getEntities(1)]
    occ.fillet([v], edges, [3.0])


def cyl_hemi(occ):
    # Cylinder of radius 10 mm and height 30 mm on z = 0, capped by a hemisphere of radius 10.
    c = occ.addCylinder(0, 0, 0, 0, 0, 30, 10)
    s = occ.addSphere(0, 0, 30, 10)
    occ.fuse([(3, c)], [(3, s)])


def torus(occ):
    # Torus about the z axis: centre circle radius 20 mm, tube radius 6 mm.
    occ.addTorus(0, 0, 0, 20, 6)


def plate(occ):
    # 60 x 40 x 8 mm plate with two through holes of radius 4 mm at (10, 20) and (50, 20) and a
    # square-cornered pocket 20 x 14 mm, 4 mm deep, at x 20..40, y 13..27.
    p = occ.addBox(0, 0, 0, 60, 40, 8)
    h1 = occ.addCylinder(10, 20, -1, 0, 0, 10, 4)
    h2 = occ.addCylinder(50, 20, -1, 0, 0, 10, 4)
    pk = occ.addBox(20, 13, 4, 20, 14, 5)
    occ.cut([(3, p)], [(3, h1), (3, h2), (3, pk)])


def cone(occ):
    # Cone on z = 0 of base radius 20 mm and height 30 mm: a flat disc base and a pointed apex.
    occ.addCone(0, 0, 0, 0, 0, 30, 20, 0)


def cup(occ):
    # Cup on z = 0: a tube of outer radius 20 mm and wall 4 mm, 30 mm high, closed at the
    # bottom by a floor 5 mm thick and open at the top.
    c = occ.addCylinder(0, 0, 0, 0, 0, 30, 20)
    h = occ.addCylinder(0, 0, 5, 0, 0, 26, 16)
    occ.cut([(3, c)], [(3, h)])


def plate_boss_ribs(occ):
    # 80 x 60 x 8 mm plate with a round boss of radius 12 mm, 15 mm high, at its centre (40, 30)
    # on the top face, and four ribs 3 mm wide and 8 mm high running from the boss towards the
    # four sides, ending 5 mm short of them.
    p = occ.addBox(0, 0, 0, 80, 60, 8)
    b = occ.addCylinder(40, 30, 8, 0, 0, 15, 12)
    r1 = occ.addBox(5, 28.5, 8, 70, 3, 8)
    r2 = occ.addBox(38.5, 5, 8, 3, 50, 8)
    occ.fuse([(3, p)], [(3, b), (3, r1), (3, r2)])


def pulley(occ):
    # Wheel of radius 30 mm and width 20 mm about the z axis (z = 0..20) with a V-groove of 40
    # degrees, 8 mm deep, centred at z = 10 (its walls meet at radius 22 and reach the rim at
    # z = 7.09 and 12.91), and a through bore of radius 8 mm. The groove is cut by a ring of
    # radius 31 less the two cones of its walls, so no construction face is left in the model.
    w = occ.addCylinder(0, 0, 0, 0, 0, 20, 30)
    r = 22 + 3 / math.tan(math.radians(20))
    ring = occ.addCylinder(0, 0, 7, 0, 0, 6, 31)
    lo = occ.addCone(0, 0, 7, 0, 0, 3, r, 22)
    hi = occ.addCone(0, 0, 10, 0, 0, 3, 22, r)
    groove, _ = occ.cut([(3, ring)], [(3, lo), (3, hi)])
    bore = occ.addCylinder(0, 0, -1, 0, 0, 22, 8)
    occ.cut([(3, w)], groove + [(3, bore)])


# name, builder, element size (mm) per file; sizes chosen for about 2k, 20k, 30k and 178k facets.
MESHES = [
    ("box_fillet_2k", box_fillet, 2.4),
    ("box_fillet_20k", box_fillet, 0.75),
    ("cyl_hemi_2k", cyl_hemi, 1.85),
    ("cyl_hemi_20k", cyl_hemi, 0.59),
    ("torus_2k", torus, 2.4),
    ("torus_20k", torus, 0.78),
    ("plate_2k", plate, 3.0),
    ("plate_20k", plate, 0.97),
    ("cone_30k", cone, 0.52),
    ("cup_30k", cup, 0.82),
]
LARGE = [("plate_200k", plate, 0.3)]
HUGE = [("plate_1m", plate, 0.127)]
# Machined parts of about 30k facets (--dense), not committed.
DENSE = [
    ("boss_ribs_30k", plate_boss_ribs, 1.06),
    ("pulley_30k", pulley, 0.96),
]


def triangles(builder, size):
    """The outward-oriented triangles of the part's surface mesh, as lists of 3 points."""
    gmsh.clear()
    gmsh.model.add("part")
    builder(gmsh.model.occ)
    gmsh.model.occ.synchronize()
    gmsh.option.setNumber("Mesh.MeshSizeMin", size)
    gmsh.option.setNumber("Mesh.MeshSizeMax", size)
    gmsh.option.setNumber("Mesh.MeshSizeFromCurvature", 0)
    gmsh.option.setNumber("Mesh.MeshSizeExtendFromBoundary", 0)
    gmsh.option.setNumber("Mesh.MeshSizeFromPoints", 0)
    gmsh.option.setNumber("Mesh.Algorithm", 6)
    gmsh.option.setNumber("General.NumThreads", 1)
    gmsh.option.setNumber("Mesh.RandomSeed", 1)
    gmsh.model.mesh.generate(2)
    tags, coords, _ = gmsh.model.mesh.getNodes()
    pos = {int(t): (coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]) for i, t in enumerate(tags)}
    tris = []
    for _, etags, enodes in zip(*gmsh.model.mesh.getElements(2)):
        for k in range(len(enodes) // 3):
            tris.append([pos[int(n)] for n in enodes[3 * k:3 * k + 3]])
    orient_outwards(tris)
    return tris


def orient_outwards(tris):
    """Turns every triangle so that its corners run counter-clockwise seen from outside.

    The surface is closed: facets are oriented consistently across shared edges by a flood,
    then the whole set is flipped when its signed volume is negative."""
    key = lambda p: (round(p[0], 9), round(p[1], 9), round(p[2], 9))
    edge_tris = {}
    for i, t in enumerate(tris):
        for k in range(3):
            e = tuple(sorted((key(t[k]), key(t[(k + 1) % 3]))))
            edge_tris.setdefault(e, []).append(i)
    done = [False] * len(tris)
    for start in range(len(tris)):
        if done[start]:
            continue
        done[start] = True
        stack = [start]
        while stack:
            i = stack.pop()
            t = tris[i]
            for k in range(3):
                a, b = key(t[k]), key(t[(k + 1) % 3])
                for j in edge_tris[tuple(sorted((a, b)))]:
                    if done[j]:
                        continue
                    u = [key(p) for p in tris[j]]
                    # A consistent neighbour runs the shared edge the other way: b then a.
                    same = any(u[m] == a and u[(m + 1) % 3] == b for m in range(3))
                    if same:
                        tris[j] = [tris[j][0], tris[j][2], tris[j][1]]
                    done[j] = True
                    stack.append(j)
    vol = sum(signed_volume(t) for t in tris)
    if vol < 0:
        for i, t in enumerate(tris):
            tris[i] = [t[0], t[2], t[1]]


def signed_volume(t):
    (a, b, c) = t
    return (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
            a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0


def normal(t):
    (a, b, c) = t
    u = [b[i] - a[i] for i in range(3)]
    v = [c[i] - a[i] for i in range(3)]
    n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    l = math.sqrt(sum(x * x for x in n)) or 1.0
    return [x / l for x in n]


def write_binary(path, name, tris):
    with open(path, "wb") as f:
        f.write(("binary STL of %s (make_meshes.py)" % name).encode().ljust(80, b" "))
        f.write(struct.pack("<I", len(tris)))
        for t in tris:
            f.write(struct.pack("<3f", *normal(t)))
            for p in t:
                f.write(struct.pack("<3f", *p))
            f.write(b"\0\0")


def write_ascii(path, name, tris):
    with open(path, "w") as f:
        f.write("solid %s\n" % name)
        for t in tris:
            f.write(" facet normal %.9e %.9e %.9e\n  outer loop\n" % tuple(normal(t)))
            for p in t:
                # The coordinates of the binary file, as its 32-bit floats hold them.
                q = struct.unpack("<3f", struct.pack("<3f", *p))
                f.write("   vertex %.9e %.9e %.9e\n" % q)
            f.write("  endloop\n endfacet\n")
        f.write("endsolid %s\n" % name)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    out = args[0] if args else HERE
    todo = (HUGE if "--huge" in sys.argv else LARGE if "--large" in sys.argv else
            DENSE if "--dense" in sys.argv else MESHES)
    os.makedirs(out, exist_ok=True)
    gmsh.initialize(["-noenv"], readConfigFiles=False)
    gmsh.option.setNumber("General.Terminal", 0)
    for name, builder, size in todo:
        tris = triangles(builder, size)
        write_binary(os.path.join(out, name + "_bin.stl"), name, tris)
        if name == "box_fillet_2k":
            write_ascii(os.path.join(out, name + "_ascii.stl"), name, tris)
        if name == "plate_20k" and not args:
            write_binary(os.path.join(HERE, "..", "..", "..", "examples", "plate.stl"), "plate", tris)
        print("%s: %d facets at %.2f mm" % (name, len(tris), size))
    gmsh.finalize()


if __name__ == "__main__":
    main()

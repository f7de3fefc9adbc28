#!/usr/bin/python3
"""Makes meshes of three parts of the OpenSCAD MCAD library, as exact solids meshed uniformly.

Each part is an OpenSCAD program using the library (Debian's openscad-mcad, in
/usr/share/openscad/libraries/MCAD). OpenSCAD turns it into CSG text, FreeCAD's OpenSCAD
importer (run by `freecadcmd`) builds the exact solid from the CSG tree (true cylinders, since
the parts ask for no fixed facet count except the hexagon of the nut) and writes it as a BREP
file, and gmsh's OpenCASCADE kernel meshes that solid's surface at one uniform element size,
with the options of make_meshes.py; the facets are turned outwards and written as binary STL.
Run from anywhere:

    /usr/bin/python3 tests/data/meshes/make_mcad.py [OUTPUT_FOLDER]

The default output folder is this one: mcad_lego_30k_bin.stl, mcad_bearing_30k_bin.stl and
mcad_nuttrap_30k_bin.stl, about 30k facets each. Needs openscad, openscad-mcad, freecad and
python3-gmsh (`scripts/deps.sh mcad`). The same versions write the same files.
"""
import os
import subprocess
import sys
import tempfile

import gmsh

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_meshes import triangles, write_binary  # noqa: E402

# name, OpenSCAD program, element size (mm) chosen for about 30k facets.
PARTS = [
    # A 2x2 brick of standard height: hollow below, with the tube between the four walls and
    # the cross of ribs; four knobs on top (15.7 x 15.7 x 9.5 mm, knobs 4.8 mm across, 2 high).
    ("lego", """use <MCAD/lego_compatibility.scad>
block(2, 2, 1, reinforcement=true, solid_bottom=false);
""", 0.4),
    # A 608 bearing (8 mm bore, 22 mm outside, 7 mm wide) with its shields sunk 0.7 mm into
    # both sides between radii 5.4 and 9.6 mm.
    ("bearing", """use <MCAD/bearing.scad>
bearing(model=608);
""", 0.335),
    # A 20 x 20 x 12 mm block with a hexagonal pocket for an M3 nut open at the top and an M3
    # bolt hole through it, counterbored 3 mm deep for the cap from below.
    ("nuttrap", """use <MCAD/nuts_and_bolts.scad>
difference() {
  translate([-10, -10, 0]) cube([20, 20, 12]);
  translate([0, 0, 12 - 2.4]) nutHole(3);
  translate([0, 0, 3]) boltHole(3, length=20);
}
""", 0.385),
]

# Run by freecadcmd: reads the CSG file named by MCAD_CSG with FreeCAD's OpenSCAD importer and
# writes the solid as a BREP file named by MCAD_BREP (freecadcmd opens its arguments as
# documents, so the names travel in the environment).
FREECAD_SCRIPT = """
import os
import FreeCAD
import importCSG
doc = FreeCAD.newDocument("part")
importCSG.insert(os.environ["MCAD_CSG"], "part")
doc.recompute()
roots = [o for o in doc.Objects if not o.InList and hasattr(o, "Shape")]
shape = roots[0].Shape
if len(roots) != 1 or len(shape.Solids) != 1 or not shape.isValid():
    raise SystemExit("not one valid solid")
shape.exportBrep(os.environ["MCAD_BREP"])
"""


def solid_brep(name, program, work):
    """Builds the part's exact solid from its OpenSCAD program; returns the BREP file's path."""
    scad = os.path.join(work, name + ".scad")
    csg = os.path.join(work, name + ".csg")
    brep = os.path.join(work, name + ".brep")
    script = os.path.join(work, "to_brep.py")
    with open(scad, "w") as f:
        f.write(program)
    with open(script, "w") as f:
        f.write(FREECAD_SCRIPT)
    subprocess.run(["openscad", "-o", csg, scad], check=True, capture_output=True)
    env = dict(os.environ, MCAD_CSG=csg, MCAD_BREP=brep)
    subprocess.run(["freecadcmd", script], check=True, capture_output=True, env=env, cwd=work)
    if not os.path.exists(brep):
        raise SystemExit("%s: FreeCAD wrote no solid" % name)
    return brep


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        breps = [(name, solid_brep(name, program, work), size) for name, program, size in PARTS]
        gmsh.initialize(["-noenv"], readConfigFiles=False)
        gmsh.option.setNumber("General.Terminal", 0)
        for name, brep, size in breps:
            tris = triangles(lambda occ, path=brep: occ.importShapes(path), size)
            full = "mcad_%s_30k" % name
            write_binary(os.path.join(out, full + "_bin.stl"), full, tris)
            print("%s: %d facets at %.3f mm" % (full, len(tris), size))
        gmsh.finalize()


if __name__ == "__main__":
    main()

#pragma once
// Tessellated test shapes as triangle soups: 9 doubles per facet (three corners x, y, z),
// facets oriented counter-clockwise seen from outside (normals point out).

#include <vector>

struct Soup {
    std::vector<double> corners;  // 9 per facet
    int facetCount() const { return static_cast<int>(corners.size() / 9); }
};

// An axis-aligned box [x0,x1]x[y0,y1]x[z0,z1]; every face split into n x n squares of two
// triangles (12 n^2 facets). Shared corners are bit-identical.
Soup makeBox(double x0, double y0, double z0, double x1, double y1, double z1, int n = 1);

// A closed cylinder of radius r and height h about the z axis (base at z = 0): `around`
// segments round, `along` rows of side quads, caps fanned from their centres.
Soup makeCylinder(double r, double h, int around, int along);

// A sphere of radius r about the origin from a latitude-longitude grid: `rings` latitude bands
// (>= 2) and `around` longitude segments (>= 3); poles are fanned.
Soup makeSphere(double r, int rings, int around);

// A box [-a,a] x [-b,b] x [0,h] pierced along z by a centred round through hole of radius rh
// (rh < min(a, b)): n segments per side of the rectangular outline, 4n round the hole (hole point
// k lies on the ray from the axis through outline point k), `rings` rows from the hole to the
// outline on the top and bottom faces, `rows` rows up the sides and the hole wall. Facets come
// face by face: bottom (-z), top (+z), the four sides, the hole wall (facing the axis). Closed and
// outward oriented, genus 1; shared corners are bit-identical. A small h gives a plate with a hole.
Soup makeBoxWithHole(double a, double b, double h, double rh, int n, int rings = 2, int rows = 1);

// A capsule: the side of a cylinder of radius r about the z axis from z = 0 to z = h, capped by
// half spheres (poles at z = -r and z = h + r). `around` segments round, `caprings` latitude bands
// per cap (poles fanned), `along` rows of side quads. Closed and outward oriented.
Soup makeCapsule(double r, double h, int around, int caprings, int along);

// A torus about the z axis: tube radius r round the circle of radius R (> r) in z = 0; `around`
// segments about the z axis, `tube` segments round the tube. Closed and outward oriented.
Soup makeTorus(double R, double r, int around, int tube);

// Appends the facets of b to a.
void appendSoup(Soup* a, const Soup& b);

// A block [-a,a] x [-b,b] x [0,h] whose four vertical edges are rounded with radius rc and whose
// top and bottom rims are filleted with radius rf (rf < rc, 2 rf < h), pierced along z by a
// centred through hole of radius rh (rh < b - rf). Cross-sections at inset s are rounded
// rectangles of half sizes a - s, b - s and corner radius rc - s. n sets the resolution: quarter
// arcs of n segments, long sides 3n/2, short sides 3n/4, fillets n/2 (each at least 1).
// Closed and outward oriented, genus 1; shared corners are bit-identical.
Soup makeFilletedBlockWithHole(double a, double b, double h, double rc, double rf, double rh,
                               int n);

#pragma once
// Free-form parts for the simple and sweep group tests: a surface that is no primitive, made in
// code from its own formula, cut into several fragments of one pattern, with walls standing on
// its edges at a crease. Each part knows its formula, so a test tells the polygons of the surface
// from those of the walls by geometry alone.

#include <array>
#include <vector>

#include "mesh/curvprop.h"
#include "segment/classes.h"
#include "tests/classify/shape_fixtures.h"

// A fragmented part with what the group finders read besides the mesh: fragment properties
// (area), patterns, in-chart flags and curvature properties of the mesh (taken as a run takes
// them, with the creases marked as sharp edges). The polygons within the curvature ball's radius
// of a crease are out of chart (flag 0): their curvature mixes in the wall's.
struct FreeformPart {
    FragmentedMesh fm;
    int surfaceFrags =
        0;  // fragments 1..surfaceFrags cover the free-form surface; the rest are walls
    std::vector<FragProp> prop;          // nfrag + 1, area of every fragment
    std::vector<FragPattern> pattern;    // nfrag + 1, zone 1, the given shape, chart 1
    std::vector<unsigned char> inchart;  // one per loop
    GeomProp geom;
};

// The height surface z = y^2 / 80 + x^2 / 800 over [0, 60] x [-15, 15]: its larger curvature runs
// across the part (along y), its smaller along it. 48 x 24 squares, cut across y into three bands
// of 8 rows (fragments 1, 2, 3 from y = -15); fragment 4 is a wall standing on the edge y = 15,
// down to z = -10 (48 x 4 rows, normal +y), at a crease of about 110 degrees. The surface's
// normals face up.
FreeformPart heightPart(int shape);
// Whether p lies on that height surface.
bool onHeightSurface(const std::array<double, 3>& p);

// A sweep: the section circle of radius kSweepSection, angles 50 to 130 degrees from the spine's
// outward radial direction towards +z, swept along the spine circle of radius kSweepSpine about
// the z axis in z = 0, spine angles -20 to 20 degrees. 24 steps along the spine, 16 across the
// section; cut along the spine into four fragments of 6 steps (1..4 by increasing spine angle).
// Two walls stand on its long edges: fragment 5 on the inner edge (section angle 130 degrees,
// facing the z axis) and fragment 6 on the outer edge (50 degrees, facing away), both vertical
// down to z = 0, 4 rows high; each meets the swept surface at a crease of 40 degrees.
constexpr double kSweepSpine = 100.0;
constexpr double kSweepSection = 20.0;
constexpr double kSweepSpineSpan = 40.0;    // degrees
constexpr double kSweepSectionSpan = 80.0;  // degrees
FreeformPart sweptPart(int shape);
// The distance of p from the spine circle (radius kSweepSpine about the z axis in z = 0).
double distanceFromSpine(const std::array<double, 3>& p);

// A step of the shape of a bearing's shield recess: a wall of radius kRingRadius about the z axis,
// 0 <= z <= kRingHeight, facing the axis, 180 steps round and 2 rows high, cut round into
// kRingParts fragments of 30 degrees (1..12 counter-clockwise from +x); a floor in z = 0 from
// radius 5.4 in to the wall's foot (fragment 13) and a rim in z = kRingHeight from the wall's top
// out to radius 11 (fragment 14), both facing +z, meet it at creases of 90 degrees. Every polygon
// of a wall fragment faces the axis at its own angle.
constexpr double kRingRadius = 9.6;
constexpr double kRingHeight = 0.7;
constexpr int kRingParts = 12;
FreeformPart ringWallPart(int shape);

// The three corners of loop l of the mesh.
std::array<std::array<double, 3>, 3> loopCorners(const MeshData& mesh, int l);

#pragma once
// Small shared steps of the simple-surface routines: a region frame in the layout the kernel's
// frame routines take, the members of one region's polygon group, and the box of local points.

#include <cstdint>

#include "mesh/mesh.h"
#include "numerics/polyset.h"
#include "segment/regionprop.h"

// The frame of a RegionProp as an origin and three axes (axis[0] = axisX, axis[1] = axisY,
// axis[2] = axisZ).
struct SimpleFrame {
    double origin[3];
    double axis[3][3];
    explicit SimpleFrame(const RegionProp& p);
    // The frame coordinates ((q - origin) . axis[k]) of the model point q.
    void toLocal(const double q[3], double out[3]) const;
    // The frame coordinates of mesh vertex v.
    void vrtxToLocal(const MeshData& mesh, int v, double out[3]) const;
};

// The members of group g of the set and their number in *count; null with count 0 when the set
// has no such group or the group's range lies outside the member list.
const int* simpleGroup(const PolygonSet& set, int g, int* count);

// box[0..5]: min and max of the first, second and third coordinates of the n local points
// (1e100 and -1e100 when n <= 0).
void simpleLocalBox(int n, const double* local, double box[6]);

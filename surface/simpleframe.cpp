/*
 * Helpers for the simple-surface routines: a frame copied from a RegionProp turns model points and
 * mesh vertices into frame coordinates, simpleGroup hands out a checked slice of the set's member
 * list, and simpleLocalBox folds local points into per-coordinate extremes.
 */
#include "surface/simpleframe.h"

#include <cstddef>

SimpleFrame::SimpleFrame(const RegionProp& p) {
    for (int d = 0; d < 3; d++) {
        origin[d] = p.origin[d];
        axis[0][d] = p.axisX[d];
        axis[1][d] = p.axisY[d];
        axis[2][d] = p.axisZ[d];
    }
}

void SimpleFrame::toLocal(const double q[3], double out[3]) const {
    const double d[3] = {q[0] - origin[0], q[1] - origin[1], q[2] - origin[2]};
    // Each output is the dot product of the offset with one axis, so the axes are used exactly as
    // they are stored.
    for (int k = 0; k < 3; k++) out[k] = d[0] * axis[k][0] + d[1] * axis[k][1] + d[2] * axis[k][2];
}

void SimpleFrame::vrtxToLocal(const MeshData& mesh, int v, double out[3]) const {
    double q[3];
    meshVrtxPoint(mesh, v, q);
    toLocal(q, out);
}

const int* simpleGroup(const PolygonSet& set, int g, int* count) {
    *count = 0;
    if (g < 0 || static_cast<std::size_t>(g) >= set.start.size() ||
        static_cast<std::size_t>(g) >= set.count.size()) {
        return nullptr;
    }
    const int s = set.start[static_cast<std::size_t>(g)];
    const int c = set.count[static_cast<std::size_t>(g)];
    // An empty group, a negative start or a range that runs past the end of the list all give null
    // with count 0.
    if (c <= 0 || s < 0 ||
        static_cast<std::size_t>(s) + static_cast<std::size_t>(c) > set.list.size()) {
        return nullptr;
    }
    *count = c;
    return set.list.data() + s;
}

void simpleLocalBox(int n, const double* local, double box[6]) {
    for (int k = 0; k < 3; k++) {
        box[2 * k] = 1e100;
        box[2 * k + 1] = -1e100;
    }
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) {
            const double x = local[3 * i + k];
            if (x < box[2 * k]) box[2 * k] = x;
            if (x > box[2 * k + 1]) box[2 * k + 1] = x;
        }
    }
}

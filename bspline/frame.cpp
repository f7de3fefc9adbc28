/*
 * Changes a surface's control net, in place, between model coordinates and a local frame.
 * cagdTranLcBsf projects each net point onto the axes through cagdPntToLocal, and cagdTranGlBsf
 * rebuilds each point as the origin plus a combination of the axes. Both walk the same point count
 * from netPoints. The two undo each other when the axes are orthonormal.
 */
#include "bspline/frame.h"

#include <algorithm>
#include <cstddef>

// The number of net points that are present: ncpu * ncpv, at most what the array holds.
static std::size_t netPoints(const Bsf& s) {
    if (s.ncpu <= 0 || s.ncpv <= 0) return 0;
    const std::size_t n = static_cast<std::size_t>(s.ncpu) * static_cast<std::size_t>(s.ncpv);
    return std::min(n, s.cp.size() / 3);
}

int cagdTranLcBsf(const double origin[3], const double axis[3][3], Bsf* s) {
    const std::size_t n = netPoints(*s);
    for (std::size_t p = 0; p < n; p++) {
        double* q = &s->cp[3 * p];
        const double d[3] = {q[0], q[1], q[2]};
        cagdPntToLocal(origin, axis, d, q);
    }
    return 0;
}

int cagdTranGlBsf(const double origin[3], const double axis[3][3], Bsf* s) {
    const std::size_t n = netPoints(*s);
    for (std::size_t p = 0; p < n; p++) {
        double* q = &s->cp[3 * p];
        // The copy keeps the local coordinates intact while q[0] and q[1] are overwritten by the
        // loop below.
        const double l[3] = {q[0], q[1], q[2]};
        for (int c = 0; c < 3; c++) {
            q[c] = origin[c] + l[0] * axis[0][c] + l[1] * axis[1][c] + l[2] * axis[2][c];
        }
    }
    return 0;
}

void cagdPntToLocal(const double origin[3], const double axis[3][3], const double* p, double* q) {
    const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
    for (int k = 0; k < 3; k++) q[k] = d[0] * axis[k][0] + d[1] * axis[k][1] + d[2] * axis[k][2];
}

#pragma once
// Small queries on curve and surface records, shared by the modules that walk trimming loops and
// bounds: whether a record holds what its counts say, how far a control net reaches beyond a box,
// its end points, and the foot of a point on a surface.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "bspline/project.h"
#include "bspline/records.h"

// Whether c has control points and its point array holds all ncp of them.
inline bool hasPoints(const Bcv& c) {
    return c.ncp > 0 && c.cp.size() >= 3 * static_cast<std::size_t>(c.ncp);
}

// Whether c has segments and its breakpoint array holds all nsgm + 1 of them.
inline bool hasRange(const Bcv& c) {
    return c.nsgm > 0 && c.brk.size() > static_cast<std::size_t>(c.nsgm);
}

// Whether s has segments in both directions and both breakpoint arrays hold them all.
inline bool hasDomain(const Bsf& s) {
    return s.nsgmu > 0 && s.nsgmv > 0 && s.brku.size() > static_cast<std::size_t>(s.nsgmu) &&
           s.brkv.size() > static_cast<std::size_t>(s.nsgmv);
}

// How far the control net of s reaches beyond the box lo..hi: the largest amount by which a
// control point coordinate lies below lo or above hi: 0 for a net inside the box, infinity when
// a coordinate is not a number.
inline double netReach(const Bsf& s, const double lo[3], const double hi[3]) {
    double reach = 0.0;
    for (std::size_t i = 0; i + 2 < s.cp.size(); i += 3) {
        for (std::size_t k = 0; k < 3; k++) {
            const double x = s.cp[i + k];
            if (std::isnan(x)) return HUGE_VAL;
            reach = std::max({reach, lo[k] - x, x - hi[k]});
        }
    }
    return reach;
}

// How far the control net of s reaches beyond the box of the n points pts (x y z each), as
// netReach; 0 for no point.
inline double netReachBeyond(const Bsf& s, int n, const double* pts) {
    if (n < 1) return 0.0;
    double lo[3] = {pts[0], pts[1], pts[2]}, hi[3] = {pts[0], pts[1], pts[2]};
    for (std::size_t i = 1; i < static_cast<std::size_t>(n); i++) {
        for (std::size_t k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], pts[3 * i + k]);
            hi[k] = std::max(hi[k], pts[3 * i + k]);
        }
    }
    return netReach(s, lo, hi);
}

// The first and the last control point of c (c must have points).
inline const double* firstPoint(const Bcv& c) {
    return c.cp.data();
}
inline const double* lastPoint(const Bcv& c) {
    return c.cp.data() + 3 * static_cast<std::size_t>(c.ncp - 1);
}

// The foot of p on s: start parameters, then Newton steps. Writes uv and foot. Returns the status
// of the first step that failed, else 0.
inline int projectOnSurface(const Bsf& s, const double p[3], double uv[2], double foot[3]) {
    const int st = cagdProjPntBsfInit(s, p, uv, foot);
    if (st != 0) return st;
    return cagdProjPntBsf(s, p, uv, foot);
}

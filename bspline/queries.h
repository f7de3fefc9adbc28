#pragma once
// Small queries on curve and surface records, shared by the modules that walk trimming loops and
// bounds: whether a record holds what its counts say, its end points, and the foot of a point on
// a surface.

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

#include "bspline/widen.h"

#include <cstddef>

#include "bspline/knots.h"
#include "runtime/trace.h"

static constexpr int kTraceOneExpandBaseSurf = 16327;
static constexpr int kTraceExpandBaseSurf = 26327;

// The status of cagdExpandBsf for a surface that is not a complete record; also given here when
// the breakpoints that define the domain are missing.
static constexpr int kIncompleteSurface = 9;

// The widening of one surface, shared by both entry points.
static int widenSurface(double f, Bsf* s) {
    if (s->nsgmu < 1 || s->nsgmv < 1 || s->brku.size() <= static_cast<std::size_t>(s->nsgmu) ||
        s->brkv.size() <= static_cast<std::size_t>(s->nsgmv)) {
        return kIncompleteSurface;
    }
    const double umin = s->brku[0];
    const double umax = s->brku[s->nsgmu];
    const double vmin = s->brkv[0];
    const double vmax = s->brkv[s->nsgmv];
    const double du = (umax - umin) * f;
    const double dv = (vmax - vmin) * f;
    const double urange[2] = {umin - du, umax + du};
    const double vrange[2] = {vmin - dv, vmax + dv};
    return cagdExpandBsf(urange, vrange, s);
}

int srfitOneExpandBaseSurf(double f, Bsf* s) {
    TraceFrame trace(kTraceOneExpandBaseSurf, "srfitOneExpandBaseSurf");
    const int status = widenSurface(f, s);
    if (status != 0) traceError(kTraceOneExpandBaseSurf, status);
    return status;
}

int srfitExpandBaseSurf(double f, int n, const int* flags, Bsf* surfaces) {
    TraceFrame trace(kTraceExpandBaseSurf, "srfitExpandBaseSurf");
    for (int i = 1; i <= n; i++) {
        if (flags[i] == 0) continue;
        Bsf& s = surfaces[i];
        if (s.nwgtu * s.nwgtv > 0) continue;
        widenSurface(f, &s);
    }
    return 0;
}

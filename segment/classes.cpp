/*
 * Checks class and type codes against the accepted lists, and allocates and releases the per-class
 * fragment maps of the initial groups, each under its own trace frame.
 */
#include "segment/classes.h"

#include <cstddef>
#include <exception>

#include "runtime/trace.h"

static constexpr int kTraceAlcGroup = 29011;
static constexpr int kTraceFreGroup = 27026;

bool chartClassKnown(int code) {
    return code == kChartNone || (code >= kChartPlane && code <= kChartFillet) ||
           code == kChartSimple || code == kChartSweep || code == kChartRotation ||
           code == kChartSemiRotation;
}

bool regionTypeKnown(int code) {
    return (code >= kRegionNone && code <= kRegionCone) ||
           (code >= kRegionPlane2 && code <= kRegionCone2) || code == kRegionRotation ||
           (code >= kRegionSemiRotation && code <= kRegionFillet3) || code == kRegionStream ||
           (code >= kRegionSimple && code <= kRegionLeftover) ||
           (code >= kRegionColour0 && code <= kRegionColour5);
}

int srfit2AlcInitGroup(int nfrag, InitGroup* group) {
    // The frame closes on every return, so each error below is written under this frame.
    TraceFrame frame(kTraceAlcGroup, "srfit2AlcInitGroup");
    *group = InitGroup{};
    // A negative count is refused before any allocation, with the record already cleared.
    if (nfrag < 0) {
        traceError(kTraceAlcGroup, 1);
        return 1;
    }
    try {
        // For nfrag 3, each of the nine maps gets four zeros, and entry 0 stays unused.
        for (std::vector<int>& m : group->map) m.assign(static_cast<std::size_t>(nfrag) + 1, 0);
    } catch (const std::exception&) {
        *group = InitGroup{};
        traceError(kTraceAlcGroup, 1);
        return 1;
    }
    return 0;
}

int srfit2FreInitGroup(InitGroup* group) {
    TraceFrame frame(kTraceFreGroup, "srfit2FreInitGroup");
    *group = InitGroup{};
    return 0;
}

/*
 * Fills the initial group slots for the level-2 and level-3 passes. Both passes begin with
 * findFirstGroups, which checks that every slot's map can hold nfrag + 1 entries, derives one
 * in-chart flag per mesh loop from the chart map and the fragment patterns, and runs the plane,
 * sphere, cylinder and fillet finders. Each finder writes only its own slot through RUN_FINDER:
 * its map in place and its count into group->num. The level-2 pass adds the simple, sweep and base
 * finders. The level-3 pass adds, with errinfo, the stream finder when param.streamflg is
 * non-zero, then its own simple, sweep and base finders; the first failing finder ends the pass.
 */
#include "classify/initgroup.h"

#include <cstddef>
#include <vector>

#include "classify/freegroup.h"
#include "classify/groupfind.h"
#include "runtime/trace.h"

static constexpr int kTraceInitGroup = 26551;

// Whether every map of group holds nfrag + 1 entries.
static bool mapsFit(int nfrag, const InitGroup& group) {
    // A negative nfrag fails. Each map must cover slot 0 as well as fragments 1..nfrag, since
    // srfitGrowFragmentGroups zeroes map[0..nfrag].
    if (nfrag < 0) return false;
    for (const std::vector<int>& m : group.map) {
        if (m.size() < static_cast<std::size_t>(nfrag) + 1) return false;
    }
    return true;
}

// The in-chart flags of the mesh's loops (see the header).
static std::vector<unsigned char> inChartFlags(const MeshData& mesh, int nfrag,
                                               const PolygonSet& frags, const FragPattern* pattern,
                                               const int* chartmap) {
    const int nloop = mesh.loop.num;
    // One flag per loop, all starting at 0; a non-positive loop count gives an empty array.
    std::vector<unsigned char> flags(static_cast<std::size_t>(nloop > 0 ? nloop : 0), 0);
    if (pattern == nullptr || chartmap == nullptr) return flags;
    for (int i = 1; i <= nfrag; i++) {
        const int c = pattern[i].chart;
        // Fragments without a zone or a chart flag none of their polygons.
        if (pattern[i].zone == 0 || c == 0) continue;
        const std::size_t g = static_cast<std::size_t>(i);
        if (g >= frags.start.size() || g >= frags.count.size()) continue;
        for (int k = 0; k < frags.count[g]; k++) {
            const std::size_t at = static_cast<std::size_t>(frags.start[g] + k);
            if (at >= frags.list.size()) break;
            const int p = frags.list[at];
            if (p < 0 || p >= nloop) continue;
            // Example: fragment 4 with chart 2 holds polygons 10 and 11, where chartmap[10] = 2
            // and chartmap[11] = 5; polygon 10 is flagged and polygon 11 is not.
            if (chartmap[p] == c) flags[static_cast<std::size_t>(p)] = 1;
        }
    }
    return flags;
}

// Runs a finder writing slot k; on failure reports it under the routine's own number.
#define RUN_FINDER(k, call)                      \
    do {                                         \
        int found = 0;                           \
        int* map = group->map[k].data();         \
        const int status = (call);               \
        if (status != 0) {                       \
            traceError(kTraceInitGroup, status); \
            return status;                       \
        }                                        \
        group->num[k] = found;                   \
    } while (0)

// The opening shared by both levels: checks the group maps (status 1 when one is short), sets the
// in-chart flags into *flags, and runs the plane, sphere, cylinder and fillet finders. Returns 0
// or the first non-zero status, reported under the routine's own number.
static int findFirstGroups(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                           const RegionParam& param, int nfrag, const PolygonSet& frags,
                           const FragProp* prop, int adjrow, const unsigned char* adjbits,
                           const FragPattern* pattern, const int* chartmap,
                           std::vector<unsigned char>* flags, InitGroup* group) {
    // Checked before any finder runs, so a short map never receives writes.
    if (!mapsFit(nfrag, *group)) {
        traceError(kTraceInitGroup, 1);
        return 1;
    }
    *flags = inChartFlags(mesh, nfrag, frags, pattern, chartmap);
    const unsigned char* in = flags->data();
    // RUN_FINDER declares the locals found and map that each call refers to, and a failure returns
    // from this function at once, leaving later slots unwritten.
    RUN_FINDER(kGroupPlane, srfit2FindPlaneGroup(mesh, pprop, geom, param, nfrag, frags, prop,
                                                 adjrow, adjbits, pattern, in, &found, map));
    RUN_FINDER(kGroupSphere, srfit2FindSphereGroup(mesh, pprop, geom, param, nfrag, frags, prop,
                                                   adjrow, adjbits, pattern, in, &found, map));
    RUN_FINDER(kGroupCylinder, srfit2FindCylinderGroup(mesh, pprop, geom, param, nfrag, frags, prop,
                                                       adjrow, adjbits, pattern, in, &found, map));
    RUN_FINDER(kGroupFillet, srfit2FindFilletGroup(mesh, pprop, geom, param, nfrag, frags, prop,
                                                   adjrow, adjbits, pattern, in, &found, map));
    return 0;
}

int srfit2DefInitGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                       const RegionParam& param, int nfrag, const PolygonSet& frags,
                       const FragProp* prop, int adjrow, const unsigned char* adjbits,
                       const FragPattern* pattern, const int* chartmap, InitGroup* group) {
    TraceFrame frame(kTraceInitGroup, "srfit2DefInitGroup");
    std::vector<unsigned char> flags;
    const int first = findFirstGroups(mesh, pprop, geom, param, nfrag, frags, prop, adjrow, adjbits,
                                      pattern, chartmap, &flags, group);
    // A failure in the shared opening has already been reported, so its status is passed on
    // unchanged.
    if (first != 0) return first;
    const unsigned char* in = flags.data();
    RUN_FINDER(kGroupSimple, srfit2FindSimpleGroup(mesh, pprop, geom, param, nfrag, frags, prop,
                                                   adjrow, adjbits, pattern, in, &found, map));
    RUN_FINDER(kGroupSweep, srfit2FindSweepGroup(mesh, pprop, geom, param, nfrag, frags, prop,
                                                 adjrow, adjbits, pattern, in, &found, map));
    RUN_FINDER(kGroupBase, srfit2FindBaseGroup(mesh, pprop, geom, param, nfrag, frags, prop, adjrow,
                                               adjbits, pattern, in, &found, map));
    return 0;
}

int srfit3DefInitGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                       const RegionParam& param, const ErrorInfo& errinfo, int nfrag,
                       const unsigned char* fragflag, const PolygonSet& frags, const FragProp* prop,
                       int adjrow, const unsigned char* adjbits, const FragPattern* pattern,
                       const int* chartmap, InitGroup* group) {
    TraceFrame frame(kTraceInitGroup, "srfit3DefInitGroup");
    std::vector<unsigned char> flags;
    const int first = findFirstGroups(mesh, pprop, geom, param, nfrag, frags, prop, adjrow, adjbits,
                                      pattern, chartmap, &flags, group);
    if (first != 0) return first;
    const unsigned char* in = flags.data();
    // The stream count is zeroed before the flag test, so it reads 0 when stream finding is off;
    // the stream map keeps whatever it held.
    group->num[kGroupStream] = 0;
    if (param.streamflg != 0) {
        RUN_FINDER(kGroupStream,
                   srfit3FindStreamGroup(mesh, pprop, geom, param, errinfo, nfrag, fragflag, frags,
                                         prop, adjrow, adjbits, pattern, in, &found, map));
    }
    // Runs whether or not the stream finder ran.
    RUN_FINDER(kGroupSimple,
               srfit3FindSimpleGroup(mesh, pprop, geom, param, errinfo, nfrag, frags, prop, adjrow,
                                     adjbits, pattern, in, &found, map));
    RUN_FINDER(kGroupSweep, srfit3FindSweepGroup(mesh, pprop, geom, param, errinfo, nfrag, frags,
                                                 prop, adjrow, adjbits, pattern, in, &found, map));
    RUN_FINDER(kGroupBase, srfit3FindBaseGroup(mesh, pprop, geom, param, errinfo, nfrag, frags,
                                               prop, adjrow, adjbits, pattern, in, &found, map));
    return 0;
}

/*
 * Runs the extraction of each shape class through one shared path: a public routine packs its
 * arguments into an ExtractInput, extractKind opens the trace frame, and extractGroups does the
 * rest. extractGroups clears accept (and prims), writes the before view of groupOf, dispatches by
 * Merging to the base or a primitive merging, writes the after view of fraggroup and, for
 * cylinders only, applies the plausibility filter. The general extraction builds its own
 * one-fragment groups first and enters extractGroups directly. Base merging claims fragments group
 * by group through one taken array, so an earlier accepted group keeps the fragments it grew over.
 */
#include "classify/shapeextract.h"

#include <cstddef>
#include <vector>

#include "bspline/records.h"
#include "classify/baseexpand.h"
#include "classify/primmerge.h"
#include "runtime/trace.h"
#include "segment/objview.h"
#include "segment/proxy.h"

// Trace code shared by every routine here, both for the frame and for the error report.
static constexpr int kTraceExtract = 26129;

// Views are written from this sys.extraout on.
static constexpr int kViewLevel = 2;

// Plausible cylinders: span in degrees, radius in model units.
static constexpr double kMinSpan = 30.0;
static constexpr double kMinRadius = 5.0;
static constexpr double kMaxRadius = 100.0;

namespace {

// The inputs every extraction shares.
struct ExtractInput {
    // References to the caller's objects; an ExtractInput is built on the stack of each public
    // routine and ends with that call, so it never outlives them.
    const MeshData& mesh;
    const PolygonProp& prop;
    const GenShapeParam& gsp;
    const RegionParam& rp;
    int nfrag;
    const PolygonSet& frags;
    const FragmentClass* fclass;
    int rowlen;
    const unsigned char* bits;
};

// Selects the merging routine in runMerging; Base serves the simple, sweep, base and general
// classes, and only the other three take prims.
enum class Merging { Base, Plane, Sphere, Cylinder };

// The views of one class.
struct Views {
    // View of the input groupOf, written before merging; after names the view of fraggroup written
    // once merging is done.
    const char* before;
    const char* after;
};

}  // namespace

// Writes one view when sys.extraout asks for it; returns its status (0 when none is written).
static int writeView(const ExtractInput& in, int n, const int* groups, const char* name) {
    // Below level 2 no file is touched and the status is 0, so the views cannot fail an ordinary
    // run.
    if (in.rp.extraout < kViewLevel) return 0;
    return poly2WriteDomainObjFile(in.mesh, in.nfrag, in.frags, n, groups, name);
}

// Runs the merging step of the class.
static int runMerging(Merging kind, const ExtractInput& in, int n, const int* groupOf,
                      unsigned char* accept, int* fraggroup, PrimitiveDef* prims) {
    // The primitive routines take fclass after bits, while the base routine takes it before rowlen
    // and gets no prims; keep each order when a signature changes.
    switch (kind) {
        case Merging::Base:
            return srfit2ExtraBaseMerging(in.mesh, in.prop, in.gsp, in.rp, in.nfrag, in.frags,
                                          in.fclass, in.rowlen, in.bits, n, groupOf, accept,
                                          fraggroup);
        case Merging::Plane:
            return srfit2ExtraPlaneMerging(in.mesh, in.prop, in.gsp, in.rp, in.nfrag, in.frags,
                                           in.rowlen, in.bits, in.fclass, n, groupOf, accept, prims,
                                           fraggroup);
        case Merging::Sphere:
            return srfit2ExtraSphereMerging(in.mesh, in.prop, in.gsp, in.rp, in.nfrag, in.frags,
                                            in.rowlen, in.bits, in.fclass, n, groupOf, accept,
                                            prims, fraggroup);
        case Merging::Cylinder:
            return srfit2ExtraCylinderMerging(in.mesh, in.prop, in.gsp, in.rp, in.nfrag, in.frags,
                                              in.rowlen, in.bits, in.fclass, n, groupOf, accept,
                                              prims, fraggroup);
    }
    return 0;
}

void srfit2FilterCylinderShape(int nfrag, int n, const PrimitiveDef* prims, unsigned char* accept,
                               int* fraggroup) {
    // Groups are numbered from 1; entry 0 of accept and prims is never read.
    for (int i = 1; i <= n; i++) {
        if (accept[i] == 0) continue;
        const PrimitiveDef& c = prims[i];
        const double span = c.angmax - c.angmin;
        // All three tests must hold to keep the group, and a NaN fails every comparison, so it is
        // rejected. Example: span 45 with radius 120 fails the radius test and the group is
        // dropped.
        if (span >= kMinSpan && c.radius >= kMinRadius && c.radius <= kMaxRadius) continue;
        accept[i] = 0;
        // Each rejected group costs one scan of all nfrag entries, which frees its fragments for
        // later classes.
        for (int k = 1; k <= nfrag; k++)
            if (fraggroup[k] == i) fraggroup[k] = 0;
    }
}

// The steps shared by the extractions of groups: clear, view, merge, view (and the cylinder
// filter), under the caller's trace frame.
static int extractGroups(Merging kind, const Views& views, const ExtractInput& in, int n,
                         const int* groupOf, unsigned char* accept, int* fraggroup,
                         PrimitiveDef* prims) {
    // A negative n is clamped so that the clearing loops write only entry 0.
    const int ng = n > 0 ? n : 0;
    for (int i = 0; i <= ng; i++) accept[i] = 0;
    // Primitives are reset before merging, so a group the merging never fits keeps a default
    // PrimitiveDef.
    if (prims != nullptr)
        for (int i = 0; i <= ng; i++) prims[i] = PrimitiveDef{};
    // A failed before view returns before any merging, leaving accept cleared and fraggroup as the
    // caller passed it.
    int status = writeView(in, n, groupOf, views.before);
    if (status != 0) return status;
    status = runMerging(kind, in, n, groupOf, accept, fraggroup, prims);
    if (status != 0) return status;
    // The after view is given the group count n but shows fraggroup, the per-fragment result of
    // the merging.
    status = writeView(in, n, fraggroup, views.after);
    if (status != 0) return status;
    // The filter runs after the after view, so that view still shows cylinders it will reject, and
    // a failed view skips the filter.
    if (kind == Merging::Cylinder)
        srfit2FilterCylinderShape(in.nfrag, ng, prims, accept, fraggroup);
    return 0;
}

static int extractKind(const char* name, Merging kind, const Views& views, const ExtractInput& in,
                       int n, const int* groupOf, unsigned char* accept, int* fraggroup,
                       PrimitiveDef* prims) {
    // The frame spans the whole extraction, so the merging's own frame nests inside it; an error
    // is traced here once and returned unchanged.
    TraceFrame trace(kTraceExtract, name);
    const int status = extractGroups(kind, views, in, n, groupOf, accept, fraggroup, prims);
    if (status != 0) traceError(kTraceExtract, status);
    return status;
}

int srfit2ExtraSimpleShape(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                           const RegionParam& rp, int nfrag, const PolygonSet& frags,
                           const FragmentClass* fclass, int rowlen, const unsigned char* bits,
                           int n, const int* groupOf, unsigned char* accept, int* fraggroup) {
    const ExtractInput in{mesh, prop, gsp, rp, nfrag, frags, fclass, rowlen, bits};
    // No prims: extractGroups skips their reset and the base merging receives none. The sweep and
    // base routines below differ only in their trace name and view names.
    return extractKind("srfit2ExtraSimpleShape", Merging::Base,
                       {"simple_domain1.obj", "simple_domain2.obj"}, in, n, groupOf, accept,
                       fraggroup, nullptr);
}

int srfit2ExtraSweepShape(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                          const RegionParam& rp, int nfrag, const PolygonSet& frags,
                          const FragmentClass* fclass, int rowlen, const unsigned char* bits, int n,
                          const int* groupOf, unsigned char* accept, int* fraggroup) {
    const ExtractInput in{mesh, prop, gsp, rp, nfrag, frags, fclass, rowlen, bits};
    return extractKind("srfit2ExtraSweepShape", Merging::Base,
                       {"sweep_domain1.obj", "sweep_domain2.obj"}, in, n, groupOf, accept,
                       fraggroup, nullptr);
}

int srfit2ExtraBaseShape(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                         const RegionParam& rp, int nfrag, const PolygonSet& frags,
                         const FragmentClass* fclass, int rowlen, const unsigned char* bits, int n,
                         const int* groupOf, unsigned char* accept, int* fraggroup) {
    const ExtractInput in{mesh, prop, gsp, rp, nfrag, frags, fclass, rowlen, bits};
    return extractKind("srfit2ExtraBaseShape", Merging::Base,
                       {"base_domain1.obj", "base_domain2.obj"}, in, n, groupOf, accept, fraggroup,
                       nullptr);
}

int srfit2ExtraGeneralShape(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                            const RegionParam& rp, int nfrag, const PolygonSet& frags,
                            const FragmentClass* fclass, int rowlen, const unsigned char* bits,
                            unsigned char* accept, int* fraggroup) {
    // The frame is opened here instead of through extractKind because the groups must be built
    // first, inside the frame.
    TraceFrame trace(kTraceExtract, "srfit2ExtraGeneralShape");
    const int nf = nfrag > 0 ? nfrag : 0;
    // Cleared over nfrag + 1 entries, more than the n + 1 that extractGroups clears, since n can
    // reach nfrag.
    for (int k = 0; k <= nf; k++) accept[k] = 0;
    std::vector<int> groupOf(static_cast<std::size_t>(nf) + 1, 0);
    int n = 0;
    for (int k = 1; k <= nf; k++) {
        const std::size_t i = static_cast<std::size_t>(k);
        // A fragment beyond the polygon set counts as having no polygon and gets no group.
        const bool hasPolygon = i < frags.count.size() && frags.count[i] > 0;
        // Example: shapes 0, 5, 0, 0 for fragments 1..4 with fragment 4 empty make fragment 1
        // group 1 and fragment 3 group 2, so n is 2.
        if (fclass[k].shape == 0 && hasPolygon) groupOf[i] = ++n;
    }
    const ExtractInput in{mesh, prop, gsp, rp, nfrag, frags, fclass, rowlen, bits};
    // extractGroups does not trace its own errors, so the status is reported here.
    const int status = extractGroups(Merging::Base, {"general_domain1.obj", "general_domain2.obj"},
                                     in, n, groupOf.data(), accept, fraggroup, nullptr);
    if (status != 0) traceError(kTraceExtract, status);
    return status;
}

int srfit2ExtraPlaneShape(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                          const RegionParam& rp, int nfrag, const PolygonSet& frags,
                          const FragmentClass* fclass, int rowlen, const unsigned char* bits, int n,
                          const int* groupOf, unsigned char* accept, int* fraggroup,
                          PrimitiveDef* prims) {
    const ExtractInput in{mesh, prop, gsp, rp, nfrag, frags, fclass, rowlen, bits};
    // Plane groups carry prims, reset and then filled by the plane merging; the sphere and
    // cylinder routines below take the same path.
    return extractKind("srfit2ExtraPlaneShape", Merging::Plane,
                       {"plane_domain1.obj", "plane_domain2.obj"}, in, n, groupOf, accept,
                       fraggroup, prims);
}

int srfit2ExtraSphereShape(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                           const RegionParam& rp, int nfrag, const PolygonSet& frags,
                           const FragmentClass* fclass, int rowlen, const unsigned char* bits,
                           int n, const int* groupOf, unsigned char* accept, int* fraggroup,
                           PrimitiveDef* prims) {
    const ExtractInput in{mesh, prop, gsp, rp, nfrag, frags, fclass, rowlen, bits};
    return extractKind("srfit2ExtraSphereShape", Merging::Sphere,
                       {"sph_domain1.obj", "sph_domain2.obj"}, in, n, groupOf, accept, fraggroup,
                       prims);
}

int srfit2ExtraCylinderShape(const MeshData& mesh, const PolygonProp& prop,
                             const GenShapeParam& gsp, const RegionParam& rp, int nfrag,
                             const PolygonSet& frags, const FragmentClass* fclass, int rowlen,
                             const unsigned char* bits, int n, const int* groupOf,
                             unsigned char* accept, int* fraggroup, PrimitiveDef* prims) {
    const ExtractInput in{mesh, prop, gsp, rp, nfrag, frags, fclass, rowlen, bits};
    return extractKind("srfit2ExtraCylinderShape", Merging::Cylinder,
                       {"cyl_domain1.obj", "cyl_domain2.obj"}, in, n, groupOf, accept, fraggroup,
                       prims);
}

int srfit2ExtraBaseMerging(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                           const RegionParam& rp, int nfrag, const PolygonSet& frags,
                           const FragmentClass* fclass, int rowlen, const unsigned char* bits,
                           int n, const int* groupOf, unsigned char* accept, int* fraggroup) {
    TraceFrame trace(kTraceExtract, "srfit2ExtraBaseMerging");
    const int nf = nfrag > 0 ? nfrag : 0;
    const int ng = n > 0 ? n : 0;
    // Both outputs are cleared before any group is tried, so fragments of rejected groups end with
    // 0.
    for (int k = 0; k <= nf; k++) fraggroup[k] = 0;
    for (int i = 0; i <= ng; i++) accept[i] = 0;
    const std::size_t size = static_cast<std::size_t>(nf) + 1;
    std::vector<unsigned char> taken(size, 0);
    // Fragments already classified start as taken and can never seed.
    for (int k = 1; k <= nf; k++) taken[static_cast<std::size_t>(k)] = fclass[k].shape != 0;
    // Fragments by group number, ascending within each group: one pass serves every group.
    std::vector<int> first(static_cast<std::size_t>(ng) + 2, 0), members(size, 0);
    // Counting sort: first[g + 1] counts the members of group g, and the prefix sums below turn
    // first[g] .. first[g + 1] into the range of group g in members; numbers outside 1..n are left
    // out. Example: groupOf 2, 1, 2 for fragments 1..3 gives first 0, 0, 1, 3, so group 1 is
    // members[0] = 2 and group 2 is members[1..2] = 1, 3.
    for (int k = 1; k <= nf; k++)
        if (groupOf[k] >= 1 && groupOf[k] <= ng) first[static_cast<std::size_t>(groupOf[k]) + 1]++;
    for (int i = 1; i <= ng; i++)
        first[static_cast<std::size_t>(i) + 1] += first[static_cast<std::size_t>(i)];
    {
        // A copy, so that first keeps the start offsets while fill advances as slots are used.
        std::vector<int> fill(first);
        for (int k = 1; k <= nf; k++)
            if (groupOf[k] >= 1 && groupOf[k] <= ng)
                members[static_cast<std::size_t>(fill[static_cast<std::size_t>(groupOf[k])]++)] = k;
    }
    // Reused for every group; each holds up to nfrag + 1 fragments.
    std::vector<int> seeds(size, 0), grown(size, 0);
    for (int i = 1; i <= ng; i++) {
        int nseed = 0;
        for (int j = first[static_cast<std::size_t>(i)]; j < first[static_cast<std::size_t>(i) + 1];
             j++) {
            const int k = members[static_cast<std::size_t>(j)];
            // A fragment grown into an earlier accepted group is no seed here, so the earlier
            // group keeps a shared fragment.
            if (taken[static_cast<std::size_t>(k)] == 0)
                seeds[static_cast<std::size_t>(nseed++)] = k;
        }
        // A group whose fragments are all taken is never expanded and stays unaccepted.
        if (nseed == 0) continue;
        int ngrown = 0, made = 0;
        // A fresh proxy and surface for each group, so no fit carries over to the next.
        PolyProxy proxy{};
        Bsf surface;
        const int status = srfit2ExpandBaseSurf(mesh, prop, nfrag, frags, rowlen, bits, rp,
                                                gsp.shapeval, taken.data(), nseed, seeds.data(),
                                                &ngrown, grown.data(), &made, &proxy, &surface);
        // A failing status or an expansion that made no surface only leaves the group unaccepted;
        // no error is passed up.
        if (status == 0 && made != 0) {
            accept[i] = 1;
            for (int j = 0; j < ngrown; j++) {
                const int f = grown[static_cast<std::size_t>(j)];
                // The grown list can hold fragments outside group i's input; each becomes taken
                // and owned by i.
                taken[static_cast<std::size_t>(f)] = 1;
                fraggroup[f] = i;
            }
        }
        // Released after every expansion, whether the group was accepted or not.
        cagdFreBsf(&surface);
    }
    return 0;
}

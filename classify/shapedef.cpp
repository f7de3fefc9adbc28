/*
 * Turns the fragment groups of an InitGroup into numbered shape regions, writing each region's
 * RegionInfo entry and each member fragment's FragmentClass entry. For every group class an
 * extraction routine decides which groups are accepted and which group each fragment finally
 * belongs to. assignGroups then numbers the accepted groups consecutively through the shared
 * counter. defineShapes fixes the order: fillet groups, level-4 stream groups, plane, sphere and
 * cylinder primitives, the listed general classes, and last the general class over all fragments.
 * Any nonzero status stops the sequence, and regions made before it stay written.
 */
#include "classify/shapedef.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

#include "classify/shapeextract.h"
#include "runtime/trace.h"

// Trace number shared by every public entry of this file.
static constexpr int kTraceDefine = 26130;

// A region would be numbered beyond the RegionInfo array.
static constexpr int kRegionCapacity = 5;
// The FragmentClass array or a used InitGroup map is shorter than nfrag + 1.
static constexpr int kShortArray = 6;

namespace {

// The fragments of each group 1..n of one group map, ascending within each group: group g is
// members[first[g]] .. members[first[g + 1] - 1].
struct GroupMembers {
    // Holds n + 2 offsets; first[g] is where group g starts and first[n + 1] is the total count of
    // bucketed fragments.
    std::vector<int> first;
    // Fragment numbers laid out group after group, ascending within each group because fragments
    // are visited in ascending order.
    std::vector<int> members;
};

// How the fragments of a made region are written.
struct Assignment {
    int type;       // RegionType of the region and shape of its fragments
    int zone;       // ShapeZone of its fragments
    // Also makes an accepted group that owns no fragment still get its type and PrimitiveDef.
    bool whole;     // also clear the two words after the region number
    bool nullPrim;  // clear the region's PrimitiveDef (fillet regions)
};

// Everything the workers share.
struct DefineInput {
    // Holds references only, so it lives on the stack of one public entry and must not outlive
    // that call's arguments.
    const MeshData& mesh;
    const PolygonProp& prop;
    const GenShapeParam& gsp;
    const RegionParam& rp;
    int nfrag;
    const PolygonSet& frags;
    int rowlen;
    const unsigned char* bits;
    const InitGroup& group;
};

using GroupExtraction = int (*)(const MeshData&, const PolygonProp&, const GenShapeParam&,
                                const RegionParam&, int, const PolygonSet&, const FragmentClass*,
                                int, const unsigned char*, int, const int*, unsigned char*, int*);
using PrimitiveExtraction = int (*)(const MeshData&, const PolygonProp&, const GenShapeParam&,
                                    const RegionParam&, int, const PolygonSet&,
                                    const FragmentClass*, int, const unsigned char*, int,
                                    const int*, unsigned char*, int*, PrimitiveDef*);

}  // namespace

// Buckets the fragments 1..nfrag by their group number 1..n in map (other numbers are passed
// over): one pass over the fragments serves every group.
static GroupMembers bucketByGroup(int nfrag, int n, const int* map) {
    GroupMembers g;
    // A negative group count is treated as zero groups, so first still has two entries and members
    // stays empty.
    const int ng = n > 0 ? n : 0;
    g.first.assign(static_cast<std::size_t>(ng) + 2, 0);
    for (int k = 1; k <= nfrag; k++)
        if (map[k] >= 1 && map[k] <= ng) g.first[static_cast<std::size_t>(map[k]) + 1]++;
    for (int i = 1; i <= ng; i++)
        g.first[static_cast<std::size_t>(i) + 1] += g.first[static_cast<std::size_t>(i)];
    g.members.assign(static_cast<std::size_t>(g.first[static_cast<std::size_t>(ng) + 1]), 0);
    // A separate cursor per group, so filling does not disturb the start offsets. In the example
    // members becomes 2, 1, 3.
    std::vector<int> fill(g.first);
    for (int k = 1; k <= nfrag; k++)
        if (map[k] >= 1 && map[k] <= ng)
            g.members[static_cast<std::size_t>(fill[static_cast<std::size_t>(map[k])]++)] = k;
    return g;
}

// Makes one region for every group i = 1..n (accepted ones only, when accept is given) and writes
// its fragments in map; prims (when given) supplies the region's own PrimitiveDef. A group that
// owns no fragment (a later expansion took them all, or it never had one) still takes its region
// number, so numbers follow the groups; it keeps its type and PrimitiveDef with the whole-entry
// classes (fillet, stream, primitives), while a general region without a fragment is left untyped.
// Returns 0, or kRegionCapacity when the RegionInfo array is full.
static int assignGroups(int nfrag, int n, const int* map, const unsigned char* accept,
                        const PrimitiveDef* prims, const Assignment& as, int* counter,
                        std::vector<RegionInfo>* info, std::vector<FragmentClass>* fclass) {
    const GroupMembers g = bucketByGroup(nfrag, n, map);
    for (int i = 1; i <= n; i++) {
        // A rejected group takes no region number.
        if (accept != nullptr && accept[i] == 0) continue;
        const int b = g.first[static_cast<std::size_t>(i)];
        const int e = g.first[static_cast<std::size_t>(i) + 1];
        // Region r needs entry r of info, so the next number counter + 1 must be below
        // info->size(). Example: a size of 6 allows regions 1..5, so a counter of 5 fails. A
        // negative counter also fails, and it does so before anything of this group is written.
        if (*counter < 0 || static_cast<std::size_t>(*counter) + 1 >= info->size())
            return kRegionCapacity;
        // The number is taken before the empty-group test, so region numbers follow the accepted
        // groups even when some own no fragment.
        const int r = ++*counter;
        // A non-whole group without fragments keeps its number, but its RegionInfo entry is left
        // as it was.
        if (b == e && !as.whole) continue;
        RegionInfo& ri = (*info)[static_cast<std::size_t>(r)];
        ri.type = static_cast<uint8_t>(as.type);
        // Each accepted group gets its own copy of prims[i], replacing any earlier PrimitiveDef.
        // Without prims and without nullPrim, the existing PrimitiveDef is left untouched.
        if (prims != nullptr)
            ri.prim = std::make_unique<PrimitiveDef>(prims[i]);
        else if (as.nullPrim)
            ri.prim.reset();
        for (int j = b; j < e; j++) {
            FragmentClass& fc =
                (*fclass)[static_cast<std::size_t>(g.members[static_cast<std::size_t>(j)])];
            fc.zone = static_cast<uint8_t>(as.zone);
            fc.shape = static_cast<uint8_t>(as.type);
            fc.region = r;
            // Whole-entry classes reset the two trailing words of each member.
            if (as.whole) {
                fc.spare = 0;
                fc.word = 0;
            }
        }
    }
    return 0;
}

// Whether the FragmentClass array and the maps of the listed slots with groups hold nfrag + 1
// entries.
static bool inputsCover(const DefineInput& in, const std::vector<FragmentClass>& fclass,
                        std::initializer_list<int> slots) {
    // A negative nfrag still needs one entry, for index 0.
    const std::size_t need = static_cast<std::size_t>(in.nfrag > 0 ? in.nfrag : 0) + 1;
    if (fclass.size() < need) return false;
    for (int s : slots) {
        const std::size_t k = static_cast<std::size_t>(s);
        // A slot with no groups may have a short or empty map, since it is never read.
        if (in.group.num[k] > 0 && in.group.map[k].size() < need) return false;
    }
    return true;
}

// The regions of one slot made as they are, without a fit (fillet, level-4 stream).
static int assignSlot(const DefineInput& in, int slot, const Assignment& as, int* counter,
                      std::vector<RegionInfo>* info, std::vector<FragmentClass>* fclass) {
    // Every group of the slot takes a region, with no accept filter and no PrimitiveDef copy.
    const std::size_t k = static_cast<std::size_t>(slot);
    if (in.group.num[k] <= 0) return 0;
    return assignGroups(in.nfrag, in.group.num[k], in.group.map[k].data(), nullptr, nullptr, as,
                        counter, info, fclass);
}

static int definePrimitives(const DefineInput& in, int* counter, std::vector<RegionInfo>* info,
                            std::vector<FragmentClass>* fclass) {
    // Only the three primitive slots are checked here; a short array ends the call before any
    // region is made.
    if (!inputsCover(in, *fclass, {kGroupPlane, kGroupSphere, kGroupCylinder})) return kShortArray;
    const int nf = in.nfrag > 0 ? in.nfrag : 0;
    // Shared by the three classes; after each extraction it is read as the final group number of
    // each fragment.
    std::vector<int> fraggroup(static_cast<std::size_t>(nf) + 1, 0);
    struct PrimitiveClass {
        int slot;
        PrimitiveExtraction extract;
        int type;
    };
    const PrimitiveClass classes[] = {
        {kGroupPlane, srfit2ExtraPlaneShape, kRegionPlane},
        {kGroupSphere, srfit2ExtraSphereShape, kRegionSphere},
        {kGroupCylinder, srfit2ExtraCylinderShape, kRegionCylinder},
    };
    for (const PrimitiveClass& c : classes) {
        const std::size_t s = static_cast<std::size_t>(c.slot);
        const int n = in.group.num[s];
        if (n <= 0) continue;
        // Indexed by group 1..n and zeroed, so a group counts as rejected unless the extraction
        // marks it.
        std::vector<unsigned char> accept(static_cast<std::size_t>(n) + 1, 0);
        // Default-constructed slots 0..n; only the entries of accepted groups are copied into
        // RegionInfo.
        std::vector<PrimitiveDef> prims(static_cast<std::size_t>(n) + 1);
        // The extraction reads fclass as it stands, so it sees regions written by earlier classes
        // and slots.
        int status = c.extract(in.mesh, in.prop, in.gsp, in.rp, in.nfrag, in.frags, fclass->data(),
                               in.rowlen, in.bits, n, in.group.map[s].data(), accept.data(),
                               fraggroup.data(), prims.data());
        if (status != 0) return status;
        // Whole is set, so an accepted primitive group without fragments still gets its type and
        // PrimitiveDef.
        const Assignment as{c.type, kZonePrimitive, true, false};
        status = assignGroups(nf, n, fraggroup.data(), accept.data(), prims.data(), as, counter,
                              info, fclass);
        if (status != 0) return status;
    }
    return 0;
}

int srfit2DefinePrimitiveShapes(const MeshData& mesh, const PolygonProp& prop,
                                const GenShapeParam& gsp, const RegionParam& rp, int nfrag,
                                const PolygonSet& frags, int rowlen, const unsigned char* bits,
                                const InitGroup& group, int* counter, std::vector<RegionInfo>* info,
                                std::vector<FragmentClass>* fclass) {
    // Keeps the trace frame open for the whole call.
    TraceFrame trace(kTraceDefine, "srfit2DefinePrimitiveShapes");
    const DefineInput in{mesh, prop, gsp, rp, nfrag, frags, rowlen, bits, group};
    const int status = definePrimitives(in, counter, info, fclass);
    // A failing status is traced here and then returned unchanged.
    if (status != 0) traceError(kTraceDefine, status);
    return status;
}

// The general-shape worker: the listed classes, then the general class.
static int defineGenerals(const DefineInput& in, bool streamAsSweep, int* counter,
                          std::vector<RegionInfo>* info, std::vector<FragmentClass>* fclass) {
    // Checks every slot this worker might read, including the stream slot that is used only at
    // level 2.
    if (!inputsCover(in, *fclass, {kGroupSimple, kGroupStream, kGroupSweep, kGroupBase}))
        return kShortArray;
    const int nf = in.nfrag > 0 ? in.nfrag : 0;
    std::vector<int> fraggroup(static_cast<std::size_t>(nf) + 1, 0);
    struct GeneralClass {
        int slot;
        GroupExtraction extract;
        int type;
    };
    // Order matters: groups are numbered and written simple first, then stream (level 2 only,
    // through the sweep extraction as sweep regions), then sweep, then base.
    std::vector<GeneralClass> classes = {{kGroupSimple, srfit2ExtraSimpleShape, kRegionSimple}};
    if (streamAsSweep) classes.push_back({kGroupStream, srfit2ExtraSweepShape, kRegionSweep});
    classes.push_back({kGroupSweep, srfit2ExtraSweepShape, kRegionSweep});
    classes.push_back({kGroupBase, srfit2ExtraBaseShape, kRegionBase});
    for (const GeneralClass& c : classes) {
        const std::size_t s = static_cast<std::size_t>(c.slot);
        const int n = in.group.num[s];
        if (n <= 0) continue;
        std::vector<unsigned char> accept(static_cast<std::size_t>(n) + 1, 0);
        int status = c.extract(in.mesh, in.prop, in.gsp, in.rp, in.nfrag, in.frags, fclass->data(),
                               in.rowlen, in.bits, n, in.group.map[s].data(), accept.data(),
                               fraggroup.data());
        if (status != 0) return status;
        // Whole is not set, so an accepted group left without fragments takes a number but no
        // type.
        const Assignment as{c.type, kZoneGeneral, false, false};
        status = assignGroups(nf, n, fraggroup.data(), accept.data(), nullptr, as, counter, info,
                              fclass);
        if (status != 0) return status;
    }
    // Sized and indexed by fragment count, because the general extraction may form up to nfrag
    // groups.
    std::vector<unsigned char> accept(static_cast<std::size_t>(nf) + 1, 0);
    int status =
        srfit2ExtraGeneralShape(in.mesh, in.prop, in.gsp, in.rp, in.nfrag, in.frags, fclass->data(),
                                in.rowlen, in.bits, accept.data(), fraggroup.data());
    if (status != 0) return status;
    const Assignment as{kRegionGeneral, kZoneGeneral, false, false};
    // Uses nf as the group count, so every group number from 1 to nfrag is considered.
    return assignGroups(nf, nf, fraggroup.data(), accept.data(), nullptr, as, counter, info,
                        fclass);
}

int srfit2DefineGeneralShapes(const MeshData& mesh, const PolygonProp& prop,
                              const GenShapeParam& gsp, const RegionParam& rp, int nfrag,
                              const PolygonSet& frags, int rowlen, const unsigned char* bits,
                              const InitGroup& group, int* counter, std::vector<RegionInfo>* info,
                              std::vector<FragmentClass>* fclass) {
    TraceFrame trace(kTraceDefine, "srfit2DefineGeneralShapes");
    const DefineInput in{mesh, prop, gsp, rp, nfrag, frags, rowlen, bits, group};
    // At level 2, stream groups are made here as sweep regions.
    const int status = defineGenerals(in, true, counter, info, fclass);
    if (status != 0) traceError(kTraceDefine, status);
    return status;
}

int srfit3DefineGeneralShapes(const MeshData& mesh, const PolygonProp& prop,
                              const GenShapeParam& gsp, const RegionParam& rp, int nfrag,
                              const PolygonSet& frags, int rowlen, const unsigned char* bits,
                              const InitGroup& group, int* counter, std::vector<RegionInfo>* info,
                              std::vector<FragmentClass>* fclass) {
    TraceFrame trace(kTraceDefine, "srfit3DefineGeneralShapes");
    const DefineInput in{mesh, prop, gsp, rp, nfrag, frags, rowlen, bits, group};
    // At level 4, stream groups are skipped because defineShapes has already made them as stream
    // regions.
    const int status = defineGenerals(in, false, counter, info, fclass);
    if (status != 0) traceError(kTraceDefine, status);
    return status;
}

// The driver shared by both levels; level 4 makes the stream regions and uses the level-4
// general worker.
static int defineShapes(const DefineInput& in, bool level4, const unsigned char* live, int* counter,
                        std::vector<RegionInfo>* info, std::vector<FragmentClass>* fclass) {
    // Only the fillet and stream slots are checked here; the primitive and general workers check
    // their own slots.
    if (!inputsCover(in, *fclass, {kGroupFillet, kGroupStream})) return kShortArray;
    // Fillet regions come first and take the lowest numbers; nullPrim clears any PrimitiveDef
    // their RegionInfo entries held.
    int status = assignSlot(in, kGroupFillet, {kRegionFillet, kZoneFillet, true, true}, counter,
                            info, fclass);
    if (status != 0) return status;
    if (level4) {
        // At level 4 stream groups become stream regions without a fit, and their existing
        // PrimitiveDef is kept.
        status = assignSlot(in, kGroupStream, {kRegionStream, kZoneGeneral, true, false}, counter,
                            info, fclass);
        if (status != 0) return status;
    }
    // Goes through the public entry, so a failure is traced there and again by the outer entry.
    status = srfit2DefinePrimitiveShapes(in.mesh, in.prop, in.gsp, in.rp, in.nfrag, in.frags,
                                         in.rowlen, in.bits, in.group, counter, info, fclass);
    if (status != 0) return status;
    if (level4)
        status = srfit3DefineGeneralShapes(in.mesh, in.prop, in.gsp, in.rp, in.nfrag, in.frags,
                                           in.rowlen, in.bits, in.group, counter, info, fclass);
    else
        status = srfit2DefineGeneralShapes(in.mesh, in.prop, in.gsp, in.rp, in.nfrag, in.frags,
                                           in.rowlen, in.bits, in.group, counter, info, fclass);
    if (status != 0) return status;
    // live must hold nfrag + 1 entries; only entries 1..nfrag are read.
    for (int k = 1; k <= in.nfrag; k++) {
        FragmentClass& fc = (*fclass)[static_cast<std::size_t>(k)];
        // A live fragment whose zone is still 0 was claimed by no class, so it becomes a
        // general-zone leftover without a region number.
        if (live[k] != 0 && fc.zone == 0) {
            fc.zone = kZoneGeneral;
            fc.shape = kRegionLeftover;
        }
    }
    return 0;
}

int srfit2DefineShapes(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                       const RegionParam& rp, int nfrag, const unsigned char* live,
                       const PolygonSet& frags, int rowlen, const unsigned char* bits,
                       const InitGroup& group, int* counter, std::vector<RegionInfo>* info,
                       std::vector<FragmentClass>* fclass) {
    TraceFrame trace(kTraceDefine, "srfit2DefineShapes");
    const DefineInput in{mesh, prop, gsp, rp, nfrag, frags, rowlen, bits, group};
    // Level 2: no stream pass here, and stream groups are handled by the general worker as sweeps.
    const int status = defineShapes(in, false, live, counter, info, fclass);
    if (status != 0) traceError(kTraceDefine, status);
    return status;
}

int srfit4DefineShapes(const MeshData& mesh, const PolygonProp& prop, const GenShapeParam& gsp,
                       const RegionParam& rp, int nfrag, const unsigned char* live,
                       const PolygonSet& frags, int rowlen, const unsigned char* bits,
                       const InitGroup& group, int* counter, std::vector<RegionInfo>* info,
                       std::vector<FragmentClass>* fclass) {
    TraceFrame trace(kTraceDefine, "srfit4DefineShapes");
    const DefineInput in{mesh, prop, gsp, rp, nfrag, frags, rowlen, bits, group};
    // Level 4: stream regions are made before the primitives, and the general worker skips the
    // stream slot.
    const int status = defineShapes(in, true, live, counter, info, fclass);
    if (status != 0) traceError(kTraceDefine, status);
    return status;
}

/*
 * Builds the initial region map from the classified fragments: each mesh loop gets a region number
 * (0 none), flags mark live regions, and the level-3 and level-4 entries also give each region a
 * zone code. Each entry zeroes its outputs, builds the fragment-to-region map regmap, then fills
 * the map zone by zone. Primitive (zone 1) and general (zone 3) fragments are either written
 * straight from regmap or first merged in a local per-loop copy, and fillet regions are rebuilt
 * and merged. A later step overwrites the polygons it writes, so the step order decides which
 * result a polygon keeps.
 */
#include "merge/initregion.h"

#include <algorithm>
#include <vector>

#include "classify/filletrebuild.h"
#include "classify/flexmerge.h"
#include "classify/generalregion.h"
#include "classify/regionmaps.h"
#include "merge/mergework.h"
#include "mesh/regionmap.h"
#include "numerics/index.h"
#include "runtime/progress.h"
#include "runtime/trace.h"

// Trace identifiers for the entry points, the primitive and general zone steps, the fillet steps
// and the doctor listing; each is used by TraceFrame and, except the doctor one, by traceError.
static constexpr int kTraceEntry = 26140;
static constexpr int kTraceZone = 26130;
static constexpr int kTraceFillet = 26132;
static constexpr int kTraceDoctor = 30101;

// The zone byte of the fragment of loop l (0 for the exterior or a number outside the table).
static int zoneOfLoop(const int* fragmap, const std::vector<FragmentClass>& fclass, int l) {
    // A negative fragment number or one past the end of fclass reads as zone 0, the same as the
    // exterior.
    const int f = fragmap[l];
    if (f < 0 || at(f) >= fclass.size()) return 0;
    return fclass[at(f)].zone;
}

// Builds one int of marks per mesh edge for the merge calls. The low nibble of the sharp byte
// gives kEdgeMarkSharpLow and the high nibble gives kEdgeMarkSharpHigh, independently of each
// other.
static void buildEdgeMark(const MeshData& mesh, const unsigned char* sharp, const int* fragmap,
                          const std::vector<FragmentClass>& fclass, std::vector<int>* emark) {
    emark->assign(at(mesh.edge.num), 0);
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& g = mesh.edge.list[at(e)];
        int m = 0;
        if ((sharp[e] & 0x0F) != 0) m |= kEdgeMarkSharpLow;
        if ((sharp[e] & 0xF0) != 0) m |= kEdgeMarkSharpHigh;
        // Only a flagged edge between two interior loops (loop 0 is the exterior) can carry the
        // zone mark. Example: loops whose fragments lie in zones 1 and 3 mark the edge; two loops
        // in zone 3 do not.
        if (g.flag != 0 && g.loopA > 0 && g.loopB > 0 &&
            zoneOfLoop(fragmap, fclass, g.loopA) != zoneOfLoop(fragmap, fclass, g.loopB))
            m |= kEdgeMarkZone;
        (*emark)[at(e)] = m;
    }
}

// The polygons of fragment f.
template <class Fn>
static void forFragmentPolygons(const PolygonSet& set, int f, Fn&& fn) {
    // A fragment with no group in the set has no polygons, so the callback is never called for it.
    if (f < 0 || at(f) >= set.count.size()) return;
    for (int k = 0; k < set.count[at(f)]; k++) fn(set.list[at(set.start[at(f)] + k)]);
}

// Selects the flagged fragments of the zone into sel and writes their regions into local.
static void selectZone(int nfrag, const unsigned char* fflags, const PolygonSet& set,
                       const std::vector<FragmentClass>& fclass, const int* regmap, int zone,
                       std::vector<unsigned char>* sel, std::vector<int>* local) {
    // Fragment 0 and unflagged fragments are skipped; sel and local must already be sized nfrag+1
    // and mesh.loop.num.
    for (int f = 1; f <= nfrag; f++) {
        if (fflags[f] == 0 || fclass[at(f)].zone != zone) continue;
        forFragmentPolygons(set, f, [&](int p) { (*local)[at(p)] = regmap[f]; });
        (*sel)[at(f)] = 1;
    }
}

// Copies the non-zero local regions into flags and map.
static void copyLocal(const MeshData& mesh, const std::vector<int>& local, int nfrag,
                      unsigned char* flags, int* map) {
    // Starting at 1 skips the exterior loop, and zero entries are skipped, so polygons this step
    // left blank keep what earlier steps wrote into map.
    for (int p = 1; p < mesh.loop.num; p++) {
        const int r = local[at(p)];
        if (r == 0) continue;
        // A number outside 1..nfrag still goes into map but raises no flag.
        if (r > 0 && r <= nfrag) flags[r] = 1;
        map[p] = r;
    }
}

int srfit2InitPrimitiveRegion(const MeshData& mesh, const PolygonProp& prop,
                              const unsigned char* sharp, const SegParam& seg, int nfrag,
                              const unsigned char* fflags, const int* fragmap,
                              const PolygonSet& set, const std::vector<FragmentClass>& fclass,
                              const int* regmap, unsigned char* flags, int* map) {
    TraceFrame frame(kTraceZone, "srfit2InitPrimitiveRegion");
    // Work happens in a zeroed per-loop copy, so a failed merge returns before copyLocal and
    // leaves map and flags as the earlier steps left them.
    std::vector<int> local(at(mesh.loop.num), 0), emark;
    std::vector<unsigned char> sel(at(nfrag) + 1, 0);
    selectZone(nfrag, fflags, set, fclass, regmap, 1, &sel, &local);
    buildEdgeMark(mesh, sharp, fragmap, fclass, &emark);
    // The merge runs on a copy of the parameters with two passes of the first smoothing kind,
    // eight of the first kloop count and none of the others.
    SegParam own = seg;
    own.numsmooth1 = 2;
    own.numsmooth2 = 0;
    own.numsmooth3 = 0;
    own.numkloop1 = 8;
    own.numkloop2 = 0;
    own.numkloop3 = 0;
    int status = 0;
    // A merge level other than 1, 2 or 3 skips merging with status 0, and the regmap regions are
    // copied as they stand.
    if (own.mergelevel == 1)
        status =
            srfit2GenGeneralRegion1(mesh, prop, emark.data(), own, nfrag, sel.data(), local.data());
    else if (own.mergelevel == 2 || own.mergelevel == 3)
        status =
            srfit2GenGeneralRegion2(mesh, prop, emark.data(), own, nfrag, sel.data(), local.data());
    if (status != 0) {
        traceError(kTraceZone, status);
        return status;
    }
    copyLocal(mesh, local, nfrag, flags, map);
    return 0;
}

int srfit2InitGeneralRegion(const MeshData& mesh, const PolygonProp& prop,
                            const unsigned char* sharp, const SegParam& seg, int nfrag,
                            const unsigned char* fflags, const int* fragmap, const PolygonSet& set,
                            const std::vector<FragmentClass>& fclass, const int* regmap,
                            unsigned char* flags, int* map) {
    TraceFrame frame(kTraceZone, "srfit2InitGeneralRegion");
    std::vector<int> local(at(mesh.loop.num), 0), emark;
    std::vector<unsigned char> sel(at(nfrag) + 1, 0);
    selectZone(nfrag, fflags, set, fclass, regmap, 3, &sel, &local);
    buildEdgeMark(mesh, sharp, fragmap, fclass, &emark);
    // Merge level 0 copies the regmap regions unmerged; otherwise the minimum angle tolerance is
    // passed once as is and once doubled.
    if (seg.mergelevel > 0) {
        const int status = srfit2MergeGeneralRegion1(
            mesh, prop, emark.data(), seg.mindistol, seg.minangtol, seg.maxdistol,
            2.0 * seg.minangtol, nfrag, sel.data(), local.data());
        if (status != 0) {
            traceError(kTraceZone, status);
            return status;
        }
    }
    copyLocal(mesh, local, nfrag, flags, map);
    return 0;
}

// Numbers the fillet shape regions whose every member fragment is a fillet fragment.
static int numberFillets(int nfrag, int nregion, const std::vector<RegionInfo>& info,
                         const std::vector<FragmentClass>& fclass, std::vector<int>* number) {
    // The result is indexed by fragment number; 0 marks a fragment outside every numbered fillet
    // region.
    number->assign(at(nfrag) + 1, 0);
    // Sizing from max(nregion, 0) keeps one entry even for a non-positive region count, in which
    // case no region qualifies and 0 is returned.
    std::vector<int> members(at(std::max(nregion, 0)) + 1, 0), fillets(members.size(), 0);
    for (int f = 1; f <= nfrag; f++) {
        const int i = fclass[at(f)].region;
        if (i < 1 || i > nregion) continue;
        members[at(i)]++;
        if (fclass[at(f)].shape == kRegionFillet) fillets[at(i)]++;
    }
    int numfillet = 0;
    // A region qualifies when info types it a fillet and all of its members, at least one, have
    // fillet shape. Numbers run from 1 in ascending region order, so with regions 2 and 5
    // qualifying, the fragments of 2 get 1 and those of 5 get 2.
    for (int i = 1; i <= nregion && at(i) < info.size(); i++) {
        if (info[at(i)].type != kRegionFillet) continue;
        if (fillets[at(i)] == 0 || fillets[at(i)] != members[at(i)]) continue;
        numfillet++;
        for (int f = 1; f <= nfrag; f++)
            if (fclass[at(f)].region == i) (*number)[at(f)] = numfillet;
    }
    return numfillet;
}

int srfit2InitFilletRegion(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* sharp, const GenParam& gen, const SegParam& seg,
                           const GenShapeParam& genshape, int nfrag, const unsigned char* fflags,
                           int* fragmap, int rowlen, const unsigned char* bits, int nregion,
                           const std::vector<RegionInfo>& info,
                           const std::vector<FragmentClass>& fclass, unsigned char* flags,
                           int* map) {
    TraceFrame frame(kTraceFillet, "srfit2InitFilletRegion");
    std::vector<int> local(at(mesh.loop.num), 0), emark, number;
    std::vector<unsigned char> sel(at(nfrag) + 1, 0);
    const int numfillet = numberFillets(nfrag, nregion, info, fclass, &number);
    int status =
        srfit2RconFilletRegion(mesh, prop, sharp, gen, genshape, nfrag, fflags, fragmap, rowlen,
                               bits, numfillet, number.data(), sel.data(), local.data());
    if (status == 0) {
        // The edge marks are built after the reconstruction, so their zone marks read fragmap as
        // that call leaves it.
        buildEdgeMark(mesh, sharp, fragmap, fclass, &emark);
        // The fillet merge widens the general tolerances: distance and angle by 1.5, and the
        // second angle argument is three times the minimum angle tolerance.
        status = srfit2MergeFilletRegion(mesh, prop, emark.data(), 1.5 * seg.mindistol,
                                         1.5 * seg.minangtol, seg.maxdistol, 3.0 * seg.minangtol,
                                         nfrag, sel.data(), local.data());
    }
    if (status != 0) {
        traceError(kTraceFillet, status);
        return status;
    }
    copyLocal(mesh, local, nfrag, flags, map);
    return 0;
}

int srfit4InitFilletRegion(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* sharp, const GenParam& gen, const SegParam& seg,
                           const GenShapeParam& genshape, int nfrag, const unsigned char* fflags,
                           int* fragmap, int rowlen, const unsigned char* bits, int nregion,
                           const std::vector<RegionInfo>& info,
                           const std::vector<FragmentClass>& fclass, unsigned char* flags, int* map,
                           unsigned char* zone) {
    TraceFrame frame(kTraceFillet, "srfit4InitFilletRegion");
    std::vector<int> local(at(mesh.loop.num), 0), emark, number;
    std::vector<unsigned char> sel(at(nfrag) + 1, 0);
    const int numfillet = numberFillets(nfrag, nregion, info, fclass, &number);
    traceInt("numfillet=", numfillet);
    // With no qualifying fillet region the step returns 0 before any reconstruction, leaving map,
    // flags and zone unchanged.
    if (numfillet == 0) return 0;
    int status =
        srfit4RconFilletRegion(mesh, prop, sharp, gen, genshape, nfrag, fflags, fragmap, rowlen,
                               bits, numfillet, number.data(), sel.data(), local.data());
    if (status == 0) {
        buildEdgeMark(mesh, sharp, fragmap, fclass, &emark);
        status =
            srfit4MergeFilletRegion1(mesh, prop, emark.data(), seg.errorcalc, seg.boundlevel,
                                     seg.filletrate * seg.mindistol, seg.filletrate * seg.minangtol,
                                     seg.maxangtol, seg.realrate, nfrag, sel.data(), local.data());
    }
    if (status != 0) {
        traceError(kTraceFillet, status);
        return status;
    }
    copyLocal(mesh, local, nfrag, flags, map);
    // Region numbers share the range 1..nfrag with fragment numbers; a flagged region takes zone
    // code 2 when the fragment of the same number lies in zone 2.
    for (int r = 1; r <= nfrag; r++)
        if (flags[r] != 0 && fclass[at(r)].zone == 2) zone[r] = 2;
    return 0;
}

int srfit3DoctorInitRegion(const MeshData& mesh, int nfrag, const unsigned char* fflags,
                           const int* fragmap, const PolygonSet& set,
                           const std::vector<FragmentClass>& fclass, const int* regmap,
                           const unsigned char* flags, const int* map, const unsigned char* zone) {
    TraceFrame frame(kTraceDoctor, "srfit3DoctorInitRegion");
    traceText("*Doctor", "Init_Region");
    // Diagnostic only: counts polygons still mapped to 0, leaving out the exterior loop 0.
    int numblank = 0;
    for (int p = 1; p < mesh.loop.num; p++)
        if (map[p] == 0) numblank++;
    traceInt("numblank=", numblank);
    if (numblank != 0) {
        std::vector<int> count(at(nfrag) + 1, 0);
        for (int p = 1; p < mesh.loop.num; p++) {
            // Blank polygons are tallied per fragment; a fragment number outside 0..nfrag is not
            // counted.
            const int f = fragmap[p];
            if (map[p] == 0 && f >= 0 && f <= nfrag) count[at(f)]++;
        }
        for (int f = 0; f <= nfrag; f++) {
            if (count[at(f)] == 0) continue;
            traceInt("blank_frag=", f);
            traceInt("      number=", count[at(f)]);
            // Fragments without a group in the set report a polygon size of 0.
            traceInt("      polysize=", at(f) < set.count.size() ? set.count[at(f)] : 0);
            traceInt("      zone=", fclass[at(f)].zone);
            traceInt("      shape=", fclass[at(f)].shape);
            traceInt("      zonemap=", zone[f]);
            traceInt("      regionmap=", regmap[f]);
            traceInt("      regflg=", flags[f]);
        }
        // Lists flagged fragments that regmap leaves without a region.
        for (int f = 0; f <= nfrag; f++)
            if (fflags[f] != 0 && regmap[f] == 0) traceInt("undef_regionmap=", f);
    }
    // Always 0: the listing changes nothing and no failure is reported.
    return 0;
}

// The common start: zeroed outputs and the fragment-to-region map.
static int startEntry(const MeshData& mesh, int nfrag, int* nreg, unsigned char* flags, int* map,
                      unsigned char* zone) {
    *nreg = nfrag;
    // *nreg already holds nfrag when a negative fragment count fails here with status 1.
    if (nfrag < 0) return 1;
    std::fill(flags, flags + nfrag + 1, static_cast<unsigned char>(0));
    // The map is cleared over every mesh loop, including the exterior loop 0.
    std::fill(map, map + mesh.loop.num, 0);
    // The zone array is optional here; srfit2InitRegion passes none.
    if (zone != nullptr) std::fill(zone, zone + nfrag + 1, static_cast<unsigned char>(0));
    return 0;
}

// Writes the flagged fragments of `fzone` directly: code, or codeStream for stream fragments.
static void writeZoneDirect(int nfrag, const unsigned char* fflags, const PolygonSet& set,
                            const std::vector<FragmentClass>& fclass, const int* regmap, int fzone,
                            int code, int codeStream, unsigned char* flags, int* map,
                            unsigned char* zone) {
    for (int f = 1; f <= nfrag; f++) {
        if (fflags[f] == 0 || fclass[at(f)].zone != fzone) continue;
        const int r = regmap[f];
        // Every polygon of the fragment gets its regmap value, even one outside 0..nfrag,
        // overwriting whatever an earlier step wrote there.
        forFragmentPolygons(set, f, [&](int p) { map[p] = r; });
        if (r < 0 || r > nfrag) continue;
        flags[r] = 1;
        // Example: with code 5 and stream code 4, a stream fragment's region gets zone 4 and any
        // other fragment's region gets 5.
        zone[r] =
            static_cast<unsigned char>(fclass[at(f)].shape == kRegionStream ? codeStream : code);
    }
}

int srfit2InitRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                     const unsigned char* sharp, const GenParam& gen, const SegParam& seg,
                     const GenShapeParam& genshape, const RegionParam& param, int nfrag,
                     const unsigned char* fflags, int* fragmap, const PolygonSet& set, int rowlen,
                     const unsigned char* bits, int nregion, const std::vector<RegionInfo>& info,
                     const std::vector<FragmentClass>& fclass, int* nreg, unsigned char* flags,
                     int* map) {
    TraceFrame frame(kTraceEntry, "srfit2InitRegion");
    int status = startEntry(mesh, nfrag, nreg, flags, map, nullptr);
    // fclass must hold an entry for each fragment 0..nfrag, otherwise the entry fails with status
    // 1.
    if (status == 0 && fclass.size() < at(nfrag) + 1) status = 1;
    // Sizing from max(nfrag, 0) keeps the allocation valid when startEntry has already failed on a
    // negative count.
    std::vector<int> regmap(at(std::max(nfrag, 0)) + 1, 0);
    if (status == 0)
        status = srfit2GenRegionMap(mesh, prop, geom, param, nfrag, fflags, set, rowlen, bits,
                                    nregion, info, fclass, regmap.data());
    // Order primitive, general, fillet: each step copies only its non-zero entries, so a later
    // step wins on a polygon two steps both assign.
    if (status == 0)
        status = srfit2InitPrimitiveRegion(mesh, prop, sharp, seg, nfrag, fflags, fragmap, set,
                                           fclass, regmap.data(), flags, map);
    if (status == 0)
        status = srfit2InitGeneralRegion(mesh, prop, sharp, seg, nfrag, fflags, fragmap, set,
                                         fclass, regmap.data(), flags, map);
    if (status == 0)
        status = srfit2InitFilletRegion(mesh, prop, sharp, gen, seg, genshape, nfrag, fflags,
                                        fragmap, rowlen, bits, nregion, info, fclass, flags, map);
    // On failure the map and flags keep whatever the steps before the failing one wrote.
    if (status != 0) {
        traceError(kTraceEntry, status);
        return status;
    }
    *nreg = nfrag;
    return 0;
}

int srfit3InitRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                     const unsigned char* sharp, const GenParam& gen, const SegParam& seg,
                     const GenShapeParam& genshape, const RegionParam& param, int nfrag,
                     const unsigned char* fflags, int* fragmap, const PolygonSet& set, int rowlen,
                     const unsigned char* bits, int nregion, const std::vector<RegionInfo>& info,
                     const std::vector<FragmentClass>& fclass, int* nreg, unsigned char* flags,
                     int* map, unsigned char* zone) {
    TraceFrame frame(kTraceEntry, "srfit3InitRegion");
    int status = startEntry(mesh, nfrag, nreg, flags, map, zone);
    if (status == 0 && fclass.size() < at(nfrag) + 1) status = 1;
    std::vector<int> regmap(at(std::max(nfrag, 0)) + 1, 0);
    if (status == 0)
        status = srfit2GenRegionMap(mesh, prop, geom, param, nfrag, fflags, set, rowlen, bits,
                                    nregion, info, fclass, regmap.data());
    if (status == 0) {
        {
            TraceFrame step(kTraceZone, "srfit3InitPrimitiveRegion");
            // Level 3 writes primitive fragments unmerged with zone code 1, stream fragments
            // included.
            writeZoneDirect(nfrag, fflags, set, fclass, regmap.data(), 1, 1, 1, flags, map, zone);
        }
        {
            TraceFrame step(kTraceZone, "srfit3InitGeneralRegion");
            // General fragments are written unmerged with zone code 5, stream or not.
            writeZoneDirect(nfrag, fflags, set, fclass, regmap.data(), 3, 5, 5, flags, map, zone);
        }
        // The level-2 fillet step gives fillet regions no zone code, so their zone entries stay 0.
        status = srfit2InitFilletRegion(mesh, prop, sharp, gen, seg, genshape, nfrag, fflags,
                                        fragmap, rowlen, bits, nregion, info, fclass, flags, map);
    }
    if (status != 0) {
        traceError(kTraceEntry, status);
        return status;
    }
    *nreg = nfrag;
    return 0;
}

// The level-4 check after a zone step (only with the doctor flag).
static int checkStep(const MeshData& mesh, const RegionParam& param, const char* name,
                     const char* blankLabel, int nfrag, const unsigned char* flags,
                     const int* map) {
    // Without the doctor flag the check is skipped and returns 0.
    if (param.doctorflg == 0) return 0;
    traceText("***check***", name);
    int blank = 0;
    for (int p = 1; p < mesh.loop.num; p++)
        if (map[p] == 0) blank++;
    traceInt(blankLabel, blank);
    int count = 0;
    std::vector<unsigned char> bad(at(nfrag) + 1, 0);
    // Only a failing map check stops the entry; a non-zero count of bad regions is only logged.
    const int status = srfitChkRegionMap(mesh, nfrag, flags, map, &count, bad.data());
    if (status != 0) return status;
    traceInt("eregnum=", count);
    for (int r = 1; r <= nfrag; r++)
        if (bad[at(r)] != 0) traceInt("iregion=", r);
    return 0;
}

int srfit4InitRegion(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                     const unsigned char* sharp, const GenParam& gen, const SegParam& seg,
                     const GenShapeParam& genshape, const RegionParam& param, int nfrag,
                     const unsigned char* fflags, int* fragmap, const PolygonSet& set, int rowlen,
                     const unsigned char* bits, int nregion, const std::vector<RegionInfo>& info,
                     const std::vector<FragmentClass>& fclass, const ErrorInfo& errinfo, int* nreg,
                     unsigned char* flags, int* map, unsigned char* zone) {
    TraceFrame frame(kTraceEntry, "srfit4InitRegion");
    static const char* const kName = "srfit4InitRegion";
    int status = startEntry(mesh, nfrag, nreg, flags, map, zone);
    if (status == 0 && fclass.size() < at(nfrag) + 1) status = 1;
    std::vector<int> regmap(at(std::max(nfrag, 0)) + 1, 0);
    if (status == 0)
        status = srfit4GenRegionMap(mesh, prop, geom, param, errinfo, nfrag, fflags, set, rowlen,
                                    bits, nregion, info, fclass, regmap.data());
    if (status == 0) {
        // Progress is reported at 24, 27, 30 and 33, with the phase numbers 1, 1, 2 and 3.
        progressWriteStep(24, kName, 1);
        {
            TraceFrame step(kTraceZone, "srfit4InitPrimitiveRegion");
            // At level 4 the primitive fragments are written before the fillet step and the
            // general ones after it, in contrast to srfit2InitRegion.
            writeZoneDirect(nfrag, fflags, set, fclass, regmap.data(), 1, 1, 1, flags, map, zone);
        }
        progressWriteStep(27, kName, 1);
        status = checkStep(mesh, param, "primitive", "numblank_primitive=", nfrag, flags, map);
    }
    if (status == 0)
        status =
            srfit4InitFilletRegion(mesh, prop, sharp, gen, seg, genshape, nfrag, fflags, fragmap,
                                   rowlen, bits, nregion, info, fclass, flags, map, zone);
    if (status == 0) {
        progressWriteStep(30, kName, 2);
        status = checkStep(mesh, param, "fillet", "numblank_fillet=", nfrag, flags, map);
    }
    if (status == 0) {
        {
            TraceFrame step(kTraceZone, "srfit4InitGeneralRegion");
            // General fragments go last: streams get zone code 4, the rest 5, and their polygons
            // overwrite any fillet result on the same loops.
            writeZoneDirect(nfrag, fflags, set, fclass, regmap.data(), 3, 5, 4, flags, map, zone);
        }
        progressWriteStep(33, kName, 3);
        status = checkStep(mesh, param, "general", "numblank_general=", nfrag, flags, map);
    }
    // The full blank-polygon listing runs only with the doctor flag and after every zone step has
    // succeeded.
    if (status == 0 && param.doctorflg != 0) {
        traceText("***check***", "all_polygon");
        status = srfit3DoctorInitRegion(mesh, nfrag, fflags, fragmap, set, fclass, regmap.data(),
                                        flags, map, zone);
    }
    if (status != 0) {
        traceError(kTraceEntry, status);
        return status;
    }
    *nreg = nfrag;
    return 0;
}

/*
 * Runs the automatic surface stage. It rejects negative mesh or region counts, clears made and
 * surf, builds primitive surfaces, then runs the free-form fitter chosen by sys.genflg.
 * finishStage then logs what was made, widens surfaces on the new-region route, sets per-surface
 * controls, allocates the constraint record, runs one of the two deformation drivers and fairs the
 * result. StageArgs bundles the inputs so both entry points share autoSurface. StageScratch owns
 * the per-call buffers and the constraint record, which is freed whatever the status. The same
 * file holds the core-map, widening, curve-reform and fairing steps that the stage calls.
 */
#include "surface/autosurf.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "bspline/eval.h"
#include "bspline/knots.h"
#include "bspline/linecurve.h"
#include "mesh/walk.h"
#include "numerics/polyset.h"
#include "runtime/progress.h"
#include "runtime/trace.h"
#include "surface/autodeform.h"
#include "surface/extfit.h"
#include "surface/purefit.h"
#include "surface/simpleframe.h"
#include "surftools/basesurf.h"
#include "surftools/fairing.h"
#include "surftools/patch.h"

using Size = std::size_t;

// Trace identifiers for TraceFrame and traceError. kReformTrace has the same value as the
// deformation drivers' frame.
static constexpr int kStageTrace = 30235;
static constexpr int kExpandTrace = 30246;
static constexpr int kReformTrace = 26225;
// Outward scale used by widenRange on each end of a widened range.
static constexpr double kExpandRate = 1.1;

// Everything one stage call reads and writes, so that the two entry points share one body.
struct StageArgs {
    const MeshData& mesh;
    const PolygonProp& prop;
    const int* emarks;
    int n;
    const uint8_t* regflg;
    // On the new-region route this may point into the entry point's local core vector, which is
    // valid only for that call.
    const int* map;
    const int* map2;  // null on the route without new regions
    const std::vector<RegionInfo>& info;
    const FragmentClass* fclass;
    const uint8_t* sflags;
    const RegionProp* rprop;
    Bsf* simple;
    SurfFitCtrl* ctrl;
    const uint8_t* basepnt;
    uint8_t* curveflg;
    Bcv* curves;
    CurveFitCtrl* lctrl;
    const uint8_t* nodeflg;
    const double* nodepnt;
    const SysParam& sys;
    const GenParam& gen;
    const double* tol2;
    BrepModel* topo;
    int* made;
    Bsf* surf;
};

// The stage's scratch.
struct StageScratch {
    std::vector<uint8_t> vmarks;     // one byte per mesh vertex, for the fitters of sys.genflg 1-3
    std::vector<SurfFitErr> err;     // n + 1
    std::vector<LocalPntSet> sense;  // n + 1
    // Allocated in finishStage and freed in autoSurface on every path.
    ConSurf con;
};

// The free-form fitter that sys.genflg chooses; *count receives the surface count it leaves.
static int runFitter(const StageArgs& a, StageScratch* s, int* count) {
    // sys.genflg 4, 5 and 6 share one fitter. Fitters 1 to 3 receive the vertex marks, and 2 to 8
    // receive err. 4 to 8 also receive sense, which the deformation drivers read later. Other
    // values fit nothing, leaving count at n and only the primitive surfaces made.
    switch (a.sys.genflg) {
        case 1:
            return srfitGenBaseSurf(a.mesh, s->vmarks.data(), a.prop, a.emarks, a.n, a.regflg,
                                    a.rprop, a.map, a.simple, a.gen, count, a.made, a.ctrl, a.surf);
        case 2:
            return srfit2GenFlexSurf(a.mesh, s->vmarks.data(), a.prop, a.emarks, a.n, a.regflg,
                                     a.rprop, a.map, a.simple, a.gen, count, a.made, a.ctrl,
                                     s->err.data(), a.surf);
        case 3:
            return srfit2GenPureSurf3(a.mesh, s->vmarks.data(), a.prop, a.emarks, a.n, a.regflg,
                                      a.rprop, a.map, a.sflags, a.simple, a.gen, count, a.made,
                                      a.ctrl, s->err.data(), a.surf);
        case 4:
        case 5:
        case 6:
            return srfit2GenPureSurf4(a.mesh, a.n, a.regflg, a.rprop, a.map, a.sflags, a.simple,
                                      a.gen, count, a.made, a.ctrl, s->err.data(), s->sense.data(),
                                      a.surf);
        case 7:
            return srfit2GenPureSurf5(a.mesh, a.n, a.regflg, a.rprop, a.map, a.sflags, a.simple,
                                      a.ctrl, a.gen, count, a.made, s->err.data(), s->sense.data(),
                                      a.surf);
        case 8:
            return srfit2GenPureSurf6(a.mesh, a.n, a.regflg, a.rprop, a.map, a.sflags, a.simple,
                                      a.ctrl, a.basepnt, a.gen, count, a.made, s->err.data(),
                                      s->sense.data(), a.surf);
        default:
            return 0;
    }
}

// "numbase=": the made surfaces; "base_lost=": the regions with a simple surface and none made.
static void logMadeSurfaces(const StageArgs& a, int count) {
    // Counts over 1..count. A region is lost when sflags marks it for a simple surface but no
    // surface was made for it. An empty list is logged with length 0.
    int nbase = 0;
    std::vector<int> lost;
    for (int i = 1; i <= count; i++) {
        if (a.made[i] != 0) nbase++;
        if (a.sflags[i] != 0 && a.made[i] == 0) lost.push_back(i);
    }
    traceInt("numbase=", nbase);
    traceIntArray("base_lost=", lost.data(), static_cast<int>(lost.size()));
}

// The form values, fixed flags and hardness weights of the made surfaces 1..count.
static void setSurfaceControls(const StageArgs& a, int count) {
    for (int i = 1; i <= count; i++) {
        if (a.made[i] == 0) continue;
        traceInt("isurf=", i);
        double fu = 0.0, fv = 0.0;
        // When the form calculation fails, the control keeps its earlier meanform and maxform.
        if (cagd2CalcFormPropBsf(a.surf[i], &fu, &fv) == 0) {
            a.ctrl[i].meanform = fu;
            a.ctrl[i].maxform = fv;
        }
    }
    for (int i = 1; i <= count; i++) {
        if (a.made[i] == 0) continue;
        const int r = a.fclass[i].region;
        // A region index outside info leaves that surface's fixflg untouched.
        if (r < 0 || static_cast<Size>(r) >= a.info.size()) continue;
        const int t = a.info[static_cast<Size>(r)].type;
        // Both rules only ever set fixflg to 1 and never clear it, so a flag set earlier survives.
        if (a.sys.plnflg == 2 && (t == kRegionPlane || t == kRegionPlane2)) a.ctrl[i].fixflg = 1;
        if (a.sys.primflg == 2 && (t == kRegionSphere || t == kRegionCylinder || t == kRegionCone))
            a.ctrl[i].fixflg = 1;
    }
    // Example of the weights: with largest area 100, area 25 and hardness 4, r = 0.25 and weight =
    // 1 + 0.75 = 1.75. The largest surface gets exactly the hardness, tiny ones approach 1, and
    // all get 1 when largest is 0.
    double largest = 0.0;
    for (int i = 1; i <= count; i++)
        if (a.made[i] != 0) largest = std::max(largest, a.rprop[i].area);
    for (int i = 1; i <= count; i++) {
        if (a.made[i] == 0) continue;
        const double r = largest > 0.0 ? a.rprop[i].area / largest : 0.0;
        a.ctrl[i].weight = r * a.gen.hardness + (1.0 - r);
    }
}

// Steps after the fitter: widening (new-region route), controls, constraint record, deformation,
// boundary-curve reform and fairing.
static int finishStage(const StageArgs& a, StageScratch* s, int count) {
    logMadeSurfaces(a, count);
    // Widening runs on the new-region route only, and before the controls, so the form values are
    // read from the widened surfaces.
    if (a.map2 != nullptr) {
        const int st =
            srfit2ExpandBaseSurface(a.mesh, a.n, a.regflg, a.rprop, a.map2, a.made, a.surf);
        if (st != 0) return st;
    }
    traceInt("gensurf=", count);
    setSurfaceControls(a, count);
    // The constraint record is sized from topo's boundary counts and must exist before either
    // driver fills it.
    int st = srfitAlcConSurf(a.topo->numblin, a.topo->numbvrtx, a.topo->numbvrtx, &s->con);
    if (st != 0) return st;
    // Every genflg up to 7, including 0 and negative values, goes to the first driver. Larger
    // values go to the second, which is followed by the continual step and the optional curve
    // reform.
    if (a.sys.genflg <= 7) {
        st = superAutoDeformSurface(a.mesh, a.sys, a.gen, count, a.made, a.rprop, a.map, a.fclass,
                                    a.ctrl, s->err.data(), s->sense.data(), a.surf, a.tol2, a.topo,
                                    &s->con);
        if (st != 0) return st;
    } else {
        st = superAutoDeformSurface2(a.mesh, a.sys, a.gen, count, a.made, a.rprop, a.map, a.fclass,
                                     a.ctrl, s->err.data(), s->sense.data(), a.surf, a.curveflg,
                                     a.curves, a.lctrl, a.tol2, a.topo, &s->con);
        if (st != 0) return st;
        superAutoContinualSurface();
        // Curves are reformed only when boundform is non-zero. Its status is not read, and as
        // shown it returns 0.
        if (a.gen.boundform != 0)
            srfit3ReformBoundCurve2(a.nodeflg, a.nodepnt, a.curveflg, a.curves, a.gen.minicrv2,
                                    a.gen.formrate, a.topo);
    }
    // The fairing status becomes the stage status.
    return superAutoFairingSurface(a.mesh, s->con, a.sys, a.gen, a.tol2, count, a.made, a.surf,
                                   a.rprop, a.fclass, a.map);
}

// The body of both entry points.
static int autoSurface(const char* name, const StageArgs& a) {
    TraceFrame frame(kStageTrace, name);
    // Negative counts are rejected with status 1 before any scratch is sized.
    if (a.mesh.loop.num < 0 || a.mesh.edge.num < 0 || a.mesh.vrtx.num < 0 || a.n < 0) {
        traceError(kStageTrace, 1);
        return 1;
    }
    StageScratch s;
    s.vmarks.assign(static_cast<Size>(a.mesh.vrtx.num) + 1, 0);
    s.err.assign(static_cast<Size>(a.n) + 1, SurfFitErr{});
    s.sense.assign(static_cast<Size>(a.n) + 1, LocalPntSet{});
    // Clears entries 0..n so that the primitive step starts from empty surfaces and unmade entries
    // stay empty.
    for (int i = 0; i <= a.n; i++) {
        a.made[i] = 0;
        a.surf[i] = Bsf{};
    }
    int st = srfitGenPrimitiveSurf(a.mesh, a.n, a.regflg, a.fclass, a.map, a.info, a.sys, a.made,
                                   a.surf);
    // count starts at n and the fitter may change it. finishStage receives it clamped to [0, n],
    // so no loop indexes past the tables.
    int count = a.n;
    if (st == 0) st = runFitter(a, &s, &count);
    if (st == 0) {
        // Progress step 81 is written only on the new-region route.
        if (a.map2 != nullptr) progressWriteStep(81, name, 0);
        st = finishStage(a, &s, std::clamp(count, 0, a.n));
    }
    // Runs on every path, including when the fitter failed and the record was never allocated.
    srfitFreConSurf(&s.con);
    if (st != 0) traceError(kStageTrace, st);
    return st;
}

int superAutoSurface(const MeshData& mesh, const PolygonProp& prop, const int* emarks, int n,
                     const uint8_t* regflg, const int* map, const std::vector<RegionInfo>& info,
                     const FragmentClass* fclass, const uint8_t* sflags, const RegionProp* rprop,
                     Bsf* simple, SurfFitCtrl* ctrl, const uint8_t* basepnt, uint8_t* curveflg,
                     Bcv* curves, CurveFitCtrl* lctrl, const uint8_t* nodeflg,
                     const double* nodepnt, const SysParam& sys, const GenParam& gen,
                     const double tol2[2], BrepModel* topo, int* made, Bsf* surf) {
    // Aggregate order must match StageArgs field order. nullptr for map2 selects the route without
    // widening.
    const StageArgs a{mesh,    prop,  emarks, n,    regflg,  map,      nullptr, info,  fclass,
                      sflags,  rprop, simple, ctrl, basepnt, curveflg, curves,  lctrl, nodeflg,
                      nodepnt, sys,   gen,    tol2, topo,    made,     surf};
    return autoSurface("superAutoSurface", a);
}

int superAutoNewSurface(const MeshData& mesh, const PolygonProp& prop, const int* emarks, int n,
                        const uint8_t* regflg, const int* map, const int* map2,
                        const std::vector<RegionInfo>& info, const FragmentClass* fclass,
                        const uint8_t* sflags, const RegionProp* rprop, Bsf* simple,
                        SurfFitCtrl* ctrl, const uint8_t* basepnt, uint8_t* curveflg, Bcv* curves,
                        CurveFitCtrl* lctrl, const uint8_t* nodeflg, const double* nodepnt,
                        const SysParam& sys, const GenParam& gen, const double tol2[2],
                        BrepModel* topo, int* made, Bsf* surf) {
    std::vector<int> core;
    // The core map is built only when both maps are given. If it comes back empty, the plain map
    // is used.
    if (map != nullptr && map2 != nullptr) core = srfit2CoreRegionMap(mesh.loop.num, n, map, map2);
    const int* fitmap = core.empty() ? map : core.data();
    const StageArgs a{mesh,    prop,  emarks, n,    regflg,  fitmap,   map2,   info,  fclass,
                      sflags,  rprop, simple, ctrl, basepnt, curveflg, curves, lctrl, nodeflg,
                      nodepnt, sys,   gen,    tol2, topo,    made,     surf};
    return autoSurface("superAutoNewSurface", a);
}

// Polygons keep their map region. A polygon takes its map2 region when that region owns no polygon
// in map. For example, n = 3, map {1, 0, 2} and map2 {1, 3, 3} mark regions 1 and 2, and region 3
// replaces both later entries, giving {1, 3, 3}. Values outside 1..n are ignored.
std::vector<int> srfit2CoreRegionMap(int nloop, int n, const int* map, const int* map2) {
    if (nloop <= 0 || n < 0) return {};
    const Size np = static_cast<Size>(nloop);
    std::vector<uint8_t> hascore(static_cast<Size>(n) + 1, 0);
    for (Size p = 0; p < np; p++)
        if (map[p] > 0 && map[p] <= n) hascore[static_cast<Size>(map[p])] = 1;
    std::vector<int> core(map, map + np);
    for (Size p = 0; p < np; p++) {
        const int r = map2[p];
        if (r > 0 && r <= n && hascore[static_cast<Size>(r)] == 0) core[p] = r;
    }
    return core;
}

// The widened range [lo, hi] of a breakpoint range [b0, b1] over the vertices' range [c0, c1].
static void widenRange(double b0, double b1, double c0, double c1, double out[2]) {
    const double lo = std::min(b0, c0), hi = std::max(b1, c1);
    out[0] = std::min(lo, kExpandRate * lo);
    out[1] = std::max(hi, kExpandRate * hi);
}

int srfit2ExpandBaseSurface(const MeshData& mesh, int n, const uint8_t* regflg,
                            const RegionProp* rprop, const int* map2, const int* made, Bsf* surf) {
    TraceFrame frame(kExpandTrace, "srfit2ExpandBaseSurface");
    PolygonSet set;
    srfitInitPolygonSet(&set);
    // The polygon set groups polygons by their map2 region. It is freed on both the failure and
    // the success path.
    const int st = srfitGenPolygonSet(mesh.loop.num, n, map2, &set);
    if (st != 0) {
        srfitFrePolygonSet(&set);
        traceError(kExpandTrace, st);
        return st;
    }
    // The vertex buffer has at least one slot, even for an empty mesh.
    std::vector<int> verts(static_cast<Size>(std::max(mesh.vrtx.num, 1)));
    for (int i = 1; i <= n; i++) {
        Bsf& s = surf[i];
        // Skips regions without the flag, surfaces not made, surfaces with weights (nwgtu * nwgtv
        // > 0) and surfaces without spans.
        if (regflg[i] == 0 || made[i] == 0 || s.nwgtu * s.nwgtv > 0) continue;
        if (s.nsgmu < 1 || s.nsgmv < 1) continue;
        int npoly = 0;
        const int* polys = simpleGroup(set, i, &npoly);
        if (npoly <= 0) continue;
        int nv = 0;
        if (polyGetLoopSetVrtx(mesh, npoly, polys, mesh.vrtx.num, &nv, verts.data()) != 0) continue;
        const RegionProp& f = rprop[i];
        // Sentinel starts let the first vertex set both ends. The nv check after the loop keeps
        // the sentinels from ever reaching widenRange.
        double xr[2] = {1e100, -1e100}, yr[2] = {1e100, -1e100};
        for (int k = 0; k < nv; k++) {
            double p[3];
            meshVrtxPoint(mesh, verts[static_cast<Size>(k)], p);
            const double d[3] = {p[0] - f.origin[0], p[1] - f.origin[1], p[2] - f.origin[2]};
            // Each vertex offset is projected on axisX and axisY, giving region-frame x and y.
            // These are compared with the u and v breakpoint ranges respectively.
            const double x = d[0] * f.axisX[0] + d[1] * f.axisX[1] + d[2] * f.axisX[2];
            const double y = d[0] * f.axisY[0] + d[1] * f.axisY[1] + d[2] * f.axisY[2];
            xr[0] = std::min(xr[0], x);
            xr[1] = std::max(xr[1], x);
            yr[0] = std::min(yr[0], y);
            yr[1] = std::max(yr[1], y);
        }
        if (nv <= 0) continue;
        double ur[2], vr[2];
        widenRange(s.brku[0], s.brku[static_cast<Size>(s.nsgmu)], xr[0], xr[1], ur);
        widenRange(s.brkv[0], s.brkv[static_cast<Size>(s.nsgmv)], yr[0], yr[1], vr);
        cagdExpandBsf(ur, vr, &s);
    }
    srfitFrePolygonSet(&set);
    return 0;
}

// The length of a curve's control polygon.
static double polygonLength(const Bcv& c) {
    double len = 0.0;
    // The call's status is not read, so len stays 0 unless the call writes it.
    cagd2CalcFormPropBcv(c, &len);
    return len;
}

// The distance of two points, 0 when its square is at most 1e-100.
static double pointDistance(const double* a, const double* b) {
    const double d2 = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                      (a[2] - b[2]) * (a[2] - b[2]);
    return d2 <= 1e-100 ? 0.0 : std::sqrt(d2);
}

int srfit3ReformBoundCurve2(const uint8_t* nodeflg, const double* nodepnt, const uint8_t* curveflg,
                            const Bcv* curves, double minicrv2, double formrate, BrepModel* topo) {
    // Considers each topology line that has a control-point curve, a flagged simple curve and two
    // in-range, flagged end nodes.
    TraceFrame frame(kReformTrace, "srfit3ReformBoundCurve2");
    const int numline = topo->lines.num;
    const int nnode = topo->nodes.num;
    traceReal("minicrv2=", minicrv2);
    traceReal("formrate=", formrate);
    traceInt("numline=", numline);
    double sum = 0.0, largest = 0.0;
    int count = 0;
    for (int j = 1; j <= numline; j++) {
        BrepLine& line = topo->lines.entries[static_cast<Size>(j)];
        if (line.flag == 0 || line.bcv == nullptr || line.bcv->m == 0 || line.bcv->ncp < 1)
            continue;
        const Bcv& simple = curves[j];
        if (curveflg[j] == 0 || simple.m == 0) continue;
        if (line.snode < 1 || line.snode > nnode || line.enode < 1 || line.enode > nnode) continue;
        if (nodeflg[line.snode] == 0 || nodeflg[line.enode] == 0) continue;
        Bcv& cur = *line.bcv;
        // nodepnt holds three doubles per node, addressed by the 1-based node index.
        const double* sp = &nodepnt[3 * static_cast<Size>(line.snode)];
        const double* ep = &nodepnt[3 * static_cast<Size>(line.enode)];
        const double* first = &cur.cp[0];
        const double* last = &cur.cp[3 * static_cast<Size>(cur.ncp - 1)];
        // The gaps between node points and curve ends feed avelenp and maxlenp. Every eligible
        // line counts, whether or not it is rebuilt.
        const double slen = pointDistance(sp, first), elen = pointDistance(ep, last);
        sum += slen + elen;
        count += 2;
        largest = std::max(largest, std::max(slen, elen));
        const double lenbcv = polygonLength(cur), lencrv = polygonLength(simple);
        // Rebuilds when the simple curve is shorter than minicrv2, or when the current polygon is
        // more than formrate times the simple one. lenbcv 12, lencrv 4 and formrate 2 give ratio 3
        // and a rebuild. Only the ratio route logs its details.
        bool rebuild = minicrv2 > lencrv;
        if (!rebuild && lencrv > 1e-100 && lenbcv / lencrv > formrate) {
            rebuild = true;
            traceInt("lineid=", j);
            traceReal("rateval=", lenbcv / lencrv);
            traceReal("lenbcv=", lenbcv);
            traceReal("lencrv=", lencrv);
            traceInt("left=", line.lface);
            traceInt("right=", line.rface);
            traceInt("snode=", line.snode);
            traceInt("enode=", line.enode);
            traceReal("slen=", slen);
            traceReal("elen=", elen);
        }
        if (!rebuild) continue;
        // The end points are copied first, because first and last point into cur.cp, which
        // cagdFreBcv releases.
        const double p0[3] = {first[0], first[1], first[2]};
        const double p1[3] = {last[0], last[1], last[2]};
        Bcv moved;
        // If the similar curve cannot be built, the line keeps its current curve.
        if (cagd2SimilarBcv(simple, p0, p1, &moved) != 0) continue;
        cagdFreBcv(&cur);
        cur = std::move(moved);
    }
    // avelenp is 0 when no line was counted.
    traceReal("avelenp=", count > 0 ? sum / count : 0.0);
    traceReal("maxlenp=", largest);
    return 0;
}

int superAutoFairingSurface(const MeshData& mesh, const ConSurf& con, const SysParam& sys,
                            const GenParam& gen, const double tol2[2], int n, const int* made,
                            Bsf* surf, const RegionProp* rprop, const FragmentClass* fclass,
                            const int* map) {
    TraceFrame frame(kReformTrace, "superAutoFairingSurface");
    // Any non-zero fairflg runs the pass. The first failing status is returned.
    if (sys.fairflg == 0) return 0;
    double quality = 0.0;
    int st = srfitCalcSurfQuality(n, made, fclass, surf, rprop, &quality);
    if (st != 0) return st;
    traceReal("srfchk1=", quality);
    const double allow[2] = {gen.allowance, 0.5 * gen.allowance};
    double energy[2] = {0.0, 0.0};
    st = srfitGenFairSurface(mesh, n, made, rprop, map, fclass, allow, tol2, con, surf, energy);
    if (st != 0) return st;
    traceRealArray("quality=", energy, 2);
    st = srfitCalcSurfQuality(n, made, fclass, surf, rprop, &quality);
    if (st != 0) return st;
    traceReal("srfchk2=", quality);
    return 0;
}

// Only opens a trace frame and returns 0.
int superAutoContinualSurface() {
    TraceFrame frame(kReformTrace, "superAutoContinualSurface");
    return 0;
}

/*
 * Grows regions through up to three fit-and-merge stages over one scratch state. generalRegion
 * checks the arrays, sizes GeneralState (per-polygon errors and weights, one proxy per region
 * 0..n, the mesh area), then calls runStage for each stage whose count is positive. runStage fits
 * proxies through fitStage, merges, optionally runs a k-means pass, and scores each iteration as
 * the area-weighted angle R. The two public drivers differ only in the kmeans flag; a non-zero
 * status stops all later stages, and the flex proxies are released on every path.
 */
#include "classify/generalregion.h"

#include <cmath>
#include <vector>

#include "bspline/records.h"
#include "classify/flexmerge.h"
#include "runtime/trace.h"
#include "segment/kmeans.h"
#include "segment/proxy.h"
#include "segment/proxymerge.h"

// One trace number serves both drivers; only the frame names tell them apart.
static constexpr int kTraceGeneral = 26525;

// The scratch state of one driver call.
struct GeneralState {
    // One entry per mesh polygon; weights is written by srfitMeritErrors and then handed to every
    // merge and k-means pass.
    std::vector<double> dist, angle, weights;
    // Sized n + 1, one per region number 0..n.
    std::vector<PolyProxy> poly;
    std::vector<FlexProxy> flex;
    double area = 0.0;
};

// Called before the argument check, so a rejected call still records its parameters.
static void logParams(const SegParam& seg) {
    traceInt("segpara.mergelevel=", seg.mergelevel);
    traceInt("segpara.mergeproxy=", seg.mergeproxy);
    traceInt("segpara.numsmooth1=", seg.numsmooth1);
    traceInt("segpara.numsmooth2=", seg.numsmooth2);
    traceInt("segpara.numsmooth3=", seg.numsmooth3);
    traceInt("segpara.numkloop1=", seg.numkloop1);
    traceInt("segpara.numkloop2=", seg.numkloop2);
    traceInt("segpara.numkloop3=", seg.numkloop3);
    traceReal("segpara.mindistol=", seg.mindistol);
    traceReal("segpara.minangtol=", seg.minangtol);
    traceReal("segpara.basedistol=", seg.basedistol);
    traceReal("segpara.baseangtol=", seg.baseangtol);
}

// The proxy fit of stage s (1 and 2 quadric, 3 flex with its quadric).
static int fitStage(const MeshData& mesh, const PolygonProp& prop, int stage, int n,
                    const unsigned char* flags, const int* map, GeneralState* st) {
    // Only stage 3 passes the flex proxies, so they stay as generalRegion set them until a stage 3
    // fit runs.
    if (stage == 3)
        return srfitGenSecondFlexSurf(mesh, prop, n, flags, map, st->poly.data(), st->flex.data(),
                                      st->dist.data(), st->angle.data());
    return srfitGenSecondPolySurf(mesh, prop, n, flags, map, st->poly.data(), st->dist.data(),
                                  st->angle.data());
}

// One stage; kmeans selects the second driver's k-means pass after every merge.
static int runStage(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                    const SegParam& seg, int stage, int count, bool kmeans, int n,
                    unsigned char* flags, int* map, GeneralState* st) {
    // Indexed by stage 1..3; entry 0 is never used.
    static const char* const kLabel0[] = {"", "errorsum1-0=", "errorsum2-0=", "errorsum3-0="};
    static const char* const kLabel[] = {"", "errorsum1=", "errorsum2=", "errorsum3="};
    int status = fitStage(mesh, prop, stage, n, flags, map, st);
    if (status != 0) return status;
    // E of the first fit; this call also writes the weights that the first merge reads.
    const double e0 = srfitMeritErrors(mesh, prop, st->angle, &st->weights);
    // R0 is the stage's baseline for the early stop below.
    const double r0 = srfitMeritAngle(e0, st->area);
    traceReal(kLabel0[stage], e0);
    traceReal("meanang=", r0);
    traceReal("upperang=", r0);
    for (int it = 0; it < count; it++) {
        traceInt("*ismooth=", it);
        // Only stage 1 refits inside the loop; stages 2 and 3 fit once, before it.
        if (stage == 1 && it >= 1) {
            // The weighted errors keep what the last merge or k-means pass left.
            status = fitStage(mesh, prop, stage, n, flags, map, st);
            if (status != 0) return status;
        }
        // Both merges double their angle tolerance for the third bound: stage 3 from minangtol,
        // stages 1 and 2 from baseangtol.
        if (stage == 3)
            status =
                srfitMergeRegionFlexSurf(mesh, prop, emarks, seg.mindistol, seg.minangtol,
                                         seg.maxdistol, 2.0 * seg.minangtol, n, flags,
                                         st->poly.data(), st->flex.data(), map, st->weights.data());
        else
            status = srfitMergeRegionPolySurf(mesh, prop, emarks, seg.basedistol, seg.baseangtol,
                                              2.0 * seg.baseangtol, n, flags, st->poly.data(), map,
                                              st->weights.data());
        if (status != 0) return status;
        // True only in srfit2GenGeneralRegion2; a failing pass ends the driver just as a failing
        // merge does.
        if (kmeans) {
            if (stage == 1)
                status = srfitKmeansRegionFlatSurf(mesh, prop, emarks, seg.numkloop1, n, flags, map,
                                                   st->weights.data());
            else if (stage == 2)
                status = srfitKmeansRegionPolySurf(mesh, prop, emarks, seg.numkloop2, n, flags,
                                                   st->poly.data(), map, st->weights.data());
            else
                status = srfitKmeansRegionFlexSurf(mesh, prop, emarks, seg.numkloop3, n, flags,
                                                   st->poly.data(), st->flex.data(), map,
                                                   st->weights.data());
            if (status != 0) return status;
        }
        // The weights are summed as the merge or k-means pass left them, with no refit.
        const double e = srfitMeritSum(mesh, st->weights);
        const double r = srfitMeritAngle(e, st->area);
        const int nflag = srfitFlaggedRegions(n, flags);
        traceReal(kLabel[stage], e);
        traceReal("meanang=", r);
        traceInt("region_enum=", nflag);
        // Example: with R0 = 2.0, an iteration giving R = 2.3 ends stage 1 or 2 with this
        // iteration's merges kept; R = 1.9 goes on. Stage 3 never stops early.
        if (stage != 3 && r > r0) break;
    }
    return 0;
}

static int generalRegion(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                         const SegParam& seg, int n, unsigned char* flags, int* map, bool kmeans) {
    logParams(seg);
    // Returns 1 before any scratch is made and before flags or map are touched.
    if (n < 0 || emarks == nullptr || flags == nullptr || map == nullptr) return 1;
    const size_t np = static_cast<size_t>(mesh.loop.num);
    // Example: n = 5 gives six proxies, for region numbers 0 through 5.
    const size_t nr = static_cast<size_t>(n) + 1;
    GeneralState st;
    st.dist.assign(np, 0.0);
    st.angle.assign(np, 0.0);
    st.weights.assign(np, 0.0);
    st.poly.assign(nr, PolyProxy{});
    st.flex.assign(nr, FlexProxy{});
    st.area = srfitMeritArea(mesh, prop);
    // Slot 0 pads the table so it can be indexed by stage number.
    const int counts[4] = {0, seg.numsmooth1, seg.numsmooth2, seg.numsmooth3};
    int status = 0;
    for (int stage = 1; stage <= 3 && status == 0; stage++) {
        // A stage with count 0 or less is skipped whole, its fit included.
        if (counts[stage] <= 0) continue;
        status =
            runStage(mesh, prop, emarks, seg, stage, counts[stage], kmeans, n, flags, map, &st);
    }
    // Reached after a failed stage too, since the loop only stops; every flex proxy goes to
    // cagdFreBsf whether or not stage 3 ran.
    for (FlexProxy& s : st.flex) cagdFreBsf(&s);
    return status;
}

int srfit2GenGeneralRegion1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                            const SegParam& seg, int n, unsigned char* flags, int* map) {
    TraceFrame trace(kTraceGeneral, "srfit2GenGeneralRegion1");
    // Statuses pass up unchanged; the driver writes no error line of its own.
    return generalRegion(mesh, prop, emarks, seg, n, flags, map, false);
}

int srfit2GenGeneralRegion2(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                            const SegParam& seg, int n, unsigned char* flags, int* map) {
    TraceFrame trace(kTraceGeneral, "srfit2GenGeneralRegion2");
    return generalRegion(mesh, prop, emarks, seg, n, flags, map, true);
}

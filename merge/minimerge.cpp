#include "merge/minimerge.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/regionmap.h"
#include "mesh/walk.h"
#include "numerics/index.h"
#include "numerics/polyset.h"
#include "runtime/trace.h"
#include "segment/proxy.h"

static constexpr int kTraceMiniMerge = 29105;

// Whether every listed vertex lies, along the frame's first two axes, within the box of stat
// widened by exzone times its extent at both ends.
static bool insideBox(const MeshData& mesh, int nv, const int* vrtx, const RegionProp& frame,
                      const SimpleSurfProp& stat, double exzone) {
    const double du = (stat.box[1] - stat.box[0]) * exzone;
    const double dv = (stat.box[3] - stat.box[2]) * exzone;
    const double umin = stat.box[0] - du, umax = stat.box[1] + du;
    const double vmin = stat.box[2] - dv, vmax = stat.box[3] + dv;
    for (int k = 0; k < nv; k++) {
        double p[3];
        meshVrtxPoint(mesh, vrtx[k], p);
        double u = 0.0, v = 0.0;
        for (int c = 0; c < 3; c++) {
            const double d = p[c] - frame.origin[c];
            u += d * frame.axisX[c];
            v += d * frame.axisY[c];
        }
        if (u < umin || u > umax || v < vmin || v > vmax) return false;
    }
    return true;
}

// Polygons measured per call of the error routine, so that a fit that cannot pass the distance
// test is given up after the part that shows it.
static constexpr int kMeasureChunk = 256;

// Mean distance and area-weighted RMS angle of the listed polygons against s; entries left at -1
// by the measurement enter no sum. Returns false when the measurement fails or nothing was
// measured, and also as soon as the mean distance is sure to exceed distlimit: the distances are
// never negative nor NaN (a projection whose square is not above 1e-100 gives 0), so a running
// sum over the n polygons (at least the number measured) only grows, and sum / n > distlimit
// means the final mean is above the limit too. The polygons are measured in chunks in list order;
// each polygon's measure does not depend on the others.
static bool measureFit(const MeshData& mesh, const PolygonProp& prop, int n, const int* list,
                       const Bsf& s, double distlimit, std::vector<double>* dist,
                       std::vector<double>* ang, double* meandist, double* rmsang) {
    if (s.mu == 0) return false;
    dist->assign(at(n), -1.0);
    ang->assign(at(n), -1.0);
    double running = 0.0;
    for (int k0 = 0; k0 < n; k0 += kMeasureChunk) {
        const int m = std::min(kMeasureChunk, n - k0);
        if (srfitCalcErrorFlexSurf(mesh, prop, m, list + k0, s, dist->data() + k0,
                                   ang->data() + k0) != 0)
            return false;
        for (int k = k0; k < k0 + m; k++) {
            const double d = (*dist)[at(k)], a = (*ang)[at(k)];
            if (d < 0.0 || a < 0.0) continue;
            running += d;
        }
        if (running / n > distlimit) return false;
    }
    double dsum = 0.0, asum = 0.0, wsum = 0.0;
    int nd = 0;
    for (int k = 0; k < n; k++) {
        const double d = (*dist)[at(k)], a = (*ang)[at(k)];
        if (d < 0.0 || a < 0.0) continue;
        const double w = prop.area[at(list[k])];
        dsum += d;
        nd++;
        asum += a * a * w;
        wsum += w;
    }
    if (nd == 0 || !(wsum > 0.0)) return false;
    *meandist = dsum / nd;
    *rmsang = std::sqrt(asum / wsum);
    return true;
}

int superMergeMiniRegion(const MeshData& mesh, const PolygonProp& prop, double basetol,
                         double baseang, double turboval, double zonerate, double /*slimrate*/,
                         double exzone, const SimpleSurface& simple, const SimpleSurfProp* stat,
                         int n, unsigned char* regflg, int* map) {
    TraceFrame frame(kTraceMiniMerge, "superMergeMiniRegion");
    if (n < 0 || simple.simplesrf.size() < at(n) + 1 || simple.frames.size() < at(n) + 1) {
        traceError(kTraceMiniMerge, kStatusMiniMergeTable);
        return kStatusMiniMergeTable;
    }
    traceReal("basetol=", basetol);
    traceReal("baseang=", baseang);
    traceReal("turboval=", turboval);
    traceReal("zonerate=", zonerate);
    traceReal("exzone=", exzone);
    int numsf = 0;
    for (int i = 1; i <= n; i++)
        if (regflg[i] != 0) numsf++;
    traceInt("numsf=", numsf);
    NearMap nearmap;
    int status = srfitNearRegionMap(mesh, n, regflg, map, &nearmap);
    if (status != 0) {
        if (status == kStatusNearMapAlloc) status = kStatusMiniMergeAlloc;
        traceError(kTraceMiniMerge, status);
        return status;
    }
    PolygonSet set;
    status = srfitGenPolygonSet(mesh.loop.num, n, map, &set);
    if (status != 0) {
        traceError(kTraceMiniMerge, status);
        return status;
    }
    std::vector<double> area(at(n) + 1, 0.0);
    for (int p = 1; p < mesh.loop.num; p++) {
        const int r = map[p];
        if (r >= 1 && r <= n && regflg[r] != 0) area[at(r)] += prop.area[at(p)];
    }
    std::vector<int> into(at(n) + 1, 0);  // the region that absorbed each number, 0 for none
    std::vector<int> nbrs(at(n) + 1, 0), vrtx(at(std::max(mesh.vrtx.num, 1)), 0);
    std::vector<double> dist, ang;
    int nummini = 0;
    for (int i = 1; i <= n; i++) {
        if (regflg[i] == 0 || into[at(i)] != 0 || area[at(i)] < 1e-10) continue;
        const int count = set.count[at(i)];
        const int* list = set.list.data() + set.start[at(i)];
        int nv = 0;
        if (polyGetLoopSetVrtx(mesh, count, list, mesh.vrtx.num, &nv, vrtx.data()) != 0) continue;
        // Only a region too small to carry a reliable normal (fewer than 8 polygons) is let off
        // the angle test. A slim region is not: a band of a round along a plane is as slim as a
        // sliver along an edge and lies within the distance tolerance of the plane, and a plane
        // that took it in would reach millimetres into the round, its face then missing the
        // round's face along their common edge.
        const bool normal = count >= 8;
        const double anglimit = normal ? baseang * turboval : 60.0;
        int nnbr = 0;
        status = srfitRefNearRegion(nearmap, i, &nnbr, nbrs.data());
        if (status != 0) {
            traceError(kTraceMiniMerge, status);
            return status;
        }
        for (int t = 0; t < nnbr; t++) {
            const int j = nbrs[at(t)];
            if (regflg[j] == 0 || into[at(j)] != 0) continue;
            if (area[at(j)] / area[at(i)] < zonerate) continue;
            if (!insideBox(mesh, nv, vrtx.data(), simple.frames[at(j)], stat[j], exzone)) {
                traceInt("+overflg=", 1);
                continue;
            }
            double meandist = 0.0, rmsang = 0.0;
            const double distlimit = turboval * std::max(stat[j].meanerr, basetol);
            if (!measureFit(mesh, prop, count, list, simple.simplesrf[at(j)], distlimit, &dist,
                            &ang, &meandist, &rmsang))
                continue;
            if (meandist > distlimit) continue;
            if (rmsang > anglimit) continue;
            for (int k = 0; k < count; k++) map[list[k]] = j;
            regflg[i] = 0;
            into[at(i)] = j;
            nummini++;
            break;
        }
    }
    // Polygons an absorbed region had taken still carry its number: they go to the live end of
    // its absorption chain (targets are live when chosen, so every chain ends).
    if (nummini > 0) {
        for (int p = 1; p < mesh.loop.num; p++) {
            int r = map[p];
            if (r < 1 || r > n || into[at(r)] == 0) continue;
            while (into[at(r)] != 0) r = into[at(r)];
            map[p] = r;
        }
    }
    traceInt("**nummini=", nummini);
    traceReal("**minirate=", numsf > 0 ? static_cast<double>(nummini) / numsf : 0.0);
    return 0;
}

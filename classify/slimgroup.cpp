/*
 * Measures how elongated a set of mesh loops is from the principal axes of its distinct vertices,
 * groups adjacent slim fragments, and reassigns a strip of polygons between two regions.
 * gatherVertices and projectRange serve both srfit3CalcSlimRate (one fragment's width along the
 * second axis over its width along the first) and srfit2CalcFragRange (the three ranges of a whole
 * group). findSlimGroups first marks each live fragment with a small mean ratio and a low slim
 * rate. It then floods over the fragment adjacency from each ungrouped slim fragment and keeps
 * groups that are large enough and elongated as a whole. superSmoothUnfairBoundary stands apart:
 * it gives each listed polygon a direction and regrows regions a and b over the list.
 */
#include "classify/slimgroup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "mesh/loopgeom.h"
#include "mesh/regionmap.h"
#include "mesh/walk.h"
#include "numerics/axes.h"
#include "numerics/index.h"
#include "numerics/localaxis.h"
#include "runtime/trace.h"
#include "segment/filletset.h"

// Trace code of the slim rate and both slim finders; the fragment range and the boundary smoothing
// have their own.
static constexpr int kTraceSlim = 26129;
static constexpr int kTraceRange = 26130;
static constexpr int kTraceUnfair = 29115;

// The coordinates of the distinct vertices of the n listed loops into pts (three per vertex).
static int gatherVertices(const MeshData& mesh, int n, const int* loops, std::vector<double>* pts) {
    // Sized 3n + 1, matching the 3 * n passed to the vertex query.
    std::vector<int> vlist(at(3 * std::max(n, 0)) + 1, 0);
    int nv = 0;
    const int status = polyGetLoopSetVrtx(mesh, n, loops, 3 * n, &nv, vlist.data());
    if (status != 0) return status;
    // Packed x, y, z per distinct vertex, in the order the query returned them.
    pts->assign(3 * at(nv), 0.0);
    for (int i = 0; i < nv; i++) {
        const MeshVrtx& v = mesh.vrtx.list[at(vlist[at(i)])];
        (*pts)[3 * at(i)] = v.x;
        (*pts)[3 * at(i) + 1] = v.y;
        (*pts)[3 * at(i) + 2] = v.z;
    }
    return 0;
}

// Smallest and largest projection (p - c)·axis over the points.
static void projectRange(const std::vector<double>& pts, const double c[3], const double axis[3],
                         double range[2]) {
    // With no points the range stays inverted, 1e100 to -1e100, so its width is negative.
    range[0] = 1e100;
    range[1] = -1e100;
    // A trailing partial triple is ignored.
    for (size_t i = 0; i + 2 < pts.size(); i += 3) {
        const double t = (pts[i] - c[0]) * axis[0] + (pts[i + 1] - c[1]) * axis[1] +
                         (pts[i + 2] - c[2]) * axis[2];
        range[0] = std::min(range[0], t);
        range[1] = std::max(range[1], t);
    }
}

// Gets the rate as the width of the vertices along axes[1] over their width along axes[0], both
// about the centroid c; a first width of 1e-10 or less gives 1. Example: widths 10 and 2 give 0.2.
// On failure the rate stays 0 and the status is traced and returned.
int srfit3CalcSlimRate(const MeshData& mesh, int n, const int* loops, double* rate) {
    TraceFrame frame(kTraceSlim, "srfit3CalcSlimRate");
    *rate = 0.0;
    std::vector<double> pts;
    int status = gatherVertices(mesh, n, loops, &pts);
    double c[3] = {};
    double axes[3][3] = {};
    if (status == 0) status = pntsCalcAxis3D(static_cast<int>(pts.size() / 3), pts.data(), c, axes);
    if (status != 0) {
        traceError(kTraceSlim, status);
        return status;
    }
    double r1[2], r2[2];
    projectRange(pts, c, axes[0], r1);
    projectRange(pts, c, axes[1], r2);
    const double den = r1[1] - r1[0];
    *rate = den <= 1e-10 ? 1.0 : (r2[1] - r2[0]) / den;
    return 0;
}

int srfit2CalcFragRange(const MeshData& mesh, int ngroup, const int* groups, const PolygonSet& set,
                        double centroid[3], double axes[3][3], double range1[2], double range2[2],
                        double range3[2]) {
    TraceFrame frame(kTraceRange, "srfit2CalcFragRange");
    // Fragment numbers run 0..nset; a group number outside that range is skipped without error.
    const int nset = static_cast<int>(set.count.size()) - 1;
    std::vector<int> loops;
    for (int i = 0; i < ngroup; i++) {
        const int g = groups[i];
        if (g < 0 || g > nset) continue;
        // The loops of all listed fragments are concatenated, so a vertex shared between fragments
        // counts once in the axis fit.
        for (int k = 0; k < set.count[at(g)]; k++)
            loops.push_back(set.list[at(set.start[at(g)] + k)]);
    }
    std::vector<double> pts;
    int status = gatherVertices(mesh, static_cast<int>(loops.size()), loops.data(), &pts);
    if (status == 0)
        status = pntsCalcAxis3D(static_cast<int>(pts.size() / 3), pts.data(), centroid, axes);
    // On failure the three ranges are not written.
    if (status != 0) {
        traceError(kTraceRange, status);
        return status;
    }
    projectRange(pts, centroid, axes[0], range1);
    projectRange(pts, centroid, axes[1], range2);
    projectRange(pts, centroid, axes[2], range3);
    return 0;
}

// Marks the slim regions (zone 4 only when streamOnly) and groups them; shared by both finders.
static void findSlimGroups(const MeshData& mesh, const GeomProp& geom, const RegionParam& param,
                           int n, const unsigned char* flags, const unsigned char* zone,
                           const PolygonSet& set, int rowlen, const unsigned char* bits,
                           bool streamOnly, int* ngroup, int* ids) {
    *ngroup = 0;
    // A negative n leaves ngroup 0 and ids untouched.
    if (n < 0) return;
    std::fill(ids, ids + n + 1, 0);
    traceInt("minslimnum=", param.minslimnum);
    traceReal("slimrate=", param.slimrate);
    traceReal("swapzone=", param.swapzone);
    const int nset = static_cast<int>(set.count.size()) - 1;
    std::vector<unsigned char> slim(at(n) + 1, 0);
    int nslim = 0;
    // Fragments beyond the polygon set are never slim.
    for (int r = 1; r <= n && r <= nset; r++) {
        if (flags[r] == 0 || (streamOnly && zone[r] != 4)) continue;
        const int cnt = set.count[at(r)];
        if (cnt <= 0) continue;
        const int* loops = set.list.data() + set.start[at(r)];
        double sum = 0.0;
        for (int k = 0; k < cnt; k++) sum += geom.ratio[at(loops[k])];
        // A fragment whose loops have a mean geom.ratio above 0.2 is not slim. Example: ratios
        // 0.1, 0.2 and 0.4 average about 0.23, so it is skipped.
        if (sum / cnt > 0.2) continue;
        double rate = 0.0;
        // A failed rate only drops this fragment; the error was traced inside srfit3CalcSlimRate.
        if (srfit3CalcSlimRate(mesh, cnt, loops, &rate) != 0) continue;
        if (rate <= param.slimrate) {
            slim[at(r)] = 1;
            nslim++;
        }
    }
    traceInt("iislim=", nslim);
    // Neighbour buffer of at least one entry, sized by the bit-matrix row length.
    std::vector<int> group, nbr(at(std::max(rowlen, 1)), 0);
    std::vector<unsigned char> in(at(n) + 1, 0);
    for (int j = 1; j <= n; j++) {
        // Members of a rejected group keep id 0, so each of them can start the same flood again.
        if (flags[j] == 0 || slim[at(j)] == 0 || ids[j] != 0) continue;
        group.assign(1, j);
        std::fill(in.begin(), in.end(), static_cast<unsigned char>(0));
        in[at(j)] = 1;
        // Breadth-first flood that uses group itself as its queue.
        for (size_t e = 0; e < group.size() && e < at(n); e++) {
            const int cur = group[e];
            int k = 0;
            // A fragment whose neighbours cannot be listed adds none.
            if (srfitRefNearFragment(cur, rowlen, bits, &k, nbr.data()) != 0) continue;
            for (int i = 0; i < k; i++) {
                const int q = nbr[at(i)];
                // slim is set only for live fragments, and in the stream finder only for zone 4,
                // so no flag or zone test is needed for the stream case.
                if (q < 1 || q > n || slim[at(q)] == 0 || ids[q] != 0 || in[at(q)] != 0) continue;
                // In the general finder a neighbour joins only from a fragment of its own zone, so
                // a group never crosses zones.
                if (!streamOnly && zone[q] != zone[cur]) continue;
                in[at(q)] = 1;
                group.push_back(q);
            }
        }
        const int size = static_cast<int>(group.size());
        traceInt("num=", size);
        if (size < param.minslimnum) continue;
        double c[3], axes[3][3], r1[2], r2[2], r3[2];
        if (srfit2CalcFragRange(mesh, size, group.data(), set, c, axes, r1, r2, r3) != 0) continue;
        const double len = r1[1] - r1[0];
        // The same elongation test as the per-fragment rate, now over the whole group, which is
        // kept when at most swapzone. Example: group widths 40 and 6 give 0.15.
        const double g = len <= 1e-10 ? 1.0 : (r2[1] - r2[0]) / len;
        if (g > param.swapzone) continue;
        *ngroup += 1;
        traceInt("*slimid=", *ngroup);
        traceInt("num=", size);
        // Accepted groups are numbered 1, 2, ... in the order their first fragment is met.
        for (int r : group) ids[r] = *ngroup;
    }
}

// Finds slim groups among zone-4 fragments only; returns 0 in every case, failures inside merely
// dropping fragments or groups.
int srfit3FindSlimStreamGroup(const MeshData& mesh, const GeomProp& geom, const RegionParam& param,
                              int n, const unsigned char* flags, const unsigned char* zone,
                              const PolygonSet& set, int rowlen, const unsigned char* bits,
                              int* ngroup, int* ids) {
    TraceFrame frame(kTraceSlim, "srfit3FindSlimStreamGroup");
    findSlimGroups(mesh, geom, param, n, flags, zone, set, rowlen, bits, true, ngroup, ids);
    return 0;
}

// Finds slim groups in every zone, each group within one zone; returns 0 in every case.
int srfit3FindSlimGroup(const MeshData& mesh, const GeomProp& geom, const RegionParam& param, int n,
                        const unsigned char* flags, const unsigned char* zone,
                        const PolygonSet& set, int rowlen, const unsigned char* bits, int* ngroup,
                        int* ids) {
    TraceFrame frame(kTraceSlim, "srfit3FindSlimGroup");
    findSlimGroups(mesh, geom, param, n, flags, zone, set, rowlen, bits, false, ngroup, ids);
    return 0;
}

// a × b into out, normalised; the zero vector when its squared length is below 1e-100.
static void unitCross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
    const double s = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
    if (s < 1e-100) {
        out[0] = out[1] = out[2] = 0.0;
        return;
    }
    const double l = std::sqrt(s);
    for (int i = 0; i < 3; i++) out[i] /= l;
}

// Gives each listed polygon a tangent direction, takes one seed from region a and one from region
// b of map, then grows two regions over the list; when at most a tenth of np stays free, each
// polygon labelled 1 or 2 gets a or b in map. changed is 1 only when that rewrite happened.
int superSmoothUnfairBoundary(const MeshData& mesh, const PolygonProp& prop,
                              const unsigned char* stop, int a, int b, int np, const int* list,
                              int* changed, int* map) {
    TraceFrame frame(kTraceUnfair, "superSmoothUnfairBoundary");
    *changed = 0;
    // An empty list changes nothing.
    if (np <= 0) return 0;
    // Labels are indexed by loop number over the whole mesh.
    std::vector<int> label(at(mesh.loop.num), 0);
    std::vector<std::array<float, 3>> centres(at(np)), dirs(at(np));
    for (int i = 0; i < np; i++) centres[at(i)] = prop.center[at(list[i])];
    double centre[3] = {};
    LocalAxis axis{};
    int status = polySmoothBoundLine(mesh, prop, np, list, centre, &axis);
    if (status != 0) {
        traceError(kTraceUnfair, status);
        return status;
    }
    // The smoothed axis starts the chain of directions.
    double v[3] = {axis.axis0[0], axis.axis0[1], axis.axis0[2]};
    // Each direction is the previous one projected into the polygon's plane, t = (n × v) × n
    // normalised, and it becomes v for the next polygon, so directions follow the list order.
    // Example: n (0, 0, 1) and v (1, 0, 1) give u (0, 1, 0) and t (1, 0, 0). When v is parallel to
    // n, t is zero, and so is every later direction.
    for (int i = 0; i < np; i++) {
        const std::array<float, 3>& nf = prop.normal[at(list[i])];
        const double nn[3] = {nf[0], nf[1], nf[2]};
        double u[3], t[3];
        unitCross(nn, v, u);
        unitCross(u, nn, t);
        for (int k = 0; k < 3; k++) {
            dirs[at(i)][at(k)] = static_cast<float>(t[k]);
            v[k] = t[k];
        }
    }
    int seeds[2] = {0, 0};
    // Both seeds are taken from map before map is changed.
    status = srfitFindSeedCenter(mesh, map, a, &seeds[0]);
    if (status == 0) status = srfitFindSeedCenter(mesh, map, b, &seeds[1]);
    int nfree = 0;
    if (status == 0)
        status = srfitMultiRegionGrowIndexDist(mesh, stop, np, list, centres.data(), dirs.data(), 2,
                                               seeds, label.data(), &nfree);
    if (status != 0) {
        traceError(kTraceUnfair, status);
        return status;
    }
    // More than a tenth of np left free, with the tenth truncated (np 25 allows 2), leaves map
    // untouched and changed 0.
    if (nfree > static_cast<int>(0.1 * np)) return 0;
    for (int i = 0; i < np; i++) {
        const int l = label[at(list[i])];
        // Polygons with any other label keep their map value.
        if (l == 1) map[list[i]] = a;
        if (l == 2) map[list[i]] = b;
    }
    *changed = 1;
    return 0;
}

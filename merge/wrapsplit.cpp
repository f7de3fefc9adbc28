#include "merge/wrapsplit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "mesh/walk.h"
#include "numerics/eigen.h"
#include "numerics/index.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

namespace {

// Normals leaning less than this off the axis (sine of 10 degrees) have no reliable direction
// across it and take no part in the turn test: a slightly uneven flat ring must not wrap.
constexpr double kLeanSin = 0.17364817766693033;
// A part wraps when its projected normals leave no gap of this size (90 degrees): they turn
// through more than 270 degrees.
constexpr double kTurnGap = std::numbers::pi / 2;
// Share of a part's area that must lean off the axis for the turn test to count. Noise on a flat
// face tilts a few small polygons past the lean limit in every direction, which covers the turn
// but carries little area (up to about an eighth at 0.02 mm noise on a 30k-facet part); a wall,
// ring fillet or closed part that truly wraps leans over most of its area.
constexpr double kLeanShare = 0.25;
// A mean normal shorter than this share of the area leaves the axis to the normal scatter.
constexpr double kMeanNormalShare = 0.1;
// A part folds over its mean normal when the polygons whose normals lean more than this past
// square to it (sine of 2 degrees) carry at least kFoldShare of its area: a piece of a wall that
// reaches past half way round (192 degrees of a bore or a rim) looks back on itself from every
// plane across its mean normal, so no surface over such a plane can follow it. The lean allows
// for the facets along the edges of an exact half, which straddle the square by half a facet.
constexpr double kFoldSin = 0.034899496702500969;
constexpr double kFoldShare = 0.02;
// Rounds of cuts per region.
constexpr int kMaxRounds = 3;
// Corners a polygon walk may take.
constexpr int kPolygonCorners = 16;

// The polygons of the flagged regions: corners and neighbours per loop (offsets into the
// corner lists; loops not walked have none), area, centroid of the corners and unit normal.
struct PolygonTable {
    std::vector<int> first;  // loop.num + 1 offsets
    std::vector<int> vrtx;   // corner k of a loop; edge k runs from corner k to corner k + 1
    std::vector<int> nbr;    // the loop across edge k
    std::vector<double> area;
    std::vector<std::array<double, 3>> center;
    std::vector<std::array<double, 3>> normal;
};

// What a cut came to.
enum CutResult { kCutMade, kCutTooSmall, kCutNoNumber };

// The region of loop l under the current map: 0 for the exterior, a missing or dead loop and a
// value outside 1..nregion.
int regionOf(const MeshData& mesh, const int* map, int nregion, int l) {
    if (l < 1 || l >= mesh.loop.num || mesh.loop.list[at(l)].flag == 0) return 0;
    const int r = map[l];
    return r >= 1 && r <= nregion ? r : 0;
}

// Walks the live loops of the flagged regions and computes their area, centroid and normal:
// with c the mean of the corners and N the sum over the corners of (v(k-1) - c) x (v(k) - c),
// area = |N| / 2 and normal = N / |N| (zero when |N|^2 is below 1e-100). Returns 0; 2 when a walk
// fails or names a vertex outside the vertex table.
int buildPolygonTable(const MeshData& mesh, const int* map, int nregion, const unsigned char* flags,
                      PolygonTable* t) {
    const int nloop = mesh.loop.num;
    t->first.assign(at(nloop) + 1, 0);
    t->area.assign(at(nloop), 0.0);
    t->center.assign(at(nloop), {0.0, 0.0, 0.0});
    t->normal.assign(at(nloop), {0.0, 0.0, 0.0});
    int nbrs[kPolygonCorners], edges[kPolygonCorners], corners[kPolygonCorners];
    for (int l = 0; l < nloop; l++) {
        t->first[at(l) + 1] = t->first[at(l)];
        const int r = regionOf(mesh, map, nregion, l);
        if (r == 0 || flags[r] == 0) continue;
        int count = 0;
        if (polyGetLoopVrtx(mesh, l, kPolygonCorners, &count, nbrs, edges, corners) != 0 ||
            count < 3)
            return 2;
        double c[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < count; k++) {
            if (!meshVrtxIn(mesh, corners[k])) return 2;
            double p[3];
            meshVrtxPoint(mesh, corners[k], p);
            for (int d = 0; d < 3; d++) c[d] += p[d];
        }
        for (int d = 0; d < 3; d++) c[d] /= count;
        double nsum[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < count; k++) {
            double p[3], q[3], cr[3];
            meshVrtxPoint(mesh, corners[(k + count - 1) % count], p);
            meshVrtxPoint(mesh, corners[k], q);
            for (int d = 0; d < 3; d++) {
                p[d] -= c[d];
                q[d] -= c[d];
            }
            mathVecCross3(p, q, cr);
            for (int d = 0; d < 3; d++) nsum[d] += cr[d];
        }
        const double len2 = mathVecDot3(nsum, nsum);
        const double len = std::sqrt(len2);
        t->area[at(l)] = len / 2.0;
        for (int d = 0; d < 3; d++) {
            t->center[at(l)][at(d)] = c[d];
            t->normal[at(l)][at(d)] = len2 < 1e-100 ? 0.0 : nsum[d] / len;
        }
        for (int k = 0; k < count; k++) {
            t->vrtx.push_back(corners[k]);
            t->nbr.push_back(nbrs[k]);
        }
        t->first[at(l) + 1] = static_cast<int>(t->vrtx.size());
    }
    return 0;
}

// Union-find over mesh vertices for counting boundary chains; untouched vertices hold -1.
struct VertexSets {
    std::vector<int> parent;
    std::vector<int> touched;

    int find(int v) {
        if (parent[at(v)] < 0) {
            parent[at(v)] = v;
            touched.push_back(v);
        }
        while (parent[at(v)] != v) {
            parent[at(v)] = parent[at(parent[at(v)])];
            v = parent[at(v)];
        }
        return v;
    }
    void join(int a, int b) {
        a = find(a);
        b = find(b);
        if (a != b) parent[at(std::max(a, b))] = std::min(a, b);
    }
    // The number of sets among the touched vertices; clears them for the next count.
    int countAndClear() {
        int n = 0;
        for (int v : touched)
            if (find(v) == v) n++;
        for (int v : touched) parent[at(v)] = -1;
        touched.clear();
        return n;
    }
};

// The number of closed chains of boundary edges of region `region` (its polygons `polys`): edges
// whose loop across is not in the region, grouped by shared vertices.
int countBoundaryChains(const MeshData& mesh, const PolygonTable& t, const int* map, int nregion,
                        int region, const std::vector<int>& polys, VertexSets* sets) {
    for (int l : polys) {
        const int b = t.first[at(l)], n = t.first[at(l) + 1] - b;
        for (int k = 0; k < n; k++) {
            if (regionOf(mesh, map, nregion, t.nbr[at(b + k)]) == region) continue;
            sets->join(t.vrtx[at(b + k)], t.vrtx[at(b + (k + 1) % n)]);
        }
    }
    return sets->countAndClear();
}

// The unit eigenvector of the symmetric 3 x 3 matrix a with the largest eigenvalue (largest) or
// the smallest (the first such in the solver's order on a tie). Returns false when it cannot be
// normalised.
bool extremeEigenvector(const double a[9], bool largest, double v[3]) {
    double val[3], vec[3][3];
    mathEgnEq3(a, val, vec);
    int k = 0;
    for (int r = 1; r < 3; r++)
        if (largest ? val[r] > val[k] : val[r] < val[k]) k = r;
    for (int d = 0; d < 3; d++) v[d] = vec[k][d];
    return mathVecNormalize3(v) == 0;
}

// The axis of the polygons: the area-weighted normal sum when it reaches 0.1 of their area,
// else the eigenvector of sum(area * n n^T) with the smallest eigenvalue. Returns false when the
// polygons have no area.
bool partAxis(const PolygonTable& t, const std::vector<int>& polys, double axis[3]) {
    double total = 0.0, sum[3] = {0.0, 0.0, 0.0}, scatter[9] = {};
    for (int l : polys) {
        const double a = t.area[at(l)];
        const auto& n = t.normal[at(l)];
        total += a;
        for (int r = 0; r < 3; r++) {
            sum[r] += a * n[at(r)];
            for (int c = 0; c < 3; c++) scatter[3 * r + c] += a * n[at(r)] * n[at(c)];
        }
    }
    if (total <= 1e-100) return false;
    if (mathVecNorm(3, sum) >= kMeanNormalShare * total) {
        for (int d = 0; d < 3; d++) axis[d] = sum[d];
        return mathVecNormalize3(axis) == 0;
    }
    return extremeEigenvector(scatter, false, axis);
}

// Whether the normals that lean off the axis, projected across it, turn through more than 270
// degrees: sorted by direction, no gap between neighbours (the last to the first included)
// reaches 90 degrees. The polygons that lean must carry a quarter of the part's area.
bool normalsTurnAround(const PolygonTable& t, const std::vector<int>& polys, const double axis[3]) {
    // A frame across the axis, from the coordinate axis least aligned with it.
    int least = 0;
    for (int d = 1; d < 3; d++)
        if (std::fabs(axis[d]) < std::fabs(axis[least])) least = d;
    double unit[3] = {0.0, 0.0, 0.0}, e1[3], e2[3];
    unit[least] = 1.0;
    mathVecCross3(axis, unit, e1);
    mathVecNormalize3(e1);
    mathVecCross3(axis, e1, e2);
    std::vector<double> dirs;
    double total = 0.0, leaning = 0.0;
    for (int l : polys) {
        const double n[3] = {t.normal[at(l)][0], t.normal[at(l)][1], t.normal[at(l)][2]};
        const double x = mathVecDot3(n, e1), y = mathVecDot3(n, e2);
        total += t.area[at(l)];
        if (x * x + y * y < kLeanSin * kLeanSin) continue;
        leaning += t.area[at(l)];
        dirs.push_back(std::atan2(y, x));
    }
    if (dirs.size() < 2 || leaning < kLeanShare * total) return false;
    std::sort(dirs.begin(), dirs.end());
    double gap = 2.0 * std::numbers::pi - (dirs.back() - dirs.front());
    for (std::size_t i = 1; i < dirs.size(); i++) gap = std::max(gap, dirs[i] - dirs[i - 1]);
    return gap < kTurnGap;
}

// The area of the polygons whose normals face back past square to the unit direction d (lean
// more than kFoldSin below it).
double backArea(const PolygonTable& t, const std::vector<int>& polys, const double d[3]) {
    double back = 0.0;
    for (int l : polys) {
        const double n[3] = {t.normal[at(l)][0], t.normal[at(l)][1], t.normal[at(l)][2]};
        if (mathVecDot3(n, d) < -kFoldSin) back += t.area[at(l)];
    }
    return back;
}

// Whether the polygons face the axis of the circle their normals lie on: the eigenvector of
// sum(area * (n - m)(n - m)^T) with the smallest eigenvalue, m the mean normal (sum / total),
// turned towards m. They face it when m leans towards it by at least kMeanNormalShare and the
// polygons facing back past square to it carry less than kFoldShare of the total area. A piece
// of a cone reaching far round (or with a wedge down one side that pulls its mean normal off the
// axis) may look back on itself across its mean normal, but every normal leans along the axis by
// the sine of the half angle, so seen along the axis it lies flat: cutting it would only leave
// pieces that neither face one way nor hang together. The normals of a piece of a cylinder lie
// square to its axis and do not face it.
bool facesNormalCircleAxis(const PolygonTable& t, const std::vector<int>& polys, double total,
                           const double sum[3]) {
    double m[3], scatter[9] = {};
    for (int d = 0; d < 3; d++) m[d] = sum[d] / total;
    for (int l : polys) {
        double q[3];
        for (int d = 0; d < 3; d++) q[d] = t.normal[at(l)][at(d)] - m[d];
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) scatter[3 * r + c] += t.area[at(l)] * q[r] * q[c];
    }
    double axis[3];
    if (!extremeEigenvector(scatter, false, axis)) return false;
    double lean = mathVecDot3(axis, m);
    if (lean < 0.0) {
        lean = -lean;
        for (int d = 0; d < 3; d++) axis[d] = -axis[d];
    }
    return lean >= kMeanNormalShare && backArea(t, polys, axis) < kFoldShare * total;
}

// Whether the part folds over its mean normal: the area-weighted normal sum reaches 0.1 of the
// area, the polygons facing back past square to it carry kFoldShare of the area, and the part
// does not face the axis of the circle its normals lie on. The mean normal goes to mean.
bool foldsOverMeanNormal(const PolygonTable& t, const std::vector<int>& polys, double mean[3]) {
    double total = 0.0, sum[3] = {0.0, 0.0, 0.0};
    for (int l : polys) {
        total += t.area[at(l)];
        for (int d = 0; d < 3; d++) sum[d] += t.area[at(l)] * t.normal[at(l)][at(d)];
    }
    for (int d = 0; d < 3; d++) mean[d] = sum[d];
    if (total <= 1e-100 || mathVecNorm(3, mean) < kMeanNormalShare * total ||
        mathVecNormalize3(mean) != 0)
        return false;
    return backArea(t, polys, mean) >= kFoldShare * total &&
           !facesNormalCircleAxis(t, polys, total, sum);
}

// Cuts region p by a plane through the centroid: for a wrapping part the plane contains the axis
// and the direction of largest centroid spread across it; for a part that folds over its mean
// normal (`across`, the axis being that normal) the plane contains the axis and is square to
// that direction, halving the part where it is widest. The positive side takes the lowest free
// number. On success the members of p and of the new number are rewritten and *j is the new
// number.
CutResult cutPart(const PolygonTable& t, const GenParam& gen, const double axis[3], bool across,
                  int p, std::vector<FragmentClass>* fclass, int nregion, unsigned char* flags,
                  unsigned char* remap, int* map, std::vector<std::vector<int>>* members, int* j) {
    const std::vector<int>& polys = (*members)[at(p)];
    double total = 0.0, c[3] = {0.0, 0.0, 0.0};
    for (int l : polys) {
        total += t.area[at(l)];
        for (int d = 0; d < 3; d++) c[d] += t.area[at(l)] * t.center[at(l)][at(d)];
    }
    for (int d = 0; d < 3; d++) c[d] /= total;  // total > 1e-100: the axis was found
    // Area-weighted scatter of the centroids across the axis.
    double scatter[9] = {};
    for (int l : polys) {
        double q[3];
        for (int d = 0; d < 3; d++) q[d] = t.center[at(l)][at(d)] - c[d];
        const double along = mathVecDot3(q, axis);
        for (int d = 0; d < 3; d++) q[d] -= along * axis[d];
        for (int r = 0; r < 3; r++)
            for (int s = 0; s < 3; s++) scatter[3 * r + s] += t.area[at(l)] * q[r] * q[s];
    }
    double val[3], vec[3][3];
    mathEgnEq3(scatter, val, vec);
    int high = 0;
    for (int r = 1; r < 3; r++)
        if (val[r] > val[high]) high = r;
    double plane[3];
    if (across)
        for (int d = 0; d < 3; d++) plane[d] = vec[high][d];
    else
        mathVecCross3(axis, vec[high], plane);
    mathVecNormalize3(plane);  // zero when the centroids do not spread: nothing is cut off
    std::vector<int> keep, move;
    for (int l : polys) {
        double q[3];
        for (int d = 0; d < 3; d++) q[d] = t.center[at(l)][at(d)] - c[d];
        (mathVecDot3(q, plane) > 0.0 ? move : keep).push_back(l);
    }
    const std::size_t need = static_cast<std::size_t>(std::max(gen.minpoly, 1));
    if (keep.size() < need || move.size() < need) return kCutTooSmall;
    int free = 0;
    for (int k = 1; k <= nregion && free == 0; k++)
        if (flags[k] == 0) free = k;
    if (free == 0) return kCutNoNumber;
    for (int l : move) map[l] = free;
    flags[free] = 1;
    (*fclass)[at(free)] = (*fclass)[at(p)];
    remap[p] = 1;
    remap[free] = 1;
    (*members)[at(p)] = std::move(keep);
    (*members)[at(free)] = std::move(move);
    *j = free;
    return kCutMade;
}

}  // namespace

int superSplitWrapRegion(const MeshData& mesh, const GenParam& gen,
                         std::vector<FragmentClass>* fclass, int nregion, unsigned char* flags,
                         unsigned char* remap, int* map) {
    if (nregion < 0 || fclass == nullptr || flags == nullptr || remap == nullptr ||
        map == nullptr || fclass->size() < at(nregion) + 1)
        return 1;
    PolygonTable table;
    if (int st = buildPolygonTable(mesh, map, nregion, flags, &table); st != 0) return st;

    // The polygons of each flagged region, in loop order.
    std::vector<std::vector<int>> members(at(nregion) + 1);
    for (int l = 1; l < mesh.loop.num; l++)
        if (table.first[at(l) + 1] > table.first[at(l)]) members[at(map[l])].push_back(l);

    const std::vector<unsigned char> flagged(flags, flags + nregion + 1);
    VertexSets sets{std::vector<int>(at(mesh.vrtx.num), -1), {}};
    for (int i = 1; i <= nregion; i++) {
        if (flagged[at(i)] == 0 || members[at(i)].empty()) continue;
        std::vector<int> parts{i};
        for (int round = 0; round < kMaxRounds && !parts.empty(); round++) {
            std::vector<int> next;
            for (int p : parts) {
                const std::vector<int>& polys = members[at(p)];
                double axis[3];
                bool across = false;
                if (countBoundaryChains(mesh, table, map, nregion, p, polys, &sets) == 1 ||
                    !partAxis(table, polys, axis) || !normalsTurnAround(table, polys, axis)) {
                    if (!foldsOverMeanNormal(table, polys, axis)) continue;
                    across = true;
                }
                int j = 0;
                if (cutPart(table, gen, axis, across, p, fclass, nregion, flags, remap, map,
                            &members, &j) != kCutMade) {
                    traceInt("wrap_region=", p);
                    continue;
                }
                next.push_back(p);
                next.push_back(j);
            }
            parts.swap(next);
        }
    }
    return 0;
}

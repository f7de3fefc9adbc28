#include "app/modelcheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <unordered_map>
#include <utility>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "numerics/sort.h"
#include "numerics/trigrid.h"

namespace {

size_t at(int i) {
    return static_cast<size_t>(i);
}

// Per polygon, from the edges that bound it: the sum of its corners, their count and the sum of
// the cross products of its edges taken in loop direction (twice its vector area).
struct LoopSums {
    double corner[3] = {0.0, 0.0, 0.0};
    double cross[3] = {0.0, 0.0, 0.0};
    int n = 0;
};

// A run of consecutive segments of one model-space row: segment i joins point i - 1 (the last
// point for i = 0) to point i; the box holds both ends of every segment of the run.
struct SegmentRun {
    int row = 0;
    int first = 0, last = 0;  // segments first .. last - 1
    double lo[3] = {0.0, 0.0, 0.0}, hi[3] = {0.0, 0.0, 0.0};
    double sag = 0.0;  // the largest sag of its segments
};

// Where a sample of a model-space row lies: the loop curve and its parameter there.
struct RowSample {
    const Bcv* curve = nullptr;
    double t = 0.0;
};

// The sampled trim of one face: its loops as closed point rows in the parameter plane and in
// model space (each row ends where its loop closes back to its first point).
struct FaceTrim {
    bool made = false;
    std::vector<std::vector<double>> uvRows;  // per loop: u, v pairs
    // The rows' edges (ui, vi, uj, vj) listed per slab of v, so that the even-odd test looks only
    // at the edges that span the query's v: slab k covers vlo + k h to vlo + (k + 1) h, and an
    // edge is listed in every slab from that of its lower end to that of its upper end.
    std::vector<std::array<double, 4>> edges;
    std::vector<int> slabStart;  // per slab its first entry in slabEdges; one more at the end
    std::vector<int> slabEdges;  // edge numbers, slab by slab
    double vlo = 0.0, vhi = 0.0, h = 1.0;
    std::vector<std::vector<double>> modelRows;     // per loop: x, y, z triples
    std::vector<std::vector<RowSample>> modelTags;  // per loop: the curve of each sample
    // Per loop and segment (as in SegmentRun) how far its curve strays from the chord: the
    // distance of the curve's point at the middle parameter from the chord's midpoint; 0 for a
    // segment that joins two curves.
    std::vector<std::vector<double>> sags;
    // The rows' segments in runs of consecutive ones with the box of each run, so that the
    // distance from the loops looks only at the runs whose box lies near enough.
    std::vector<SegmentRun> runs;
    double scale = 0.0;                      // largest absolute coordinate of the rows
    double range[4] = {0.0, 0.0, 0.0, 0.0};  // umin, umax, vmin, vmax of the base surface
    // A box that holds every distance the face can give, widened by slack (see makeBound); set
    // only where such a box is known.
    bool bounded = false;
    double lo[3] = {0.0, 0.0, 0.0}, hi[3] = {0.0, 0.0, 0.0};
    double slack = 0.0;
    // Points of the face inside its trim (u, v, x, y, z), an even grid of its trim's parameter
    // box with cells of about equal sides in model space: the starts of the projections that
    // look for the face's nearest point when the surface's foot does not give it (see
    // faceDistance).
    std::vector<std::array<double, 5>> seeds;
    // Half the largest diagonal of the seeds' cells in model space: every point of the face inside
    // the seeds' box lies about that near to the seed of its cell.
    double seedReach = 0.0;
    // The seeds' model-space points in a tree (numbered as the seeds), so that the seeds near a
    // point are found without measuring every seed.
    PointTree seedTree;
};

// The last foot found on each face, the start of its next projection.
struct FaceStart {
    bool set = false;
    double uv[2] = {0.0, 0.0};
};

// A projection from the coarse start depends only on the surface and the point, and a mesh vertex
// on a region border is projected from there onto the same neighbouring face once for each of the
// regions it belongs to. Such feet are kept per (face, vertex): whether the projection failed,
// and else its parameters and distance.
struct ColdFoot {
    bool failed = false;
    double uv[2] = {0.0, 0.0};
    double dist = 0.0;
};
using ColdFeet = std::unordered_map<std::uint64_t, ColdFoot>;

// Where a point's projection from the coarse start is kept: the map and the point's key, or no
// map for a point that is measured only once (a polygon centroid).
struct ColdKey {
    ColdFeet* feet = nullptr;
    std::uint64_t key = 0;
};

void addCross(const double p[3], const double q[3], double c[3]) {
    c[0] += p[1] * q[2] - p[2] * q[1];
    c[1] += p[2] * q[0] - p[0] * q[2];
    c[2] += p[0] * q[1] - p[1] * q[0];
}

double dist(const double a[3], const double b[3]) {
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Samples one loop curve at 8 points per span over its interval in use (its breakpoint range
// when the interval is empty), appending `dims` coordinates per sample to row.
void sampleLoopCurve(const LoopCurve& lc, int dims, std::vector<double>* row,
                     std::vector<RowSample>* tags = nullptr) {
    const Bcv& c = lc.bcv;
    if (c.m == 0 || c.nsgm < 1 || c.brk.size() < at(c.nsgm) + 1) return;
    double t0 = lc.para[0], t1 = lc.para[1];
    if (t0 == t1) {
        t0 = c.brk[0];
        t1 = c.brk[at(c.nsgm)];
    }
    const int n = 8 * c.nsgm;
    for (int k = 0; k <= n; k++) {
        double p[3];
        const double t = t0 + (t1 - t0) * k / n;
        if (cagdEvalBcv(c, t, p) != 0) continue;
        row->insert(row->end(), p, p + dims);
        if (tags != nullptr) tags->push_back({&c, t});
    }
}

// Samples the loops of a trimmed surface into point rows.
void sampleLoop(const Blop& loop, FaceTrim* trim) {
    std::vector<double> uv, model;
    std::vector<RowSample> tags;
    for (int i = 0; i < loop.nuv && at(i) < loop.uv.size(); i++)
        sampleLoopCurve(loop.uv[at(i)], 2, &uv);
    for (int i = 0; i < loop.n3d && at(i) < loop.tbcv.size(); i++)
        sampleLoopCurve(loop.tbcv[at(i)], 3, &model, &tags);
    if (uv.size() >= 6) trim->uvRows.push_back(std::move(uv));
    if (!model.empty()) {
        trim->modelRows.push_back(std::move(model));
        trim->modelTags.push_back(std::move(tags));
    }
}

// The parameter-space row of a loop that has only model-space curves: its samples projected
// onto the base surface, each from the foot of the one before (the first from the coarse start).
// This is how a reader makes the face of such a loop.
std::vector<double> projectedRow(const Bsf& s, const std::vector<double>& model) {
    std::vector<double> uv;
    double last[2] = {0.0, 0.0};
    bool warm = false;
    for (size_t i = 0; i + 2 < model.size(); i += 3) {
        double q[2] = {last[0], last[1]}, foot[3];
        int status = warm ? cagdProjPntBsf(s, &model[i], q, foot) : 1;
        if (status != 0) status = cagdProjPntBsf2(s, &model[i], q);
        if (status != 0) continue;
        uv.push_back(q[0]);
        uv.push_back(q[1]);
        last[0] = q[0];
        last[1] = q[1];
        warm = true;
    }
    return uv;
}

// Slab of v (clamped to the slabs there are).
int slabOf(const FaceTrim& trim, double v) {
    const int n = static_cast<int>(trim.slabStart.size()) - 1;
    const double k = std::floor((v - trim.vlo) / trim.h);
    return k < 0.0 ? 0 : k >= n ? n - 1 : static_cast<int>(k);
}

// The slab index of the rows' edges.
void makeSlabs(FaceTrim* trim) {
    double lo = 1e300, hi = -1e300;
    for (const std::vector<double>& row : trim->uvRows) {
        const size_t n = row.size() / 2;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            trim->edges.push_back({row[2 * i], row[2 * i + 1], row[2 * j], row[2 * j + 1]});
            lo = std::min(lo, row[2 * i + 1]);
            hi = std::max(hi, row[2 * i + 1]);
        }
    }
    if (trim->edges.empty()) return;
    const int slabs = std::max(1, static_cast<int>(trim->edges.size() / 4));
    trim->vlo = lo;
    trim->vhi = hi;
    trim->h = hi > lo ? (hi - lo) / slabs : 1.0;
    trim->slabStart.assign(at(slabs) + 1, 0);
    auto span = [&](const std::array<double, 4>& e, int* a, int* b) {
        *a = slabOf(*trim, std::min(e[1], e[3]));
        *b = slabOf(*trim, std::max(e[1], e[3]));
    };
    for (const std::array<double, 4>& e : trim->edges) {
        int a = 0, b = 0;
        span(e, &a, &b);
        for (int k = a; k <= b; k++) trim->slabStart[at(k) + 1]++;
    }
    for (int k = 0; k < slabs; k++) trim->slabStart[at(k) + 1] += trim->slabStart[at(k)];
    trim->slabEdges.assign(at(trim->slabStart[at(slabs)]), 0);
    std::vector<int> fill(trim->slabStart.begin(), trim->slabStart.end() - 1);
    for (size_t e = 0; e < trim->edges.size(); e++) {
        int a = 0, b = 0;
        span(trim->edges[e], &a, &b);
        for (int k = a; k <= b; k++) trim->slabEdges[at(fill[at(k)]++)] = static_cast<int>(e);
    }
}

// Segments per run of the boundary index.
constexpr int kRunLength = 16;

// Segment i of row r as a piece of one loop curve: false for a segment that joins two curves.
bool curvePiece(const FaceTrim& trim, size_t r, int i, const Bcv** curve, double* ta, double* tb) {
    const std::vector<RowSample>& tags = trim.modelTags[r];
    const int n = static_cast<int>(tags.size());
    const int j = i == 0 ? n - 1 : i - 1;
    if (tags[at(i)].curve != tags[at(j)].curve || tags[at(i)].curve == nullptr) return false;
    *curve = tags[at(i)].curve;
    *ta = tags[at(j)].t;
    *tb = tags[at(i)].t;
    return true;
}

// The sag of every segment (see FaceTrim::sags).
void makeSags(FaceTrim* trim) {
    trim->sags.resize(trim->modelRows.size());
    for (size_t r = 0; r < trim->modelRows.size(); r++) {
        const std::vector<double>& row = trim->modelRows[r];
        const int n = static_cast<int>(row.size() / 3);
        trim->sags[r].assign(at(n), 0.0);
        for (int i = 0; i < n; i++) {
            const Bcv* c = nullptr;
            double ta = 0.0, tb = 0.0, q[3];
            if (!curvePiece(*trim, r, i, &c, &ta, &tb) || cagdEvalBcv(*c, 0.5 * (ta + tb), q) != 0)
                continue;
            const int j = i == 0 ? n - 1 : i - 1;
            double mid[3];
            for (int k = 0; k < 3; k++)
                mid[k] = 0.5 * (row[3 * at(i) + at(k)] + row[3 * at(j) + at(k)]);
            trim->sags[r][at(i)] = dist(q, mid);
        }
    }
}

// The runs of the rows' segments and their boxes.
void makeRuns(FaceTrim* trim) {
    makeSags(trim);
    for (size_t r = 0; r < trim->modelRows.size(); r++) {
        const std::vector<double>& row = trim->modelRows[r];
        const int n = static_cast<int>(row.size() / 3);
        for (int first = 0; first < n; first += kRunLength) {
            SegmentRun run;
            run.row = static_cast<int>(r);
            run.first = first;
            run.last = std::min(n, first + kRunLength);
            const int j0 = first == 0 ? n - 1 : first - 1;
            for (int k = 0; k < 3; k++) run.lo[k] = run.hi[k] = row[3 * at(j0) + at(k)];
            for (int i = first; i < run.last; i++) {
                run.sag = std::max(run.sag, trim->sags[r][at(i)]);
                for (int k = 0; k < 3; k++) {
                    const double x = row[3 * at(i) + at(k)];
                    run.lo[k] = std::min(run.lo[k], x);
                    run.hi[k] = std::max(run.hi[k], x);
                    trim->scale = std::max(trim->scale, std::fabs(x));
                }
            }
            trim->runs.push_back(run);
        }
    }
}

// The face's bound: the box of its base surface's control points and of its model-space loop
// samples. The face gives either the distance to a foot whose parameters lie inside its trim, or
// the distance to its loop segments (which it always has here). A foot inside the trim lies in
// the parameter range, or beyond it by the trim test's 1e-6 of the range at most, when the
// parameter-space rows lie in it too; a non-rational surface, or one of positive weights, lies in
// the convex hull of its control points over its range. The slack, far above such an overhang
// and above rounding, makes the box a safe bound.
void makeBound(const Bsf& s, FaceTrim* trim) {
    if (trim->runs.empty() || s.cp.size() < 3) return;
    for (double w : s.wgt)
        if (!(w > 0.0)) return;
    const double eu = 1e-6 * std::fabs(trim->range[1] - trim->range[0]);
    const double ev = 1e-6 * std::fabs(trim->range[3] - trim->range[2]);
    for (const std::array<double, 4>& e : trim->edges)
        for (int k = 0; k < 4; k += 2)
            if (!(e[at(k)] >= trim->range[0] - eu && e[at(k)] <= trim->range[1] + eu &&
                  e[at(k) + 1] >= trim->range[2] - ev && e[at(k) + 1] <= trim->range[3] + ev))
                return;
    for (int k = 0; k < 3; k++) trim->lo[k] = trim->hi[k] = s.cp[at(k)];
    auto grow = [&](const std::vector<double>& points) {
        for (size_t i = 0; i + 2 < points.size(); i += 3)
            for (int k = 0; k < 3; k++) {
                trim->lo[k] = std::min(trim->lo[k], points[i + at(k)]);
                trim->hi[k] = std::max(trim->hi[k], points[i + at(k)]);
            }
    };
    grow(s.cp);
    for (const std::vector<double>& row : trim->modelRows) grow(row);
    // The loop curves between their samples lie in the hull of their control points.
    for (const std::vector<RowSample>& tags : trim->modelTags)
        for (size_t i = 0; i < tags.size(); i++)
            if (tags[i].curve != nullptr && (i == 0 || tags[i].curve != tags[i - 1].curve))
                grow(tags[i].curve->cp);
    if (!std::isfinite(dist(trim->lo, trim->hi))) return;
    trim->slack = 1e-3 * dist(trim->lo, trim->hi) + 1e-6;
    trim->bounded = true;
}

// The length of the line from a to b through the surface's parameter plane, as the sum of the
// chords between 16 points along it (0 where a point cannot be evaluated).
double parameterLineLength(const Bsf& s, const double a[2], const double b[2]) {
    const int n = 16;
    double len = 0.0, last[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k <= n; k++) {
        const double uv[2] = {a[0] + (b[0] - a[0]) * k / n, a[1] + (b[1] - a[1]) * k / n};
        double q[3];
        if (cagdEvalBsf(s, uv, q) != 0) return 0.0;
        if (k > 0) len += dist(last, q);
        std::copy(q, q + 3, last);
    }
    return len;
}

bool insideTrim(const FaceTrim& trim, const double uv[2]);

// Points per face in makeSeeds.
constexpr int kSeeds = 400;

// The seeds of a face: the middles of about kSeeds cells of its trim's parameter box (the
// surface's range without parameter-space loops), as many in u and in v as the lengths of the
// box's middle lines in model space ask for, those inside the trim.
void makeSeeds(const Bsf& s, FaceTrim* trim) {
    double u0 = trim->range[0], u1 = trim->range[1], v0 = trim->range[2], v1 = trim->range[3];
    if (!trim->uvRows.empty()) {
        u0 = v0 = 1e300;
        u1 = v1 = -1e300;
        for (const std::vector<double>& row : trim->uvRows)
            for (size_t i = 0; i + 1 < row.size(); i += 2) {
                u0 = std::min(u0, row[i]);
                u1 = std::max(u1, row[i]);
                v0 = std::min(v0, row[i + 1]);
                v1 = std::max(v1, row[i + 1]);
            }
    }
    if (!(u1 > u0 && v1 > v0) || !std::isfinite(u1 - u0) || !std::isfinite(v1 - v0)) return;
    const double um = 0.5 * (u0 + u1), vm = 0.5 * (v0 + v1);
    const double ua[2] = {u0, vm}, ub[2] = {u1, vm}, va[2] = {um, v0}, vb[2] = {um, v1};
    const double lu = parameterLineLength(s, ua, ub), lv = parameterLineLength(s, va, vb);
    const double ratio = lu > 1e-100 && lv > 1e-100 ? lu / lv : 1.0;
    const int nu = std::clamp(static_cast<int>(std::lround(std::sqrt(kSeeds * ratio))), 2, kSeeds);
    const int nv = std::clamp(static_cast<int>(std::lround(double(kSeeds) / nu)), 2, kSeeds);
    // The cell corners, for the cells' diagonals.
    std::vector<double> corner(3 * at(nu + 1) * at(nv + 1), 0.0);
    std::vector<unsigned char> ok(at(nu + 1) * at(nv + 1), 0);
    for (int i = 0; i <= nu; i++)
        for (int j = 0; j <= nv; j++) {
            const double uv[2] = {u0 + (u1 - u0) * i / nu, v0 + (v1 - v0) * j / nv};
            const size_t c = at(i) * at(nv + 1) + at(j);
            ok[c] = cagdEvalBsf(s, uv, &corner[3 * c]) == 0;
        }
    for (int i = 0; i < nu; i++)
        for (int j = 0; j < nv; j++) {
            const double uv[2] = {u0 + (u1 - u0) * (i + 0.5) / nu, v0 + (v1 - v0) * (j + 0.5) / nv};
            double q[3];
            if (!insideTrim(*trim, uv) || cagdEvalBsf(s, uv, q) != 0) continue;
            trim->seeds.push_back({uv[0], uv[1], q[0], q[1], q[2]});
            const size_t a = at(i) * at(nv + 1) + at(j), b = a + at(nv + 1);
            if (ok[a] && ok[b + 1])
                trim->seedReach =
                    std::max(trim->seedReach, dist(&corner[3 * a], &corner[3 * (b + 1)]));
            if (ok[b] && ok[a + 1])
                trim->seedReach =
                    std::max(trim->seedReach, dist(&corner[3 * b], &corner[3 * (a + 1)]));
        }
    trim->seedReach *= 0.5;
}

// The tree over the face's seeds.
void makeSeedTree(FaceTrim* trim) {
    std::vector<double> xyz;
    xyz.reserve(3 * trim->seeds.size());
    for (const std::array<double, 5>& x : trim->seeds)
        xyz.insert(xyz.end(), x.begin() + 2, x.end());
    mathBuildPointTree(static_cast<int>(trim->seeds.size()), xyz.data(), &trim->seedTree);
}

void makeTrim(const TrimSurface& t, FaceTrim* trim) {
    trim->made = true;
    if (t.nouter == 1) sampleLoop(t.outer, trim);
    for (int i = 0; i < t.ninner && at(i) < t.inner.size(); i++) sampleLoop(t.inner[at(i)], trim);
    if (trim->uvRows.empty()) {
        for (const std::vector<double>& model : trim->modelRows) {
            std::vector<double> uv = projectedRow(t.bsf, model);
            if (uv.size() >= 6) trim->uvRows.push_back(std::move(uv));
        }
    }
    makeSlabs(trim);
    makeRuns(trim);
    const Bsf& s = t.bsf;
    if (s.nsgmu >= 1 && s.nsgmv >= 1 && s.brku.size() > at(s.nsgmu) &&
        s.brkv.size() > at(s.nsgmv)) {
        trim->range[0] = s.brku[0];
        trim->range[1] = s.brku[at(s.nsgmu)];
        trim->range[2] = s.brkv[0];
        trim->range[3] = s.brkv[at(s.nsgmv)];
        makeBound(s, trim);
    }
    makeSeeds(s, trim);
    makeSeedTree(trim);
}

// Even-odd test of uv against the closed rows of the parameter-space loops; without such rows,
// whether uv lies in the base surface's parameter range.
bool insideTrim(const FaceTrim& trim, const double uv[2]) {
    if (trim.uvRows.empty()) {
        const double eu = 1e-6 * std::fabs(trim.range[1] - trim.range[0]);
        const double ev = 1e-6 * std::fabs(trim.range[3] - trim.range[2]);
        return uv[0] >= trim.range[0] - eu && uv[0] <= trim.range[1] + eu &&
               uv[1] >= trim.range[2] - ev && uv[1] <= trim.range[3] + ev;
    }
    // An edge crosses the line v = uv[1] only when its ends lie on both sides of it, so only the
    // edges of uv[1]'s slab can; outside the rows' v range none does.
    if (!(uv[1] >= trim.vlo && uv[1] <= trim.vhi)) return false;
    bool inside = false;
    const int k = slabOf(trim, uv[1]);
    for (int x = trim.slabStart[at(k)]; x < trim.slabStart[at(k) + 1]; x++) {
        const std::array<double, 4>& e = trim.edges[at(trim.slabEdges[at(x)])];
        const double ui = e[0], vi = e[1], uj = e[2], vj = e[3];
        if ((vi > uv[1]) != (vj > uv[1]) && uv[0] < (uj - ui) * (uv[1] - vi) / (vj - vi) + ui)
            inside = !inside;
    }
    return inside;
}

// How far p lies outside the box lo, hi (0 inside).
double outsideBox(const double lo[3], const double hi[3], const double p[3]) {
    double s = 0.0;
    for (int k = 0; k < 3; k++) {
        const double d = std::max({lo[k] - p[k], p[k] - hi[k], 0.0});
        s += d * d;
    }
    return std::sqrt(s);
}

double distSegment(const double p[3], const double* a, const double* b) {
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double s = len2 > 1e-100 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / len2 : 0.0;
    s = std::clamp(s, 0.0, 1.0);
    const double q[3] = {a[0] + s * ab[0], a[1] + s * ab[1], a[2] + s * ab[2]};
    return dist(p, q);
}

// The least distance of p from the curve c over the parameters ta to tb (either order): a
// golden-section search of the squared distance, which along the short piece of a segment has
// one minimum, ends included.
double curveDistance(const Bcv& c, double ta, double tb, const double p[3]) {
    auto sq = [&](double t) {
        double q[3];
        if (cagdEvalBcv(c, t, q) != 0) return 1e200;
        const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    };
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double a = std::min(ta, tb), b = std::max(ta, tb);
    double best = std::min(sq(a), sq(b));
    double x1 = b - g * (b - a), x2 = a + g * (b - a);
    double f1 = sq(x1), f2 = sq(x2);
    for (int k = 0; k < 48 && b - a > 1e-12 * (1.0 + std::fabs(a) + std::fabs(b)); k++) {
        if (f1 <= f2) {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - g * (b - a);
            f1 = sq(x1);
        } else {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + g * (b - a);
            f2 = sq(x2);
        }
    }
    best = std::min({best, f1, f2});
    return best >= 1e200 ? 1e100 : std::sqrt(best);
}

// The distance of p from the face's model-space loop curves (1e100 without loops, or when no
// piece of them can lie nearer than cap). Each segment
// between two samples of a curve stands for the curve's piece between them, which strays from
// the chord by about the segment's sag: the chord's distance less twice the sag bounds the
// piece's distance from below, and the chord's distance plus twice the sag from above. The runs
// whose box lies farther than the least upper bound (by more than a margin far above rounding)
// are passed over; the pieces of the others are measured exactly, nearest lower bound first,
// until no piece left can be nearer. A segment that joins two curves (they meet there, up to
// the binding's gap) is measured as the chord. The least of a set of distances does not depend
// on the order they come in.
double boundaryDistance(const FaceTrim& trim, const double p[3], double cap) {
    const size_t nrun = trim.runs.size();
    if (nrun == 0) return 1e100;
    std::vector<double> near(nrun);
    for (size_t k = 0; k < nrun; k++)
        near[k] = outsideBox(trim.runs[k].lo, trim.runs[k].hi, p) - 2.0 * trim.runs[k].sag;
    const double margin = 1e-6 * (trim.scale + std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]));
    struct Candidate {
        double low, chord;
        int row, seg;
    };
    std::vector<Candidate> cands;
    double upper = cap;
    std::vector<size_t> order(nrun);
    for (size_t k = 0; k < nrun; k++) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return near[a] < near[b] || (near[a] == near[b] && a < b);
    });
    for (size_t k : order) {
        if (near[k] > upper * (1.0 + 1e-6) + margin) break;
        const SegmentRun& run = trim.runs[k];
        const std::vector<double>& row = trim.modelRows[at(run.row)];
        const int n = static_cast<int>(row.size() / 3);
        for (int i = run.first; i < run.last; i++) {
            const int j = i == 0 ? n - 1 : i - 1;
            const double d = distSegment(p, &row[3 * at(j)], &row[3 * at(i)]);
            const double sag = trim.sags[at(run.row)][at(i)];
            upper = std::min(upper, d + 2.0 * sag);
            cands.push_back({d - 2.0 * sag, d, run.row, i});
        }
    }
    std::sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
        return a.low < b.low ||
               (a.low == b.low && (a.row < b.row || (a.row == b.row && a.seg < b.seg)));
    });
    double best = 1e100;
    for (const Candidate& c : cands) {
        if (c.low > best * (1.0 + 1e-6) + margin) break;
        const Bcv* curve = nullptr;
        double ta = 0.0, tb = 0.0;
        if (trim.sags[at(c.row)][at(c.seg)] > 0.0 &&
            curvePiece(trim, at(c.row), c.seg, &curve, &ta, &tb))
            best = std::min(best, curveDistance(*curve, ta, tb, p));
        else
            best = std::min(best, c.chord);
    }
    return best;
}

// Projects p onto the base surface from uv (refined in place), or from the coarse start when cold
// (taken from the kept feet when p was projected so before); returns the foot's distance, or
// 1e100 when the projection fails.
double project(const Bsf& s, const double p[3], bool cold, const ColdKey& kept, double uv[2],
               bool* inside, const FaceTrim& trim) {
    if (cold && kept.feet != nullptr) {
        const auto it = kept.feet->find(kept.key);
        if (it != kept.feet->end()) {
            if (it->second.failed) return 1e100;
            uv[0] = it->second.uv[0];
            uv[1] = it->second.uv[1];
            *inside = insideTrim(trim, uv);
            return it->second.dist;
        }
    }
    double foot[3];
    int status = 0;
    if (cold) {
        status = cagdProjPntBsfInit(s, p, uv, foot);
        if (status == 0 && dist(foot, p) >= 1e-10) status = cagdProjPntBsf(s, p, uv, foot);
    } else {
        status = cagdProjPntBsf(s, p, uv, foot);
    }
    const double d = status == 0 ? dist(foot, p) : 1e100;
    if (cold && kept.feet != nullptr) {
        ColdFoot& f = (*kept.feet)[kept.key];
        f.failed = status != 0;
        f.uv[0] = uv[0];
        f.uv[1] = uv[1];
        f.dist = d;
    }
    if (status != 0) return 1e100;
    *inside = insideTrim(trim, uv);
    return d;
}

// The seed of the face nearest to p (nullptr without seeds; the first in seed order among
// equally near ones), and its distance in *d.
const std::array<double, 5>* nearestSeed(const FaceTrim& trim, const double p[3], double* d) {
    double b = 1e300;
    const int best = mathNearestPoint(trim.seedTree, p, &b);
    *d = best >= 0 ? std::sqrt(b) : 1e100;
    return best >= 0 ? &trim.seeds[at(best)] : nullptr;
}

// From uv, a point of the face inside its trim at distance d from p, steps down the distance of
// p over the part of the surface inside the trim and returns the distance reached. Each step is
// the Newton step of the squared distance (its Gauss-Newton step where the Hessian is not
// positive definite), halved until its end lies inside the trim and nearer to p (at most 20
// halvings). The walk ends when no such end is found, when the step or the gain becomes
// negligible, when two steps in a row had to be cut short at the trim (the walk then heads for
// the loops, which are measured on their own), or after 64 steps. It reaches a nearest point of
// the face around the start: where the surface bends sharply just beyond the trim, the undamped
// projection steps over a foot inside the trim to one beyond it. Every point it stops at lies on
// the face, so the distance is never below the face's true distance from p.
double descendInTrim(const Bsf& s, const FaceTrim& trim, const double p[3], const double uv0[2],
                     double d) {
    static const int kOrders[6][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}};
    const double span =
        std::fabs(trim.range[1] - trim.range[0]) + std::fabs(trim.range[3] - trim.range[2]);
    double uv[2] = {uv0[0], uv0[1]};
    int cuts = 0;  // steps in a row cut short by the trim
    for (int it = 0; it < 64; it++) {
        double e[6][3];
        if (cagdEvalBsfOrders(s, uv, 6, kOrders, e) != 0) break;
        const double r[3] = {p[0] - e[0][0], p[1] - e[0][1], p[2] - e[0][2]};
        auto dot = [](const double* a, const double* b) {
            return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        };
        const double b0 = dot(e[1], r), b1 = dot(e[2], r);
        double a00 = dot(e[1], e[1]), a01 = dot(e[1], e[2]), a11 = dot(e[2], e[2]);
        const double h00 = a00 - dot(r, e[3]), h01 = a01 - dot(r, e[4]), h11 = a11 - dot(r, e[5]);
        if (h00 > 0.0 && h00 * h11 - h01 * h01 > 1e-12 * (h00 * h00 + h11 * h11)) {
            a00 = h00;
            a01 = h01;
            a11 = h11;
        }
        const double det = a00 * a11 - a01 * a01;
        if (!(det > 1e-100)) break;
        const double step[2] = {(a11 * b0 - a01 * b1) / det, (a00 * b1 - a01 * b0) / det};
        if (!(std::fabs(step[0]) + std::fabs(step[1]) > 1e-12 * span)) break;
        bool moved = false, cut = false;
        double t = 1.0, last = d;
        for (int k = 0; k <= 20 && !moved; k++, t *= 0.5) {
            const double next[2] = {uv[0] + t * step[0], uv[1] + t * step[1]};
            double q[3];
            if (!insideTrim(trim, next)) {
                cut = true;
                continue;
            }
            if (cagdEvalBsf(s, next, q) != 0) continue;
            const double dn = dist(q, p);
            if (!(dn < d)) continue;
            d = dn;
            uv[0] = next[0];
            uv[1] = next[1];
            moved = true;
        }
        cuts = cut ? cuts + 1 : 0;
        if (!moved || cuts >= 2 || last - d <= 1e-12 * (1.0 + d)) break;
    }
    return d;
}

// The least distance that descendInTrim reaches from the seeds of the face that lie within
// best + seedReach of p, nearest first, the bound shrinking with each distance reached (best
// when none reaches below it).
double descendFromSeeds(const Bsf& s, const FaceTrim& trim, const double p[3], double best) {
    std::vector<std::pair<double, int>> near;
    mathPointsWithin(trim.seedTree, p, best + trim.seedReach, &near);
    std::sort(near.begin(), near.end());
    for (const std::pair<double, int>& n : near) {
        if (!(n.first < best + trim.seedReach)) break;
        const std::array<double, 5>& x = trim.seeds[at(n.second)];
        const double uv[2] = {x[0], x[1]};
        best = std::min(best, descendInTrim(s, trim, p, uv, n.first));
    }
    return best;
}

// The distance of p from the trimmed face: to the surface foot when it lies inside the trim, else
// to the face's loop curves. A projection started from the face's last foot that lands outside
// the trim or farther than `retry` is done again from the coarse start, and the nearer kept.
// Only a distance below cap is wanted (the nearest found on other faces): when the first foot on
// the base surface lies no nearer (no point of the trimmed face, its loops included, lies nearer
// than the nearest point of its surface), or no loop curve comes nearer, the result is 1e100 or
// a distance of at least cap.
// The foot is a nearest point of the surface near its start, not always the nearest of all: a
// surface that folds back, or waves, has other feet, and where the foot found lies outside the
// trim the face's nearest point may still lie inside it, nearer than its loops. So when the foot
// lies outside the trim, or farther than retry, and the face's seed nearest to p (a point of the
// face) lies nearer than the foot (or the foot lies outside the trim), p is projected again from
// that seed: the face's distance is then the least of the seed's, that foot's when it lies inside
// the trim, and the loops'. Each is the distance to a point of the face, so the seeds never bring
// the result below the face's true distance.
double faceDistance(const TrimSurface& t, const FaceTrim& trim, const double p[3], double retry,
                    double cap, const ColdKey& kept, FaceStart* start, bool* onFace) {
    double uv[2] = {start->uv[0], start->uv[1]};
    bool inside = false;
    double d = project(t.bsf, p, !start->set, kept, uv, &inside, trim);
    double ds = 1e100;
    const std::array<double, 5>* seed = nullptr;
    if (d >= cap) {
        seed = nearestSeed(trim, p, &ds);
        if (ds >= cap) {
            *onFace = false;
            return d;
        }
    }
    if (start->set && (!inside || d > retry)) {
        double uv2[2];
        bool inside2 = false;
        const double d2 = project(t.bsf, p, true, kept, uv2, &inside2, trim);
        if ((inside2 && !inside) || (inside2 == inside && d2 < d)) {
            d = d2;
            inside = inside2;
            uv[0] = uv2[0];
            uv[1] = uv2[1];
        }
    }
    if (d < 1e100) {
        start->set = true;
        start->uv[0] = uv[0];
        start->uv[1] = uv[1];
    }
    // The nearest point of the face found inside its trim.
    double din = inside && d < 1e100 ? d : 1e100;
    bool seeded = false;
    if (!inside || d > retry) {
        if (seed == nullptr) seed = nearestSeed(trim, p, &ds);
        if (seed != nullptr && ds < din) {
            seeded = true;
            din = ds;
            double uv3[2] = {(*seed)[0], (*seed)[1]}, foot[3];
            if (cagdProjPntBsf(t.bsf, p, uv3, foot) == 0 && insideTrim(trim, uv3)) {
                din = std::min(din, dist(foot, p));
            } else {
                // The foot lies beyond the trim, but a nearer point of the face may lie inside
                // it, on a foot that the projection steps over. Such a point lies within
                // seedReach of a seed, which then lies within din + seedReach of p: the walk
                // down from each such seed, nearest first, finds it.
                din = std::min(din, descendFromSeeds(t.bsf, trim, p, din));
            }
        }
    }
    *onFace = din < 1e100;
    if (!seeded && inside) return d;
    if (trim.runs.empty()) return std::min(d, din);
    return std::min(din, boundaryDistance(trim, p, std::min(cap, din)));
}

// How far the trimmed face reaches beyond the box: over the samples of its model-space loops and
// a 16 x 16 grid of its base surface's parameter range, the grid points inside the trim.
double faceReach(const Bsf& s, const FaceTrim& trim, const double lo[3], const double hi[3]) {
    double reach = 0.0;
    for (const std::vector<double>& row : trim.modelRows)
        for (size_t i = 0; i + 2 < row.size(); i += 3)
            reach = std::max(reach, outsideBox(lo, hi, &row[i]));
    const int n = 16;
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++) {
            const double uv[2] = {trim.range[0] + (trim.range[1] - trim.range[0]) * i / n,
                                  trim.range[2] + (trim.range[3] - trim.range[2]) * j / n};
            double p[3];
            if (!insideTrim(trim, uv) || cagdEvalBsf(s, uv, p) != 0) continue;
            reach = std::max(reach, outsideBox(lo, hi, p));
        }
    return reach;
}

// Cells per side of the parameter grid over which a face's points are spread.
constexpr int kAreaCells = 16;

// The points of a trimmed face at which its distance from the mesh is taken: the samples of its
// model-space loops, and points spread by area over the part of its base surface inside its trim.
// The box of the parameter-space loops (the surface's range without them) is cut into
// kAreaCells x kAreaCells cells; a cell whose model-space area (two triangles through its corners)
// is a gets the m x m points of an even grid in it with m = round(sqrt(density a)) (at least 1),
// and those inside the trim are kept. The density is lowered so that the face gets about `cap`
// points at most. Appends x, y, z triples to pts, the loop samples first; returns how many those
// are.
size_t facePoints(const Bsf& s, const FaceTrim& trim, double density, double cap,
                  std::vector<double>* pts) {
    for (const std::vector<double>& row : trim.modelRows)
        pts->insert(pts->end(), row.begin(), row.end());
    const size_t loopPoints = pts->size() / 3;
    double u0 = trim.range[0], u1 = trim.range[1], v0 = trim.range[2], v1 = trim.range[3];
    if (!trim.uvRows.empty()) {
        u0 = v0 = 1e300;
        u1 = v1 = -1e300;
        for (const std::vector<double>& row : trim.uvRows)
            for (size_t i = 0; i + 1 < row.size(); i += 2) {
                u0 = std::min(u0, row[i]);
                u1 = std::max(u1, row[i]);
                v0 = std::min(v0, row[i + 1]);
                v1 = std::max(v1, row[i + 1]);
            }
    }
    if (!(u1 > u0 && v1 > v0) || !std::isfinite(u1 - u0) || !std::isfinite(v1 - v0))
        return loopPoints;
    const int n = kAreaCells;
    const double du = (u1 - u0) / n, dv = (v1 - v0) / n;
    std::vector<double> corner(3 * at(n + 1) * at(n + 1), 0.0);
    std::vector<unsigned char> ok(at(n + 1) * at(n + 1), 0);
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++) {
            const double uv[2] = {u0 + du * i, v0 + dv * j};
            const size_t c = at(i) * at(n + 1) + at(j);
            ok[c] = cagdEvalBsf(s, uv, &corner[3 * c]) == 0;
        }
    std::vector<double> area(at(n) * at(n), 0.0);
    double total = 0.0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            const size_t a = at(i) * at(n + 1) + at(j), b = a + at(n + 1);
            if (!ok[a] || !ok[a + 1] || !ok[b] || !ok[b + 1]) continue;
            double cross[3] = {0.0, 0.0, 0.0};
            const double* q[4] = {&corner[3 * a], &corner[3 * b], &corner[3 * (b + 1)],
                                  &corner[3 * (a + 1)]};
            for (int k = 0; k < 4; k++) addCross(q[k], q[(k + 1) % 4], cross);
            const double x =
                0.5 * std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
            area[at(i) * at(n) + at(j)] = x;
            total += x;
        }
    if (!std::isfinite(total)) return loopPoints;
    if (density * total > cap) density = cap / total;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            const double x = area[at(i) * at(n) + at(j)];
            const int m = std::clamp(static_cast<int>(std::lround(std::sqrt(density * x))), 1, 64);
            for (int a = 0; a < m; a++)
                for (int b = 0; b < m; b++) {
                    const double uv[2] = {u0 + du * (i + (a + 0.5) / m),
                                          v0 + dv * (j + (b + 0.5) / m)};
                    double p[3];
                    if (!insideTrim(trim, uv) || cagdEvalBsf(s, uv, p) != 0) continue;
                    pts->insert(pts->end(), p, p + 3);
                }
        }
    return loopPoints;
}

bool written(int r, int numsurf, const std::vector<unsigned char>& flags) {
    return r >= 1 && r <= numsurf && flags[at(r)] != 0;
}

// The distance of every written face from the mesh: the points facePoints spreads over it (a
// density of perPolygon points per polygon of its region, by the region's area), each measured to
// the nearest live polygon through one grid over them all. Fills the faces' nsample, awayMax and
// awayMean and the model's.
template <class TrimOf>
void measureFacesToMesh(const MeshData& mesh, const std::vector<int>& regionmap,
                        const std::vector<TrimSurface>& tbsf, const std::vector<LoopSums>& sums,
                        std::vector<double>* corners, double perPolygon, TrimOf trimOf,
                        ModelFit* fit) {
    fit->nsample = 0;
    fit->awayMax = 0.0;
    fit->awayMean = 0.0;
    if (!(perPolygon > 0.0) || fit->perFace.empty()) return;
    // The live triangles' corners are moved to the front of *corners in loop order (a triangle
    // never moves back over one not yet read), which the grid then takes over: the corners are
    // held once.
    std::vector<double>& tri = *corners;
    size_t nt = 0;
    std::vector<int> polys(tbsf.size(), 0);
    std::vector<double> areas(tbsf.size(), 0.0);
    for (int l = 1; l < mesh.loop.num; l++) {
        const LoopSums& s = sums[at(l)];
        if (mesh.loop.list[at(l)].flag == 0 || s.n != 3) continue;
        std::copy_n(tri.begin() + static_cast<std::ptrdiff_t>(9 * at(l)), 9,
                    tri.begin() + static_cast<std::ptrdiff_t>(9 * nt));
        nt++;
        const int r = regionmap[at(l)];
        if (r >= 1 && at(r) < tbsf.size()) {
            polys[at(r)]++;
            areas[at(r)] += 0.5 * std::sqrt(s.cross[0] * s.cross[0] + s.cross[1] * s.cross[1] +
                                            s.cross[2] * s.cross[2]);
        }
    }
    tri.resize(9 * nt);
    TriGrid grid;
    if (mathBuildTriGridFrom(&tri, &grid) != 0 || grid.ntri == 0) return;
    double total = 0.0;
    std::vector<double> pts;
    for (FaceFit& f : fit->perFace) {
        const double n = perPolygon * std::max(polys[at(f.face)], 1);
        const double density = areas[at(f.face)] > 1e-100 ? n / areas[at(f.face)] : 0.0;
        pts.clear();
        const size_t loopPoints =
            facePoints(tbsf[at(f.face)].bsf, trimOf(f.face), density, 4.0 * n + 256.0, &pts);
        double sum = 0.0;
        int near = -1;  // the nearest polygon of the last point, the hint for the next
        for (size_t i = 0; i + 2 < pts.size(); i += 3) {
            const double d = mathNearestTri(grid, &pts[i], near, &near);
            f.awayMax = std::max(f.awayMax, d);
            // The loop samples lie along lines, not spread by area: they count for the largest
            // distance only.
            if (i < 3 * loopPoints) continue;
            sum += d;
            f.nsample++;
        }
        if (f.nsample > 0) f.awayMean = sum / f.nsample;
        total += sum;
        fit->nsample += f.nsample;
        fit->awayMax = std::max(fit->awayMax, f.awayMax);
    }
    if (fit->nsample > 0) fit->awayMean = total / fit->nsample;
}

}  // namespace

int zmainLivePolygons(const MeshData& mesh) {
    int n = 0;
    for (int l = 1; l < mesh.loop.num; l++)
        if (mesh.loop.list[at(l)].flag != 0) n++;
    return n;
}

double zmainMeshExtent(const MeshData& mesh) {
    return mesh3CalcExtent(mesh);
}

ShellCount zmainCountShells(bool shellPass, const ShellData& shells, int faces) {
    ShellCount c;
    if (!shellPass) return c;
    c.grouped = true;
    // A shell map without shells names no shell to write: the export then writes every face on
    // its own, as at geometric level 0.
    if (shells.geomlevel > 0 && shells.numshell > 0) {
        for (int i = 1; i <= shells.numshell && at(i) < shells.pattern.size(); i++) {
            if (shells.pattern[at(i)] == 1)
                c.closed++;
            else
                c.open++;
        }
        return c;
    }
    c.open = faces;
    return c;
}

std::string zmainShellPhrase(const ShellCount& s) {
    char text[96];
    if (!s.grouped) return "shells not grouped";
    if (s.closed == 0 && s.open == 0) return "no shell";
    if (s.open == 0) {
        if (s.closed == 1) return "one closed solid";
        std::snprintf(text, sizeof text, "%d closed solids", s.closed);
    } else if (s.closed == 0) {
        std::snprintf(text, sizeof text, "%d open shell%s", s.open, s.open == 1 ? "" : "s");
    } else {
        std::snprintf(text, sizeof text, "%d closed solid%s and %d open shell%s", s.closed,
                      s.closed == 1 ? "" : "s", s.open, s.open == 1 ? "" : "s");
    }
    return text;
}

namespace {

// zmainMeasureModelFit without its guard against a failed allocation.
int measureModelFit(const MeshData& mesh, const std::vector<int>& regionmap, int numsurf,
                    const std::vector<unsigned char>& flags, const std::vector<TrimSurface>& tbsf,
                    double coverLimit, ModelFit* fit, const ModelFitOptions& options) {
    if (regionmap.size() < at(std::max(mesh.loop.num, 0)) || numsurf < 0 ||
        flags.size() < at(numsurf) + 1 || tbsf.size() < at(numsurf) + 1)
        return 1;
    fit->faces = 0;
    fit->perFace.clear();
    for (int i = 1; i <= numsurf; i++) {
        if (flags[at(i)] == 0) continue;
        fit->faces++;
        FaceFit f;
        f.face = i;
        fit->perFace.push_back(f);
    }
    std::vector<int> slot(at(numsurf) + 1, -1);  // per surface its perFace entry
    for (size_t k = 0; k < fit->perFace.size(); k++)
        slot[at(fit->perFace[k].face)] = static_cast<int>(k);

    // One pass over the edges: the sums of every polygon, the (face, vertex) pairs of every
    // region, and whether the mesh has a boundary edge.
    std::vector<LoopSums> sums(at(std::max(mesh.loop.num, 0)));
    std::vector<std::uint64_t> pairs;
    std::vector<std::uint64_t> touching;  // (region, neighbouring region) of written faces
    // Per polygon its corners in loop order, 9 coordinates per polygon: each edge gives the
    // corner it leaves from.
    std::vector<double> corners(9 * at(std::max(mesh.loop.num, 0)));
    int boundary = 0;
    auto live = [&](int l) {
        return l > 0 && meshLoopIn(mesh, l) && mesh.loop.list[at(l)].flag != 0;
    };
    // A vertex meets its region at every edge end of the region's polygons: the region last
    // listed for each vertex keeps most repeats out of pairs (the sort below removes the rest).
    std::vector<int> lastRegion(at(std::max(mesh.vrtx.num, 0)), 0);
    auto addPair = [&](int l, int v) {
        const int r = regionmap[at(l)];
        if (!written(r, numsurf, flags)) return;
        if (lastRegion[at(v)] == r) return;
        lastRegion[at(v)] = r;
        pairs.push_back(static_cast<std::uint64_t>(r) << 32 | static_cast<std::uint32_t>(v));
    };
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& x = mesh.edge.list[at(e)];
        if (x.flag == 0 || !meshVrtxIn(mesh, x.start) || !meshVrtxIn(mesh, x.end)) continue;
        double p[3], q[3];
        meshVrtxPoint(mesh, x.start, p);
        meshVrtxPoint(mesh, x.end, q);
        const bool a = live(x.loopA), b = live(x.loopB);
        if (!a || !b) boundary++;
        if (a && b) {
            const int ra = regionmap[at(x.loopA)], rb = regionmap[at(x.loopB)];
            if (ra != rb && written(ra, numsurf, flags) && written(rb, numsurf, flags)) {
                touching.push_back(static_cast<std::uint64_t>(ra) << 32 |
                                   static_cast<std::uint32_t>(rb));
                touching.push_back(static_cast<std::uint64_t>(rb) << 32 |
                                   static_cast<std::uint32_t>(ra));
            }
        }
        if (a) {
            LoopSums& s = sums[at(x.loopA)];
            if (s.n < 3) std::copy(p, p + 3, &corners[9 * at(x.loopA) + 3 * at(s.n)]);
            for (int k = 0; k < 3; k++) s.corner[k] += p[k];
            addCross(p, q, s.cross);
            s.n++;
            addPair(x.loopA, x.start);
            addPair(x.loopA, x.end);
        }
        if (b) {
            LoopSums& s = sums[at(x.loopB)];
            if (s.n < 3) std::copy(q, q + 3, &corners[9 * at(x.loopB) + 3 * at(s.n)]);
            for (int k = 0; k < 3; k++) s.corner[k] += q[k];
            addCross(q, p, s.cross);
            s.n++;
            addPair(x.loopB, x.start);
            addPair(x.loopB, x.end);
        }
    }
    fit->closedMesh = boundary == 0;
    mathSortKeys64(&pairs);
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

    std::sort(touching.begin(), touching.end());
    touching.erase(std::unique(touching.begin(), touching.end()), touching.end());
    std::vector<std::vector<int>> neighbours(at(numsurf) + 1);
    for (std::uint64_t key : touching)
        neighbours[at(static_cast<int>(key >> 32))].push_back(static_cast<int>(key & 0xffffffffu));

    std::vector<FaceTrim> trims(at(numsurf) + 1);
    std::vector<FaceStart> starts(at(numsurf) + 1);
    auto trimOf = [&](int r) -> const FaceTrim& {
        if (!trims[at(r)].made) makeTrim(tbsf[at(r)], &trims[at(r)]);
        return trims[at(r)];
    };
    // A point whose foot on its own face lies within the trim and nearer than settle is done:
    // another face, or another foot on the same face, could bring it nearer by less than that,
    // far below what the check tells apart. A farther foot may be a local nearest point found
    // from the last foot, and the point may lie nearer to a neighbouring face.
    const double settle = 0.01 * coverLimit;
    ColdFeet coldFeet;
    // The distance of p, a point of region r, from the model: from the face of r, and, when its
    // foot lies beyond that face's trim (where the trim line runs inside the region's border, or
    // the point lies on the border itself) or farther than `settle`, from the faces of the
    // neighbouring regions too; the nearest counts. A neighbouring face whose bound lies no
    // nearer than the distance found cannot give a nearer one and is not projected on: such
    // projections, from far off, are the slow ones. v: p's mesh vertex, or -1 for a point that
    // is no vertex.
    auto modelDistance = [&](int r, const double p[3], int v) {
        auto keyOf = [&](int face) {
            ColdKey k;
            if (v >= 0) {
                k.feet = &coldFeet;
                k.key = static_cast<std::uint64_t>(face) << 32 | static_cast<std::uint32_t>(v);
            }
            return k;
        };
        bool onFace = false;
        double d = faceDistance(tbsf[at(r)], trimOf(r), p, settle, 1e100, keyOf(r), &starts[at(r)],
                                &onFace);
        if (onFace && d <= settle) return d;
        for (int n : neighbours[at(r)]) {
            const FaceTrim& trim = trimOf(n);
            if (options.boxBound && trim.bounded &&
                outsideBox(trim.lo, trim.hi, p) - trim.slack >= d)
                continue;
            d = std::min(d, faceDistance(tbsf[at(n)], trim, p, settle, d, keyOf(n), &starts[at(n)],
                                         &onFace));
        }
        return d;
    };

    // The region vertices of every face, face by face in vertex order. A vertex on a region
    // border belongs to each region around it, and the model near it is the faces of all those
    // regions and of their neighbours: its distance is the least that any of its pairs finds (the
    // face nearest to a corner vertex may border one of its regions only).
    std::vector<double> pairDist(pairs.size(), 1e100);
    std::vector<double> vertexDist(at(std::max(mesh.vrtx.num, 0)), 1e100);
    for (size_t k = 0; k < pairs.size(); k++) {
        const int r = static_cast<int>(pairs[k] >> 32);
        const int v = static_cast<int>(pairs[k] & 0xffffffffu);
        double p[3];
        meshVrtxPoint(mesh, v, p);
        pairDist[k] = modelDistance(r, p, v);
        vertexDist[at(v)] = std::min(vertexDist[at(v)], pairDist[k]);
    }
    double total = 0.0;
    fit->nvrtx = 0;
    fit->maxdist = 0.0;
    for (std::uint64_t key : pairs) {
        const int r = static_cast<int>(key >> 32);
        const int v = static_cast<int>(key & 0xffffffffu);
        const double d = vertexDist[at(v)];
        if (options.vertexDistances != nullptr) {
            double p[3];
            meshVrtxPoint(mesh, v, p);
            options.vertexDistances->push_back({p[0], p[1], p[2], d});
        }
        FaceFit& f = fit->perFace[at(slot[at(r)])];
        f.nvrtx++;
        f.meandist += d;
        f.maxdist = std::max(f.maxdist, d);
        total += d;
        fit->nvrtx++;
        fit->maxdist = std::max(fit->maxdist, d);
    }
    for (FaceFit& f : fit->perFace)
        if (f.nvrtx > 0) f.meandist /= f.nvrtx;
    fit->vertexMax = fit->maxdist;
    fit->vertexMean = fit->nvrtx > 0 ? total / fit->nvrtx : 0.0;

    // How far each face reaches beyond the mesh's box.
    double lo[3], hi[3];
    if (mesh3CalcBox(mesh, lo, hi))
        for (FaceFit& f : fit->perFace)
            f.reach = faceReach(tbsf[at(f.face)].bsf, trimOf(f.face), lo, hi);

    // The polygons: their area, and whether the face of their region covers their centroid.
    fit->meshArea = 0.0;
    fit->uncoveredArea = 0.0;
    for (int l = 1; l < mesh.loop.num; l++) {
        const LoopSums& s = sums[at(l)];
        if (!live(l) || s.n == 0) continue;
        const double area = 0.5 * std::sqrt(s.cross[0] * s.cross[0] + s.cross[1] * s.cross[1] +
                                            s.cross[2] * s.cross[2]);
        fit->meshArea += area;
        const int r = regionmap[at(l)];
        bool covered = false;
        if (written(r, numsurf, flags)) {
            const double c[3] = {s.corner[0] / s.n, s.corner[1] / s.n, s.corner[2] / s.n};
            covered = modelDistance(r, c, -1) <= coverLimit;
        }
        if (!covered) fit->uncoveredArea += area;
    }
    fit->uncoveredShare =
        fit->meshArea > 1e-100 ? 100.0 * fit->uncoveredArea / fit->meshArea : 100.0;

    // The other way: points spread over every trimmed face, measured to the nearest facet.
    measureFacesToMesh(mesh, regionmap, tbsf, sums, &corners, options.samplesPerPolygon, trimOf,
                       fit);
    fit->maxdist = std::max(fit->vertexMax, fit->awayMax);
    if (fit->nvrtx > 0 && fit->nsample > 0)
        fit->meandist = 0.5 * (fit->vertexMean + fit->awayMean);
    else
        fit->meandist = fit->nvrtx > 0 ? fit->vertexMean : fit->awayMean;
    return 0;
}

}  // namespace

int zmainMeasureModelFit(const MeshData& mesh, const std::vector<int>& regionmap, int numsurf,
                         const std::vector<unsigned char>& flags,
                         const std::vector<TrimSurface>& tbsf, double coverLimit, ModelFit* fit,
                         const ModelFitOptions& options) {
    // The tables of the measure grow with the mesh (per polygon, per vertex, per region vertex)
    // and with the faces: when one cannot be had the measure ends with status 2.
    try {
        return measureModelFit(mesh, regionmap, numsurf, flags, tbsf, coverLimit, fit, options);
    } catch (const std::bad_alloc&) {
        return 2;
    }
}

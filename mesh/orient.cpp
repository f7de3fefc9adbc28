#include "mesh/orient.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

// The corner that follows corner k of a triangle.
static int nextCorner(int k) {
    return k == 2 ? 0 : k + 1;
}

// Whether triangle t has two equal corners.
static bool repeatsCorner(const int* tri, int64_t t) {
    const int* c = tri + 3 * t;
    return c[0] == c[1] || c[1] == c[2] || c[2] == c[0];
}

// Whether triangles t and u run their three corners in the same cyclic order.
static bool sameWayRound(const int* tri, int t, int u) {
    const int* a = tri + 3 * static_cast<int64_t>(t);
    const int* b = tri + 3 * static_cast<int64_t>(u);
    for (int k = 0; k < 3; k++)
        if (a[0] == b[k]) return a[1] == b[nextCorner(k)];
    return false;
}

// For every triangle without a repeated corner, copyOf[t] gets the first triangle in input order
// with the same three corners (a facet given twice, either way round) when t is not that first
// one, else -1. The triangles are grouped by their lowest corner and sorted within the group by
// the other two, so the work stays near linear whatever the vertex degrees. Returns the number of
// copies.
static int findCopies(int nv, int nt, const int* tri, std::vector<int>* copyOf) {
    struct Key {
        int mid, high, t;
    };
    auto sorted = [&](int64_t t, int* s) {
        for (int k = 0; k < 3; k++) s[k] = tri[3 * t + k];
        std::sort(s, s + 3);
    };
    std::vector<int> off(static_cast<size_t>(nv) + 2, 0);
    for (int64_t t = 0; t < nt; t++) {
        if (repeatsCorner(tri, t)) continue;
        int s[3];
        sorted(t, s);
        off[static_cast<size_t>(s[0]) + 2]++;
    }
    for (int v = 0; v < nv; v++) off[static_cast<size_t>(v) + 2] += off[static_cast<size_t>(v) + 1];
    std::vector<Key> keys(static_cast<size_t>(off[static_cast<size_t>(nv) + 1]));
    for (int64_t t = 0; t < nt; t++) {
        if (repeatsCorner(tri, t)) continue;
        int s[3];
        sorted(t, s);
        keys[static_cast<size_t>(off[static_cast<size_t>(s[0]) + 1]++)] =
            Key{s[1], s[2], static_cast<int>(t)};
    }
    int copies = 0;
    for (int a = 0; a < nv; a++) {
        Key* from = keys.data() + off[static_cast<size_t>(a)];
        Key* to = keys.data() + off[static_cast<size_t>(a) + 1];
        if (to - from < 2) continue;
        std::sort(from, to, [](const Key& x, const Key& y) {
            if (x.mid != y.mid) return x.mid < y.mid;
            if (x.high != y.high) return x.high < y.high;
            return x.t < y.t;
        });
        for (const Key* k = from + 1; k < to; k++) {
            const Key& prev = k[-1];
            if (k->mid != prev.mid || k->high != prev.high) continue;
            const int first = (*copyOf)[static_cast<size_t>(prev.t)];
            (*copyOf)[static_cast<size_t>(k->t)] = first >= 0 ? first : prev.t;
            copies++;
        }
    }
    return copies;
}

// The partner of a side: the other use of its edge when exactly two triangles use it, else one
// of these.
static constexpr int kBoundarySide = -1;
static constexpr int kSharedSide = -2;  // an edge of three uses or more

// For every side 3t + k (corner k to corner k + 1) of the triangles not left out (left[t] == 0),
// partner[3t + k] gets the other side of the same undirected edge when exactly two sides use it,
// kBoundarySide when it is the only one, kSharedSide when three or more use it. The sides are
// grouped by their lower vertex and matched within the group, in linear time whatever the
// vertex degrees. The edge counts go to *info.
static void matchSides(int nv, int nt, const int* tri, const std::vector<unsigned char>& left,
                       std::vector<int>* partner, MeshOrientInfo* info) {
    auto lower = [&](int64_t i) {
        return std::min(tri[i], tri[3 * (i / 3) + nextCorner(static_cast<int>(i % 3))]);
    };
    auto higher = [&](int64_t i) {
        return std::max(tri[i], tri[3 * (i / 3) + nextCorner(static_cast<int>(i % 3))]);
    };
    std::vector<int> off(static_cast<size_t>(nv) + 2, 0);
    for (int64_t t = 0; t < nt; t++) {
        if (left[static_cast<size_t>(t)]) continue;
        for (int k = 0; k < 3; k++) off[static_cast<size_t>(lower(3 * t + k)) + 2]++;
    }
    for (int v = 0; v < nv; v++) off[static_cast<size_t>(v) + 2] += off[static_cast<size_t>(v) + 1];
    std::vector<int> side(static_cast<size_t>(off[static_cast<size_t>(nv) + 1]));
    for (int64_t t = 0; t < nt; t++) {
        if (left[static_cast<size_t>(t)]) continue;
        for (int k = 0; k < 3; k++) {
            const int64_t i = 3 * t + k;
            side[static_cast<size_t>(off[static_cast<size_t>(lower(i)) + 1]++)] =
                static_cast<int>(i);
        }
    }
    // Group a now runs from off[a] to off[a + 1]; within it the sides to vertex b are counted
    // and their first two remembered.
    std::vector<int> mark(static_cast<size_t>(nv), -1), uses(static_cast<size_t>(nv), 0),
        first(static_cast<size_t>(nv), 0), second(static_cast<size_t>(nv), 0);
    for (int a = 0; a < nv; a++) {
        const int from = off[static_cast<size_t>(a)], to = off[static_cast<size_t>(a) + 1];
        for (int m = from; m < to; m++) {
            const int i = side[static_cast<size_t>(m)];
            const size_t b = static_cast<size_t>(higher(i));
            if (mark[b] != a) {
                mark[b] = a;
                uses[b] = 0;
                first[b] = i;
            }
            if (++uses[b] == 2) second[b] = i;
        }
        for (int m = from; m < to; m++) {
            const int i = side[static_cast<size_t>(m)];
            const size_t b = static_cast<size_t>(higher(i));
            int& p = (*partner)[static_cast<size_t>(i)];
            if (uses[b] == 2)
                p = i == first[b] ? second[b] : first[b];
            else
                p = uses[b] == 1 ? kBoundarySide : kSharedSide;
            if (i != first[b]) continue;
            if (uses[b] == 1) info->boundary++;
            if (uses[b] >= 3) info->nonmanifold++;
        }
    }
}

// Corner k of triangle c as a double point.
template <class T>
static void cornerPoint(const T* vrtx, const int* c, int k, double* p) {
    for (int j = 0; j < 3; j++)
        p[j] = static_cast<double>(vrtx[3 * static_cast<int64_t>(c[k]) + j]);
}

// Twice the area of triangle t and six times the signed volume of the tetrahedron it spans with
// the point r, in double precision.
template <class T>
static void triangleMeasures(const T* vrtx, const int* c, const double* r, double* area2,
                             double* volume6) {
    double p[3][3];
    for (int k = 0; k < 3; k++)
        for (int j = 0; j < 3; j++)
            p[k][j] = static_cast<double>(vrtx[3 * static_cast<int64_t>(c[k]) + j]) - r[j];
    const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                         u[0] * w[1] - u[1] * w[0]};
    const double s = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    *area2 = s > 1e-100 ? std::sqrt(s) : 0.0;
    *volume6 = p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
               p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
               p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
}

// The signed solid angle triangle c subtends seen from point q (positive when its corners run
// counter-clockwise seen from q), by the half-angle tangent formula: in (-2 pi, 2 pi].
template <class T>
static double solidAngle(const T* vrtx, const int* c, const double* q) {
    double a[3][3], len[3];
    for (int k = 0; k < 3; k++) {
        cornerPoint(vrtx, c, k, a[k]);
        for (int j = 0; j < 3; j++) a[k][j] -= q[j];
        len[k] = std::sqrt(a[k][0] * a[k][0] + a[k][1] * a[k][1] + a[k][2] * a[k][2]);
    }
    auto dot = [](const double* x, const double* y) {
        return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    };
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    const double den = len[0] * len[1] * len[2] + dot(a[0], a[1]) * len[2] +
                       dot(a[0], a[2]) * len[1] + dot(a[1], a[2]) * len[0];
    return 2.0 * std::atan2(det, den);
}

// What the walk found of one connected piece.
struct Piece {
    int begin = 0, end = 0;  // its triangles: order[begin .. end - 1], first the seed
    bool closed = true;      // every edge used twice, no conflict
    double area[2] = {0.0, 0.0};
    double volume6 = 0.0;  // six times its signed volume with every triangle run as class 0
    double lo[3] = {0.0, 0.0, 0.0}, hi[3] = {0.0, 0.0, 0.0};  // its bounding box
    int depth = 0;  // closed pieces with an inside found to enclose it
};

// Whether a closed piece has an inside to tell: a closed piece of almost no volume (two sheets
// on each other) has none.
static bool hasInside(const Piece& p) {
    const double area = 0.5 * (p.area[0] + p.area[1]);
    return p.closed && std::fabs(p.volume6) / 6.0 > 1e-12 * area * std::sqrt(area);
}

// The class (0: as the piece's first triangle, 1: the other way) whose triangles are turned:
// for a piece with an inside, the class against a positive signed volume when it lies inside an
// even number of other such pieces (none included), the class against a negative one when an
// odd number (the wall of a void); for any other piece the class of the smaller area.
static int classToTurn(const Piece& p) {
    if (hasInside(p)) return (p.volume6 > 0.0) == (p.depth % 2 == 0) ? 1 : 0;
    return p.area[1] > p.area[0] ? 0 : 1;
}

// Grows the pieces from seeds in input order across the matched sides; the triangles not left
// out get their class in cls and their place in order. Returns the pieces with their measures.
template <class T>
static std::vector<Piece> walkPieces(const T* vrtx, int nt, const int* tri,
                                     const std::vector<unsigned char>& left,
                                     const std::vector<int>& partner, std::vector<signed char>* cls,
                                     std::vector<int>* order, MeshOrientInfo* info) {
    std::vector<Piece> pieces;
    for (int seed = 0; seed < nt; seed++) {
        if (left[static_cast<size_t>(seed)] || (*cls)[static_cast<size_t>(seed)] >= 0) continue;
        Piece pc;
        pc.begin = static_cast<int>(order->size());
        order->push_back(seed);
        (*cls)[static_cast<size_t>(seed)] = 0;
        for (size_t head = static_cast<size_t>(pc.begin); head < order->size(); head++) {
            const int t = (*order)[head];
            for (int k = 0; k < 3; k++) {
                const int i = 3 * t + k;
                const int p = partner[static_cast<size_t>(i)];
                if (p < 0) {
                    pc.closed = false;
                    continue;
                }
                const int u = p / 3;
                // The two run their edge in opposite directions when they agree.
                const bool agree = tri[i] == tri[3 * u + nextCorner(p % 3)];
                const signed char want =
                    static_cast<signed char>((*cls)[static_cast<size_t>(t)] ^ (agree ? 0 : 1));
                signed char& cu = (*cls)[static_cast<size_t>(u)];
                if (cu < 0) {
                    cu = want;
                    order->push_back(u);
                } else if (cu != want) {
                    pc.closed = false;
                    if (i < p) info->conflicts++;
                }
            }
        }
        pc.end = static_cast<int>(order->size());
        const int* r0 = tri + 3 * static_cast<int64_t>(seed);
        double r[3];
        cornerPoint(vrtx, r0, 0, r);
        for (int j = 0; j < 3; j++) pc.lo[j] = pc.hi[j] = r[j];
        for (int m = pc.begin; m < pc.end; m++) {
            const int t = (*order)[static_cast<size_t>(m)];
            const int* c = tri + 3 * static_cast<int64_t>(t);
            double a2 = 0.0, v6 = 0.0;
            triangleMeasures(vrtx, c, r, &a2, &v6);
            const int cl = (*cls)[static_cast<size_t>(t)];
            pc.area[cl] += 0.5 * a2;
            pc.volume6 += cl == 0 ? v6 : -v6;
            for (int k = 0; k < 3; k++) {
                double q[3];
                cornerPoint(vrtx, c, k, q);
                for (int j = 0; j < 3; j++) {
                    pc.lo[j] = std::min(pc.lo[j], q[j]);
                    pc.hi[j] = std::max(pc.hi[j], q[j]);
                }
            }
        }
        pieces.push_back(pc);
    }
    return pieces;
}

// Whether the bounding box of a holds that of b.
static bool boxHolds(const Piece& a, const Piece& b) {
    for (int j = 0; j < 3; j++)
        if (b.lo[j] < a.lo[j] || b.hi[j] > a.hi[j]) return false;
    return true;
}

// Tries on a vertex of the inner piece at most this many times: a vertex that lies on the outer
// piece's surface gives a winding number near one half and is passed over.
static constexpr int kInsideTries = 8;

// Whether closed piece `in` lies inside closed piece `out`: the generalized winding number of
// `out` (its triangles run as their class in the piece) at a vertex of `in` that is no vertex of
// `out`, rounded, is odd. The first such vertex whose winding number is within a quarter of a
// whole number decides; when none is, `in` is taken as outside. stamp: scratch of nv entries,
// stampOf: a value no entry holds yet.
template <class T>
static bool liesInside(const T* vrtx, const int* tri, const std::vector<signed char>& cls,
                       const std::vector<int>& order, const Piece& in, const Piece& out,
                       std::vector<int>* stamp, int stampOf) {
    for (int m = out.begin; m < out.end; m++) {
        const int* c = tri + 3 * static_cast<int64_t>(order[static_cast<size_t>(m)]);
        for (int k = 0; k < 3; k++) (*stamp)[static_cast<size_t>(c[k])] = stampOf;
    }
    int tries = 0;
    int tried[kInsideTries];
    for (int m = in.begin; m < in.end && tries < kInsideTries; m++) {
        const int* c = tri + 3 * static_cast<int64_t>(order[static_cast<size_t>(m)]);
        for (int k = 0; k < 3 && tries < kInsideTries; k++) {
            const int v = c[k];
            if ((*stamp)[static_cast<size_t>(v)] == stampOf ||
                std::find(tried, tried + tries, v) != tried + tries)
                continue;
            tried[tries++] = v;
            double q[3];
            cornerPoint(vrtx, c, k, q);
            double sum = 0.0;
            for (int n = out.begin; n < out.end; n++) {
                const int t = order[static_cast<size_t>(n)];
                const double w = solidAngle(vrtx, tri + 3 * static_cast<int64_t>(t), q);
                sum += cls[static_cast<size_t>(t)] == 0 ? w : -w;
            }
            const double winding = sum / (4.0 * std::numbers::pi);
            const double whole = std::round(winding);
            if (std::fabs(winding - whole) < 0.25) return std::llround(whole) % 2 != 0;
        }
    }
    return false;
}

// Counts for every piece with an inside the other such pieces that enclose it (Piece::depth).
// Only pairs whose bounding boxes nest are tested: the pieces are swept in order of their lowest
// x, each meeting only those still open across it, so that many small pieces side by side cost
// little.
template <class T>
static void nestPieces(int nv, const T* vrtx, const int* tri, const std::vector<signed char>& cls,
                       const std::vector<int>& order, std::vector<Piece>* pieces) {
    std::vector<int> solid;
    for (int p = 0; p < static_cast<int>(pieces->size()); p++)
        if (hasInside((*pieces)[static_cast<size_t>(p)])) solid.push_back(p);
    if (solid.size() < 2) return;
    const std::vector<Piece>& pc = *pieces;
    std::sort(solid.begin(), solid.end(), [&](int a, int b) {
        const Piece &x = pc[static_cast<size_t>(a)], &y = pc[static_cast<size_t>(b)];
        if (x.lo[0] != y.lo[0]) return x.lo[0] < y.lo[0];
        if (x.hi[0] != y.hi[0]) return x.hi[0] > y.hi[0];
        return a < b;
    });
    std::vector<int> stamp(static_cast<size_t>(nv), -1), open;
    std::vector<int> depth(pieces->size(), 0);
    int stamps = 0;
    for (int p : solid) {
        const Piece& in = pc[static_cast<size_t>(p)];
        size_t kept = 0;
        for (int q : open) {
            const Piece& out = pc[static_cast<size_t>(q)];
            if (out.hi[0] < in.lo[0]) continue;
            open[kept++] = q;
            // Boxes equal along x may nest either way.
            if (boxHolds(out, in) && liesInside(vrtx, tri, cls, order, in, out, &stamp, stamps++))
                depth[static_cast<size_t>(p)]++;
            if (boxHolds(in, out) && liesInside(vrtx, tri, cls, order, out, in, &stamp, stamps++))
                depth[static_cast<size_t>(q)]++;
        }
        open.resize(kept);
        open.push_back(p);
    }
    for (size_t p = 0; p < pieces->size(); p++) (*pieces)[p].depth = depth[p];
}

template <class T>
static int orientTriangles(int nv, const T* vrtx, int nt, int* tri, MeshOrientInfo* info) {
    *info = MeshOrientInfo{};
    if (nv < 0 || nt < 0) return 5;
    for (int64_t i = 0; i < 3 * static_cast<int64_t>(nt); i++)
        if (tri[i] < 0 || tri[i] >= nv) return 5;

    // Triangles with a repeated corner and copies of an earlier triangle take no part.
    std::vector<int> copyOf(static_cast<size_t>(nt), -1);
    info->copies = findCopies(nv, nt, tri, &copyOf);
    std::vector<unsigned char> left(static_cast<size_t>(nt), 0);
    int valid = 0;
    for (int t = 0; t < nt; t++) {
        const bool collapsed = repeatsCorner(tri, t);
        if (collapsed) info->collapsed++;
        left[static_cast<size_t>(t)] = collapsed || copyOf[static_cast<size_t>(t)] >= 0;
        if (!left[static_cast<size_t>(t)]) valid++;
    }
    std::vector<int> partner(3 * static_cast<size_t>(nt), kBoundarySide);
    matchSides(nv, nt, tri, left, &partner, info);

    // Class of each triangle in its piece: -1 not reached (or left out).
    std::vector<signed char> cls(static_cast<size_t>(nt), -1);
    std::vector<int> order;
    order.reserve(static_cast<size_t>(valid));
    std::vector<Piece> pieces = walkPieces(vrtx, nt, tri, left, partner, &cls, &order, info);
    info->pieces = static_cast<int>(pieces.size());
    nestPieces(nv, vrtx, tri, cls, order, &pieces);

    for (const Piece& pc : pieces) {
        if (hasInside(pc) && pc.depth % 2 == 1) info->voids++;
        const int turn = classToTurn(pc);
        for (int m = pc.begin; m < pc.end; m++) {
            const int t = order[static_cast<size_t>(m)];
            if (cls[static_cast<size_t>(t)] != turn) continue;
            std::swap(tri[3 * static_cast<int64_t>(t) + 1], tri[3 * static_cast<int64_t>(t) + 2]);
            info->flipped++;
        }
    }
    // A copy runs as the triangle it copies, so that the build, taking one triangle per edge
    // direction in input order, leaves the copy out rather than a neighbour.
    for (int t = 0; t < nt; t++) {
        const int o = copyOf[static_cast<size_t>(t)];
        if (o >= 0 && !sameWayRound(tri, t, o))
            std::swap(tri[3 * static_cast<int64_t>(t) + 1], tri[3 * static_cast<int64_t>(t) + 2]);
    }
    info->closed = valid > 0 && info->boundary == 0 && info->nonmanifold == 0;
    return 0;
}

int mesh3OrientTriangles(int nv, const double* vrtx, int nt, int* tri, MeshOrientInfo* info) {
    return orientTriangles(nv, vrtx, nt, tri, info);
}

int smeshOrientTriangles(int nv, const float* vrtx, int nt, int* tri, MeshOrientInfo* info) {
    return orientTriangles(nv, vrtx, nt, tri, info);
}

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

// Whether triangles t and u have the same three corners.
static bool sameCorners(const int* tri, int t, int u) {
    int a[3], b[3];
    for (int k = 0; k < 3; k++) {
        a[k] = tri[3 * static_cast<int64_t>(t) + k];
        b[k] = tri[3 * static_cast<int64_t>(u) + k];
    }
    std::sort(a, a + 3);
    std::sort(b, b + 3);
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

int meshMatchSides(int nv, int nt, const int* tri, MeshSideEdges* sides) {
    sides->count = 0;
    sides->edge.clear();
    if (nv < 0 || nt < 0) return 5;
    const int64_t nsides = 3 * static_cast<int64_t>(nt);
    for (int64_t i = 0; i < nsides; i++)
        if (tri[i] < 0 || tri[i] >= nv) return 5;
    sides->edge.assign(static_cast<size_t>(nsides), -1);
    auto lower = [&](int64_t i) {
        return std::min(tri[i], tri[3 * (i / 3) + nextCorner(static_cast<int>(i % 3))]);
    };
    auto higher = [&](int64_t i) {
        return std::max(tri[i], tri[3 * (i / 3) + nextCorner(static_cast<int>(i % 3))]);
    };
    // The sides are chained by their lower vertex through the room of the edge numbers: head[a]
    // is the last side with lower vertex a, edge[i] the side chained before side i (-1 ends a
    // chain), so that no other per-side table is needed.
    int* edge = sides->edge.data();
    std::vector<int> head(static_cast<size_t>(nv), -1);
    for (int64_t t = 0; t < nt; t++) {
        if (repeatsCorner(tri, t)) continue;
        for (int k = 0; k < 3; k++) {
            const int64_t i = 3 * t + k;
            int& h = head[static_cast<size_t>(lower(i))];
            edge[i] = h;
            h = static_cast<int>(i);
        }
    }
    // Along the chain of vertex a the sides to one higher vertex b are one edge: numberOf[b] is
    // the edge last given to a side to b, one of this chain when not below the chain's first.
    std::vector<int> numberOf(static_cast<size_t>(nv), -1);
    int count = 0;
    for (int a = 0; a < nv; a++) {
        const int chainFirst = count;
        for (int i = head[static_cast<size_t>(a)]; i >= 0;) {
            const int before = edge[i];
            int& n = numberOf[static_cast<size_t>(higher(i))];
            if (n < chainFirst) n = count++;
            edge[i] = n;
            i = before;
        }
    }
    sides->count = count;
    return 0;
}

// The uses of each undirected edge by the triangles counted: uses[e] of their sides run along
// edge e (3 standing for three or more), and when exactly two do pairXor[e], the exclusive or of
// the sides' numbers, finds either one from the other.
struct EdgeUses {
    std::vector<unsigned char> uses;
    std::vector<int> pairXor;
};

// Counts the uses of the edges by the sides of the triangles t with counted(t).
template <class Counted>
static void countUses(int nt, const int* edge, Counted counted, EdgeUses* uses) {
    std::fill(uses->uses.begin(), uses->uses.end(), static_cast<unsigned char>(0));
    std::fill(uses->pairXor.begin(), uses->pairXor.end(), 0);
    for (int t = 0; t < nt; t++) {
        if (!counted(t)) continue;
        for (int i = 3 * t; i < 3 * t + 3; i++) {
            const size_t e = static_cast<size_t>(edge[i]);
            if (uses->uses[e] < 3) uses->uses[e]++;
            uses->pairXor[e] ^= i;
        }
    }
}

// The copies among the triangles without a repeated corner: (t, the first triangle in input
// order with the same three corners, either way round) for every t that is not that first one,
// in increasing t. A copy runs along the same three edges as the triangle it copies, so a
// triangle with an edge used by it alone has none, and one with an edge used by exactly two
// triangles can only copy the other of them; the rare triangles whose three edges all have
// three uses or more are sorted by their corners instead. uses: the edge uses of all the
// triangles without a repeated corner.
static std::vector<std::pair<int, int>> findCopies(int nt, const int* tri, const int* edge,
                                                   const EdgeUses& uses) {
    std::vector<std::pair<int, int>> copies;
    struct Key {
        int low, mid, high, t;
    };
    std::vector<Key> crowded;
    for (int t = 0; t < nt; t++) {
        const int64_t i0 = 3 * static_cast<int64_t>(t);
        if (edge[i0] < 0) continue;
        int pairSide = -1;
        bool alone = false;
        for (int k = 0; k < 3 && pairSide < 0 && !alone; k++) {
            const int e = edge[i0 + k];
            const int n = uses.uses[static_cast<size_t>(e)];
            if (n == 1) alone = true;
            if (n == 2) pairSide = uses.pairXor[static_cast<size_t>(e)] ^ static_cast<int>(i0 + k);
        }
        if (alone) continue;
        if (pairSide >= 0) {
            const int u = pairSide / 3;
            if (u < t && sameCorners(tri, t, u)) copies.emplace_back(t, u);
            continue;
        }
        int s[3] = {tri[i0], tri[i0 + 1], tri[i0 + 2]};
        std::sort(s, s + 3);
        crowded.push_back(Key{s[0], s[1], s[2], t});
    }
    if (crowded.size() < 2) return copies;
    std::sort(crowded.begin(), crowded.end(), [](const Key& x, const Key& y) {
        if (x.low != y.low) return x.low < y.low;
        if (x.mid != y.mid) return x.mid < y.mid;
        if (x.high != y.high) return x.high < y.high;
        return x.t < y.t;
    });
    const size_t fromPairs = copies.size();
    int first = -1;
    for (size_t m = 0; m < crowded.size(); m++) {
        const Key& k = crowded[m];
        if (m == 0 || k.low != crowded[m - 1].low || k.mid != crowded[m - 1].mid ||
            k.high != crowded[m - 1].high) {
            first = k.t;
            continue;
        }
        copies.emplace_back(k.t, first);
    }
    if (copies.size() > fromPairs) std::sort(copies.begin(), copies.end());
    return copies;
}

// The partner of a side: the other use of its edge when exactly two triangles use it, else one
// of these.
static constexpr int kBoundarySide = -1;
static constexpr int kSharedSide = -2;  // an edge of three uses or more

// The partner of side i (of a triangle that takes part) along its edge e.
static int partnerSide(const EdgeUses& uses, int e, int i) {
    const int n = uses.uses[static_cast<size_t>(e)];
    if (n == 2) return uses.pairXor[static_cast<size_t>(e)] ^ i;
    return n == 1 ? kBoundarySide : kSharedSide;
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

// Class of a triangle left out of the pieces (a repeated corner or a copy), and of one the walk
// has not reached yet.
static constexpr signed char kLeftOut = -2;
static constexpr signed char kUnreached = -1;

// Grows the pieces from seeds in input order across the sides whose edge exactly two triangles
// use; the triangles not left out get their class in cls (kUnreached before) and their place in
// order. Returns the pieces with their measures.
template <class T>
static std::vector<Piece> walkPieces(const T* vrtx, int nt, const int* tri, const int* edge,
                                     const EdgeUses& uses, std::vector<signed char>* cls,
                                     std::vector<int>* order, MeshOrientInfo* info) {
    std::vector<Piece> pieces;
    for (int seed = 0; seed < nt; seed++) {
        if ((*cls)[static_cast<size_t>(seed)] != kUnreached) continue;
        Piece pc;
        pc.begin = static_cast<int>(order->size());
        order->push_back(seed);
        (*cls)[static_cast<size_t>(seed)] = 0;
        for (size_t head = static_cast<size_t>(pc.begin); head < order->size(); head++) {
            const int t = (*order)[head];
            for (int k = 0; k < 3; k++) {
                const int i = 3 * t + k;
                const int p = partnerSide(uses, edge[i], i);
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
                if (cu == kUnreached) {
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

// Turns triangle t the other way round, its side edges with it.
static void turnTriangle(int t, int* tri, int* edge) {
    const int64_t i = 3 * static_cast<int64_t>(t);
    std::swap(tri[i + 1], tri[i + 2]);
    std::swap(edge[i], edge[i + 2]);
}

template <class T>
static int orientMatched(int nv, const T* vrtx, int nt, int* tri, MeshSideEdges* sides,
                         MeshOrientInfo* info) {
    *info = MeshOrientInfo{};
    if (nv < 0 || nt < 0 || sides->edge.size() != 3 * static_cast<size_t>(nt)) return 5;
    int* edge = sides->edge.data();

    // The uses of every edge by the triangles without a repeated corner, then without the copies
    // of an earlier triangle: those take no part.
    EdgeUses uses;
    uses.uses.resize(static_cast<size_t>(sides->count));
    uses.pairXor.resize(static_cast<size_t>(sides->count));
    countUses(
        nt, edge, [&](int t) { return edge[3 * static_cast<int64_t>(t)] >= 0; }, &uses);
    const std::vector<std::pair<int, int>> copies = findCopies(nt, tri, edge, uses);
    info->copies = static_cast<int>(copies.size());
    std::vector<signed char> cls(static_cast<size_t>(nt), kUnreached);
    for (int t = 0; t < nt; t++)
        if (edge[3 * static_cast<int64_t>(t)] < 0) {
            cls[static_cast<size_t>(t)] = kLeftOut;
            info->collapsed++;
        }
    for (const auto& [t, o] : copies) cls[static_cast<size_t>(t)] = kLeftOut;
    if (!copies.empty())
        countUses(
            nt, edge, [&](int t) { return cls[static_cast<size_t>(t)] != kLeftOut; }, &uses);
    int valid = 0;
    for (int t = 0; t < nt; t++)
        if (cls[static_cast<size_t>(t)] != kLeftOut) valid++;
    // Every edge keeps a use: a copy runs along the edges of the triangle it copies.
    for (int n : uses.uses) {
        if (n == 1) info->boundary++;
        if (n >= 3) info->nonmanifold++;
    }

    std::vector<int> order;
    order.reserve(static_cast<size_t>(valid));
    std::vector<Piece> pieces = walkPieces(vrtx, nt, tri, edge, uses, &cls, &order, info);
    std::vector<unsigned char>().swap(uses.uses);
    std::vector<int>().swap(uses.pairXor);
    info->pieces = static_cast<int>(pieces.size());
    nestPieces(nv, vrtx, tri, cls, order, &pieces);

    for (const Piece& pc : pieces) {
        if (hasInside(pc) && pc.depth % 2 == 1) info->voids++;
        const int turn = classToTurn(pc);
        for (int m = pc.begin; m < pc.end; m++) {
            const int t = order[static_cast<size_t>(m)];
            if (cls[static_cast<size_t>(t)] != turn) continue;
            turnTriangle(t, tri, edge);
            info->flipped++;
        }
    }
    // A copy runs as the triangle it copies, so that the build, taking one triangle per edge
    // direction in input order, leaves the copy out rather than a neighbour.
    for (const auto& [t, o] : copies)
        if (!sameWayRound(tri, t, o)) turnTriangle(t, tri, edge);
    info->closed = valid > 0 && info->boundary == 0 && info->nonmanifold == 0;
    return 0;
}

template <class T>
static int orientTriangles(int nv, const T* vrtx, int nt, int* tri, MeshOrientInfo* info) {
    *info = MeshOrientInfo{};
    MeshSideEdges sides;
    const int status = meshMatchSides(nv, nt, tri, &sides);
    if (status != 0) return status;
    return orientMatched(nv, vrtx, nt, tri, &sides, info);
}

int mesh3OrientTriangles(int nv, const double* vrtx, int nt, int* tri, MeshOrientInfo* info) {
    return orientTriangles(nv, vrtx, nt, tri, info);
}

int smeshOrientTriangles(int nv, const float* vrtx, int nt, int* tri, MeshOrientInfo* info) {
    return orientTriangles(nv, vrtx, nt, tri, info);
}

int mesh3OrientMatched(int nv, const double* vrtx, int nt, int* tri, MeshSideEdges* sides,
                       MeshOrientInfo* info) {
    return orientMatched(nv, vrtx, nt, tri, sides, info);
}

int smeshOrientMatched(int nv, const float* vrtx, int nt, int* tri, MeshSideEdges* sides,
                       MeshOrientInfo* info) {
    return orientMatched(nv, vrtx, nt, tri, sides, info);
}

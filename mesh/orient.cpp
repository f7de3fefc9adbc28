#include "mesh/orient.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// Whether triangles t and u have the same three corners (a facet given twice, either way round).
static bool sameCorners(const int* tri, int t, int u) {
    int a[3] = {tri[3 * t], tri[3 * t + 1], tri[3 * t + 2]};
    int b[3] = {tri[3 * u], tri[3 * u + 1], tri[3 * u + 2]};
    std::sort(a, a + 3);
    std::sort(b, b + 3);
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The partner of a side: the other use of its edge when exactly two triangles use it, else one
// of these.
static constexpr int kBoundarySide = -1;
static constexpr int kSharedSide = -2;  // an edge of three uses or more

// For every side 3t + k (corner k to corner k + 1) of the triangles without a repeated corner,
// partner[3t + k] gets the other side of the same undirected edge when exactly two sides use it,
// kBoundarySide when it is the only one, kSharedSide when three or more use it. The sides are
// grouped by their lower vertex and matched within the group, in linear time whatever the
// vertex degrees. The edge counts go to *info.
static void matchSides(int nv, int nt, const int* tri, std::vector<int>* partner,
                       MeshOrientInfo* info) {
    auto lower = [&](int64_t i) {
        return std::min(tri[i], tri[3 * (i / 3) + nextCorner(static_cast<int>(i % 3))]);
    };
    auto higher = [&](int64_t i) {
        return std::max(tri[i], tri[3 * (i / 3) + nextCorner(static_cast<int>(i % 3))]);
    };
    std::vector<int> off(static_cast<size_t>(nv) + 2, 0);
    for (int64_t t = 0; t < nt; t++) {
        if (repeatsCorner(tri, t)) continue;
        for (int k = 0; k < 3; k++) off[static_cast<size_t>(lower(3 * t + k)) + 2]++;
    }
    for (int v = 0; v < nv; v++) off[static_cast<size_t>(v) + 2] += off[static_cast<size_t>(v) + 1];
    std::vector<int> side(static_cast<size_t>(off[static_cast<size_t>(nv) + 1]));
    for (int64_t t = 0; t < nt; t++) {
        if (repeatsCorner(tri, t)) continue;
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

// The class (0: as the piece's first triangle, 1: the other way) whose triangles are turned:
// the class against the positive signed volume of a closed piece, else the class of the smaller
// area. volume6: six times the piece's signed volume with every triangle taken as class 0 runs.
static int classToTurn(bool closed, double area0, double area1, double volume6) {
    // A closed piece of almost no volume (two sheets on each other) has no inside to tell.
    const double area = 0.5 * (area0 + area1);
    if (closed && std::fabs(volume6) / 6.0 > 1e-12 * area * std::sqrt(area))
        return volume6 > 0.0 ? 1 : 0;
    return area1 > area0 ? 0 : 1;
}

template <class T>
static int orientTriangles(int nv, const T* vrtx, int nt, int* tri, MeshOrientInfo* info) {
    *info = MeshOrientInfo{};
    if (nv < 0 || nt < 0) return 5;
    for (int64_t i = 0; i < 3 * static_cast<int64_t>(nt); i++)
        if (tri[i] < 0 || tri[i] >= nv) return 5;
    std::vector<int> partner(3 * static_cast<size_t>(nt), kBoundarySide);
    matchSides(nv, nt, tri, &partner, info);

    // Class of each triangle in its piece: -1 not reached yet.
    std::vector<signed char> cls(static_cast<size_t>(nt), -1);
    std::vector<int> piece;
    int valid = 0;
    for (int seed = 0; seed < nt; seed++) {
        if (repeatsCorner(tri, seed)) continue;
        valid++;
        if (cls[static_cast<size_t>(seed)] >= 0) continue;
        info->pieces++;
        piece.clear();
        piece.push_back(seed);
        cls[static_cast<size_t>(seed)] = 0;
        bool closed = true;
        for (size_t head = 0; head < piece.size(); head++) {
            const int t = piece[head];
            for (int k = 0; k < 3; k++) {
                const int i = 3 * t + k;
                const int p = partner[static_cast<size_t>(i)];
                if (p < 0) {
                    closed = false;
                    continue;
                }
                const int u = p / 3;
                // A copy of the same facet joins nothing: it is no neighbour to agree with, and
                // the build leaves out a copy that runs the same way.
                if (sameCorners(tri, t, u)) {
                    closed = false;
                    continue;
                }
                // The two run their edge in opposite directions when they agree.
                const bool agree = tri[i] == tri[3 * u + nextCorner(p % 3)];
                const signed char want =
                    static_cast<signed char>(cls[static_cast<size_t>(t)] ^ (agree ? 0 : 1));
                signed char& cu = cls[static_cast<size_t>(u)];
                if (cu < 0) {
                    cu = want;
                    piece.push_back(u);
                } else if (cu != want) {
                    closed = false;
                    if (i < p) info->conflicts++;
                }
            }
        }
        const int* r0 = tri + 3 * static_cast<int64_t>(seed);
        const double r[3] = {static_cast<double>(vrtx[3 * static_cast<int64_t>(r0[0])]),
                             static_cast<double>(vrtx[3 * static_cast<int64_t>(r0[0]) + 1]),
                             static_cast<double>(vrtx[3 * static_cast<int64_t>(r0[0]) + 2])};
        double area[2] = {0.0, 0.0}, volume6 = 0.0;
        for (int t : piece) {
            double a2 = 0.0, v6 = 0.0;
            triangleMeasures(vrtx, tri + 3 * static_cast<int64_t>(t), r, &a2, &v6);
            const int c = cls[static_cast<size_t>(t)];
            area[c] += 0.5 * a2;
            volume6 += c == 0 ? v6 : -v6;
        }
        const int turn = classToTurn(closed, area[0], area[1], volume6);
        for (int t : piece) {
            if (cls[static_cast<size_t>(t)] != turn) continue;
            std::swap(tri[3 * static_cast<int64_t>(t) + 1], tri[3 * static_cast<int64_t>(t) + 2]);
            info->flipped++;
        }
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

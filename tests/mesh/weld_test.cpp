// Point welding, checked against a brute-force reading of the welding rules.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "mesh/weld.h"

namespace {

bool withinRule(const double* a, const double* b, double t) {
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    double s = dx * dx + dy * dy + dz * dz;
    return t > (s > 1e-100 ? std::sqrt(s) : 0.0);
}

// The single-precision rule: differences in float, squares in double, distance narrowed.
bool withinRuleFloat(const float* a, const float* b, float t) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    double s =
        static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + static_cast<double>(dz) * dz;
    return t > static_cast<float>(s > 1e-100 ? std::sqrt(s) : 0.0);
}

// The seeded weld by brute force: each corner still without a vertex founds one that every
// corner within t joins.
template <class T>
std::vector<int> seededWeld(const std::vector<T>& pts, T t, int* nv) {
    int n = static_cast<int>(pts.size() / 3);
    std::vector<int> v(n, -1);
    *nv = 0;
    for (int i = 0; i < n; i++) {
        if (v[i] >= 0) continue;
        for (int j = 0; j < n; j++) {
            bool near;
            if constexpr (sizeof(T) == sizeof(float))
                near = withinRuleFloat(&pts[3 * i], &pts[3 * j], t);
            else
                near = withinRule(&pts[3 * i], &pts[3 * j], t);
            if (near) v[j] = *nv;
        }
        (*nv)++;
    }
    return v;
}

// Corners of nf facets scattered over a box of extents ex, ey, ez; each corner is one of a few
// hundred base points, exactly or moved by less than t/2 or by a little more than t.
std::vector<double> clusteredCorners(int nf, double ex, double ey, double ez, double t,
                                     unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(0, ex), uy(0, ey), uz(0, ez), jitter(-1, 1);
    std::vector<double> base;
    for (int i = 0; i < nf / 2 + 1; i++) base.insert(base.end(), {ux(rng), uy(rng), uz(rng)});
    std::uniform_int_distribution<int> pick(0, static_cast<int>(base.size() / 3) - 1), kind(0, 3);
    std::vector<double> pts;
    for (int c = 0; c < 3 * nf; c++) {
        int b = pick(rng);
        double step = kind(rng) == 0 ? 0.0 : kind(rng) == 1 ? 0.3 * t : 0.9 * t;
        for (int k = 0; k < 3; k++) {
            double extent = k == 0 ? ex : k == 1 ? ey : ez;
            pts.push_back(extent == 0 ? 0.0 : base[3 * b + k] + step * jitter(rng));
        }
    }
    return pts;
}

size_t distinctPositions(const std::vector<double>& pts) {
    std::set<std::tuple<double, double, double>> s;
    for (size_t i = 0; i < pts.size(); i += 3) s.insert({pts[i], pts[i + 1], pts[i + 2]});
    return s.size();
}

// A strip of nf triangles over a zig-zag of points on a helix: corners shared between
// neighbouring triangles are bit-identical.
std::vector<double> helixStrip(int nf) {
    auto p = [](int i) {
        double a = 0.3 * i;
        return std::vector<double>{std::cos(a) * (i % 2 ? 2.0 : 1.0),
                                   std::sin(a) * (i % 2 ? 2.0 : 1.0), 0.05 * i};
    };
    std::vector<double> pts;
    for (int f = 0; f < nf; f++)
        for (int k : {f, f + 1, f + 2}) {
            auto q = p(k);
            pts.insert(pts.end(), q.begin(), q.end());
        }
    return pts;
}

}  // namespace

TEST(Weld, DirectAndGridPathsAgreeOnBitIdenticalCorners) {
    // 42 facets (126 corners) are compared directly, 43 (129 corners) go through the grid.
    for (int nf : {1, 42, 43, 200}) {
        std::vector<double> pts = helixStrip(nf);
        std::vector<int> vnum(3 * nf);
        std::vector<double> vrtx(9 * nf);
        int nv = -1;
        ASSERT_EQ(pntsWeldPoints(nf, pts.data(), 1e-6, vnum.data(), &nv, vrtx.data()), 0);
        EXPECT_EQ(static_cast<size_t>(nv), distinctPositions(pts)) << nf << " facets";
        EXPECT_EQ(nv, nf + 2);
        for (int c = 0; c < 3 * nf; c++)
            for (int k = 0; k < 3; k++) ASSERT_EQ(vrtx[3 * vnum[c] + k], pts[3 * c + k]);
    }
}

TEST(Weld, ChainedCornerJoinsEarliestVertexDirectlyAndLatestSeedThroughTheGrid) {
    // Corners A (x = 0), C (x = 1.6t), B (x = 0.8t): B lies within t of both A and C.
    const double t = 0.01;
    const struct {
        int facets;
        int expectB;  // vertex of B: A's (0) by direct comparison, C's (1) through the grid
    } cases[] = {{1, 0}, {43, 1}};
    for (const auto& c : cases) {
        std::vector<double> pts = {0, 0, 0, 1.6 * t, 0, 0, 0.8 * t, 0, 0};
        for (int i = 1; i < c.facets * 3; i++) pts.insert(pts.end(), {10.0 + i, 5.0, 5.0});
        std::vector<int> vnum(3 * c.facets);
        std::vector<double> vrtx(9 * c.facets);
        int nv = 0;
        ASSERT_EQ(pntsWeldPoints(c.facets, pts.data(), t, vnum.data(), &nv, vrtx.data()), 0);
        EXPECT_EQ(vnum[0], 0);
        EXPECT_EQ(vnum[1], 1);
        EXPECT_EQ(vnum[2], c.expectB) << c.facets << " facets";
        // Positions are the founders' own, never averaged.
        EXPECT_EQ(vrtx[3], 1.6 * t);
    }
}

TEST(Weld, CornersExactlyTheToleranceApartStaySeparate) {
    for (int nf : {1, 50}) {
        std::vector<double> pts;
        for (int c = 0; c < 3 * nf; c++) pts.insert(pts.end(), {0.5 * c, 0.0, 0.0});
        std::vector<int> vnum(3 * nf);
        std::vector<double> vrtx(9 * nf);
        int nv = 0;
        ASSERT_EQ(pntsWeldPoints(nf, pts.data(), 0.5, vnum.data(), &nv, vrtx.data()), 0);
        EXPECT_EQ(nv, 3 * nf);
    }
}

TEST(Weld, GridWeldEqualsTheSeededRuleOnFlatElongatedAndSolidInputs) {
    // The grid must find every corner within t whatever shape the corner box has: flat inputs
    // (zero volume), very elongated ones and tiny tolerances enlarge the cells, never the grid.
    const struct {
        const char* name;
        double ex, ey, ez, t;
    } cases[] = {
        {"solid", 10, 10, 10, 0.05},
        {"flat plate", 1000, 1000, 0, 0.01},
        {"flat plate, tiny tolerance", 1000, 1000, 0, 1e-10},
        {"elongated rod", 1e4, 1e-3, 1e-3, 1e-4},
        {"line", 1e6, 0, 0, 1e-10},
        {"tiny tolerance in a big box", 1e5, 1e5, 1e5, 1e-10},
    };
    for (const auto& c : cases) {
        const int nf = 400;
        std::vector<double> pts = clusteredCorners(nf, c.ex, c.ey, c.ez, c.t, 7);
        int refCount = 0;
        std::vector<int> ref = seededWeld<double>(pts, c.t, &refCount);
        std::vector<int> vnum(3 * nf);
        std::vector<double> vrtx(9 * nf);
        int nv = 0;
        ASSERT_EQ(pntsWeldPoints(nf, pts.data(), c.t, vnum.data(), &nv, vrtx.data()), 0) << c.name;
        EXPECT_EQ(nv, refCount) << c.name;
        EXPECT_EQ(vnum, ref) << c.name;
        EXPECT_LT(nv, 3 * nf) << c.name << ": the input has repeated corners";
    }
}

TEST(Weld, GridWeldEqualsTheSeededRuleWhereNeighbourhoodsOverlap) {
    // Corners on a lattice of spacing 1 with tolerances of 1.5 and 2.5: every corner has many
    // corners within t, so later vertices take corners over from earlier ones. Each lattice
    // point occurs several times with the same bits, and points on the planes x = 0 and y = 0 as
    // both +0 and -0 (the same position, different bits).
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> cell(0, 7), sign(0, 1);
    std::vector<double> pts;
    const int nf = 200;
    for (int c = 0; c < 3 * nf; c++) {
        double x = cell(rng), y = cell(rng), z = 0.25 * cell(rng);
        if (x == 0 && sign(rng)) x = -0.0;
        if (y == 0 && sign(rng)) y = -0.0;
        pts.insert(pts.end(), {x, y, z});
    }
    for (double t : {1.5, 2.5}) {
        int refCount = 0;
        std::vector<int> ref = seededWeld<double>(pts, t, &refCount);
        std::vector<int> vnum(3 * nf);
        std::vector<double> vrtx(9 * nf);
        int nv = 0;
        ASSERT_EQ(pntsWeldPoints(nf, pts.data(), t, vnum.data(), &nv, vrtx.data()), 0) << t;
        EXPECT_EQ(nv, refCount) << t;
        EXPECT_EQ(vnum, ref) << t;

        std::vector<float> fpts(pts.begin(), pts.end());
        std::vector<int> fref = seededWeld<float>(fpts, static_cast<float>(t), &refCount);
        std::vector<float> fvrtx(9 * nf);
        ASSERT_EQ(
            spntsWeldPoints(nf, fpts.data(), static_cast<float>(t), vnum.data(), &nv, fvrtx.data()),
            0)
            << t;
        EXPECT_EQ(nv, refCount) << t;
        EXPECT_EQ(vnum, fref) << t;
    }
}

TEST(Weld, GridStaysNearTheCornerCountOnFlatInputWithTinyCells) {
    // A 1000 x 1000 plate with cells of 5e-10 would need 4e24 cells; the grid enlarges them.
    std::vector<double> pts = clusteredCorners(1000, 1000, 1000, 0, 1e-10, 3);
    int n = static_cast<int>(pts.size() / 3);
    BoxCloud cld{};
    ASSERT_EQ(pntsGenBoxGrid(n, pts.data(), 5e-10, &cld), 0);
    double cells = static_cast<double>(cld.nx - 1) * (cld.ny - 1) * (cld.nz - 1);
    EXPECT_LE(cells, 4.0 * n);
    EXPECT_EQ(cld.nz, 2);  // the flat axis has one cell
    EXPECT_EQ(cld.start.size(), static_cast<size_t>(cells));
}

TEST(Weld, GridHasTheGivenCellsWhenTheyAreFewEnough) {
    // Points spread over [0,10]^3 with cells of length 1: widened by half a cell on every side,
    // each axis is 11 long and has trunc(11 / 1) + 1 = 12 nodes.
    std::vector<double> pts = clusteredCorners(200, 10, 10, 10, 0.01, 5);
    pts.insert(pts.end(), {0, 0, 0, 10, 10, 10});
    int n = static_cast<int>(pts.size() / 3);
    BoxCloud cld{};
    ASSERT_EQ(pntsGenBoxGrid(n, pts.data(), 1.0, &cld), 0);
    EXPECT_EQ(cld.nx, 12);
    EXPECT_EQ(cld.ny, 12);
    EXPECT_EQ(cld.nz, 12);
    EXPECT_DOUBLE_EQ(cld.xmin, -0.5);
    EXPECT_DOUBLE_EQ(cld.zmax, 10.5);
    // Points are grouped by cell, increasing within a cell, and each sits in its own cell.
    for (size_t c = 0; c < cld.start.size(); c++)
        for (int m = cld.start[c]; m < cld.start[c] + cld.fill[c]; m++) {
            EXPECT_EQ(cld.cell[cld.list[m]], static_cast<int>(c));
            if (m > cld.start[c]) {
                EXPECT_LT(cld.list[m - 1], cld.list[m]);
            }
        }
    // The near query finds exactly the points within t, the query point included.
    for (int q : {0, 17, n - 1}) {
        int nfound = 0;
        std::vector<int> found;
        std::vector<double> dist;
        ASSERT_EQ(pntsFindBoxNear(pts.data(), cld, &pts[3 * q], 0.7, &nfound, &found, &dist), 0);
        std::set<int> expect;
        for (int j = 0; j < n; j++)
            if (withinRule(&pts[3 * q], &pts[3 * j], 0.7)) expect.insert(j);
        EXPECT_EQ(std::set<int>(found.begin(), found.end()), expect);
        EXPECT_EQ(nfound, static_cast<int>(found.size()));
        EXPECT_TRUE(expect.count(q));
        for (int i = 0; i < nfound; i++) EXPECT_LT(dist[i], 0.7);
    }
}

TEST(Weld, MoreThan256CornersAtOnePointWeldIntoOneVertex) {
    // A fan of 300 triangles about one centre: 300 corners at the centre.
    const int nf = 300;
    std::vector<double> pts;
    for (int f = 0; f < nf; f++) {
        double a0 = 2 * std::numbers::pi * f / nf, a1 = 2 * std::numbers::pi * ((f + 1) % nf) / nf;
        pts.insert(pts.end(),
                   {0, 0, 0, std::cos(a0), std::sin(a0), 0, std::cos(a1), std::sin(a1), 0});
    }
    std::vector<int> vnum(3 * nf);
    std::vector<double> vrtx(9 * nf);
    int nv = 0;
    ASSERT_EQ(pntsWeldPoints(nf, pts.data(), 1e-4, vnum.data(), &nv, vrtx.data()), 0);
    EXPECT_EQ(nv, nf + 1);
    for (int f = 0; f < nf; f++) EXPECT_EQ(vnum[3 * f], 0);
}

TEST(Weld, SinglePrecisionTwinWeldsSharedCornersAndKeepsFloatPositions) {
    for (int nf : {42, 43}) {
        std::vector<double> d = helixStrip(nf);
        std::vector<float> pts(d.begin(), d.end());
        std::vector<int> vnum(3 * nf);
        std::vector<float> vrtx(9 * nf);
        int nv = 0;
        ASSERT_EQ(spntsWeldPoints(nf, pts.data(), 1e-6f, vnum.data(), &nv, vrtx.data()), 0);
        EXPECT_EQ(nv, nf + 2);
        for (int c = 0; c < 3 * nf; c++) EXPECT_EQ(vrtx[3 * vnum[c]], pts[3 * c]);
    }
    // Flat float input with the smallest tolerance: the grid path still equals the rule.
    const int nf = 300;
    std::vector<double> d = clusteredCorners(nf, 100, 100, 0, 1e-3, 11);
    std::vector<float> pts(d.begin(), d.end());
    int refCount = 0;
    std::vector<int> ref = seededWeld(pts, 1e-3f, &refCount);
    std::vector<int> vnum(3 * nf);
    std::vector<float> vrtx(9 * nf);
    int nv = 0;
    ASSERT_EQ(spntsWeldPoints(nf, pts.data(), 1e-3f, vnum.data(), &nv, vrtx.data()), 0);
    EXPECT_EQ(nv, refCount);
    EXPECT_EQ(vnum, ref);
}

TEST(Weld, GridWeldEqualsTheSeededRuleWithAFarStrayPiece) {
    // A part of clustered corners with a few facets far away: the cells follow the facets' edges,
    // not the box that the far piece widens, and every corner still finds all within t. The
    // facets of the part are small (corners near one another) or spread over its box.
    for (const double far : {1e3, 1e5, 1e7}) {
        for (const bool smallFacets : {true, false}) {
            const int nf = 300;
            std::vector<double> pts = clusteredCorners(nf, 10, 10, 3, 0.05, 5);
            if (smallFacets)  // each facet's corners near its first
                for (int f = 0; f < nf; f++)
                    for (int c = 1; c < 3; c++)
                        for (int k = 0; k < 3; k++)
                            pts[9 * f + 3 * c + k] = pts[9 * f + k] + 0.02 * ((f + c + k) % 5);
            const std::vector<double> stray = {
                far,     far,        0, far + 2, far,     0, far,     far + 2, 0,
                far + 2, far,        0, far + 2, far + 2, 0, far,     far + 2, 0,
                far,     far + 0.01, 0, far,     far,     2, far + 2, far,     0.01};
            pts.insert(pts.end(), stray.begin(), stray.end());
            const int n = static_cast<int>(pts.size() / 9);
            for (const double t : {0.05, 0.015}) {
                int refCount = 0;
                std::vector<int> ref = seededWeld<double>(pts, t, &refCount);
                std::vector<int> vnum(3 * n);
                std::vector<double> vrtx(9 * n);
                int nv = 0;
                ASSERT_EQ(pntsWeldPoints(n, pts.data(), t, vnum.data(), &nv, vrtx.data()), 0)
                    << far << " " << smallFacets << " " << t;
                EXPECT_EQ(nv, refCount) << far << " " << smallFacets << " " << t;
                EXPECT_EQ(vnum, ref) << far << " " << smallFacets << " " << t;
                std::vector<float> fpts(pts.begin(), pts.end());
                std::vector<int> fref = seededWeld<float>(fpts, static_cast<float>(t), &refCount);
                std::vector<float> fvrtx(9 * n);
                ASSERT_EQ(spntsWeldPoints(n, fpts.data(), static_cast<float>(t), vnum.data(), &nv,
                                          fvrtx.data()),
                          0);
                EXPECT_EQ(nv, refCount) << far << " " << smallFacets << " " << t << " float";
                EXPECT_EQ(vnum, fref) << far << " " << smallFacets << " " << t << " float";
            }
        }
    }
}

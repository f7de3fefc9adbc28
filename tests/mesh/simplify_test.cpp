// Mesh simplification: pass settings, routes, loop maps and the shape of the simplified mesh,
// checked against meshes whose true surface is known.
#include "mesh/simplify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "mesh/build.h"
#include "mesh/compact.h"
#include "mesh/star.h"
#include "mesh/vrtxsmooth.h"
#include "runtime/trace.h"
#include "tests/mesh/collapse_fixtures.h"
#include "tests/mesh/mesh_checks.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"

namespace {

using Point = std::array<double, 3>;

MeshData build(Soup soup) {
    MeshData m;
    EXPECT_EQ(mesh3GenMeshData(soup.facetCount(), soup.corners.data(), &m), 0);
    return m;
}

// A torus grid whose every vertex has six neighbours.
MeshData torus() {
    MeshData m;
    EXPECT_EQ(torusGrid(24, 12, 3.0, 1.0, &m), 0);
    return m;
}

// A regular octahedron with every edge of length len.
Soup makeOctahedron(double len) {
    const double a = len / std::sqrt(2.0);
    const Point v[6] = {{a, 0, 0}, {-a, 0, 0}, {0, a, 0}, {0, -a, 0}, {0, 0, a}, {0, 0, -a}};
    const int f[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                         {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    Soup s;
    for (const auto& t : f)
        for (int k : t) s.corners.insert(s.corners.end(), v[k].begin(), v[k].end());
    return s;
}

Soup makeTetrahedron() {
    const Point v[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int f[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    Soup s;
    for (const auto& t : f)
        for (int k : t) s.corners.insert(s.corners.end(), v[k].begin(), v[k].end());
    return s;
}

// A flat n x n grid of unit squares in z = 0, two triangles each (an open mesh).
Soup makePlate(int n, int rows) {
    Soup s;
    auto tri = [&](Point a, Point b, Point c) {
        for (const Point& p : {a, b, c}) s.corners.insert(s.corners.end(), p.begin(), p.end());
    };
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < n; i++) {
            const double x = i, y = j;
            tri({x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0});
            tri({x, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0});
        }
    return s;
}

Point vrtxPoint(const MeshData& m, int v) {
    const MeshVrtx& x = m.vrtx.list[v];
    return {x.x, x.y, x.z};
}

// The positions of the live vertices, sorted.
std::vector<Point> livePoints(const MeshData& m) {
    std::vector<Point> p;
    for (int v = 0; v < m.vrtx.num; v++)
        if (m.vrtx.list[v].flag) p.push_back(vrtxPoint(m, v));
    std::sort(p.begin(), p.end());
    return p;
}

// The corner positions of live loop L, sorted.
std::vector<Point> loopCorners(const MeshData& m, int L) {
    std::vector<Point> p;
    for (int v : walkLoop(m, L, 16)) p.push_back(vrtxPoint(m, v));
    std::sort(p.begin(), p.end());
    return p;
}

std::vector<float> initForm(const MeshData& m) {
    std::vector<float> form(6 * static_cast<size_t>(m.vrtx.num));
    EXPECT_EQ(mesh3GenInitForm(m, form.data()), 0);
    return form;
}

// The form of m with the true positions and every normal zero: the tangent-plane test then
// accepts every candidate.
std::vector<float> flatForm(const MeshData& m) {
    std::vector<float> form = initForm(m);
    for (size_t v = 0; v < static_cast<size_t>(m.vrtx.num); v++)
        form[6 * v + 3] = form[6 * v + 4] = form[6 * v + 5] = 0.0f;
    return form;
}

// The settings of a default run (syslevel 8).
struct Settings {
    SysParam sys{};
    SegParam seg{};
    SuperParam super{};
    Settings() {
        GenParam gen{};
        GenShapeParam genshape{};
        SmoothParam smooth{};
        SubParam sub{};
        PropParam prop{};
        OutParam out{};
        zmainSetDefaultParam(8, 0, 0, 0, &sys, &gen, &genshape, &seg, &smooth, &super, &sub, &prop,
                             &out);
    }
};

// The value lines of `routine` in a trace log, in order: (label, value).
std::vector<std::pair<std::string, double>> valueLines(const std::string& log,
                                                       const std::string& routine) {
    std::vector<std::pair<std::string, double>> lines;
    const std::string head = "*" + routine + "* ";
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        if (line.rfind(head, 0) != 0) continue;
        const size_t open = line.find('<'), close = line.find('>');
        if (open == std::string::npos || close == std::string::npos) continue;
        double value = NAN;
        std::sscanf(line.c_str() + close + 1, "%lf", &value);
        lines.emplace_back(line.substr(open + 1, close - open - 1), value);
    }
    return lines;
}

std::vector<std::string> labels(const std::vector<std::pair<std::string, double>>& lines) {
    std::vector<std::string> l;
    for (const auto& line : lines) l.push_back(line.first);
    return l;
}

double valueOf(const std::vector<std::pair<std::string, double>>& lines, const std::string& label) {
    for (const auto& line : lines)
        if (line.first == label) return line.second;
    return NAN;
}

// Runs f with trace numbers 30112 and 22101 switched on and returns the log.
template <class F>
std::string logged(F&& f) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(30112);
    traceOn(22101);
    f();
    traceReset();
    return readFile(dir.file("run.log"));
}

bool isEmpty(const MeshData& m) {
    return m.loop.num == 0 && m.edge.num == 0 && m.vrtx.num == 0 && m.loop.list.empty() &&
           m.edge.list.empty() && m.vrtx.list.empty();
}

// The rate that makes pass 1 aim at exactly 4 edges fewer than the mesh has: its first sweep
// then looks at one edge only, and one collapse ends the pass.
double oneCollapseRate(const MeshData& m) {
    const double live = countLive(m).edges;
    return (live - 3.5) / live;
}

// ---------------------------------------------------------------------------------------------

TEST(SimplifyForm, HoldsPositionsAndOutwardStarNormals) {
    MeshData m = build(makeSphere(2.0, 12, 24));
    std::vector<float> form(6 * static_cast<size_t>(m.vrtx.num), 7.0f);
    ASSERT_EQ(mesh3GenInitForm(m, form.data()), 0);
    for (int v = 0; v < m.vrtx.num; v++) {
        const Point p = vrtxPoint(m, v);
        const float* f = &form[6 * static_cast<size_t>(v)];
        for (int i = 0; i < 3; i++) EXPECT_EQ(f[i], static_cast<float>(p[i]));
        // The fan normal of a sphere vertex lies close to the radial direction.
        const double radial = (f[3] * p[0] + f[4] * p[1] + f[5] * p[2]) / 2.0;
        EXPECT_GT(radial, 0.99) << "vertex " << v;
    }
    mesh3FreMeshData(&m);
}

TEST(SimplifyForm, DeadVerticesGetZeros) {
    MeshData m = build(makeSphere(1.0, 6, 8));
    m.vrtx.list[3].flag = 0;
    std::vector<float> form(6 * static_cast<size_t>(m.vrtx.num), 7.0f);
    ASSERT_EQ(mesh3GenInitForm(m, form.data()), 0);
    for (int i = 0; i < 6; i++) EXPECT_EQ(form[18 + i], 0.0f);
    mesh3FreMeshData(&m);
}

TEST(Simplify, BothPassesOffGiveACompactedCopyWithIdentityLoopMap) {
    MeshData m = build(makeSphere(1.0, 8, 12));
    std::vector<float> form = initForm(m);
    std::vector<unsigned char> flags(static_cast<size_t>(m.edge.num), 0);
    std::vector<int> loopmap(static_cast<size_t>(m.loop.num), -1);
    MeshData out;
    ASSERT_EQ(mesh3SimpleMeshData(m, flags.data(), form.data(), 0, 0.1, 0, 0.1, 1.0, &out,
                                  loopmap.data()),
              0);
    EXPECT_EQ(out.loop.num, m.loop.num);
    EXPECT_EQ(out.edge.num, m.edge.num);
    EXPECT_EQ(out.vrtx.num, m.vrtx.num);
    EXPECT_EQ(livePoints(out), livePoints(m));
    EXPECT_EQ(checkMesh(out), "");
    for (int i = 0; i < m.loop.num; i++) EXPECT_EQ(loopmap[i], i);
    mesh3FreMeshData(&out);
    mesh3FreMeshData(&m);
}

TEST(Simplify, PassesOffOnAMeshWithDeadItemsMapLiveLoopsToTheirCompactedNumbers) {
    MeshData m = build(makeSphere(1.0, 10, 16));
    std::vector<float> form = initForm(m);
    std::vector<int> collapsemap(static_cast<size_t>(m.loop.num));
    for (size_t i = 0; i < collapsemap.size(); i++) collapsemap[i] = static_cast<int>(i);
    // Collapses in place leave dead loops, edges and vertices in the tables.
    ASSERT_EQ(mesh3SimpleMeshOpt1(&m, nullptr, form.data(), 0.7, 1e30, collapsemap.data()), 0);
    const MeshCounts live = countLive(m);
    ASSERT_LT(live.loops, m.loop.num - 1);
    std::vector<int> loopmap(static_cast<size_t>(m.loop.num), -1);
    MeshData out;
    ASSERT_EQ(mesh3SimpleMeshData(m, nullptr, initForm(m).data(), 0, 1.0, 0, 1.0, 1.0, &out,
                                  loopmap.data()),
              0);
    EXPECT_EQ(out.loop.num, live.loops + 1);
    EXPECT_EQ(checkMesh(out), "");
    EXPECT_EQ(loopmap[0], 0);
    int rank = 0;
    for (int i = 1; i < m.loop.num; i++) {
        if (m.loop.list[i].flag == 0) {
            EXPECT_EQ(loopmap[i], 0) << "dead loop " << i;
            continue;
        }
        EXPECT_EQ(loopmap[i], ++rank);
        EXPECT_EQ(loopCorners(out, loopmap[i]), loopCorners(m, i));
    }
    mesh3FreMeshData(&out);
    mesh3FreMeshData(&m);
}

TEST(Simplify, OneCollapseOnAValenceSixTorusRemovesTwoLoopsThreeEdgesAndOneVertex) {
    MeshData m = torus();
    for (int v = 0; v < m.vrtx.num; v++) ASSERT_EQ(rotateVertex(m, v).size(), 6u);
    std::vector<int> loopmap(static_cast<size_t>(m.loop.num));
    MeshData out;
    ASSERT_EQ(mesh3SimpleMeshData(m, nullptr, initForm(m).data(), 1, oneCollapseRate(m), 0, 1.0,
                                  1e30, &out, loopmap.data()),
              0);
    EXPECT_EQ(out.loop.num, m.loop.num - 2);
    EXPECT_EQ(out.edge.num, m.edge.num - 3);
    EXPECT_EQ(out.vrtx.num, m.vrtx.num - 1);
    EXPECT_EQ(mesh3CheckMeshData(out), 0);
    EXPECT_EQ(checkMesh(out), "");
    EXPECT_EQ(countLive(out).boundaryEdges, 0);
    // Every input loop, the two removed ones included, maps to a live loop of the result.
    for (int i = 1; i < m.loop.num; i++) {
        ASSERT_GT(loopmap[i], 0);
        ASSERT_LT(loopmap[i], out.loop.num);
    }
    mesh3FreMeshData(&out);
    mesh3FreMeshData(&m);
}

// Meshes on which no collapse may happen, whatever the rates: the result has the input's
// counts and positions.
TEST(Simplify, NoCollapseWhereEveryCandidateIsRefused) {
    struct Case {
        const char* name;
        Soup soup;
        bool flagAll;
        double rate;
    };
    const Case cases[] = {
        {"tetrahedron (ends of three neighbours)", makeTetrahedron(), false, 0.0},
        {"strip (every vertex on the boundary)", makePlate(12, 1), false, 0.0},
        {"sphere, every edge flagged", makeSphere(1.0, 8, 12), true, 0.0},
        {"sphere, rate 1", makeSphere(1.0, 8, 12), false, 1.0},
        {"sphere, rate above 1", makeSphere(1.0, 8, 12), false, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshData m = build(c.soup);
        std::vector<unsigned char> flags(static_cast<size_t>(m.edge.num), c.flagAll ? 1 : 0);
        std::vector<int> loopmap(static_cast<size_t>(m.loop.num));
        MeshData out;
        ASSERT_EQ(mesh3SimpleMeshData(m, flags.data(), flatForm(m).data(), 1, c.rate, 1, c.rate,
                                      1e30, &out, loopmap.data()),
                  0);
        EXPECT_EQ(out.loop.num, m.loop.num);
        EXPECT_EQ(out.edge.num, m.edge.num);
        EXPECT_EQ(livePoints(out), livePoints(m));
        for (int i = 0; i < m.loop.num; i++) EXPECT_EQ(loopmap[i], i);
        mesh3FreMeshData(&out);
        mesh3FreMeshData(&m);
    }
}

TEST(Simplify, EdgesWithABoundaryEndAreNeverCollapsed) {
    MeshData m = build(makePlate(16, 16));
    const MeshCounts in = countLive(m);
    std::vector<Point> boundary;
    for (int e = 0; e < m.edge.num; e++) {
        const MeshEdge& g = m.edge.list[e];
        if (g.loopA != 0 && g.loopB != 0) continue;
        boundary.push_back(vrtxPoint(m, g.start));
        boundary.push_back(vrtxPoint(m, g.end));
    }
    std::vector<int> loopmap(static_cast<size_t>(m.loop.num));
    MeshData out;
    ASSERT_EQ(mesh3SimpleMeshData(m, nullptr, flatForm(m).data(), 1, 0.2, 1, 0.2, 1e30, &out,
                                  loopmap.data()),
              0);
    const MeshCounts got = countLive(out);
    EXPECT_LT(got.edges, in.edges);  // the inside was simplified
    EXPECT_EQ(got.boundaryEdges, in.boundaryEdges);
    const std::vector<Point> kept = livePoints(out);
    for (const Point& p : boundary)
        EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), p))
            << p[0] << " " << p[1] << " " << p[2];
    EXPECT_EQ(checkMesh(out), "");
    mesh3FreMeshData(&out);
    mesh3FreMeshData(&m);
}

TEST(Simplify, AQuadrilateralLoopFailsTheCheckAndLeavesOutZeroed) {
    MeshData m = build(makeSphere(1.0, 6, 8));
    mergeIntoQuad(&m, 10);
    ASSERT_EQ(mesh3CheckMeshData(m), 1);
    std::vector<int> loopmap(static_cast<size_t>(m.loop.num));
    std::vector<float> form = initForm(m);
    MeshData out = build(makeTetrahedron());
    EXPECT_EQ(
        mesh3SimpleMeshData(m, nullptr, form.data(), 1, 0.5, 1, 0.5, 1.0, &out, loopmap.data()), 1);
    EXPECT_TRUE(isEmpty(out));

    Settings s;
    out = build(makeTetrahedron());
    EXPECT_EQ(superGenSimpleMesh(m, nullptr, s.super, &out, loopmap.data()), 1);
    EXPECT_TRUE(isEmpty(out));
    s.super.optmzflg = 1;
    out = build(makeTetrahedron());
    EXPECT_EQ(superSimpleMeshData(m, nullptr, s.sys, s.seg, s.super, &out, loopmap.data()), 1);
    EXPECT_TRUE(isEmpty(out));
    MeshData copy;
    ASSERT_EQ(mesh3CopyMeshData(m, &copy), 0);
    EXPECT_EQ(superGenSimpleMeshCom(&copy, nullptr, s.super, &out, loopmap.data()), 1);
    EXPECT_TRUE(isEmpty(out));
    mesh3FreMeshData(&copy);
    mesh3FreMeshData(&m);
}

// The first candidate of pass 1 on m at the given rate when every candidate passes the
// tangent-plane test: the edge that the pass collapses, found from the pass's result.
int firstCandidate(const MeshData& m, double rate) {
    MeshData probe;
    EXPECT_EQ(mesh3CopyMeshData(m, &probe), 0);
    std::vector<int> collapsemap(static_cast<size_t>(m.loop.num));
    mesh3SimpleMeshOpt1(&probe, nullptr, flatForm(m).data(), rate, 0.0, collapsemap.data());
    EXPECT_EQ(countLive(probe).edges, countLive(m).edges - 3);
    int first = -1;
    for (int e = 0; e < m.edge.num; e++) {
        if (probe.edge.list[e].flag) continue;
        // The collapsed edge is the one whose start moved to its midpoint.
        const int a = m.edge.list[e].start, b = m.edge.list[e].end;
        const Point pa = vrtxPoint(m, a), pb = vrtxPoint(m, b), moved = vrtxPoint(probe, a);
        if (moved == Point{(pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2, (pa[2] + pb[2]) / 2})
            first = e;
    }
    mesh3FreMeshData(&probe);
    return first;
}

// Pass 1 at a rate that looks at one candidate only (one collapse ends it): the candidate is
// collapsed only when its midpoint lies within optmztol of the tangent plane of its start vertex
// in the initial form, and never when it or another edge at one of its ends is flagged.
TEST(Simplify, TheFirstCandidateIsRefusedWhenFlaggedOrFarFromTheTangentPlane) {
    MeshData m = torus();
    const double rate = oneCollapseRate(m);
    const int liveEdges = countLive(m).edges;
    const int e0 = firstCandidate(m, rate);
    ASSERT_GE(e0, 0);
    const int A = m.edge.list[e0].start, B = m.edge.list[e0].end;
    const Point pa = vrtxPoint(m, A), pb = vrtxPoint(m, B);
    const double len =
        std::sqrt((pb[0] - pa[0]) * (pb[0] - pa[0]) + (pb[1] - pa[1]) * (pb[1] - pa[1]) +
                  (pb[2] - pa[2]) * (pb[2] - pa[2]));
    // A's normal along the edge: the midpoint lies half the edge from A's tangent plane.
    std::vector<float> tilted = flatForm(m);
    for (int i = 0; i < 3; i++)
        tilted[6 * static_cast<size_t>(A) + 3 + i] = static_cast<float>((pb[i] - pa[i]) / len);
    std::vector<unsigned char> first(static_cast<size_t>(m.edge.num), 0), other = first,
                                                                          atEnd = first;
    // A flagged edge at the candidate's end B: collapsing would move B off it.
    for (int e = 0; e < m.edge.num; e++) {
        const MeshEdge& g = m.edge.list[e];
        if (e != e0 && (g.start == B || g.end == B)) {
            atEnd[e] = 1;
            break;
        }
    }
    first[e0] = 1;
    // A flagged edge away from the candidate: it fixes neither end of the candidate.
    for (int e = 0; e < m.edge.num; e++) {
        const MeshEdge& g = m.edge.list[e];
        if (g.start != A && g.start != B && g.end != A && g.end != B) {
            other[e] = 1;
            break;
        }
    }
    struct Case {
        const char* name;
        const std::vector<float>& form;
        double tol;
        const unsigned char* flags;
        int collapses;
    };
    const std::vector<float> flat = flatForm(m);
    const Case cases[] = {
        {"midpoint just beyond optmztol", tilted, 0.999 * len / 2, nullptr, 0},
        {"midpoint just within optmztol", tilted, 1.001 * len / 2, nullptr, 1},
        {"candidate flagged", flat, 1e30, first.data(), 0},
        {"an edge at the candidate's end flagged", flat, 1e30, atEnd.data(), 0},
        {"another edge flagged", flat, 1e30, other.data(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshData work;
        ASSERT_EQ(mesh3CopyMeshData(m, &work), 0);
        std::vector<int> collapsemap(static_cast<size_t>(m.loop.num));
        mesh3SimpleMeshOpt1(&work, c.flags, c.form.data(), rate, c.tol, collapsemap.data());
        EXPECT_EQ(countLive(work).edges, liveEdges - 3 * c.collapses);
        mesh3FreMeshData(&work);
    }
    mesh3FreMeshData(&m);
}

// A loop removed by a collapse whose absorbing loop is removed later maps to the loop that the
// chain of absorptions ends in, numbered as the compaction numbers the loops still live.
TEST(Simplify, LoopMapFollowsCollapseChainsToTheFinalSurvivor) {
    for (int pass = 1; pass <= 2; pass++) {
        SCOPED_TRACE(pass);
        MeshData m = build(makeSphere(1.0, 16, 24));
        const std::vector<float> form = initForm(m);
        const int n = m.loop.num;

        MeshData work;
        ASSERT_EQ(mesh3CopyMeshData(m, &work), 0);
        std::vector<int> collapsemap(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) collapsemap[i] = i;
        if (pass == 1)
            mesh3SimpleMeshOpt1(&work, nullptr, form.data(), 0.2, 1e30, collapsemap.data());
        else
            mesh3SimpleMeshOpt2(&work, nullptr, form.data(), 0.2, 1e30, collapsemap.data());
        std::vector<int> rank(static_cast<size_t>(n), 0);
        for (int i = 1, r = 0; i < n; i++)
            if (work.loop.list[i].flag) rank[i] = ++r;
        int chains = 0;
        std::vector<int> expected(static_cast<size_t>(n), 0);
        for (int i = 1; i < n; i++) {
            int j = i, steps = 0;
            while (!work.loop.list[j].flag) j = collapsemap[j], steps++;
            if (steps >= 2) chains++;
            expected[i] = rank[j];
        }
        EXPECT_GT(chains, 0) << "no loop was absorbed twice";

        std::vector<int> loopmap(static_cast<size_t>(n), -1);
        MeshData out;
        ASSERT_EQ(mesh3SimpleMeshData(m, nullptr, form.data(), pass == 1, 0.2, pass == 2, 0.2, 1e30,
                                      &out, loopmap.data()),
                  0);
        EXPECT_EQ(loopmap[0], 0);
        for (int i = 1; i < n; i++) {
            EXPECT_EQ(loopmap[i], expected[i]) << "loop " << i;
            EXPECT_GT(loopmap[i], 0);
        }
        mesh3FreMeshData(&out);
        mesh3FreMeshData(&work);
        mesh3FreMeshData(&m);
    }
}

// The distance of p from the surface of the solid cylinder of radius r and height h about the z
// axis with its base at z = 0.
double cylinderDistance(const Point& p, double r, double h) {
    const double rho = std::hypot(p[0], p[1]);
    const double dr = rho - r, dz = std::max(-p[2], p[2] - h);
    if (dr <= 0 && dz <= 0) return std::min(-dr, -dz);
    return std::hypot(std::max(dr, 0.0), std::max(dz, 0.0));
}

bool onRim(const Point& p, double r, double h) {
    return (p[2] == 0.0 || p[2] == h) && std::fabs(std::hypot(p[0], p[1]) - r) < 1e-12;
}

// A closed cylinder of radius r and height h about the z axis, base at z = 0: `around`
// segments round, `along` rows of side quads, and caps of `rings` concentric rings of quads
// about a central fan, so that every cap triangle is small.
Soup makeRingCylinder(double r, double h, int around, int along, int rings) {
    Soup s;
    auto tri = [&](Point a, Point b, Point c) {
        for (const Point& p : {a, b, c}) s.corners.insert(s.corners.end(), p.begin(), p.end());
    };
    auto at = [&](int i, double rho, double z) {
        const double a = 2 * std::numbers::pi * (i % around) / around;
        return Point{rho * std::cos(a), rho * std::sin(a), z};
    };
    for (int j = 0; j < along; j++)
        for (int i = 0; i < around; i++) {
            const double z0 = h * j / along, z1 = h * (j + 1) / along;
            tri(at(i, r, z0), at(i + 1, r, z0), at(i + 1, r, z1));
            tri(at(i, r, z0), at(i + 1, r, z1), at(i, r, z1));
        }
    for (int cap = 0; cap < 2; cap++) {
        const double z = cap == 0 ? 0.0 : h;
        // Seen from outside the base runs clockwise in the xy plane.
        auto face = [&](Point a, Point b, Point c) { cap == 0 ? tri(a, c, b) : tri(a, b, c); };
        for (int i = 0; i < around; i++)
            face(Point{0, 0, z}, at(i, r / rings, z), at(i + 1, r / rings, z));
        for (int k = 1; k < rings; k++) {
            const double r0 = r * k / rings, r1 = r * (k + 1) / rings;
            for (int i = 0; i < around; i++) {
                face(at(i, r0, z), at(i, r1, z), at(i + 1, r1, z));
                face(at(i, r0, z), at(i + 1, r1, z), at(i + 1, r0, z));
            }
        }
    }
    return s;
}

// One byte per edge of m: 1 on the rim edges of the cylinder (both ends on a rim, at one height).
std::vector<unsigned char> rimFlags(const MeshData& m, double r, double h) {
    std::vector<unsigned char> flags(static_cast<size_t>(m.edge.num), 0);
    for (int e = 0; e < m.edge.num; e++) {
        const Point a = vrtxPoint(m, m.edge.list[e].start), b = vrtxPoint(m, m.edge.list[e].end);
        if (onRim(a, r, h) && onRim(b, r, h) && a[2] == b[2]) flags[e] = 1;
    }
    return flags;
}

// The two routes of the system on a cylinder: the initial simplification (both passes at a
// half) and the working-mesh preparation (strength 0.5: the quadric pass at a quarter).
struct CylinderRoute {
    const char* name;
    int (*run)(const MeshData&, const unsigned char*, Settings*, MeshData*, int*);
};
const CylinderRoute kCylinderRoutes[] = {
    {"initial simplification",
     [](const MeshData& mesh, const unsigned char* f, Settings* st, MeshData* out, int* map) {
         st->super.initopt1rate = 0.5;
         st->super.initopt2rate = 0.5;
         return superGenSimpleMesh(mesh, f, st->super, out, map);
     }},
    {"working mesh",
     [](const MeshData& mesh, const unsigned char* f, Settings* st, MeshData* out, int* map) {
         double lo, hi, mean;
         mesh3CalcEdgeLength(mesh, &lo, &hi, &mean);
         st->super.optmzflg = 1;
         st->super.maxmeanlen = 2.0 * mean;
         return superSimpleMeshData(mesh, f, st->sys, st->seg, st->super, out, map);
     }},
};

// The cylinder of radius r and height h, 96 segments round and 48 rows, with its two cap
// tessellations.
struct CylinderFixture {
    const char* name;
    Soup soup;
};
std::vector<CylinderFixture> cylinderFixtures(double r, double h) {
    return {{"caps fanned from their centres", makeCylinder(r, h, 96, 48)},
            {"caps of concentric rings", makeRingCylinder(r, h, 96, 48, 16)}};
}

// Simplifying a finely tessellated cylinder with flagged rims: every vertex stays near the true
// cylinder, the mesh stays closed with nearly the true volume, and every input loop maps to a
// live loop of the result.
TEST(Simplify, CylinderKeepsItsShapeAndStaysClosed) {
    const double r = 1.0, h = 2.0;
    const double truth = std::numbers::pi * r * r * h;
    Settings s;
    s.super.optmztol = 0.005;
    // Every collapse point lies within optmztol of a tangent plane of the input, and the input
    // lies within r (1 - cos(pi / 96)) = 0.0005 of the cylinder: no vertex may lie farther than
    // optmztol from it.
    const double maxDist = s.super.optmztol;
    for (const CylinderFixture& fx : cylinderFixtures(r, h)) {
        MeshData m = build(fx.soup);
        const MeshCounts in = countLive(m);
        const std::vector<unsigned char> flags = rimFlags(m, r, h);
        for (const CylinderRoute& route : kCylinderRoutes) {
            SCOPED_TRACE(std::string(fx.name) + ", " + route.name);
            Settings st = s;
            std::vector<int> loopmap(static_cast<size_t>(m.loop.num), -1);
            MeshData out;
            ASSERT_EQ(route.run(m, flags.data(), &st, &out, loopmap.data()), 0);
            const MeshCounts got = countLive(out);
            EXPECT_LT(got.edges, in.edges / 2);
            EXPECT_EQ(checkMesh(out), "");
            EXPECT_EQ(mesh3CheckMeshData(out), 0);
            EXPECT_EQ(got.boundaryEdges, 0);
            EXPECT_NEAR(meshVolume(out), truth, 0.005 * truth);
            double worst = 0;
            for (int v = 0; v < out.vrtx.num; v++)
                worst = std::max(worst, cylinderDistance(vrtxPoint(out, v), r, h));
            EXPECT_LE(worst, maxDist);
            for (int i = 1; i < m.loop.num; i++) {
                ASSERT_GT(loopmap[i], 0) << "loop " << i;
                ASSERT_LT(loopmap[i], out.loop.num);
            }
            mesh3FreMeshData(&out);
        }
        mesh3FreMeshData(&m);
    }
}

// The number of rim edges (pairs of end positions) of the input that the output no longer holds
// as an edge between the same two positions.
int lostRimEdges(const std::vector<std::pair<Point, Point>>& rims, const MeshData& out) {
    std::map<Point, int> at;
    for (int v = 0; v < out.vrtx.num; v++) at[vrtxPoint(out, v)] = v;
    int lost = 0;
    for (const auto& [a, b] : rims) {
        const auto ia = at.find(a), ib = at.find(b);
        bool joined = false;
        if (ia != at.end() && ib != at.end())
            for (int e : rotateVertex(out, ia->second))
                joined |=
                    out.edge.list[e].start == ib->second || out.edge.list[e].end == ib->second;
        lost += !joined;
    }
    return lost;
}

// Flagged rim edges come through both routes whole, whatever the cap tessellation: both end
// positions are still there, joined by an edge. Without the flags the caps of concentric rings
// lose rim edges to collapses beside them, so it is the flags that keep them.
TEST(Simplify, CylinderKeepsEveryFlaggedRimEdge) {
    const double r = 1.0, h = 2.0;
    for (const CylinderFixture& fx : cylinderFixtures(r, h)) {
        MeshData m = build(fx.soup);
        const std::vector<unsigned char> flags = rimFlags(m, r, h);
        const std::vector<unsigned char> none(flags.size(), 0);
        std::vector<std::pair<Point, Point>> rims;
        for (int e = 0; e < m.edge.num; e++)
            if (flags[e])
                rims.emplace_back(vrtxPoint(m, m.edge.list[e].start),
                                  vrtxPoint(m, m.edge.list[e].end));
        ASSERT_EQ(rims.size(), 2u * 96);
        for (const CylinderRoute& route : kCylinderRoutes) {
            SCOPED_TRACE(std::string(fx.name) + ", " + route.name);
            Settings st;
            st.super.optmztol = 0.005;
            std::vector<int> loopmap(static_cast<size_t>(m.loop.num), -1);
            MeshData out;
            ASSERT_EQ(route.run(m, flags.data(), &st, &out, loopmap.data()), 0);
            EXPECT_EQ(lostRimEdges(rims, out), 0);
            mesh3FreMeshData(&out);
            if (std::string(fx.name) == "caps of concentric rings") {
                Settings plain;
                plain.super.optmztol = 0.005;
                ASSERT_EQ(route.run(m, none.data(), &plain, &out, loopmap.data()), 0);
                EXPECT_GT(lostRimEdges(rims, out), 0);
                mesh3FreMeshData(&out);
            }
        }
        mesh3FreMeshData(&m);
    }
}

// The distance of p from the nearest edge line of the box [0, a]^3 (the lines where two of the
// coordinates are 0 or a); 0 exactly on a box edge.
double boxEdgeDistance(const Point& p, double a) {
    double off[3];
    for (int k = 0; k < 3; k++) off[k] = std::min(std::fabs(p[k]), std::fabs(p[k] - a));
    std::sort(off, off + 3);
    return std::hypot(off[0], off[1]);
}

// A box with sharp, flagged edges, both passes run in place with the default tolerance: the
// vertices that lay on a box edge are still exactly on it (the ridge is not worn down into a
// chamfer) and no flagged edge is lost, whichever pass runs. The collapses near the ridge must
// therefore leave the ends of flagged edges alone: an edge from a ridge vertex into a face, or
// one whose side edge is flagged, passes the tangent-plane test (the midpoint of a 0.25 edge
// into a face lies 0.09 from the ridge vertex's tangent plane, within optmztol 0.1) and would
// drag the ridge vertex 0.125 off the edge or delete a flagged side edge.
TEST(Simplify, SharpFlaggedBoxEdgesStayOnTheEdgeAndWhole) {
    const double a = 4.0;
    MeshData m = build(makeBox(0, 0, 0, a, a, a, 16));
    std::vector<unsigned char> flags(static_cast<size_t>(m.edge.num), 0);
    std::vector<int> ridge;
    for (int v = 0; v < m.vrtx.num; v++)
        if (m.vrtx.list[v].flag && boxEdgeDistance(vrtxPoint(m, v), a) == 0.0) ridge.push_back(v);
    int flagged = 0;
    for (int e = 0; e < m.edge.num; e++) {
        const Point p = vrtxPoint(m, m.edge.list[e].start), q = vrtxPoint(m, m.edge.list[e].end);
        const Point mid{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
        if (boxEdgeDistance(p, a) == 0.0 && boxEdgeDistance(q, a) == 0.0 &&
            boxEdgeDistance(mid, a) == 0.0) {
            flags[static_cast<size_t>(e)] = 1;
            flagged++;
        }
    }
    ASSERT_EQ(static_cast<int>(ridge.size()), 12 * 15 + 8);
    ASSERT_EQ(flagged, 12 * 16);
    const std::vector<float> form = initForm(m);
    const double optmztol = Settings{}.super.optmztol;
    ASSERT_DOUBLE_EQ(optmztol, 0.1);
    using Pass = int (*)(MeshData*, const unsigned char*, const float*, double, double, int*);
    const struct {
        const char* name;
        Pass pass;
    } passes[] = {{"shortest edge first", mesh3SimpleMeshOpt1},
                  {"least error first", mesh3SimpleMeshOpt2}};
    for (const auto& c : passes) {
        SCOPED_TRACE(c.name);
        MeshData work;
        ASSERT_EQ(mesh3CopyMeshData(m, &work), 0);
        std::vector<int> collapsemap(static_cast<size_t>(m.loop.num));
        for (int i = 0; i < m.loop.num; i++) collapsemap[static_cast<size_t>(i)] = i;
        ASSERT_EQ(c.pass(&work, flags.data(), form.data(), 0.25, optmztol, collapsemap.data()), 0);
        EXPECT_LT(countLive(work).edges, 3 * countLive(m).edges / 4);
        EXPECT_EQ(mesh3CheckMeshData(work), 0);
        double worst = 0.0;
        int dead = 0;
        for (int v : ridge) {
            if (work.vrtx.list[v].flag == 0) {
                dead++;
                continue;
            }
            worst = std::max(worst, boxEdgeDistance(vrtxPoint(work, v), a));
        }
        EXPECT_EQ(worst, 0.0);
        EXPECT_EQ(dead, 0);
        int lost = 0;
        for (int e = 0; e < m.edge.num; e++)
            if (flags[static_cast<size_t>(e)] && work.edge.list[e].flag == 0) lost++;
        EXPECT_EQ(lost, 0);
        mesh3FreMeshData(&work);
    }
    mesh3FreMeshData(&m);
}

TEST(Simplify, InPlaceVariantGivesTheSameMeshAndChangesItsInput) {
    MeshData m = build(makeSphere(1.0, 12, 16));
    MeshData copy;
    ASSERT_EQ(mesh3CopyMeshData(m, &copy), 0);
    Settings s;
    s.super.initopt1rate = 0.6;
    s.super.initopt2rate = 0.6;
    std::vector<int> map1(static_cast<size_t>(m.loop.num)), map2(map1.size());
    MeshData out1, out2;
    ASSERT_EQ(superGenSimpleMesh(m, nullptr, s.super, &out1, map1.data()), 0);
    ASSERT_EQ(superGenSimpleMeshCom(&copy, nullptr, s.super, &out2, map2.data()), 0);
    EXPECT_EQ(out2.loop.num, out1.loop.num);
    EXPECT_EQ(livePoints(out2), livePoints(out1));
    EXPECT_EQ(map2, map1);
    EXPECT_LT(countLive(copy).loops, countLive(m).loops);  // the in-place input lost loops
    mesh3FreMeshData(&out1);
    mesh3FreMeshData(&out2);
    mesh3FreMeshData(&copy);
    mesh3FreMeshData(&m);
}

// ---------------------------------------------------------------------------------------------
// superSimpleMeshData: strength, rates and trace lines.

TEST(SuperSimpleMeshData, LogsStrengthAndRatesFromTheMeanEdgeLength) {
    // Every edge of the octahedron is 0.35 long.
    struct Case {
        const char* name;
        int optmzflg;
        double maxmeanlen;
        int quickflg;
        double quickval;
        int flag;
        double val, even, uneven, simplerate;
        std::vector<std::string> labels;
    };
    const std::vector<std::string> head = {
        "super.optmzflg=", "super.smoothflg=", "super.quickflg=", "super.quickval=",
        "init_meanlen=",   "minirate=",        "optmzflg=",       "optmzval="};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> l = head;
        l.insert(l.end(), tail.begin(), tail.end());
        l.push_back("last_meanlen=");
        return l;
    };
    const std::vector<std::string> rates = {"evenval=", "unevenrate="};
    const std::vector<std::string> passes = {"opt1flg=", "opt1rate=", "opt2flg=", "opt2rate="};
    auto cat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"mean at half the limit", 1, 0.7, 0, 0.75, 1, 0.5, 1.0, 0.25, 0.25,
         with(cat(cat(rates, passes), {"simplerate="}))},
        {"quick mode scales the strength", 1, 0.7, 1, 0.6, 1, 0.3, 0.225, 0.4, 0.09,
         with(cat(cat(rates, passes), {"simplerate="}))},
        {"mean above the limit, quick mode", 1, 0.2, 1, 0.75, 1, 0.75, 1.0, 0.5625, 0.5625,
         with(cat(cat(rates, passes), {"simplerate="}))},
        {"mean above the limit", 1, 0.2, 0, 0.75, 0, 1.0, NAN, NAN, 1.0,
         with(cat(passes, {"simplerate="}))},
        {"pass settings from the parameters", 2, 0.7, 0, 0.75, 1, 0.5, 1.0, 0.25, 0.15,
         with(cat(rates, {"simplerate="}))},
        {"no passes", 3, 0.7, 0, 0.75, 1, 0.5, 1.0, 0.25, 1.0, with(cat(rates, {"simplerate="}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshData m = build(makeOctahedron(0.35));
        Settings s;
        s.super.optmzflg = c.optmzflg;
        s.super.maxmeanlen = c.maxmeanlen;
        s.super.quickflg = c.quickflg;
        s.super.quickval = c.quickval;
        s.super.opt1rate = 0.5;
        s.super.opt2rate = 0.3;
        std::vector<int> loopmap(static_cast<size_t>(m.loop.num));
        MeshData out;
        int status = -1;
        const std::string log = logged([&] {
            status = superSimpleMeshData(m, nullptr, s.sys, s.seg, s.super, &out, loopmap.data());
        });
        EXPECT_EQ(status, 0);
        const auto lines = valueLines(log, "superSimpleMeshData");
        EXPECT_EQ(labels(lines), c.labels);
        EXPECT_NEAR(valueOf(lines, "init_meanlen="), 0.35, 1e-8);
        EXPECT_EQ(valueOf(lines, "minirate="), 0.0);
        EXPECT_EQ(valueOf(lines, "optmzflg="), c.flag);
        EXPECT_NEAR(valueOf(lines, "optmzval="), c.val, 1e-8);
        if (!std::isnan(c.even)) {
            EXPECT_NEAR(valueOf(lines, "evenval="), c.even, 1e-8);
            EXPECT_NEAR(valueOf(lines, "unevenrate="), c.uneven, 1e-8);
        }
        EXPECT_NEAR(valueOf(lines, "simplerate="), c.simplerate, 1e-8);
        // The octahedron's vertices have four neighbours, so nothing collapses.
        EXPECT_NEAR(valueOf(lines, "last_meanlen="), 0.35, 1e-8);
        mesh3FreMeshData(&out);
        mesh3FreMeshData(&m);
    }
}

TEST(SuperSimpleMeshData, InitialSimplificationLogsItsSettings) {
    MeshData m = build(makeOctahedron(0.35));
    Settings s;
    s.super.initopt1rate = 0.8;
    s.super.initopt2rate = 0.5;
    std::vector<int> loopmap(static_cast<size_t>(m.loop.num));
    MeshData out;
    const std::string log =
        logged([&] { superGenSimpleMesh(m, nullptr, s.super, &out, loopmap.data()); });
    const auto lines = valueLines(log, "superGenSimpleMesh");
    const std::vector<std::string> expected = {
        "init_meanlen=", "minirate=",     "initopt1flg=",    "initopt1rate=",
        "initopt2flg=",  "initopt2rate=", "initsimplerate=", "last_meanlen="};
    EXPECT_EQ(labels(lines), expected);
    EXPECT_NEAR(valueOf(lines, "initsimplerate="), 0.4, 1e-8);
    EXPECT_NEAR(valueOf(lines, "init_meanlen="), 0.35, 1e-8);
    const auto inner = valueLines(log, "mesh3SimpleMeshData");
    const std::vector<std::string> passes = {"opt1flg=", "opt1rate=", "opt2flg=", "opt2rate="};
    EXPECT_EQ(labels(inner), passes);
    EXPECT_EQ(valueOf(inner, "opt1flg="), 1.0);
    EXPECT_NEAR(valueOf(inner, "opt1rate="), 0.8, 1e-8);
    EXPECT_EQ(valueOf(inner, "opt2flg="), 1.0);
    EXPECT_NEAR(valueOf(inner, "opt2rate="), 0.5, 1e-8);
    mesh3FreMeshData(&out);
    mesh3FreMeshData(&m);
}

// A noisy sphere: smoothing moves its vertices and simplification removes loops.
MeshData noisySphere() {
    MeshData m = build(makeSphere(1.0, 16, 24));
    for (int v = 0; v < m.vrtx.num; v++) {
        const double f = 1.0 + 0.01 * std::sin(7.0 * v);
        m.vrtx.list[v].x *= f;
        m.vrtx.list[v].y *= f;
        m.vrtx.list[v].z *= f;
    }
    return m;
}

struct RouteResult {
    int status = -1;
    MeshData out;
    std::vector<int> loopmap;
    std::string err;
};

RouteResult runRoute(const MeshData& m, int optmzflg, int smoothflg) {
    Settings s;
    double lo, hi, mean;
    mesh3CalcEdgeLength(m, &lo, &hi, &mean);
    s.super.optmzflg = optmzflg;
    s.super.smoothflg = smoothflg;
    s.super.maxmeanlen = 2.0 * mean;
    s.super.optmztol = 1.0;
    RouteResult r;
    r.loopmap.assign(static_cast<size_t>(m.loop.num), -1);
    testing::internal::CaptureStderr();
    r.status = superSimpleMeshData(m, nullptr, s.sys, s.seg, s.super, &r.out, r.loopmap.data());
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

TEST(SuperSimpleMeshData, RouteTableChoosesCopySmoothingSimplificationOrBoth) {
    MeshData m = noisySphere();
    Settings s;
    MeshData smoothed;
    ASSERT_EQ(
        mesh3SmoothNewPolygon(m, s.sys.character, s.seg.pinangle, s.super.smoother, &smoothed), 0);
    ASSERT_NE(livePoints(smoothed), livePoints(m));

    RouteResult copy = runRoute(m, 0, 0);
    RouteResult smooth = runRoute(m, 0, 1);
    RouteResult simple = runRoute(m, 1, 0);
    RouteResult both = runRoute(m, 1, 2);
    for (RouteResult* r : {&copy, &smooth, &simple, &both}) {
        EXPECT_EQ(r->status, 0);
        EXPECT_EQ(r->err, "");
        EXPECT_EQ(checkMesh(r->out), "");
    }
    // Copy and smoothing keep every loop in its place.
    EXPECT_EQ(livePoints(copy.out), livePoints(m));
    EXPECT_EQ(livePoints(smooth.out), livePoints(smoothed));
    for (int i = 0; i < m.loop.num; i++) {
        EXPECT_EQ(copy.loopmap[i], i);
        EXPECT_EQ(smooth.loopmap[i], i);
    }
    // Simplification removes loops; smoothing after it keeps them and moves the vertices.
    EXPECT_LT(simple.out.loop.num, m.loop.num);
    EXPECT_EQ(both.out.loop.num, simple.out.loop.num);
    EXPECT_EQ(both.loopmap, simple.loopmap);
    EXPECT_NE(livePoints(both.out), livePoints(simple.out));
    for (int i = 1; i < m.loop.num; i++) EXPECT_GT(simple.loopmap[i], 0);
    for (RouteResult* r : {&copy, &smooth, &simple, &both}) mesh3FreMeshData(&r->out);
    mesh3FreMeshData(&smoothed);
    mesh3FreMeshData(&m);
}

TEST(SuperSimpleMeshData, NegativeRouteSwitchesCountAsZeroWithOneWarning) {
    MeshData m = noisySphere();
    RouteResult copy = runRoute(m, 0, 0);
    RouteResult simple = runRoute(m, 1, 0);
    struct Case {
        int optmzflg, smoothflg;
        const RouteResult* same;
        const char* warning;
    };
    const Case cases[] = {
        {-1, 0, &copy, "super.optmzflg=-1 is negative; treated as 0\n"},
        {1, -3, &simple, "super.smoothflg=-3 is negative; treated as 0\n"},
        {-2, -1, &copy,
         "super.optmzflg=-2 is negative; treated as 0\n"
         "super.smoothflg=-1 is negative; treated as 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        RouteResult r = runRoute(m, c.optmzflg, c.smoothflg);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.warning);
        EXPECT_EQ(r.out.loop.num, c.same->out.loop.num);
        EXPECT_EQ(livePoints(r.out), livePoints(c.same->out));
        EXPECT_EQ(r.loopmap, c.same->loopmap);
        mesh3FreMeshData(&r.out);
    }
    mesh3FreMeshData(&copy.out);
    mesh3FreMeshData(&simple.out);
    mesh3FreMeshData(&m);
}

}  // namespace

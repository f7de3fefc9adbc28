/*
 * Builds the free-form test parts from formula-driven triangle soups. `addGrid` turns a grid of
 * corner points into triangle pairs tagged with a fragment number. `finishPart` turns the soup
 * into a mesh and derives everything a group finder reads: loop properties, the fragment set, the
 * near-fragment bit map, per-fragment area and pattern, curvature after sharp-edge tracing, and
 * in-chart flags cleared near creases. `heightPart`, `sweptPart` and `ringWallPart` each lay a
 * surface grid, then wall or floor grids, then call `finishPart`; `loopCorners` reads a loop's
 * three vertices back for geometric checks.
 */
#include "tests/classify/freeform_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

#include "mesh/regionmap.h"
#include "mesh/sharpedge.h"
#include "tests/classify/shape_fixtures.h"

namespace {

using P3 = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;

// Converts degrees to radians for the sweep's angle lambdas, e.g. 90 gives pi / 2.
double rad(double deg) {
    return deg * kPi / 180.0;
}

// A grid of ni x nj quads of point(i, j), each as two triangles facing out(i, j) (taken at the
// quad's lower corner), in fragment id(i, j).
void addGrid(std::vector<double>* f, std::vector<int>* face, int ni, int nj,
             const std::function<P3(int, int)>& point, const std::function<P3(int, int)>& out,
             const std::function<int(int, int)>& id) {
    // The point function is sampled at corners 0..ni by 0..nj, so it must be defined on (ni + 1) x
    // (nj + 1) corners. Each quad yields two consecutive triangles in the same fragment.
    for (int i = 0; i < ni; i++)
        for (int j = 0; j < nj; j++) {
            const P3 o = out(i, j);
            const int k = id(i, j);
            addTriangle(f, face, k, point(i, j), point(i + 1, j), point(i + 1, j + 1), o);
            addTriangle(f, face, k, point(i, j), point(i + 1, j + 1), point(i, j + 1), o);
        }
}

// The mesh of the soup, its polygon properties, fragment set and adjacency, fragment areas,
// patterns (zone 1, shape, chart 1), in-chart flags and curvature properties.
FreeformPart finishPart(std::vector<double> facets, const std::vector<int>& faceOf, int nfrag,
                        int surfaceFrags, int shape) {
    FreeformPart part;
    FragmentedMesh& r = part.fm;
    r.named = buildNamed(std::move(facets));
    EXPECT_EQ(r.named.status, 0);
    const MeshData& m = r.named.mesh;
    // One loop per soup triangle plus an unused loop 0, so `faceOf[i]` belongs to loop i + 1, as
    // the copy below assumes.
    EXPECT_EQ(m.loop.num, static_cast<int>(faceOf.size()) + 1);
    const size_t nloop = static_cast<size_t>(m.loop.num);
    r.prop.area.resize(nloop);
    r.prop.center.resize(nloop);
    r.prop.normal.resize(nloop);
    EXPECT_EQ(
        poly2CalcLoopNormArea(m, r.prop.area.data(), r.prop.center.data(), r.prop.normal.data()),
        0);
    r.nfrag = nfrag;
    r.fragOf.assign(nloop, 0);
    for (size_t i = 0; i < faceOf.size(); i++) r.fragOf[i + 1] = faceOf[i];
    EXPECT_EQ(srfitGenPolygonSet(m.loop.num, nfrag, r.fragOf.data(), &r.frags), 0);
    // Fragments are numbered from 1, hence nfrag + 1 slots.
    const size_t rl = static_cast<size_t>(nfrag) + 1;
    std::vector<unsigned char> flags(rl, 1);
    // An rl x rl bit matrix rounded up to whole bytes, e.g. nfrag 4 gives 25 bits, so 4 bytes.
    r.bits.assign((rl * rl + 7) / 8, 0);
    EXPECT_EQ(
        srfitNearFragmentMap(m, nfrag, flags.data(), r.fragOf.data(), &r.rowlen, r.bits.data()), 0);
    r.live.assign(rl, 1);
    r.live[0] = 0;

    part.surfaceFrags = surfaceFrags;
    const std::vector<double> area = fragmentAreas(r);
    part.prop.assign(rl, FragProp{});
    part.pattern.assign(rl, FragPattern{});
    // Walls get the same pattern as the surface; only `surfaceFrags` tells them apart.
    for (size_t k = 1; k < rl; k++) {
        part.prop[k].valid = 1;
        part.prop[k].area = area[k];
        part.pattern[k].zone = kPatternZoneSurface;
        part.pattern[k].shape = static_cast<uint8_t>(shape);
        part.pattern[k].chart = 1;
    }
    // Curvature as a run takes it: sharp edges marked at the default pin angle (30 degrees),
    // then the ball method, whose ball has a radius of 2.5 mean edge lengths.
    std::vector<unsigned char> sharp(static_cast<size_t>(m.edge.num), 0);
    EXPECT_EQ(srfitTraceSharpEdges(m, 30.0, sharp.data()), 0);
    EXPECT_EQ(poly2AlcGeomProp(m.loop.num, &part.geom), 0);
    EXPECT_EQ(poly2CalcCurvatureProp(m, sharp.data(), &part.geom), 0);
    // A ball that reaches over a crease mixes the wall into the surface's curvature, so no chart
    // of the surface's class covers the polygons within a ball radius of a crease: their in-chart
    // flags are 0, all others 1.
    double length = 0.0;
    std::vector<P3> crease;
    auto at = [&](int v) {
        const MeshVrtx& x = m.vrtx.list[static_cast<size_t>(v)];
        return P3{x.x, x.y, x.z};
    };
    // Sums every edge's length for the mean edge length. The crease list keeps both endpoints of
    // each sharp edge, so crease distance is measured to those points, not to the segments between
    // them.
    for (int e = 0; e < m.edge.num; e++) {
        const MeshEdge& edge = m.edge.list[static_cast<size_t>(e)];
        const P3 a = at(edge.start), b = at(edge.end);
        length += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                            (a[2] - b[2]) * (a[2] - b[2]));
        if (sharp[static_cast<size_t>(e)] != 0) crease.insert(crease.end(), {a, b});
    }
    EXPECT_FALSE(crease.empty());
    // For example, a mean edge length of 1.25 gives a ball of 3.125.
    const double ball = 2.5 * length / m.edge.num;
    part.inchart.assign(nloop, 1);
    for (size_t l = 1; l < nloop; l++) {
        const auto& c = r.prop.center[l];
        for (const P3& q : crease) {
            const double d =
                std::sqrt((c[0] - q[0]) * (c[0] - q[0]) + (c[1] - q[1]) * (c[1] - q[1]) +
                          (c[2] - q[2]) * (c[2] - q[2]));
            // The comparison is strict, so a centre exactly one ball radius away stays in chart.
            if (d < ball) {
                part.inchart[l] = 0;
                break;
            }
        }
    }
    return part;
}

double height(double x, double y) {
    // At x = 60 and y = 15 this gives 2.8125 + 4.5 = 7.3125.
    return y * y / 80.0 + x * x / 800.0;
}

}  // namespace

bool onHeightSurface(const std::array<double, 3>& p) {
    // Absolute tolerance on z only, with x and y taken as given.
    return std::fabs(p[2] - height(p[0], p[1])) < 1e-9;
}

FreeformPart heightPart(int shape) {
    std::vector<double> f;
    std::vector<int> face;
    // A step of 1.25 spans x from 0 to 60 and y from -15 to 15 over 48 x 24 quads.
    const int nx = 48, ny = 24, rows = 4;
    auto top = [](int i, int j) {
        const double x = 1.25 * i, y = -15.0 + 1.25 * j;
        return P3{x, y, height(x, y)};
    };
    auto up = [&](int i, int j) {
        // The surface normal at the quad's centre: (-dz/dx, -dz/dy, 1).
        const double x = 1.25 * (i + 0.5), y = -15.0 + 1.25 * (j + 0.5);
        // The gradient of the height is (x / 400, y / 40); the normal is left unnormalised.
        return P3{-x / 400.0, -y / 40.0, 1.0};
    };
    // Rows j 0..7 go to fragment 1, 8..15 to fragment 2 and 16..23 to fragment 3.
    addGrid(&f, &face, nx, ny, top, up, [](int, int j) { return 1 + j / 8; });
    // The wall under the edge y = 15: row r = 0 at the edge, r = rows at z = -10.
    auto wall = [&](int i, int r) {
        const P3 e = top(i, ny);
        const double t = static_cast<double>(r) / rows;
        // Interpolates z linearly from the edge's own height at r = 0 down to -10 at r = rows.
        return P3{e[0], e[1], e[2] + (-10.0 - e[2]) * t};
    };
    addGrid(
        &f, &face, nx, rows, wall,
        [](int, int) {
            return P3{0.0, 1.0, 0.0};
        },
        [](int, int) { return 4; });
    return finishPart(std::move(f), face, 4, 3, shape);
}

double distanceFromSpine(const std::array<double, 3>& p) {
    const double rho = std::sqrt(p[0] * p[0] + p[1] * p[1]);
    // Combines the radial offset from the spine radius with the height above z = 0.
    return std::sqrt((rho - kSweepSpine) * (rho - kSweepSpine) + p[2] * p[2]);
}

FreeformPart sweptPart(int shape) {
    std::vector<double> f;
    std::vector<int> face;
    const int nt = 24, ns = 16, rows = 4;
    // With spans of 40 and 80 degrees this gives a spine start of -20 and a section start of 50
    // degrees.
    const double t0 = -0.5 * kSweepSpineSpan, s0 = 90.0 - 0.5 * kSweepSectionSpan;
    auto theta = [&](int i) { return rad(t0 + kSweepSpineSpan * i / nt); };
    auto phi = [&](int j) { return rad(s0 + kSweepSectionSpan * j / ns); };
    // The section point at angle a about the spine point at angle t.
    auto swept = [&](double t, double a) {
        // At a = 90 degrees, rho is 100 and z is 20, the top of the section.
        const double rho = kSweepSpine + kSweepSection * std::cos(a);
        return P3{rho * std::cos(t), rho * std::sin(t), kSweepSection * std::sin(a)};
    };
    auto tube = [&](int i, int j) { return swept(theta(i), phi(j)); };
    auto tubeOut = [&](int i, int j) {
        const double t = 0.5 * (theta(i) + theta(i + 1)), a = 0.5 * (phi(j) + phi(j + 1));
        // The section's outward unit normal, taken at the quad's mid angles.
        return P3{std::cos(a) * std::cos(t), std::cos(a) * std::sin(t), std::sin(a)};
    };
    // i / 6 sends spine steps 0..5, 6..11, 12..17 and 18..23 to fragments 1..4.
    addGrid(&f, &face, nt, ns, tube, tubeOut, [](int i, int) { return 1 + i / 6; });
    // The walls: row r = 0 on the swept surface's edge, r = rows in z = 0.
    for (int inner = 1; inner >= 0; inner--) {
        // The inner wall (fragment 5) is built first, at j = ns (130 degrees) with s = -1 so it
        // faces the axis; the outer wall (fragment 6) follows at j = 0.
        const int j = inner ? ns : 0;
        auto wall = [&](int i, int r) {
            const P3 e = tube(i, j);
            const double t = static_cast<double>(r) / rows;
            // Scales z from the surface edge down to 0 at r = rows, keeping x and y.
            return P3{e[0], e[1], e[2] * (1.0 - t)};
        };
        auto out = [&](int i, int) {
            const double t = 0.5 * (theta(i) + theta(i + 1)), s = inner ? -1.0 : 1.0;
            return P3{s * std::cos(t), s * std::sin(t), 0.0};
        };
        addGrid(&f, &face, nt, rows, wall, out, [&](int, int) { return inner ? 5 : 6; });
    }
    return finishPart(std::move(f), face, 6, 4, shape);
}

FreeformPart ringWallPart(int shape) {
    std::vector<double> f;
    std::vector<int> face;
    const int around = 180, rows = 2, floorRings = 3, rimRings = 2;
    // 180 / 12 = 15 quads, or 30 degrees, per wall fragment.
    const int step = around / kRingParts;
    // Wrapping i = around back to angle 0 makes the last column reuse the first column's
    // positions, closing the ring.
    auto theta = [&](int i) { return 2.0 * kPi * (i % around) / around; };
    auto at = [&](int i, double r, double z) {
        return P3{r * std::cos(theta(i)), r * std::sin(theta(i)), z};
    };
    auto wall = [&](int i, int j) { return at(i, kRingRadius, kRingHeight * j / rows); };
    auto inward = [&](int i, int) {
        // Mid-angle of quad i, computed as theta(i) + pi / around rather than from theta(i + 1),
        // which would wrap to 0 for the last quad.
        const double t = 0.5 * (theta(i) + theta(i) + 2.0 * kPi / around);
        return P3{-std::cos(t), -std::sin(t), 0.0};
    };
    addGrid(&f, &face, around, rows, wall, inward, [&](int i, int) { return 1 + i / step; });
    auto up = [](int, int) { return P3{0.0, 0.0, 1.0}; };
    auto floor = [&](int i, int j) {
        // Radius runs from `kRingRadius` at j = 0 inward to 5.4 at j = floorRings.
        return at(i, kRingRadius - (kRingRadius - 5.4) * j / floorRings, 0.0);
    };
    addGrid(&f, &face, around, floorRings, floor, up, [](int, int) { return kRingParts + 1; });
    auto rim = [&](int i, int j) {
        // Radius runs from `kRingRadius` at the wall's top outward to 11.
        return at(i, kRingRadius + (11.0 - kRingRadius) * j / rimRings, kRingHeight);
    };
    addGrid(&f, &face, around, rimRings, rim, up, [](int, int) { return kRingParts + 2; });
    return finishPart(std::move(f), face, kRingParts + 2, kRingParts, shape);
}

std::array<std::array<double, 3>, 3> loopCorners(const MeshData& mesh, int l) {
    PolygonWalk walk;
    std::array<std::array<double, 3>, 3> c{};
    // Only the first three walked vertices are read, so loops are assumed to be triangles.
    EXPECT_EQ(srfitWalkPolygon(mesh, l, &walk), 0);
    for (int k = 0; k < 3; k++) {
        const MeshVrtx& v = mesh.vrtx.list[static_cast<size_t>(walk.vrtx[k])];
        c[static_cast<size_t>(k)] = {v.x, v.y, v.z};
    }
    return c;
}

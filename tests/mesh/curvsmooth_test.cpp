// Curvature smoothing: the acceptance band of the first smoother, the marked-edge barrier, the
// pass counts and stopping rule of the ring smoother, and loops without weight.
#include "mesh/curvsmooth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/trace.h"
#include "tests/mesh/curv_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"

namespace {

using F3 = std::array<float, 3>;

// A record of n loops, all with the same values.
GeomProp uniformGeom(int n, float k2, float ratio, F3 dir) {
    GeomProp gp;
    EXPECT_EQ(poly2AlcGeomProp(n, &gp), 0);
    for (int l = 1; l < n; l++) {
        gp.valid[l] = 1;
        gp.curvedness[l] = 0.25f;
        gp.kappa[l] = {0.125f, k2};
        gp.ratio[l] = ratio;
        gp.direction[l] = dir;
    }
    return gp;
}

PolygonProp areas(const std::vector<float>& a) {
    PolygonProp p{};
    p.area = a;
    return p;
}

// The unit square split into two triangles: loops 1 and 2 share the diagonal.
NamedMesh square() {
    return buildNamed({0, 0, 0, 1, 0, 0, 1, 1, 0,  //
                       0, 0, 0, 1, 1, 0, 0, 1, 0});
}

using Smoother = int (*)(const MeshData&, const PolygonProp&, const unsigned char*, GeomProp*);
int smooth1(const MeshData& m, const PolygonProp& p, const unsigned char* e, GeomProp* gp) {
    return poly2SmoothCurvatureProp(m, p, e, 0.1, gp);
}
int smooth2(const MeshData& m, const PolygonProp& p, const unsigned char* e, GeomProp* gp) {
    return poly2SmoothCurvatureProp2(m, p, e, gp);
}
int smooth3(const MeshData& m, const PolygonProp& p, const unsigned char* e, GeomProp* gp) {
    return poly2SmoothCurvatureProp3(m, p, e, 2, 0.0, gp);
}
const struct {
    const char* name;
    Smoother run;
} kSmoothers[] = {{"band", smooth1}, {"plain", smooth2}, {"rings", smooth3}};

TEST(CurvatureSmoothing, BandDecidesWhetherTheMeanIsTaken) {
    // Loop 1 has no area, so its mean over itself and loop 2 is loop 2's values exactly; loop 2's
    // own mean is itself. Loop 1 therefore takes loop 2's values when, and only when, their
    // magnitude lies in the band about its old one.
    const struct {
        float old, neighbour;
        double flatval;
        bool taken;
    } cases[] = {
        {0.5f, 0.4f, 0.1, true},
        {0.5f, 0.45f, 0.1, true},
        {0.5f, 0.5999f, 0.1, true},
        {0.5f, -0.55f, 0.1, true},
        {0.5f, 0.35f, 0.1, false},
        {0.5f, 0.65f, 0.1, false},
        {0.5f, 0.39f, 0.1, false},
        // At or below flatval: anything up to o + flatval (0.15 for o = 0.05; 0.15 itself is
        // 0.15000001 as a float and falls just outside).
        {0.05f, 0.0f, 0.1, true},
        {0.05f, 0.1499f, 0.1, true},
        {0.05f, 0.16f, 0.1, false},
        {0.05f, -0.12f, 0.1, true},
        // Bounds that floats hold exactly: o = 0.5, flatval 0.125 → [0.375, 0.625]; o = 0.0625
        // → up to 0.1875.
        {0.5f, 0.375f, 0.125, true},
        {0.5f, 0.625f, 0.125, true},
        {0.5f, 0.37f, 0.125, false},
        {0.5f, 0.63f, 0.125, false},
        {0.0625f, 0.1875f, 0.125, true},
        {0.0625f, 0.19f, 0.125, false},
        // Above flatval the band is a tenth of o once that exceeds flatval: [1.8, 2.2] for o = 2.
        {2.0f, 1.81f, 0.1, true},
        {2.0f, 2.19f, 0.1, true},
        {2.0f, 1.79f, 0.1, false},
        {2.0f, 2.21f, 0.1, false},
    };
    NamedMesh sq = square();
    ASSERT_EQ(sq.status, 0);
    const PolygonProp prop = areas({0.0f, 0.0f, 1.0f});
    for (const auto& c : cases) {
        GeomProp gp = uniformGeom(3, c.old, 0.9f, {1, 0, 0});
        gp.kappa[2][1] = c.neighbour;
        gp.ratio[2] = 0.3f;
        gp.direction[2] = {0, 1, 0};
        ASSERT_EQ(poly2SmoothCurvatureProp(sq.mesh, prop, nullptr, c.flatval, &gp), 0);
        const F3 expectDir = c.taken ? F3{0, 1, 0} : F3{1, 0, 0};
        EXPECT_EQ(gp.kappa[1][1], c.taken ? c.neighbour : c.old) << c.old << " " << c.neighbour;
        EXPECT_EQ(gp.ratio[1], c.taken ? 0.3f : 0.9f) << c.old << " " << c.neighbour;
        EXPECT_EQ(gp.direction[1], expectDir);
        EXPECT_EQ(gp.kappa[2][1], c.neighbour);
        EXPECT_EQ(gp.kappa[1][0], 0.125f) << "k1 is not smoothed";
        EXPECT_EQ(gp.curvedness[1], 0.25f) << "curvedness is not smoothed";
    }
}

TEST(CurvatureSmoothing, MarkedEdgeKeepsBothSidesApart) {
    NamedMesh sq = square();
    const PolygonProp prop = areas({0.0f, 1.0f, 1.0f});
    int diagonal = -1;
    for (int e = 0; e < sq.mesh.edge.num; e++)
        if (sq.mesh.edge.list[e].loopA > 0 && sq.mesh.edge.list[e].loopB > 0) diagonal = e;
    ASSERT_GE(diagonal, 0);
    std::vector<unsigned char> marks(sq.mesh.edge.num, 0);
    marks[diagonal] = 1;
    for (const auto& s : kSmoothers) {
        GeomProp gp = uniformGeom(3, 0.5f, 0.9f, {1, 0, 0});
        gp.kappa[2][1] = 0.48f;
        gp.ratio[2] = 0.3f;
        gp.direction[2] = {0, 1, 0};
        ASSERT_EQ(s.run(sq.mesh, prop, marks.data(), &gp), 0) << s.name;
        EXPECT_EQ(gp.kappa[1][1], 0.5f) << s.name;
        EXPECT_EQ(gp.kappa[2][1], 0.48f) << s.name;
        EXPECT_EQ(gp.ratio[2], 0.3f) << s.name;
        // Without the mark, the two sides meet.
        gp = uniformGeom(3, 0.5f, 0.9f, {1, 0, 0});
        gp.kappa[2][1] = 0.48f;
        ASSERT_EQ(s.run(sq.mesh, prop, nullptr, &gp), 0) << s.name;
        EXPECT_NE(gp.kappa[1][1], 0.5f) << s.name;
    }
}

TEST(CurvatureSmoothing, UniformValuesStayUnchanged) {
    NamedMesh s = buildNamed(icosphereFacets(1.0, 2));
    PolygonProp prop{};
    for (int l = 0; l < s.mesh.loop.num; l++) prop.area.push_back(l == 0 ? 0.0f : 0.01f + l % 3);
    for (const auto& sm : kSmoothers) {
        GeomProp gp = uniformGeom(s.mesh.loop.num, 0.75f, 0.5f, {0, 0, 1});
        ASSERT_EQ(sm.run(s.mesh, prop, nullptr, &gp), 0) << sm.name;
        for (int l = 1; l < s.mesh.loop.num; l++) {
            EXPECT_FLOAT_EQ(gp.kappa[l][1], 0.75f) << sm.name;
            EXPECT_FLOAT_EQ(gp.ratio[l], 0.5f) << sm.name;
            EXPECT_FLOAT_EQ(gp.direction[l][2], 1.0f) << sm.name;
        }
    }
}

TEST(CurvatureSmoothing, LoopsWithoutWeightKeepTheirValues) {
    // Every area 0: the weighted mean has no value and nothing is written (no NaN).
    NamedMesh sq = square();
    const PolygonProp prop = areas({0.0f, 0.0f, 0.0f});
    for (const auto& s : kSmoothers) {
        GeomProp gp = uniformGeom(3, 0.5f, 0.9f, {1, 0, 0});
        gp.kappa[2][1] = 0.2f;
        ASSERT_EQ(s.run(sq.mesh, prop, nullptr, &gp), 0) << s.name;
        EXPECT_EQ(gp.kappa[1][1], 0.5f) << s.name;
        EXPECT_EQ(gp.kappa[2][1], 0.2f) << s.name;
        EXPECT_EQ(gp.ratio[1], 0.9f) << s.name;
    }
}

TEST(CurvatureSmoothing, PlainSmootherMeetsInTheMiddle) {
    // 25 unconditional passes over two equal loops: both end at the same value between the two.
    NamedMesh sq = square();
    const PolygonProp prop = areas({0.0f, 1.0f, 1.0f});
    GeomProp gp = uniformGeom(3, 0.0f, 0.0f, {1, 0, 0});
    gp.kappa[2][1] = 1.0f;
    gp.ratio[2] = 1.0f;
    ASSERT_EQ(poly2SmoothCurvatureProp2(sq.mesh, prop, nullptr, &gp), 0);
    EXPECT_FLOAT_EQ(gp.kappa[1][1], gp.kappa[2][1]);
    EXPECT_GT(gp.kappa[1][1], 0.2f);
    EXPECT_LT(gp.kappa[1][1], 0.8f);
    EXPECT_FLOAT_EQ(gp.ratio[1], gp.kappa[1][1]);
}

TEST(CurvatureSmoothing, RingSmootherWithoutRingsChangesNothing) {
    NamedMesh s = buildNamed(icosphereFacets(1.0, 2));
    PolygonProp prop{};
    GeomProp gp;
    ASSERT_EQ(poly2AlcGeomProp(s.mesh.loop.num, &gp), 0);
    for (int l = 0; l < s.mesh.loop.num; l++) {
        prop.area.push_back(0.5f + l % 4);
        if (l == 0) continue;
        gp.kappa[l][1] = 0.1f * (l % 7) - 0.3f;
        gp.ratio[l] = 0.1f * (l % 5);
        gp.direction[l] = (l % 2) ? F3{1, 0, 0} : F3{0, 0, -1};
    }
    const GeomProp before = gp;
    ASSERT_EQ(poly2SmoothCurvatureProp3(s.mesh, prop, nullptr, 0, 0.0, &gp), 0);
    for (int l = 1; l < s.mesh.loop.num; l++) {
        EXPECT_FLOAT_EQ(gp.kappa[l][1], before.kappa[l][1]);
        EXPECT_FLOAT_EQ(gp.ratio[l], before.ratio[l]);
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(gp.direction[l][i], before.direction[l][i]);
    }
}

// On a strip of loops 1..40, each next to the one before and after, with k2 = 1 on loop 40 only:
// the loops are visited upwards, so the value moves down by one loop per pass of the one-ring
// mean. After p passes exactly the loops from 40 - p up carry a value.
int lowestReached(double threshold) {
    NamedMesh s = openStrip(20);
    EXPECT_EQ(s.status, 0);
    PolygonProp prop{};
    prop.area.assign(s.mesh.loop.num, 0.5f);
    GeomProp gp;
    EXPECT_EQ(poly2AlcGeomProp(s.mesh.loop.num, &gp), 0);
    gp.kappa[40][1] = 1.0f;
    EXPECT_EQ(poly2SmoothCurvatureProp3(s.mesh, prop, nullptr, 1, threshold, &gp), 0);
    int lowest = 41;
    for (int l = 40; l >= 1 && gp.kappa[l][1] > 0.0f; l--) lowest = l;
    for (int l = 1; l < lowest; l++) EXPECT_EQ(gp.kappa[l][1], 0.0f) << l;
    return lowest;
}

TEST(CurvatureSmoothing, RingSmootherRunsThirtyPassesWithThresholdZero) {
    EXPECT_EQ(lowestReached(0.0), 40 - 30);
}

TEST(CurvatureSmoothing, RingSmootherStopsOnceTheEnergyFallsBelowThreshold) {
    // Threshold 1: the energy after the second pass is below that after the first, so it stops.
    EXPECT_EQ(lowestReached(1.0), 40 - 2);
    // Threshold 0.5 stops later, once the energy has fallen below a quarter.
    const int half = lowestReached(0.5);
    EXPECT_LT(half, 38);
    EXPECT_GT(half, 10);
}

TEST(CurvatureSmoothing, FailingWalkStopsTheEdgeSmoothersOnly) {
    NamedMesh sq = square();
    // Loop 1 dead, its edge record pointing nowhere.
    sq.mesh.loop.list[1].flag = 0;
    sq.mesh.loop.list[1].edge = -1;
    const PolygonProp prop = areas({0.0f, 1.0f, 1.0f});
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    GeomProp gp = uniformGeom(3, 0.5f, 0.9f, {1, 0, 0});
    EXPECT_EQ(poly2SmoothCurvatureProp(sq.mesh, prop, nullptr, 0.1, &gp), 1);
    EXPECT_EQ(poly2SmoothCurvatureProp2(sq.mesh, prop, nullptr, &gp), 1);
    EXPECT_EQ(poly2SmoothCurvatureProp3(sq.mesh, prop, nullptr, 1, 0.0, &gp), 0);
    traceReset();
    const std::string log = readFile(dir.file("run.log"));
    EXPECT_NE(log.find("***********Error occured  poly2SmoothCurvatureProp           1\n"),
              std::string::npos);
    EXPECT_NE(log.find("***********Error occured  poly2SmoothCurvatureProp2           1\n"),
              std::string::npos);
}

TEST(CurvatureSmoothing, ArraysShorterThanTheLoopTableAreRefused) {
    NamedMesh sq = square();
    GeomProp gp = uniformGeom(3, 0.5f, 0.9f, {1, 0, 0});
    const PolygonProp shortProp = areas({0.0f, 1.0f});
    EXPECT_EQ(poly2SmoothCurvatureProp(sq.mesh, shortProp, nullptr, 0.1, &gp),
              kCurvSmoothShortArrays);
    EXPECT_EQ(poly2SmoothCurvatureProp2(sq.mesh, shortProp, nullptr, &gp), kCurvSmoothShortArrays);
    EXPECT_EQ(poly2SmoothCurvatureProp3(sq.mesh, shortProp, nullptr, 1, 0.5, &gp),
              kCurvSmoothShortArrays);
    GeomProp shortGeom = uniformGeom(2, 0.5f, 0.9f, {1, 0, 0});
    EXPECT_EQ(poly2SmoothCurvatureProp2(sq.mesh, areas({0, 1, 1}), nullptr, &shortGeom),
              kCurvSmoothShortArrays);
}

}  // namespace

namespace {
// The ring smoother written plainly: every pass asks polyGetLoopRing for every ring again.
void plainRingSmoothing(const MeshData& m, const PolygonProp& prop, const unsigned char* marks,
                        int nring, double threshold, GeomProp* gp) {
    const int nloop = m.loop.num;
    std::vector<int> ring(nloop);
    double e0 = 0.0;
    for (int pass = 0; pass < 30; pass++) {
        for (int l = 1; l < nloop; l++) {
            if (m.loop.list[l].flag == 0) continue;
            int count = 0;
            if (polyGetLoopRing(m, l, marks, nring, nloop, &count, ring.data()) != 0) continue;
            double w = 0.0, k2 = 0.0, ratio = 0.0, d[3] = {0.0, 0.0, 0.0};
            for (int i = 0; i < count; i++) {
                const int j = ring[i];
                if (j < 0 || j >= nloop) continue;
                const double a = prop.area[j];
                w += a;
                k2 += a * gp->kappa[j][1];
                ratio += a * gp->ratio[j];
                for (int c = 0; c < 3; c++) d[c] += a * gp->direction[j][c];
            }
            if (!(w > 0.0)) continue;
            const double s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            gp->kappa[l][1] = static_cast<float>(k2 / w);
            gp->ratio[l] = static_cast<float>(ratio / w);
            for (int c = 0; c < 3; c++)
                gp->direction[l][c] = static_cast<float>(s < 1e-100 ? 0.0 : d[c] / std::sqrt(s));
        }
        double e = 0.0;
        for (int l = 1; l < nloop; l++) {
            if (m.loop.list[l].flag == 0) continue;
            const double k2 = gp->kappa[l][1];
            e += prop.area[l] * k2 * k2;
        }
        if (pass == 0) {
            e0 = e;
        } else if (threshold * threshold > (e0 > 0.0 ? e / e0 : 0.0)) {
            break;
        }
    }
}
}  // namespace

// The ring smoother keeps the rings of its first pass for the passes after it, or asks for them
// again when they are too many to keep (many rings); either way each pass must give what the
// plain smoother gives, bit for bit. Uneven values on a sphere with a band of marked edges, a
// dead loop, ring counts 1 to 6 and thresholds that stop early or never.
TEST(CurvatureSmoothing, KeptRingsGiveThePlainRingPasses) {
    NamedMesh s = buildNamed(icosphereFacets(2.0, 2));
    ASSERT_EQ(s.status, 0);
    const int nloop = s.mesh.loop.num;
    s.mesh.loop.list[9].flag = 0;
    std::vector<unsigned char> marks(s.mesh.edge.num, 0);
    for (int e = 0; e < s.mesh.edge.num; e++) marks[e] = (e % 13) == 4 ? 1 : 0;
    PolygonProp prop{};
    prop.area.resize(nloop);
    GeomProp start;
    ASSERT_EQ(poly2AlcGeomProp(nloop, &start), 0);
    for (int l = 1; l < nloop; l++) {
        prop.area[l] = 0.5f + 0.01f * static_cast<float>(l % 17);
        start.kappa[l] = {0.1f, 0.3f + 0.05f * static_cast<float>((l * 7) % 23)};
        start.ratio[l] = 0.02f * static_cast<float>(l % 41);
        start.direction[l] = {1.0f, 0.1f * static_cast<float>(l % 5), -0.2f};
    }
    for (int nring : {1, 2, 6}) {
        for (double threshold : {0.0, 0.95}) {
            GeomProp want = start, got = start;
            plainRingSmoothing(s.mesh, prop, marks.data(), nring, threshold, &want);
            ASSERT_EQ(poly2SmoothCurvatureProp3(s.mesh, prop, marks.data(), nring, threshold, &got),
                      0);
            for (int l = 0; l < nloop; l++) {
                ASSERT_EQ(got.kappa[l], want.kappa[l]) << "rings " << nring << " loop " << l;
                ASSERT_EQ(got.ratio[l], want.ratio[l]) << "rings " << nring << " loop " << l;
                ASSERT_EQ(got.direction[l], want.direction[l])
                    << "rings " << nring << " loop " << l;
            }
        }
    }
}

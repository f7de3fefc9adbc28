// The level-4 fillet merge worker: whole merges of flat region pairs, unless a bar holds.
#include "merge/mergework.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>

#include "numerics/index.h"
#include "segment/classes.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"

namespace {

TEST(MergeWork, MergesFlatPairsUnlessBarred) {
    struct Case {
        const char* name;
        double tilt;      // degrees between the halves of a bent plate; 0: coplanar halves
        bool markCrease;  // a non-zero edge mark on the edges between the halves
        double realrate;
        int boundlevel;
        int status;
        int survivor;  // 0: no merge
    };
    const std::vector<Case> cases = {
        {"coplanar halves merge into the b side", 0.0, false, 0.5, 0, 0, 2},
        {"an edge mark between them", 0.0, true, 0.5, 0, 0, 0},
        {"normals 40 degrees apart", 40.0, false, 0.5, 0, 0, 0},
        {"flat halves 3 degrees apart", 3.0, false, 0.5, 0, 0, 0},
        {"union fills less than the quad-rate threshold", 0.0, false, 1.5, 0, 0, 0},
        {"boundary refinement after the pass", 0.0, false, 0.5, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NamedMesh m = bentPlate(2, 2, c.tilt);
        ASSERT_EQ(m.status, 0);
        const PolygonProp prop = polygonPropsOf(m.mesh);
        std::vector<int> map(at(m.mesh.loop.num), 0);
        for (int l = 1; l < m.mesh.loop.num; l++) map[at(l)] = l <= 8 ? 1 : 2;
        const std::vector<int> before = map;
        std::vector<int> emarks(at(m.mesh.edge.num), 0);
        if (c.markCrease)
            for (int e : edgesWhere(m.mesh, [](double x, double, double) { return x == 0.0; }))
                emarks[at(e)] = kEdgeMarkSharpLow;
        std::vector<unsigned char> flags = {0, 1, 1};
        const int status =
            srfit4MergeFilletRegion1(m.mesh, prop, emarks.data(), 1, c.boundlevel, 0.5, 5.0, 20.0,
                                     c.realrate, 2, flags.data(), map.data());
        EXPECT_EQ(status, c.status);
        if (c.survivor < 0) continue;
        if (c.survivor == 0) {
            EXPECT_EQ(map, before);
            EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1}));
        } else {
            for (int l = 1; l < m.mesh.loop.num; l++) EXPECT_EQ(map[at(l)], c.survivor) << l;
            std::vector<unsigned char> expect(3, 0);
            expect[at(c.survivor)] = 1;
            EXPECT_EQ(flags, expect);
        }
    }
}

// A sphere of radius 10 whose polygons are split into six longitude sectors, regions 1..6 (region
// 7 is flagged but empty); facet f is loop f + 1.
struct SectorSphere {
    NamedMesh m;
    PolygonProp prop{};
    std::vector<int> map;
};

SectorSphere sectorSphere() {
    SectorSphere s;
    s.m = buildNamed(makeSphere(10.0, 12, 24).corners);
    const int nf = static_cast<int>(s.m.facets.size() / 9);
    if (s.m.status != 0 || s.m.mesh.loop.num != nf + 1) return s;
    s.prop = polygonPropsOf(s.m.mesh);
    s.map.assign(at(s.m.mesh.loop.num), 0);
    for (int f = 0; f < nf; f++) {
        const double* c = &s.m.facets[at(9 * f)];
        const double x = c[0] + c[3] + c[6], y = c[1] + c[4] + c[7];
        const double turn = std::atan2(y, x) / (2.0 * M_PI) + 0.5;  // 0..1
        s.map[at(f + 1)] = 1 + std::min(5, static_cast<int>(turn * 6.0));
    }
    return s;
}

// The first polygon of region r in the map, counted from polygon `from`.
int firstOf(const std::vector<int>& map, int r, int from) {
    for (int p = from; p < static_cast<int>(map.size()); p++)
        if (map[at(p)] == r) return p;
    return -1;
}

// Expects two proxy records and two flex surfaces equal to the last bit.
void expectSameFit(const PolyProxy& a, const PolyProxy& b, const FlexProxy& sa,
                   const FlexProxy& sb) {
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(a.centre[k], b.centre[k]);
        EXPECT_EQ(a.axis.axis0[k], b.axis.axis0[k]);
        EXPECT_EQ(a.axis.axis1[k], b.axis.axis1[k]);
        EXPECT_EQ(a.axis.axis2[k], b.axis.axis2[k]);
    }
    EXPECT_EQ(a.surf.type, b.surf.type);
    for (int k = 0; k < 15; k++) EXPECT_EQ(a.surf.coef[k], b.surf.coef[k]);
    EXPECT_EQ(a.present, b.present);
    EXPECT_EQ(sa.mu, sb.mu);
    EXPECT_EQ(sa.mv, sb.mv);
    EXPECT_EQ(sa.ncpu, sb.ncpu);
    EXPECT_EQ(sa.ncpv, sb.ncpv);
    EXPECT_EQ(sa.nsgmu, sb.nsgmu);
    EXPECT_EQ(sa.nsgmv, sb.nsgmv);
    EXPECT_EQ(sa.nknotu, sb.nknotu);
    EXPECT_EQ(sa.nknotv, sb.nknotv);
    EXPECT_EQ(sa.brku, sb.brku);
    EXPECT_EQ(sa.brkv, sb.brkv);
    EXPECT_EQ(sa.knotu, sb.knotu);
    EXPECT_EQ(sa.knotv, sb.knotv);
    EXPECT_EQ(sa.mltu, sb.mltu);
    EXPECT_EQ(sa.mltv, sb.mltv);
    EXPECT_EQ(sa.cp, sb.cp);
    EXPECT_EQ(sa.nwgtu, sb.nwgtu);
    EXPECT_EQ(sa.nwgtv, sb.nwgtv);
    EXPECT_EQ(sa.wgt, sb.wgt);
}

// A sequence of proxy fits sharing one memo gives, call by call, exactly the fits of fresh calls:
// regions that changed between calls (two that swap one polygon each and keep their sizes, one
// merged into another, and all of them going back) are refitted, unchanged ones reused, and a fit
// of one degree is never handed out for the other.
TEST(MergeWork, FitMemoGivesTheFreshFits) {
    SectorSphere s = sectorSphere();
    ASSERT_FALSE(s.map.empty());
    const MeshData& mesh = s.m.mesh;
    const int n = 7, np = mesh.loop.num;
    const std::vector<int> map0 = s.map;
    std::vector<int> map1 = map0;
    const int a = firstOf(map0, 1, 1), b = firstOf(map0, 2, 1);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    map1[at(a)] = 2;
    map1[at(b)] = 1;
    for (int& r : map1)
        if (r == 3) r = 4;
    const std::vector<unsigned char> flags(at(n) + 1, 1);
    struct Step {
        const char* name;
        const std::vector<int>* map;
        int degree;
    };
    const std::vector<Step> steps = {
        {"first bicubic fits", &map0, 3},       {"swapped polygons and a merged region", &map1, 3},
        {"same map, biquadratic", &map1, 2},    {"back to the first map, biquadratic", &map0, 2},
        {"first map, bicubic again", &map0, 3},
    };
    MergeFitMemo memo;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        std::vector<PolyProxy> p1(at(n) + 1), p2(at(n) + 1);
        std::vector<FlexProxy> s1(at(n) + 1), s2(at(n) + 1);
        std::vector<double> d1(at(np)), a1(at(np)), d2(at(np)), a2(at(np));
        ASSERT_EQ(srfit4GenMergeFlexSurf(mesh, s.prop, st.degree, n, flags.data(), st.map->data(),
                                         &memo, p1.data(), s1.data(), d1.data(), a1.data()),
                  0);
        ASSERT_EQ(srfit4GenMergeFlexSurf(mesh, s.prop, st.degree, n, flags.data(), st.map->data(),
                                         nullptr, p2.data(), s2.data(), d2.data(), a2.data()),
                  0);
        for (int i = 0; i <= n; i++) {
            SCOPED_TRACE(i);
            expectSameFit(p1[at(i)], p2[at(i)], s1[at(i)], s2[at(i)]);
        }
        EXPECT_EQ(d1, d2);
        EXPECT_EQ(a1, a2);
        // Every live region got a measured surface of the step's degree.
        for (int i = 1; i <= 6; i++)
            if (i != 3 || st.map == &map0) {
                EXPECT_EQ(s1[at(i)].mu, st.degree) << i;
            }
        for (FlexProxy& f : s1) cagdFreBsf(&f);
        for (FlexProxy& f : s2) cagdFreBsf(&f);
    }
    srfit4FreMergeFitMemo(&memo);
    EXPECT_TRUE(memo.fits.empty());
}

// A sequence of workers sharing one memo leaves exactly the maps and flags of the same sequence
// without it, including after a region changes between two workers.
TEST(MergeWork, WorkersWithTheFitMemoMergeAsWithout) {
    SectorSphere s = sectorSphere();
    ASSERT_FALSE(s.map.empty());
    const MeshData& mesh = s.m.mesh;
    const int n = 7;
    const std::vector<int> emarks(at(mesh.edge.num), 0);
    struct Run {
        std::vector<int> map;
        std::vector<unsigned char> flags;
    };
    // The sequence: bicubic general worker, a polygon moved, fillet worker, general again.
    auto sequence = [&](MergeFitMemo* memo, std::vector<Run>* after) {
        Run r{s.map, std::vector<unsigned char>(at(n) + 1, 1)};
        int st = srfit4MergeGeneralRegion1(mesh, s.prop, emarks.data(), 3, 1, 1, 0, 0.5, 5.0, 20.0,
                                           0.5, n, r.flags.data(), r.map.data(), memo);
        after->push_back(r);
        // The last polygon moves to the region of the first: both regions change.
        const int last = mesh.loop.num - 1;
        if (r.map[1] != 0 && r.map[at(last)] != r.map[1]) r.map[at(last)] = r.map[1];
        if (st == 0)
            st = srfit4MergeFilletRegion1(mesh, s.prop, emarks.data(), 1, 0, 0.5, 5.0, 20.0, 0.5, n,
                                          r.flags.data(), r.map.data(), memo);
        after->push_back(r);
        if (st == 0)
            st = srfit4MergeGeneralRegion1(mesh, s.prop, emarks.data(), 3, 1, 2, 1, 0.5, 5.0, 20.0,
                                           0.5, n, r.flags.data(), r.map.data(), memo);
        after->push_back(r);
        return st;
    };
    MergeFitMemo memo;
    std::vector<Run> with, without;
    EXPECT_EQ(sequence(&memo, &with), 0);
    EXPECT_EQ(sequence(nullptr, &without), 0);
    ASSERT_EQ(with.size(), without.size());
    for (size_t k = 0; k < with.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(with[k].map, without[k].map);
        EXPECT_EQ(with[k].flags, without[k].flags);
    }
    srfit4FreMergeFitMemo(&memo);
}

}  // namespace

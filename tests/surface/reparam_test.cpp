// Re-parameterisation of the simple surfaces: which regions take part, the acceptance rules, and
// the replaced surface against the mesh.
#include "surface/reparam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "tests/surface/simple_fixtures.h"

using namespace simplefix;

namespace {

TEST(ReparamRules, FormValuesMayGrowByHalfAndNoMore) {
    struct Case {
        double uf, vf;  // refit's form values against stored 2.0 and 4.0
        bool pass;
    };
    const Case cases[] = {
        {3.0, 6.0, true},                // exactly 1.5 times
        {3.0 * (1 + 1e-9), 6.0, false},  // u slightly above
        {3.0, 6.0 * (1 + 1e-9), false},  // v slightly above
        {1.0, 1.0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(srfit3ChkReparamForm(c.uf, c.vf, 2.0, 4.0), c.pass) << c.uf << " " << c.vf;
}

TEST(ReparamRules, DistanceTestOfEachVariant) {
    struct Case {
        int variant;
        double mean, max;  // refit's, against stored mean 0.2 and max 1.0
        bool pass;
    };
    const Case cases[] = {
        {1, 0.2, 1.0, true},  // equal values pass
        {1, 0.2 * (1 + 1e-9), 0.5, false},
        {1, 0.1, 1.0 + 1e-9, false},
        {4, 5.0, 0.5, true},  // half the largest distance; the mean is not tested
        {4, 0.1, 0.5 * (1 + 1e-9), false},
        {1, 0.0, 0.0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(srfit3ChkReparamDist(c.variant, c.mean, c.max, 0.2, 1.0), c.pass)
            << c.variant << " " << c.mean << " " << c.max;
    }
    // A plane or polynomial copy stores 0 and 0: only an exact refit could pass.
    EXPECT_FALSE(srfit3ChkReparamDist(1, 1e-12, 1e-12, 0.0, 0.0));
    EXPECT_FALSE(srfit3ChkReparamDist(4, 1e-12, 1e-12, 0.0, 0.0));
}

// A cylinder piece of radius 10 (12 x 8 quads, 117 vertices) as one region with its simple
// surface from the stage.
struct Reparam {
    SimpleRun r{gridMesh(12, 8,
                         [](int i, int j) {
                             const double a = 1.2 * i / 12.0;
                             return Point3{10.0 * std::cos(a), 10.0 * std::sin(a), 1.0 * j};
                         })
                    .mesh,
                1, [](int) { return 1; }};
    PolygonSet set;
    std::vector<Projector> proj = std::vector<Projector>(2);
    std::vector<uint8_t> change = std::vector<uint8_t>(2, 9);

    Reparam() {
        EXPECT_EQ(r.run(2, 0), 0);
        srfitInitPolygonSet(&set);
        EXPECT_EQ(srfitGenPolygonSet(r.mesh.loop.num, 1, r.map.data(), &set), 0);
    }
    ~Reparam() { srfitFrePolygonSet(&set); }

    std::string run(int variant) {
        TraceLog log({26233});
        const int status =
            variant == 4
                ? srfit3OptmzSimpleSurface4(r.mesh, 1, r.flags.data(), r.table.frames.data(),
                                            proj.data(), set, r.table.flags.data(), change.data(),
                                            r.table.simplesrf.data(), r.stat.data())
                : srfit3OptmzSimpleSurface(r.mesh, 1, r.flags.data(), r.table.frames.data(),
                                           proj.data(), set, r.table.flags.data(), change.data(),
                                           r.table.simplesrf.data(), r.stat.data());
        EXPECT_EQ(status, 0);
        return log.text();
    }
};

bool sameSurface(const Bsf& a, const Bsf& b) {
    return a.cp.size() == b.cp.size() &&
           std::memcmp(a.cp.data(), b.cp.data(), a.cp.size() * sizeof(double)) == 0 &&
           a.knotu == b.knotu && a.knotv == b.knotv;
}

TEST(ReparamSimpleSurface, ExactStoredFitsAndPlainFramesAreNeverReplaced) {
    for (int variant : {1, 4}) {
        for (int kind : {12, 1, 0}) {
            Reparam t;
            ASSERT_EQ(t.r.table.flags[1], 1);
            // What the plane and the polynomial copy store.
            t.r.stat[1].meanerr = 0.0;
            t.r.stat[1].maxerr = 0.0;
            t.proj[1].paraform = kind;
            Bsf before;
            cagdCopyBsf(t.r.table.simplesrf[1], &before);
            const std::string text = t.run(variant);
            EXPECT_EQ(text.find("<change=>"), std::string::npos) << variant << " " << kind;
            EXPECT_EQ(text.find("<paraform=>") != std::string::npos, kind > 1)
                << variant << " " << kind;
            EXPECT_TRUE(sameSurface(before, t.r.table.simplesrf[1])) << variant << " " << kind;
            EXPECT_EQ(t.change[1], 0);
            EXPECT_EQ(t.change[0], 0);
        }
    }
}

TEST(ReparamSimpleSurface, AcceptedRefitReplacesTheSurfaceInModelCoordinates) {
    for (int variant : {1, 4}) {
        Reparam t;
        t.proj[1].paraform = 12;
        SimpleSurfProp& st = t.r.stat[1];
        st.meanerr = st.maxerr = st.uform = st.vform = 1e9;  // anything passes
        const std::string text = t.run(variant);
        EXPECT_NE(text.find("<change=>           1"), std::string::npos) << variant;
        EXPECT_EQ(t.change[1], 1);
        EXPECT_EQ(st.npoint, 117);
        EXPECT_LE(st.meanerr, st.maxerr);
        EXPECT_LT(st.maxerr, 0.05) << variant;
        const Bsf& s = t.r.table.simplesrf[1];
        double uf = 0.0, vf = 0.0;
        ASSERT_EQ(cagd2CalcFormPropBsf(s, &uf, &vf), 0);
        EXPECT_NEAR(st.uform, uf, 1e-9);
        EXPECT_NEAR(st.vform, vf, 1e-9);
        // Every vertex lies within the stored largest distance of the new surface (a foot point is
        // never farther than the point at the fit's own parameters).
        for (int v = 0; v < t.r.mesh.vrtx.num; v++) {
            const auto p = vertex(t.r.mesh, v);
            double uv[2], foot[3];
            ASSERT_EQ(cagdProjPntBsfInit(s, p.data(), uv, foot), 0);
            ASSERT_EQ(cagdProjPntBsf(s, p.data(), uv, foot), 0);
            EXPECT_LE(std::hypot(foot[0] - p[0], foot[1] - p[1], foot[2] - p[2]), st.maxerr + 1e-9)
                << v;
        }
    }
}

}  // namespace

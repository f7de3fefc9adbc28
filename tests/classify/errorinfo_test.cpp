// Error information: flat and high tolerances measured on fragments whose proxy errors are known
// in closed form, the selections by curvature order, the caps, and the per-fragment angle
// tolerances.
//
// Every fragment is a hexagonal pyramid: six triangles about an apex of height h over a unit
// hexagon in z = 0. Its seven vertices give a plane flex proxy through their mean, z = h / 7, so
// each triangle's centre (at height h / 3) lies 4h / 21 from it, and each face is tilted by
// atan(2h / √3) against it.
#include "classify/errorinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kTraceErrorInfo = 26525;
// The stored polygon normals are single precision: angles near 0 carry errors of about 1e-5
// degrees.
constexpr double kAngTol = 1e-4;

double pyramidDistance(double h) {
    return 4.0 * h / 21.0;
}
double pyramidAngle(double h) {
    return std::atan(2.0 * h / std::sqrt(3.0)) * 180.0 / std::numbers::pi;
}

// nfrag pyramids laid out on a grid, fragment f with apex height height[f] (entry 0 unused).
struct Pyramids {
    int nfrag;
    std::vector<double> height;
    NamedMesh g;
    PolygonProp prop{};
    std::vector<int> fragOf;
    PolygonSet set;
    std::vector<unsigned char> flags;
    std::vector<FragProp> fprop;

    explicit Pyramids(const std::vector<double>& h) : nfrag(static_cast<int>(h.size()) - 1) {
        height = h;
        std::vector<double> f;
        std::vector<int> facetFrag;
        for (int k = 1; k <= nfrag; k++) {
            const double cx = 3.0 * (k % 40), cy = 3.0 * (k / 40);
            for (int i = 0; i < 6; i++) {
                const double a0 = std::numbers::pi / 3.0 * i, a1 = std::numbers::pi / 3.0 * (i + 1);
                f.insert(f.end(), {cx, cy, h[static_cast<size_t>(k)]});
                f.insert(f.end(), {cx + std::cos(a0), cy + std::sin(a0), 0.0});
                f.insert(f.end(), {cx + std::cos(a1), cy + std::sin(a1), 0.0});
                facetFrag.push_back(k);
            }
        }
        g = buildNamed(f);
        const size_t n = static_cast<size_t>(g.mesh.loop.num);
        prop.area.resize(n);
        prop.center.resize(n);
        prop.normal.resize(n);
        poly2CalcLoopNormArea(g.mesh, prop.area.data(), prop.center.data(), prop.normal.data());
        fragOf.assign(n, 0);
        for (size_t i = 0; i < facetFrag.size() && i + 1 < n; i++) fragOf[i + 1] = facetFrag[i];
        srfitGenPolygonSet(g.mesh.loop.num, nfrag, fragOf.data(), &set);
        flags.assign(static_cast<size_t>(nfrag) + 1, 1);
        flags[0] = 0;
        fprop.assign(static_cast<size_t>(nfrag) + 1, FragProp{});
    }

    bool built() const { return g.status == 0 && g.mesh.loop.num == 6 * nfrag + 1; }
};

// The flagged fragments of p in ascending magnitude order.
std::vector<int> sortedFlagged(const Pyramids& p) {
    std::vector<int> f;
    for (int i = 1; i <= p.nfrag; i++)
        if (p.flags[static_cast<size_t>(i)] != 0) f.push_back(i);
    std::sort(f.begin(), f.end(), [&p](int a, int b) {
        return std::fabs(p.fprop[static_cast<size_t>(a)].curv) <
               std::fabs(p.fprop[static_cast<size_t>(b)].curv);
    });
    return f;
}

// The expected mean distance and angle over the fragments at sorted positions [from, to).
void expectedMeans(const Pyramids& p, const std::vector<int>& order, int from, int to, double* d,
                   double* a) {
    *d = *a = 0.0;
    for (int i = from; i < to; i++) {
        const double h = p.height[static_cast<size_t>(order[static_cast<size_t>(i)])];
        *d += pyramidDistance(h);
        *a += pyramidAngle(h);
    }
    *d /= to - from;
    *a /= to - from;
}

// The real value of the first "<label>" line of routine `name` in the log; NaN when absent.
double tracedReal(const std::string& log, const std::string& name, const std::string& label) {
    const std::string key = "*" + name + "*";
    size_t pos = 0;
    while ((pos = log.find(key, pos)) != std::string::npos) {
        const size_t eol = log.find('\n', pos);
        const std::string line = log.substr(pos, eol - pos);
        const size_t at = line.find("<" + label + ">");
        if (at != std::string::npos) return std::atof(line.c_str() + at + label.size() + 2);
        pos = eol;
    }
    return std::nan("");
}

// The fixture of a case: m flagged fragments of distinct magnitudes 0.01 .. 0.01 m given in a
// scrambled order with alternating signs, the fragment of sorted rank r (1-based) with apex
// height h0 + dh r; two more fragments are unflagged, with the smallest and the largest
// magnitudes and a steep apex.
Pyramids makeCase(int m, double h0, double dh) {
    std::vector<int> rank(static_cast<size_t>(m) + 3, 0);
    std::vector<double> h(static_cast<size_t>(m) + 3, 0.0);
    for (int f = 1; f <= m; f++) {
        rank[static_cast<size_t>(f)] = (f * 37) % m + 1;  // 37 is prime to every m used
        h[static_cast<size_t>(f)] = h0 + dh * rank[static_cast<size_t>(f)];
    }
    h[static_cast<size_t>(m) + 1] = h[static_cast<size_t>(m) + 2] = 0.8;
    Pyramids p(h);
    for (int f = 1; f <= m; f++)
        p.fprop[static_cast<size_t>(f)].curv =
            (f % 2 ? -0.01 : 0.01) * rank[static_cast<size_t>(f)];
    p.fprop[static_cast<size_t>(m) + 1].curv = 1e-6;
    p.fprop[static_cast<size_t>(m) + 2].curv = 1e6;
    p.flags[static_cast<size_t>(m) + 1] = p.flags[static_cast<size_t>(m) + 2] = 0;
    return p;
}

}  // namespace

// The selections and their tolerances: the flat one holds trunc(0.15 m) fragments (all when that
// is 0, at most 64), the high one trunc(0.05 m) (all when 0); the values are the k-th smallest
// and the (m - k + 1)-th smallest magnitudes; the means are those of the selected pyramids; the
// stored high tolerances are capped at twice the flat ones while the log keeps them uncapped.
TEST(ErrorInfo, SelectionsAndTolerances) {
    struct Case {
        int m;
        double h0, dh;  // apex heights by rank
        int kflat, khigh;
        bool capped;  // the high distance exceeds twice the flat one
    };
    const Case cases[] = {
        {200, 0.05, 0.001, 30, 10, true},    // high means above twice the flat ones: capped
        {200, 0.1, 0.0001, 30, 10, false},   // not capped
        {1000, 0.05, 0.0002, 64, 50, true},  // flat selection capped at 64 (150 before)
        {19, 0.05, 0.01, 2, 19, true},       // trunc(0.95) = 0: the high selection takes all
        {6, 0.05, 0.01, 6, 6, false},        // both selections take all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "m = " << c.m << " h0 = " << c.h0);
        Pyramids p = makeCase(c.m, c.h0, c.dh);
        ASSERT_TRUE(p.built());
        const std::vector<int> order = sortedFlagged(p);
        ASSERT_EQ(static_cast<int>(order.size()), c.m);
        TempDir dir;
        openTraceLog(dir.file("err.log"), {kTraceErrorInfo});
        std::vector<double> angtol(static_cast<size_t>(p.nfrag) + 1, -1.0);
        ErrorInfo e{};
        const int status =
            srfit2CalceErrorInfo(p.g.mesh, p.prop, p.nfrag, p.flags.data(), p.fragOf.data(), p.set,
                                 p.fprop.data(), angtol.data(), &e);
        traceReset();
        ASSERT_EQ(status, 0);
        double fd, fa, hd, ha;
        expectedMeans(p, order, 0, c.kflat, &fd, &fa);
        expectedMeans(p, order, c.m - c.khigh, c.m, &hd, &ha);
        EXPECT_EQ(hd > 2 * fd, c.capped);
        EXPECT_NEAR(e.flatdistol, fd, 1e-9);
        EXPECT_NEAR(e.flatangtol, fa, kAngTol);
        EXPECT_DOUBLE_EQ(e.flatvalue, 0.01 * c.kflat);
        EXPECT_NEAR(e.highdistol, std::min(hd, 2 * fd), 1e-9);
        EXPECT_NEAR(e.highangtol, std::min(ha, 2 * fa), kAngTol);
        EXPECT_DOUBLE_EQ(e.highvalue, 0.01 * (c.m - c.khigh + 1));
        const std::string log = readFile(dir.file("err.log"));
        const std::string name = "srfit2CalceErrorInfo";
        EXPECT_NEAR(tracedReal(log, name, "flatdistol="), fd, 1e-7);
        EXPECT_NEAR(tracedReal(log, name, "flatvalue="), 0.01 * c.kflat, 1e-7);
        EXPECT_NEAR(tracedReal(log, name, "highdistol="), hd, 1e-7);  // before the cap
        EXPECT_NEAR(tracedReal(log, name, "highangtol="), ha, kAngTol);
        EXPECT_NEAR(tracedReal(log, "srfit2CalceErrorHighTol", "meandist="), hd, 1e-7);
        EXPECT_NEAR(tracedReal(log, "srfit2CalceErrorFlatTol", "meanangl="), fa, kAngTol);
        // Per-fragment angle tolerances.
        EXPECT_EQ(angtol[0], 0.0);
        for (int f = 1; f <= p.nfrag; f++) {
            const double cf = std::fabs(p.fprop[static_cast<size_t>(f)].curv);
            double want;
            if (p.flags[static_cast<size_t>(f)] == 0)
                want = 0.0;
            else if (e.highvalue - e.flatvalue < 1e-5 || cf < e.flatvalue)
                want = e.flatangtol;
            else if (cf > e.highvalue)
                want = e.highangtol;
            else
                want = e.flatangtol + (cf - e.flatvalue) / (e.highvalue - e.flatvalue) *
                                          (e.highangtol - e.flatangtol);
            EXPECT_NEAR(angtol[static_cast<size_t>(f)], want, 1e-12) << "fragment " << f;
        }
    }
}

// Angle tolerances at the ends of the band: a fragment exactly at flatvalue gets flatangtol, one
// exactly at highvalue highangtol, one halfway the mean of the two; with at most 19 fragments
// every fragment gets flatangtol.
TEST(ErrorInfo, AngleToleranceByCurvature) {
    Pyramids p = makeCase(200, 0.05, 0.001);
    ASSERT_TRUE(p.built());
    std::vector<double> angtol(static_cast<size_t>(p.nfrag) + 1, -1.0);
    ErrorInfo e{};
    ASSERT_EQ(srfit2CalceErrorInfo(p.g.mesh, p.prop, p.nfrag, p.flags.data(), p.fragOf.data(),
                                   p.set, p.fprop.data(), angtol.data(), &e),
              0);
    ASSERT_GT(e.highangtol, e.flatangtol);
    const std::vector<int> order = sortedFlagged(p);
    // Ranks 30 (flatvalue 0.30), 191 (highvalue 1.91), 1 (below), 200 (above).
    EXPECT_DOUBLE_EQ(angtol[static_cast<size_t>(order[29])], e.flatangtol);
    EXPECT_DOUBLE_EQ(angtol[static_cast<size_t>(order[190])], e.highangtol);
    EXPECT_DOUBLE_EQ(angtol[static_cast<size_t>(order[0])], e.flatangtol);
    EXPECT_DOUBLE_EQ(angtol[static_cast<size_t>(order[199])], e.highangtol);
    // Rank 110: magnitude 1.10, halfway between 0.30 and 1.91 less 0.005.
    const double t = (1.10 - 0.30) / (1.91 - 0.30);
    EXPECT_NEAR(angtol[static_cast<size_t>(order[109])],
                e.flatangtol + t * (e.highangtol - e.flatangtol), 1e-12);
    EXPECT_EQ(angtol[static_cast<size_t>(p.nfrag)], 0.0);  // unflagged

    for (const int m : {19, 10, 1}) {
        SCOPED_TRACE(testing::Message() << "m = " << m);
        Pyramids q = makeCase(m, 0.05, 0.02);
        ASSERT_TRUE(q.built());
        std::vector<double> tol(static_cast<size_t>(q.nfrag) + 1, -1.0);
        ErrorInfo eq{};
        ASSERT_EQ(srfit2CalceErrorInfo(q.g.mesh, q.prop, q.nfrag, q.flags.data(), q.fragOf.data(),
                                       q.set, q.fprop.data(), tol.data(), &eq),
                  0);
        EXPECT_LE(eq.highvalue, eq.flatvalue);
        for (int f = 1; f <= m; f++) EXPECT_EQ(tol[static_cast<size_t>(f)], eq.flatangtol);
    }
}

// Nothing to measure: without flagged fragments every tolerance is 0; flagged fragments without
// polygons give zero tolerances rather than a division by zero.
TEST(ErrorInfo, NothingToMeasureGivesZeros) {
    Pyramids p = makeCase(8, 0.05, 0.01);
    ASSERT_TRUE(p.built());
    struct Case {
        const char* what;
        std::vector<unsigned char> flags;
        int nfrag;
    };
    // nfrag 13: fragments 11..13 exist in no polygon.
    std::vector<FragProp> fprop = p.fprop;
    fprop.resize(14);
    for (int f = 11; f <= 13; f++) fprop[static_cast<size_t>(f)].curv = 0.1 * f;
    std::vector<unsigned char> none(14, 0), empty(14, 0);
    empty[11] = empty[12] = empty[13] = 1;
    const Case cases[] = {{"no flag", none, 13}, {"no polygon", empty, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> angtol(14, -1.0);
        ErrorInfo e{1, 1, 1, 1, 1, 1};
        ASSERT_EQ(srfit2CalceErrorInfo(p.g.mesh, p.prop, c.nfrag, c.flags.data(), p.fragOf.data(),
                                       p.set, fprop.data(), angtol.data(), &e),
                  0);
        EXPECT_EQ(e.flatdistol, 0.0);
        EXPECT_EQ(e.flatangtol, 0.0);
        EXPECT_EQ(e.highdistol, 0.0);
        EXPECT_EQ(e.highangtol, 0.0);
        for (double t : angtol) EXPECT_EQ(t, 0.0);
    }
}

// A fragment-map value outside 0..nfrag makes the proxy grouping fail: its status is returned,
// the outputs of the measurement stay 0 and the angle tolerances are not touched.
TEST(ErrorInfo, BadFragmentMapIsReported) {
    Pyramids p = makeCase(8, 0.05, 0.01);
    ASSERT_TRUE(p.built());
    p.fragOf[3] = p.nfrag + 5;
    double d = -1, a = -1, v = -1;
    EXPECT_EQ(srfit2CalceErrorFlatTol(p.g.mesh, p.prop, p.nfrag, p.flags.data(), p.fragOf.data(),
                                      p.set, p.fprop.data(), 0.15, &d, &a, &v),
              2);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(v, 0.0);
    std::vector<double> angtol(static_cast<size_t>(p.nfrag) + 1, -1.0);
    ErrorInfo e{};
    EXPECT_EQ(srfit2CalceErrorInfo(p.g.mesh, p.prop, p.nfrag, p.flags.data(), p.fragOf.data(),
                                   p.set, p.fprop.data(), angtol.data(), &e),
              2);
    EXPECT_EQ(angtol[1], -1.0);
}

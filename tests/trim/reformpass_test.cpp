// The base-surface check-and-repair passes: which steps run, their thresholds, the progress and
// skip rules, a replaced base and its orientation, and a tilted box face brought back onto the
// mesh and read back from IGES.
#include "trim/reformpass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/project.h"
#include "bspline/records.h"
#include "bspline/uvloop.h"
#include "export/iges/exporter.h"
#include "mesh/build.h"
#include "mesh/walk.h"
#include "runtime/genprm.h"
#include "runtime/params.h"
#include "surface/simplesurf.h"
#include "tests/support/cad_fixtures.h"
#include "tests/support/oracle.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"
#include "tests/trim/base_fixtures.h"
#include "tests/trim/trace_support.h"
#include "trim/basecheck.h"

namespace {

using basetest::planeBsf;
using basetest::squareCurves;
using basetest::trimOf;
using trimtest::countOf;
using trimtest::labelOf;

// The run's default settings of the keys the passes read.
GenParam defaultGen() {
    GenParam g;
    g.mintol = 0.01;
    g.minang = 0.0038053;
    g.maxtol = 0.1;
    g.baserate = 1.05;
    g.widerate = 1.07;
    g.unitlen = 0.2;
    g.maxband = 25.6;
    g.highrate = 8.0;
    g.lowrate = 4.0;
    g.normalrate = 2.0;
    return g;
}

SubParam subLevel(int reformlevel) {
    SubParam s;
    s.reformlevel = reformlevel;
    return s;
}

// A 10 x 10 vertex grid of 162 triangles in z = 0 (vertex i + 10 j at (i, j, 0)), one region.
struct Grid {
    MeshData mesh;
    std::vector<int> regionmap;
    Grid() {
        std::vector<double> v;
        for (int j = 0; j < 10; j++)
            for (int i = 0; i < 10; i++) v.insert(v.end(), {double(i), double(j), 0.0});
        std::vector<int> tri;
        for (int j = 0; j < 9; j++)
            for (int i = 0; i < 9; i++) {
                const int a = i + 10 * j, b = a + 1, c = a + 11, d = a + 10;
                tri.insert(tri.end(), {a, b, c, a, c, d});
            }
        EXPECT_EQ(mesh3GenTopology(100, v.data(), 162, tri.data(), &mesh), 0);
        regionmap.assign(static_cast<size_t>(mesh.loop.num), 1);
        regionmap[0] = 0;
    }
    ~Grid() { mesh3FreMeshData(&mesh); }
};

// The simple-surface table of n regions, each with the given frame and simple surface.
SimpleSurface simpleTable(int n, const double origin[3], const double x[3], const double y[3],
                          const double z[3], const Bsf& simple) {
    SimpleSurface t;
    srfit3AlcSimpleSurface(n, &t);
    for (int i = 1; i <= n; i++) {
        RegionProp& rp = t.frames[static_cast<size_t>(i)];
        for (int k = 0; k < 3; k++) {
            rp.origin[k] = origin[k];
            rp.axisX[k] = x[k];
            rp.axisY[k] = y[k];
            rp.axisZ[k] = z[k];
        }
        t.flags[static_cast<size_t>(i)] = 1;
        cagdCopyBsf(simple, &t.simplesrf[static_cast<size_t>(i)]);
    }
    return t;
}

const double kOrigin[3] = {4.5, 4.5, 0.0};
const double kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1};

// The passes by number.
int runPass(int pass, const Grid& g, const GenParam& gen, int level, const SimpleSurface& simple,
            const std::vector<unsigned char>& marks, int numsurf,
            const std::vector<unsigned char>& flags, std::vector<TrimSurface>* tbsf) {
    if (pass == 2)
        return superReformTrimSurface2(g.mesh, 1, g.regionmap, gen, simple, marks, numsurf, flags,
                                       tbsf);
    if (pass == 3)
        return superReformTrimSurface3(g.mesh, 1, g.regionmap, gen, subLevel(level), simple, marks,
                                       numsurf, flags, tbsf);
    return superReformTrimSurface5(g.mesh, 1, g.regionmap, gen, subLevel(level), simple, marks,
                                   numsurf, flags, tbsf);
}

class ReformPass : public trimtest::TraceTest {};

TEST_F(ReformPass, StepsFollowThePassAndTheReformLevel) {
    const struct {
        int pass;
        int level;
        std::vector<int> checks;
    } cases[] = {
        {3, 0, {2, 3}}, {3, 3, {2, 3, 4, 5, 6}}, {3, -1, {2, 3, 4}},      {3, 1, {2, 3, 4}},
        {5, 0, {2, 3}}, {5, 3, {2, 3, 4, 5}},    {2, 0, {1, 2, 3, 4, 5}}, {2, 3, {1, 2, 3, 4, 5}},
    };
    Grid g;
    const Bsf base = planeBsf(3, 2, 2, 9.0);
    const SimpleSurface simple = simpleTable(1, kOrigin, kX, kY, kZ, base);
    const std::vector<unsigned char> marks(100, 1), flags = {0, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pass " << c.pass << " level " << c.level);
        traceReset();
        traceOpen("", dir().file("run.log").c_str());
        traceOn(26225);
        std::vector<TrimSurface> tbsf(2);
        tbsf[1] = trimOf(base, squareCurves(1.0, 8.0, 0.0, 2));
        EXPECT_EQ(runPass(c.pass, g, defaultGen(), c.level, simple, marks, 1, flags, &tbsf), 0);
        const std::string text = log();
        for (int k = 1; k <= 6; k++) {
            const bool expected = std::find(c.checks.begin(), c.checks.end(), k) != c.checks.end();
            char line[32];
            std::snprintf(line, sizeof line, "<check%d>  %10d\n", k, 1);
            EXPECT_EQ(countOf(text, line), expected ? 1 : 0) << k;
        }
        EXPECT_EQ(text.find("lost_surface"), std::string::npos);
        EXPECT_EQ(countOf(text, labelOf("reformlevel=")), c.pass == 2 ? 0 : 1);
        cagdFreTbsf(&tbsf[1]);
    }
    SimpleSurface s = simple;
    srfit3FreSimpleTables(nullptr, nullptr, &s, nullptr);
}

TEST_F(ReformPass, ProgressSpreadsAndSkippedSurfacesWriteLittle) {
    // Six surfaces, of which only surface 1 has polygons: 2 and 3 flagged, the rest not.
    Grid g;
    traceReset();
    traceOpen(dir().file("run_progress.txt").c_str(), dir().file("run.log").c_str());
    traceOn(26225);
    const Bsf base = planeBsf(3, 2, 2, 9.0);
    const SimpleSurface simple = simpleTable(6, kOrigin, kX, kY, kZ, base);
    std::vector<unsigned char> marks(100, 0);
    for (int v : {0, 11, 22, 33, 44, 55, 66}) marks[static_cast<size_t>(v)] = 1;  // 7 points
    const std::vector<unsigned char> flags = {0, 1, 1, 1, 0, 0, 0};
    std::vector<TrimSurface> tbsf(7);
    for (int i = 1; i <= 3; i++)
        tbsf[static_cast<size_t>(i)] = trimOf(base, squareCurves(1, 8, 0, 2));
    tbsf[3].nouter = 0;  // no outer loop: no fit data
    const std::vector<double> before = tbsf[1].bsf.cp;
    EXPECT_EQ(superReformTrimSurface5(g.mesh, 6, g.regionmap, defaultGen(), subLevel(3), simple,
                                      marks, 6, flags, &tbsf),
              0);
    const std::string text = log();
    for (int i : {1, 2, 3}) EXPECT_EQ(countOf(text, trimtest::intLine("*isurf=", i)), 1) << i;
    EXPECT_EQ(countOf(text, labelOf("*isurf=")), 3);
    EXPECT_EQ(countOf(text, trimtest::intLine("nump=", 7)), 1);  // surface 1
    EXPECT_EQ(countOf(text, trimtest::intLine("nump=", 0)), 1);  // surface 2: no polygons
    EXPECT_EQ(countOf(text, labelOf("nump=")), 2);
    EXPECT_EQ(text.find("<check"), std::string::npos);
    EXPECT_EQ(tbsf[1].bsf.cp, before);

    const std::string progress = readFile(dir().file("run_progress.txt"));
    for (int step = 88; step <= 92; step++) {
        char head[16];
        std::snprintf(head, sizeof head, "TRACE@%05d", step * 10);
        EXPECT_EQ(countOf(progress, head), 1) << step;
    }
    EXPECT_EQ(countOf(progress, "superReformTrimSurface5"), 5);

    // A region map or marks shorter than the mesh: nothing is examined.
    const std::vector<int> shortmap(3, 1);
    EXPECT_EQ(superReformTrimSurface5(g.mesh, 6, shortmap, defaultGen(), subLevel(3), simple, marks,
                                      6, flags, &tbsf),
              4);
    const std::vector<unsigned char> shortmarks(10, 1);
    EXPECT_EQ(superReformTrimSurface2(g.mesh, 6, g.regionmap, defaultGen(), simple, shortmarks, 6,
                                      flags, &tbsf),
              4);
    for (auto& t : tbsf) cagdFreTbsf(&t);
    SimpleSurface s = simple;
    srfit3FreSimpleTables(nullptr, nullptr, &s, nullptr);
}

// The signed area of the outer loop's samples in the parameters of the base surface.
double outerArea(const TrimSurface& t) {
    std::vector<double> uv;
    for (const LoopCurve& lc : t.outer.tbcv)
        for (int k = 0; k < 8; k++) {
            double p[3], q[2] = {0, 0};
            cagdEvalBcv(lc.bcv, lc.para[0] + (lc.para[1] - lc.para[0]) * k / 8, p);
            cagdProjPntBsf2(t.bsf, p, q);
            uv.insert(uv.end(), {q[0], q[1]});
        }
    const size_t n = uv.size() / 2;
    double a = 0.0;
    for (size_t i = 0; i < n; i++) {
        const size_t j = (i + 1) % n;
        a += uv[2 * i] * uv[2 * j + 1] - uv[2 * j] * uv[2 * i + 1];
    }
    return 0.5 * a;
}

TEST_F(ReformPass, TooManyControlsAtEqualityAndTheReplacedBase) {
    // A 2 x 2 base has too many controls for up to 16 * 2 * 2 = 64 base points. The region frame
    // swaps x and y, so the new base's parameters run clockwise around the loop until the
    // trimmed surface is built again around it.
    Grid g;
    const Bsf base = planeBsf(3, 2, 2, 9.0);
    const double x[3] = {0, 1, 0}, y[3] = {1, 0, 0}, z[3] = {0, 0, -1};
    const SimpleSurface simple = simpleTable(1, kOrigin, x, y, z, base);
    const std::vector<unsigned char> flags = {0, 1};
    const double tol[2] = {0.01, 0.0038053};
    for (const int nump : {64, 65}) {
        SCOPED_TRACE(nump);
        traceReset();
        traceOpen("", dir().file("run.log").c_str());
        traceOn(26225);
        std::vector<unsigned char> marks(100, 0);
        for (int v = 0; v < nump; v++) marks[static_cast<size_t>(v)] = 1;
        std::vector<TrimSurface> tbsf(2);
        tbsf[1] = trimOf(base, squareCurves(1.0, 8.0, 0.0, 2));
        tbsf[1].upara[0] = tbsf[1].vpara[0] = 0.2;
        tbsf[1].upara[1] = tbsf[1].vpara[1] = 0.8;
        ASSERT_EQ(cagdGenUVlop(&tbsf[1], tol), 0);
        ASSERT_EQ(tbsf[1].outer.nuv, 4);
        const std::vector<int> line = tbsf[1].outer.line;
        EXPECT_EQ(superReformTrimSurface5(g.mesh, 1, g.regionmap, defaultGen(), subLevel(0), simple,
                                          marks, 1, flags, &tbsf),
                  0);
        const std::string text = log();
        const TrimSurface& t = tbsf[1];
        if (nump == 64) {
            EXPECT_EQ(countOf(text, "<***warning3=>  too_many_controls\n"), 1);
            EXPECT_EQ(t.upara[0], t.bsf.brku.front());
            EXPECT_EQ(t.upara[1], t.bsf.brku[static_cast<size_t>(t.bsf.nsgmu)]);
            EXPECT_EQ(t.vpara[0], t.bsf.brkv.front());
            EXPECT_EQ(t.vpara[1], t.bsf.brkv[static_cast<size_t>(t.bsf.nsgmv)]);
            EXPECT_NE(t.bsf.cp, base.cp);
            EXPECT_GT(outerArea(t), 0.0);  // counter-clockwise in the new parameters
            EXPECT_EQ(t.outer.nuv, 0);     // the old base's parameter curves are gone
            EXPECT_EQ(t.outer.n3d, 4);
            EXPECT_EQ(t.outer.line, line);
        } else {
            EXPECT_EQ(text.find("too_many_controls"), std::string::npos);
            EXPECT_EQ(t.bsf.cp, base.cp);
            EXPECT_EQ(t.upara[0], 0.2);
            EXPECT_EQ(t.outer.nuv, 4);
        }
        cagdFreTbsf(&tbsf[1]);
    }
    SimpleSurface s = simple;
    srfit3FreSimpleTables(nullptr, nullptr, &s, nullptr);
}

TEST_F(ReformPass, OutOfZoneTiers) {
    // Eight base points around (4, 4) against a 4 x 4 plane net from (0, 0) to (8, 8): the base
    // rate r decides the tier against highrate and lowrate.
    Grid g;
    const Bsf base = planeBsf(1, 1, 1, 8.0);
    const SimpleSurface simple = simpleTable(1, kOrigin, kX, kY, kZ, planeBsf(3, 1, 1, 8.0));
    std::vector<unsigned char> marks(100, 0);
    for (int v : {33, 34, 35, 43, 45, 53, 54, 55}) marks[static_cast<size_t>(v)] = 1;
    std::vector<double> pts;
    for (int v : {33, 34, 35, 43, 45, 53, 54, 55})
        pts.insert(pts.end(), {v % 10 * 1.0, v / 10 * 1.0, 0});
    double rate = 0.0;
    superCheckBaseSurface(base, 8, pts.data(), &rate);
    ASSERT_GT(rate, 2.0);
    const struct {
        double high, low;
        const char* warning;
    } cases[] = {
        {rate, 0.5 * rate, "<***warning2=>  outzone_over\n"},
        {rate * (1 - 1e-12), 0.5 * rate, "<***warning2=>  outzone_over8\n"},
        {2 * rate, rate, nullptr},
    };
    const std::vector<unsigned char> flags = {0, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.high);
        traceReset();
        traceOpen("", dir().file("run.log").c_str());
        traceOn(26225);
        GenParam gen = defaultGen();
        gen.highrate = c.high;
        gen.lowrate = c.low;
        std::vector<TrimSurface> tbsf(2);
        tbsf[1] = trimOf(base, squareCurves(3.0, 5.0, 0.0, 1));
        EXPECT_EQ(superReformTrimSurface5(g.mesh, 1, g.regionmap, gen, subLevel(0), simple, marks,
                                          1, flags, &tbsf),
                  0);
        const std::string text = log();
        EXPECT_EQ(countOf(text, "outzone_over"), c.warning ? 1 : 0);
        if (c.warning) {
            EXPECT_EQ(countOf(text, c.warning), 1);
            EXPECT_EQ(countOf(text, labelOf("avetol=")), 1);
        }
        cagdFreTbsf(&tbsf[1]);
    }
    SimpleSurface s = simple;
    srfit3FreSimpleTables(nullptr, nullptr, &s, nullptr);
}

TEST_F(ReformPass, OutOfZoneWithoutProjectedPointsChangesNothing) {
    // A base whose weights do not match its net cannot be evaluated: no base point projects, so
    // there is no tolerance and the step ends after its warning.
    Grid g;
    Bsf base = planeBsf(1, 1, 1, 90.0);
    for (double& c : base.cp) c -= 40.0;
    base.nwgtu = 3;
    base.nwgtv = 1;
    base.wgt.assign(3, 1.0);
    const SimpleSurface simple = simpleTable(1, kOrigin, kX, kY, kZ, planeBsf(3, 1, 1, 9.0));
    const std::vector<unsigned char> marks(100, 1), flags = {0, 1};
    std::vector<TrimSurface> tbsf(2);
    tbsf[1] = trimOf(base, squareCurves(1.0, 8.0, 0.0, 1));
    EXPECT_EQ(superReformTrimSurface5(g.mesh, 1, g.regionmap, defaultGen(), subLevel(0), simple,
                                      marks, 1, flags, &tbsf),
              0);
    const std::string text = log();
    EXPECT_EQ(countOf(text, "<***warning2=>  outzone_over8\n"), 1);
    EXPECT_EQ(text.find("avetol="), std::string::npos);
    EXPECT_EQ(text.find("new_base_surface"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(tbsf[1].bsf.cp, base.cp);
    cagdFreTbsf(&tbsf[1]);
    SimpleSurface s = simple;
    srfit3FreSimpleTables(nullptr, nullptr, &s, nullptr);
}

// An open tube of 24 sides, radius 5.4, height 2 about the z axis (vertex k + 24 j at angle
// k * 15 degrees, height 2 j), one region: a bore that wraps around its axis. Its base is the
// plane through the axis, tilted by 0.01 (u along x, v along z, 4 x 4 segments), the base a
// folded region gets; its outer loop runs round the bottom rim.
struct Tube {
    static constexpr int kSides = 24;
    static constexpr double kRadius = 5.4, kHeight = 2.0;
    MeshData mesh;
    std::vector<int> regionmap;
    std::vector<double> corners;
    Bsf base;
    Tube() {
        for (double z : {0.0, kHeight}) {
            for (int k = 0; k < kSides; k++) {
                const std::vector<double> p = rim(k, z);
                corners.insert(corners.end(), p.begin(), p.end());
            }
        }
        std::vector<int> tri;
        for (int k = 0; k < kSides; k++) {
            const int a = k, b = (k + 1) % kSides, c = b + kSides, d = a + kSides;
            tri.insert(tri.end(), {a, b, c, a, c, d});
        }
        EXPECT_EQ(mesh3GenTopology(2 * kSides, corners.data(), 2 * kSides, tri.data(), &mesh), 0);
        regionmap.assign(static_cast<size_t>(mesh.loop.num), 1);
        regionmap[0] = 0;
        base = planeBsf(3, 4, 4, 1.0);
        for (size_t i = 0; i < base.cp.size(); i += 3) {
            const double u = base.cp[i], v = base.cp[i + 1];
            base.cp[i] = -6.0 + 12.0 * u;
            base.cp[i + 1] = 0.01 * (v - 0.5) * (kHeight + 0.2);
            base.cp[i + 2] = -0.1 + (kHeight + 0.2) * v;
        }
    }
    ~Tube() {
        mesh3FreMeshData(&mesh);
        cagdFreBsf(&base);
    }
    static std::vector<double> rim(int k, double z) {
        const double t = 2.0 * std::numbers::pi * k / kSides;
        return {kRadius * std::cos(t), kRadius * std::sin(t), z};
    }
    TrimSurface trimmed() const {
        std::vector<Bcv> curves(kSides);
        for (int k = 0; k < kSides; k++) {
            const std::vector<double> a = rim(k, 0.0), b = rim(k + 1, 0.0);
            cagdCreLineBcv2(a.data(), b.data(), 1, &curves[static_cast<size_t>(k)]);
        }
        return trimOf(base, curves);
    }
};

// How far the net of s reaches beyond the box of the n points pts.
double reachBeyond(const Bsf& s, int n, const double* pts) {
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], pts[3 * i + k]);
            hi[k] = std::max(hi[k], pts[3 * i + k]);
        }
    double reach = 0.0;
    for (size_t i = 0; i < s.cp.size(); i += 3)
        for (size_t k = 0; k < 3; k++)
            reach = std::max({reach, lo[k] - s.cp[i + k], s.cp[i + k] - hi[k]});
    return reach;
}

TEST_F(ReformPass, TooManyControlsLeavesNoNetRunningAwayFromTheRegion) {
    // Seen from the tilted plane, both walls of the tube fall on the same parameters: the 2 x 2
    // refit of the too-many-controls step fits a net whose control points lie 28 mm beyond the
    // corners' box, more than twice the 10.8 mm part. Without a bound on the part's size the
    // step takes it; with the tube's own size it is refused and the base stays.
    Tube tube;
    TrimSurface t = tube.trimmed();
    ReformFitData fit;
    fit.nump = 2 * Tube::kSides;
    fit.bpnt = tube.corners.data();
    const double x[3] = {1, 0, 0}, y[3] = {0, 0, 1}, z[3] = {0, -1, 0};
    std::copy(x, x + 3, fit.axis[0]);
    std::copy(y, y + 3, fit.axis[1]);
    std::copy(z, z + 3, fit.axis[2]);
    fit.origin[2] = 1.0;
    fit.widen = 0.07;
    ASSERT_EQ(srfit3ReformUnfairBaseSurface(fit, "***warning3=", &t), 0);
    EXPECT_EQ(t.bsf.ncpu, 5);
    EXPECT_GT(reachBeyond(t.bsf, fit.nump, fit.bpnt), 2 * 2 * Tube::kRadius);
    cagdFreTbsf(&t);

    traceReset();
    traceOpen("", dir().file("run.log").c_str());
    traceOn(26225);
    t = tube.trimmed();
    fit.part = 2 * Tube::kRadius;
    ASSERT_EQ(srfit3ReformUnfairBaseSurface(fit, "***warning3=", &t), 0);
    EXPECT_EQ(t.bsf.cp, tube.base.cp);
    EXPECT_EQ(log().find("too_many_controls"), std::string::npos);
    cagdFreTbsf(&t);

    // Every pass measures the part from its mesh and keeps the base. The tiers of the
    // out-of-zone step are set out of reach so that the too-many-controls step meets the base.
    GenParam gen = defaultGen();
    gen.highrate = gen.lowrate = 1e9;
    const double origin[3] = {0, 0, 1};
    const SimpleSurface simple = simpleTable(1, origin, x, y, z, tube.base);
    const std::vector<unsigned char> marks(2 * Tube::kSides, 1), flags = {0, 1};
    for (const int pass : {2, 3, 5}) {
        SCOPED_TRACE(pass);
        traceReset();
        traceOpen("", dir().file("run.log").c_str());
        traceOn(26225);
        std::vector<TrimSurface> tbsf(2);
        tbsf[1] = tube.trimmed();
        const int status =
            pass == 2 ? superReformTrimSurface2(tube.mesh, 1, tube.regionmap, gen, simple, marks, 1,
                                                flags, &tbsf)
            : pass == 3 ? superReformTrimSurface3(tube.mesh, 1, tube.regionmap, gen, subLevel(0),
                                                  simple, marks, 1, flags, &tbsf)
                        : superReformTrimSurface5(tube.mesh, 1, tube.regionmap, gen, subLevel(0),
                                                  simple, marks, 1, flags, &tbsf);
        EXPECT_EQ(status, 0);
        const std::string text = log();
        EXPECT_EQ(countOf(text, trimtest::intLine("nump=", 2 * Tube::kSides)), 1);
        EXPECT_EQ(text.find("too_many_controls"), std::string::npos);
        EXPECT_LT(reachBeyond(tbsf[1].bsf, 2 * Tube::kSides, tube.corners.data()),
                  2 * Tube::kRadius);
        cagdFreTbsf(&tbsf[1]);
    }
    SimpleSurface s = simple;
    srfit3FreSimpleTables(nullptr, nullptr, &s, nullptr);
}

TEST_F(ReformPass, StrayTrimCurvesAreRefittedOntoTheBase) {
    // The base fits the grid; its trim loop runs 0.3 above it. Pass 3 at level 3 refits the
    // curves and keeps the repair; pass 5 has no curve step.
    Grid g;
    const Bsf base = planeBsf(3, 2, 2, 9.0);
    const SimpleSurface simple = simpleTable(1, kOrigin, kX, kY, kZ, base);
    const std::vector<unsigned char> marks(100, 1), flags = {0, 1};
    for (const int pass : {3, 5}) {
        SCOPED_TRACE(pass);
        traceReset();
        traceOpen("", dir().file("run.log").c_str());
        traceOn(26225);
        std::vector<TrimSurface> tbsf(2);
        tbsf[1] = trimOf(base, squareCurves(1.0, 8.0, 0.3, 2));
        EXPECT_EQ(runPass(pass, g, defaultGen(), 3, simple, marks, 1, flags, &tbsf), 0);
        const std::string text = log();
        EXPECT_EQ(text.find("nonfit_surface"), std::string::npos);
        EXPECT_EQ(countOf(text, "<***warning6=>  nonfit_curve\n"), pass == 3 ? 1 : 0);
        EXPECT_EQ(countOf(text, "<***change6>  new_curve\n"), pass == 3 ? 1 : 0);
        double high = 0.0;
        for (const LoopCurve& lc : tbsf[1].outer.tbcv)
            for (int k = 0; k <= 16; k++) {
                double p[3];
                cagdEvalBcv(lc.bcv,
                            lc.bcv.brk.front() + (lc.bcv.brk.back() - lc.bcv.brk.front()) * k / 16,
                            p);
                high = std::max(high, std::fabs(p[2]));
            }
        if (pass == 3)
            EXPECT_LE(high, defaultGen().maxtol);
        else
            EXPECT_NEAR(high, 0.3, 1e-12);
        cagdFreTbsf(&tbsf[1]);
    }
    SimpleSurface s = simple;
    srfit3FreSimpleTables(nullptr, nullptr, &s, nullptr);
}

// --- A tessellated box whose top face has a base tilted by 3 degrees ---

constexpr double kBox[6] = {0, 0, 0, 10, 10, 5};

// The face of the box (numbered as cadAddBox numbers them) that a point on it lies on.
int boxFace(const double c[3]) {
    const double e = 1e-9;
    if (std::fabs(c[2] - kBox[2]) < e) return 1;
    if (std::fabs(c[2] - kBox[5]) < e) return 2;
    if (std::fabs(c[1] - kBox[1]) < e) return 3;
    if (std::fabs(c[1] - kBox[4]) < e) return 4;
    if (std::fabs(c[0] - kBox[0]) < e) return 5;
    if (std::fabs(c[0] - kBox[3]) < e) return 6;
    return 0;
}

struct TiltedBox {
    MeshData mesh;
    std::vector<int> regionmap;
    CadFixture fx;
    SimpleSurface simple;
    TiltedBox() {
        Soup soup = makeBox(kBox[0], kBox[1], kBox[2], kBox[3], kBox[4], kBox[5], 10);
        EXPECT_EQ(mesh3GenMeshData(soup.facetCount(), soup.corners.data(), &mesh), 0);
        regionmap.assign(static_cast<size_t>(mesh.loop.num), 0);
        for (int l = 1; l < mesh.loop.num; l++) {
            int v[3], nv = 0;
            polyGetLoopSetVrtx(mesh, 1, &l, 3, &nv, v);
            double c[3] = {0, 0, 0};
            for (int k = 0; k < nv; k++) {
                const MeshVrtx& p = mesh.vrtx.list[static_cast<size_t>(v[k])];
                c[0] += p.x / nv;
                c[1] += p.y / nv;
                c[2] += p.z / nv;
            }
            regionmap[static_cast<size_t>(l)] = boxFace(c);
        }
        CadModelPlan plan;
        cadAddBox(&plan, kBox[0], kBox[1], kBox[2], kBox[3], kBox[4], kBox[5], 1);
        plan.shellpattern = {1};
        fx = cadBuildFixture(plan, false);
        srfit3AlcSimpleSurface(6, &simple);
        for (int i = 1; i <= 6; i++) {
            const Bsf& b = fx.tbsf[static_cast<size_t>(i)].bsf;  // bilinear: cp 0, 1 (u), 2 (v)
            RegionProp& rp = simple.frames[static_cast<size_t>(i)];
            double du[3], dv[3];
            for (int k = 0; k < 3; k++) {
                du[k] = b.cp[3 + k] - b.cp[k];
                dv[k] = b.cp[6 + k] - b.cp[k];
                rp.origin[k] = b.cp[k] + 0.5 * (du[k] + dv[k]);
            }
            const double lu = std::sqrt(du[0] * du[0] + du[1] * du[1] + du[2] * du[2]);
            const double lv = std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]);
            for (int k = 0; k < 3; k++) {
                rp.axisX[k] = du[k] / lu;
                rp.axisY[k] = dv[k] / lv;
            }
            rp.axisZ[0] = rp.axisX[1] * rp.axisY[2] - rp.axisX[2] * rp.axisY[1];
            rp.axisZ[1] = rp.axisX[2] * rp.axisY[0] - rp.axisX[0] * rp.axisY[2];
            rp.axisZ[2] = rp.axisX[0] * rp.axisY[1] - rp.axisX[1] * rp.axisY[0];
            simple.flags[static_cast<size_t>(i)] = 1;
            cagdCopyBsf(b, &simple.simplesrf[static_cast<size_t>(i)]);
        }
        // The top face: a bicubic plane of 2 x 2 segments over it as its simple surface, and the
        // same plane tilted 3 degrees about the line y = 5 as its base.
        Bsf top = planeBsf(3, 2, 2, 10.0);
        for (size_t k = 0; k < top.cp.size(); k += 3) top.cp[k + 2] = kBox[5];
        cagdFreBsf(&simple.simplesrf[2]);
        cagdCopyBsf(top, &simple.simplesrf[2]);
        const double slope = std::tan(3.0 * std::numbers::pi / 180.0);
        for (size_t k = 0; k < top.cp.size(); k += 3)
            top.cp[k + 2] += (top.cp[k + 1] - 5.0) * slope;
        TrimSurface& t = fx.tbsf[2];
        cagdFreBsf(&t.bsf);
        t.bsf = top;
        t.upara[0] = t.vpara[0] = 0.0;
        t.upara[1] = t.vpara[1] = 1.0;
    }
    ~TiltedBox() {
        mesh3FreMeshData(&mesh);
        srfit3FreSimpleTables(nullptr, nullptr, &simple, nullptr);
        for (auto& t : fx.tbsf) cagdFreTbsf(&t);
    }
    // The largest distance of the mesh vertices on face i from the face's base surface.
    double vertexDistance(int i) const {
        double big = 0.0;
        for (int v = 0; v < mesh.vrtx.num; v++) {
            const MeshVrtx& m = mesh.vrtx.list[static_cast<size_t>(v)];
            const double p[3] = {m.x, m.y, m.z};
            if (boxFace(p) != i) continue;
            double uv[2], foot[3];
            const Bsf& s = fx.tbsf[static_cast<size_t>(i)].bsf;
            cagdProjPntBsfInit(s, p, uv, foot);
            cagdProjPntBsf(s, p, uv, foot);
            big = std::max(big, std::hypot(p[0] - foot[0], p[1] - foot[1], p[2] - foot[2]));
        }
        return big;
    }
};

// The area that OpenCASCADE DRAW gives the shape read from the IGES file (sprops), or -1, and
// whether checkshape finds it valid.
double drawArea(const TempDir& dir, const std::string& path, bool* valid, std::string* output) {
    const std::string script = dir.file("area.tcl");
    const std::string tcl = "pload MODELING DATAEXCHANGE\nigesread " + path +
                            " a *\ntpcompound s\nputs \"@@CHECK\"\nputs [checkshape s]\n"
                            "puts \"@@SPROPS\"\nputs [sprops s]\nputs \"@@END\"\n";
    EXPECT_TRUE(writeFile(script, tcl));
    FILE* p = popen(("occt-draw -b -f '" + script + "' 2>&1").c_str(), "r");
    if (p == nullptr) return -1.0;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    pclose(p);
    *valid = output->find("This shape seems to be valid") != std::string::npos;
    const size_t mass = output->find("Mass :");
    return mass == std::string::npos ? -1.0 : std::atof(output->c_str() + mass + 6);
}

TEST_F(ReformPass, TiltedBoxFaceGetsANewBaseOnItsVertices) {
    TiltedBox box;
    const GenParam gen = defaultGen();
    ASSERT_GT(box.vertexDistance(2), 0.2);
    const std::vector<unsigned char> marks(static_cast<size_t>(box.mesh.vrtx.num), 1);
    EXPECT_EQ(superReformTrimSurface5(box.mesh, 6, box.regionmap, gen, subLevel(3), box.simple,
                                      marks, box.fx.numsurf, box.fx.surfflags, &box.fx.tbsf),
              0);
    const std::string text = log();
    EXPECT_EQ(countOf(text, "<***change5>  new_base_surface\n"), 1);
    EXPECT_EQ(countOf(text, "<***error5=>  nonfit_surface\n"), 1);
    for (int i = 1; i <= 6; i++) EXPECT_LE(box.vertexDistance(i), gen.maxtol) << i;

    const std::string why = occtUnavailableReason();
    ASSERT_TRUE(why.empty()) << why;
    std::vector<unsigned char> only(box.fx.surfflags.size(), 0);
    only[2] = 1;
    Genprm prm;
    const std::string path = dir().file("top.iges");
    prm.outfolder = path + "_output";
    prm.igesfile = path;
    std::vector<SurfaceAttribute> attr(only.size());
    ASSERT_EQ(MainIgesExporter(2, 0, 1, prm, box.fx.numsurf, only, attr, box.fx.tbsf), 0);
    bool valid = false;
    std::string output;
    const double area = drawArea(dir(), path, &valid, &output);
    EXPECT_TRUE(valid) << output;
    EXPECT_NEAR(area, 100.0, 1.0) << output;
}

}  // namespace

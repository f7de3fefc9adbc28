#include "bspline/gridsurf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bspline/eval.h"
#include "bspline/fairing.h"
#include "bspline/knots.h"
#include "numerics/gridsmooth.h"
#include "runtime/trace.h"
#include "tests/support/tempdir.h"

namespace {

using Size = std::size_t;

Size at(int nu, int i, int j) {
    return static_cast<Size>(j * nu + i);
}

TEST(PolyFairBsf, LinearHeightIsReproducedAndTheHeightRangeLogged) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(19051);
    const double coef[3] = {0.5, 0.25, 1.0};
    const double ur[2] = {0.0, 2.0}, vr[2] = {0.0, 1.0};
    Bsf s;
    ASSERT_EQ(cagd2CrePolyFairBsf(1, coef, 3, 3, 2, 2, ur, vr, &s), 0);
    traceReset();
    const double q[2] = {0.7, 0.3};
    double p[3];
    ASSERT_EQ(cagdEvalBsf(s, q, p), 0);
    EXPECT_NEAR(p[0], 0.7, 1e-9);
    EXPECT_NEAR(p[1], 0.3, 1e-9);
    EXPECT_NEAR(p[2], 1.425, 1e-9);
    EXPECT_EQ(s.ncpu, 5);
    EXPECT_EQ(s.ncpv, 5);
    const std::string log = readFile(dir.file("run.log"));
    const Size w = log.find("wminmax=");
    ASSERT_NE(w, std::string::npos) << log;
    const std::string rest = log.substr(w, 80);
    EXPECT_NE(rest.find("1.0000000"), std::string::npos) << rest;
    EXPECT_NE(rest.find("2.2500000"), std::string::npos) << rest;
    EXPECT_NE(log.find("uminmax="), std::string::npos);
    EXPECT_NE(log.find("vminmax="), std::string::npos);
    cagdFreBsf(&s);
}

TEST(PolyFairBsf, CubicHeightLiesInTheSplineSpace) {
    double coef[15] = {0.1, -0.2, 0.05, 0.3, 0.2, -0.1, 0.4, 1.0, -0.5, 2.0};
    const double ur[2] = {-1.0, 2.0}, vr[2] = {0.5, 1.5};
    Bsf s;
    ASSERT_EQ(cagd2CrePolyFairBsf(3, coef, 3, 3, 2, 3, ur, vr, &s), 0);
    for (double u : {-1.0, -0.3, 0.4, 1.1, 2.0}) {
        for (double v : {0.5, 0.77, 1.2, 1.5}) {
            const double q[2] = {u, v};
            double p[3];
            ASSERT_EQ(cagdEvalBsf(s, q, p), 0);
            const double h = 0.1 * u * u * u - 0.2 * u * u * v + 0.05 * u * v * v +
                             0.3 * v * v * v + 0.2 * u * u - 0.1 * u * v + 0.4 * v * v + u -
                             0.5 * v + 2.0;
            EXPECT_NEAR(p[0], u, 1e-9);
            EXPECT_NEAR(p[1], v, 1e-9);
            EXPECT_NEAR(p[2], h, 1e-9);
        }
    }
    cagdFreBsf(&s);
}

TEST(PolyFairBsf, DegreeZeroIsAFailureNotAFlatSurface) {
    const double coef[3] = {0.5, 0.25, 1.0};
    const double ur[2] = {0.0, 2.0}, vr[2] = {0.0, 1.0};
    Bsf s;
    EXPECT_NE(cagd2CrePolyFairBsf(1, coef, 0, 0, 2, 2, ur, vr, &s), 0);
    EXPECT_EQ(s.mu, 0);
    EXPECT_TRUE(s.cp.empty());
    EXPECT_NE(cagd2CrePolyFairBsf(1, coef, 3, 3, 0, 2, ur, vr, &s), 0);
}

TEST(FairGridBsf, RefusesTooFewPointsAndBadLayouts) {
    std::vector<double> up = {0, 1, 2, 3, 4}, vp = {0, 1, 2, 3};
    std::vector<double> pnt(3 * 20, 0.0);
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 5; i++) {
            pnt[3 * at(5, i, j)] = i;
            pnt[3 * at(5, i, j) + 1] = j;
        }
    }
    struct Case {
        int mu, su, mv, sv, status;
    };
    for (const Case& c : {Case{3, 3, 1, 1, 1}, Case{2, 2, 3, 2, 2}, Case{0, 2, 1, 1, 3},
                          Case{1, 1, 1, 0, 3}, Case{2, 2, 2, 1, 0}}) {
        Bsf s;
        EXPECT_EQ(cagdFairGridBsf(c.mu, 0, c.su, c.mv, 0, c.sv, 5, up.data(), 4, vp.data(),
                                  pnt.data(), &s),
                  c.status)
            << c.mu << " " << c.su << " " << c.mv << " " << c.sv;
        cagdFreBsf(&s);
    }
}

// The net of the grid fit is that of cagzFairPnt applied to every row of points along u and then
// to every column of the row results along v, bit for bit, for uneven parameters, cubic and
// quadratic degrees and a direction with a single segment; each of those fits opens its frame.
TEST(FairGridBsf, NetIsThatOfTheRowAndColumnFitsBitForBit) {
    struct Case {
        int mu, su, mv, sv, nu, nv;
    };
    const Case cases[] = {{3, 3, 3, 2, 13, 11}, {2, 4, 3, 1, 15, 9}};
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> r(-1.0, 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mu << " " << c.su << " / " << c.mv << " " << c.sv);
        std::vector<double> upar(Size(c.nu)), vpar(Size(c.nv)), pnt;
        for (int i = 0; i < c.nu; i++) upar[Size(i)] = i + 0.3 * std::sin(i);
        for (int j = 0; j < c.nv; j++) vpar[Size(j)] = 2.0 * j + 0.5 * std::cos(j);
        for (int j = 0; j < c.nv; j++)
            for (int i = 0; i < c.nu; i++)
                pnt.insert(pnt.end(), {upar[Size(i)] + 0.1 * r(rng), vpar[Size(j)] + 0.1 * r(rng),
                                       std::sin(0.4 * upar[Size(i)]) * vpar[Size(j)] + r(rng)});
        // The reference: one cagzFairPnt per row, then one per column.
        const int ncpu = c.mu + c.su, ncpv = c.mv + c.sv;
        std::vector<double> ku(Size(ncpu + c.mu + 1)), kv(Size(ncpv + c.mv + 1));
        int nku = 0, nkv = 0;
        ASSERT_EQ(cagdBrkptToKnot2(c.mu + 1, c.su, c.nu, upar.data(), &nku, ku.data()), 0);
        ASSERT_EQ(cagdBrkptToKnot2(c.mv + 1, c.sv, c.nv, vpar.data(), &nkv, kv.data()), 0);
        std::vector<double> rows(3 * Size(ncpu) * Size(c.nv)), want(3 * Size(ncpu) * Size(ncpv));
        for (int j = 0; j < c.nv; j++)
            ASSERT_EQ(cagzFairPnt(c.mu + 1, ncpu, c.nu, &pnt[3 * at(c.nu, 0, j)], upar.data(),
                                  ku.data(), &rows[3 * at(ncpu, 0, j)]),
                      0);
        for (int i = 0; i < ncpu; i++) {
            std::vector<double> col, cp(3 * Size(ncpv));
            for (int j = 0; j < c.nv; j++)
                col.insert(col.end(), &rows[3 * at(ncpu, i, j)], &rows[3 * at(ncpu, i, j)] + 3);
            ASSERT_EQ(
                cagzFairPnt(c.mv + 1, ncpv, c.nv, col.data(), vpar.data(), kv.data(), cp.data()),
                0);
            for (int j = 0; j < ncpv; j++)
                for (int k = 0; k < 3; k++)
                    want[3 * at(ncpu, i, j) + Size(k)] = cp[3 * Size(j) + Size(k)];
        }
        TempDir dir;
        traceReset();
        traceOpen("", dir.file("run.log").c_str());
        traceOn(12055);
        Bsf out;
        ASSERT_EQ(cagdFairGridBsf(c.mu, c.mu - 1, c.su, c.mv, c.mv - 1, c.sv, c.nu, upar.data(),
                                  c.nv, vpar.data(), pnt.data(), &out),
                  0);
        traceReset();
        ASSERT_EQ(out.cp.size(), want.size());
        for (Size k = 0; k < want.size(); k++)
            ASSERT_EQ(std::memcmp(&out.cp[k], &want[k], sizeof(double)), 0) << k;
        const std::string log = readFile(dir.file("run.log"));
        Size frames = 0;
        for (Size at = log.find("*cagzFairPnt*"); at != std::string::npos;
             at = log.find("*cagzFairPnt*", at + 1))
            frames++;
        EXPECT_EQ(frames, 2 * Size(c.nv + ncpu));  // a start and an end line per fit
        cagdFreBsf(&out);
    }
}

TEST(GridPara, EvenRowsGiveParametersSymmetricAboutZero) {
    const int nu = 5, nv = 4;
    std::vector<double> pnt(3 * nu * nv);
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            pnt[3 * at(nu, i, j)] = 2.0 * i;
            pnt[3 * at(nu, i, j) + 1] = 3.0 * j;
            pnt[3 * at(nu, i, j) + 2] = 1.0;
        }
    }
    std::vector<double> uv(2 * nu * nv);
    double ur[2], vr[2];
    ASSERT_EQ(cagdCalcGridPara(nu, nv, pnt.data(), uv.data(), ur, vr), 0);
    EXPECT_DOUBLE_EQ(ur[0], -4.0);
    EXPECT_DOUBLE_EQ(ur[1], 4.0);
    EXPECT_DOUBLE_EQ(vr[0], -4.5);
    EXPECT_DOUBLE_EQ(vr[1], 4.5);
    for (int j = 0; j < nv; j++) {
        for (int i = 0; i < nu; i++) {
            EXPECT_DOUBLE_EQ(uv[2 * at(nu, i, j)], 2.0 * i - 4.0);
            EXPECT_DOUBLE_EQ(uv[2 * at(nu, i, j) + 1], 3.0 * j - 4.5);
        }
    }
}

TEST(GridPara, SpacingsAreMeansOverTheRows) {
    // Row 0 at x = 0, 1, 3; row 1 at x = 0, 3, 5: mean spacings 2 and 2.
    const double pnt[18] = {0, 0, 0, 1, 0, 0, 3, 0, 0, 0, 1, 0, 3, 1, 0, 5, 1, 0};
    double uv[12], ur[2], vr[2];
    ASSERT_EQ(cagdCalcGridPara(3, 2, pnt, uv, ur, vr), 0);
    EXPECT_DOUBLE_EQ(uv[0], -2.0);
    EXPECT_DOUBLE_EQ(uv[2], 0.0);
    EXPECT_DOUBLE_EQ(uv[4], 2.0);
    // Column distances 1, sqrt(5), sqrt(5): v runs over +-(1 + 2 sqrt 5) / 6.
    const double lv = (1.0 + 2.0 * std::sqrt(5.0)) / 3.0;
    EXPECT_DOUBLE_EQ(vr[1], lv / 2.0);
    EXPECT_DOUBLE_EQ(uv[1], -lv / 2.0);
    EXPECT_DOUBLE_EQ(uv[7], lv / 2.0);
}

TEST(ParaGridRecord, AllocatesZeroedArrays) {
    ParaGrid g;
    ASSERT_EQ(cagdAlcParaGrid(3, 4, &g), 0);
    EXPECT_EQ(g.nu, 3);
    EXPECT_EQ(g.nv, 4);
    EXPECT_EQ(g.points, std::vector<double>(36, 0.0));
    EXPECT_EQ(g.uv, std::vector<double>(24, 0.0));
    EXPECT_EQ(g.dir0, std::vector<double>(24, 0.0));
    EXPECT_EQ(g.dir1, std::vector<double>(24, 0.0));
    EXPECT_EQ(cagdAlcParaGrid(0, 4, &g), 1);
    EXPECT_EQ(g.nu, 0);
    EXPECT_TRUE(g.points.empty());
}

const double kBox[2] = {0.0, 10.0};

// The square loop (2,2), (8,2), (8,8), (2,8), (2,2), flagged at its last sample.
std::vector<double> squareLoop() {
    return {2, 2, 8, 2, 8, 8, 2, 8, 2, 2};
}

TEST(GridInside, SquareLoopCountsNodesInsideInBothScans) {
    std::vector<double> uv = squareLoop();
    std::vector<unsigned char> end = {0, 0, 0, 0, 1};
    std::vector<unsigned char> count(121, 9);
    ASSERT_EQ(cagd2ExtraInnerGridPoint(11, 11, kBox, kBox, 5, end.data(), uv.data(), count.data()),
              0);
    EXPECT_EQ(count[at(11, 5, 5)], 2);
    EXPECT_EQ(count[at(11, 0, 0)], 0);
    EXPECT_EQ(count[at(11, 5, 0)], 0);
    EXPECT_EQ(count[at(11, 9, 5)], 0);
    EXPECT_EQ(count[at(11, 3, 7)], 2);

    // An extra open polyline across rows 3..7 gives those rows three crossings: the row scan
    // leaves them outside, the column scan still counts them.
    uv.insert(uv.end(), {5, 3, 5.5, 7});
    end.insert(end.end(), {0, 1});
    ASSERT_EQ(cagd2ExtraInnerGridPoint(11, 11, kBox, kBox, 7, end.data(), uv.data(), count.data()),
              0);
    EXPECT_EQ(count[at(11, 4, 5)], 1);
    EXPECT_EQ(count[at(11, 3, 7)], 1);
    EXPECT_EQ(count[at(11, 4, 2)], 1);  // row 2 even again; column 4 has its crossing at v = 2
    EXPECT_EQ(count[at(11, 4, 9)], 0);
}

TEST(GridNear, MarksTheNodesWithinOneStepOfEachSample) {
    const double uv[4] = {5.5, 5.5, 0.2, 9.9};
    std::vector<unsigned char> marks(121, 9);
    ASSERT_EQ(cagd2ExtraBoundGridPoint(11, 11, kBox, kBox, 1.0, 1.0, 2, uv, marks.data()), 0);
    int total = 0;
    for (unsigned char m : marks) total += m;
    EXPECT_EQ(total, 8);
    for (int i : {5, 6}) {
        for (int j : {5, 6}) EXPECT_EQ(marks[at(11, i, j)], 1);
    }
    for (int i : {0, 1}) {
        for (int j : {9, 10}) EXPECT_EQ(marks[at(11, i, j)], 1);
    }
    EXPECT_EQ(cagd2ExtraBoundGridPoint(11, 11, kBox, kBox, 0.0, 1.0, 2, uv, marks.data()), 1);
}

TEST(GridFixed, InsideNodesAwayFromSamplesAreFixed) {
    const std::vector<double> uv = squareLoop();
    const std::vector<unsigned char> end = {0, 0, 0, 0, 1};
    std::vector<unsigned char> fixed(121, 9);
    ASSERT_EQ(cagd2ExtraFixedGridPoint(11, 11, kBox, kBox, 5, end.data(), uv.data(), fixed.data()),
              0);
    EXPECT_EQ(fixed[at(11, 5, 5)], 1);
    EXPECT_EQ(fixed[at(11, 4, 4)], 1);
    EXPECT_EQ(fixed[at(11, 3, 3)], 0);  // within a step of the corner sample (2, 2)
    EXPECT_EQ(fixed[at(11, 0, 0)], 0);
    EXPECT_EQ(cagd2ExtraFixedGridPoint(1, 11, kBox, kBox, 5, end.data(), uv.data(), fixed.data()),
              1);
}

TEST(GridOffsets, ConstantResidualsBecomeConstantOffsets) {
    std::vector<double> uv;
    for (int j = 0; j <= 20; j++) {
        for (int i = 0; i <= 20; i++) uv.insert(uv.end(), {0.5 * i, 0.5 * j});
    }
    const int n = static_cast<int>(uv.size() / 2);
    std::vector<double> res(Size(n), 0.5);
    std::vector<unsigned char> fixed(121, 0);
    std::vector<double> off(121, 9.0);
    ASSERT_EQ(cagd2CalcDiffGridPointBndZ(11, 11, kBox, kBox, n, uv.data(), fixed.data(), res.data(),
                                         off.data()),
              0);
    for (double o : off) EXPECT_NEAR(o, 0.5, 1e-12);
}

namespace {

// The offsets as the routine's description gives them, with the nearest point of each node found
// by scanning every point (d <= best from twice the cell diagonal on, so the last of equally near
// points wins) and the passes built from the public smoothing and lookup routines.
std::vector<double> scannedOffsets(int nu, int nv, const double ur[2], const double vr[2],
                                   const std::vector<double>& uv,
                                   const std::vector<unsigned char>& fixed,
                                   const std::vector<double>& resid) {
    const Size total = Size(nu) * Size(nv), np = resid.size();
    const double du = (ur[1] - ur[0]) / (nu - 1), dv = (vr[1] - vr[0]) / (nv - 1);
    const double radius = 2.0 * std::sqrt(du * du + dv * dv);
    std::vector<double> off(total, 0.0), cur = resid, next(np);
    double prev = 0.0;
    for (double r : resid) prev += std::fabs(r);
    prev = np == 0 ? 0.0 : prev / static_cast<double>(np);
    for (int pass = 0; pass < 5; pass++) {
        std::vector<double> value(total, 0.0), weight(total, 0.0);
        for (int j = 0; j < nv; j++) {
            for (int i = 0; i < nu; i++) {
                const Size m = Size(j) * Size(nu) + Size(i);
                if (fixed[m] != 0) {
                    weight[m] = 1.0;
                    continue;
                }
                double best = radius;
                for (Size k = 0; k < np; k++) {
                    const double d =
                        std::hypot(uv[2 * k] - (ur[0] + i * du), uv[2 * k + 1] - (vr[0] + j * dv));
                    if (d <= best) {
                        best = d;
                        value[m] = cur[k];
                        weight[m] = 1.0;
                    }
                }
            }
        }
        int it = 0;
        EXPECT_EQ(pntsSmoothWGridPointLap(nu, nv, weight.data(), value.data(), &it), 0);
        std::vector<double> cand(total);
        for (Size m = 0; m < total; m++) cand[m] = off[m] + value[m];
        double mean = 0.0;
        for (Size k = 0; k < np; k++) {
            double h = 0.0;
            EXPECT_EQ(pntsPlnGridSrf(nu, nv, ur, vr, cand.data(), &uv[2 * k], &h), 0);
            next[k] = resid[k] - h;
            mean += std::fabs(next[k]);
        }
        mean = np == 0 ? 0.0 : mean / static_cast<double>(np);
        if (mean > prev) break;
        off = cand;
        cur = next;
        prev = mean;
    }
    return off;
}

}  // namespace

// Each node takes the residual of its nearest point within twice the cell diagonal, the last of
// equally near points winning: the offsets are bit for bit those of a scan over every point, for
// points on a lattice that puts many at equal distances from the nodes, scattered points, points
// far outside the grid, fixed nodes, and grids of very unequal steps.
TEST(GridOffsets, NearestPointsAreThoseOfAFullScan) {
    struct Case {
        int nu, nv;
        double ur[2], vr[2];
        bool lattice;
    };
    const Case cases[] = {
        {11, 11, {0, 10}, {0, 10}, true},  {25, 19, {-3, 7}, {2, 4}, false},
        {13, 40, {0, 1}, {0, 100}, false}, {31, 31, {0, 30}, {0, 30}, true},
        {2, 2, {0, 1}, {0, 1}, false},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.nu << " x " << c.nv);
        std::uniform_real_distribution<double> pu(c.ur[0], c.ur[1]);
        std::uniform_real_distribution<double> pv(c.vr[0], c.vr[1]);
        std::uniform_real_distribution<double> r(-1.0, 1.0);
        std::vector<double> uv, res;
        if (c.lattice) {
            // Points halfway between nodes: up to four at the same distance from a node.
            const double hu = (c.ur[1] - c.ur[0]) / (c.nu - 1),
                         hv = (c.vr[1] - c.vr[0]) / (c.nv - 1);
            for (int j = 0; j < c.nv - 1; j++)
                for (int i = 0; i < c.nu - 1; i++)
                    uv.insert(uv.end(), {c.ur[0] + (i + 0.5) * hu, c.vr[0] + (j + 0.5) * hv});
        } else {
            for (int k = 0; k < 300; k++) uv.insert(uv.end(), {pu(rng), pv(rng)});
        }
        uv.insert(uv.end(), {c.ur[1] + 3.0, c.vr[0], c.ur[0], c.vr[0] - 5.0});
        // Smooth residuals with some noise, so that passes are taken and tied points differ.
        for (size_t k = 0; k < uv.size() / 2; k++)
            res.push_back(std::sin(0.7 * uv[2 * k]) + std::cos(0.4 * uv[2 * k + 1]) +
                          0.05 * r(rng));
        std::vector<unsigned char> fixed(Size(c.nu) * Size(c.nv), 0);
        for (size_t m = 0; m < fixed.size(); m += 7) fixed[m] = 1;
        const std::vector<double> want = scannedOffsets(c.nu, c.nv, c.ur, c.vr, uv, fixed, res);
        std::vector<double> off(fixed.size(), 9.0);
        ASSERT_EQ(cagd2CalcDiffGridPointBndZ(c.nu, c.nv, c.ur, c.vr, static_cast<int>(res.size()),
                                             uv.data(), fixed.data(), res.data(), off.data()),
                  0);
        bool moved = false;
        for (size_t m = 0; m < off.size(); m++) {
            EXPECT_EQ(std::memcmp(&off[m], &want[m], sizeof(double)), 0) << m;
            moved = moved || off[m] != 0.0;
        }
        EXPECT_TRUE(moved);
    }
}

// A flat bicubic height field over [0,1]^2 with one segment each way.
Bsf heightBase(const double coef[3]) {
    const double r[2] = {0.0, 1.0};
    Bsf s;
    EXPECT_EQ(cagd2CrePolyFairBsf(1, coef, 3, 3, 1, 1, r, r, &s), 0);
    return s;
}

TEST(FairGridSurface, PointsOnTheBaseKeepTheBase) {
    const double coef[3] = {0.3, -0.2, 0.5};
    Bsf base = heightBase(coef);
    std::vector<double> pnt;
    for (int j = 0; j <= 10; j++) {
        for (int i = 0; i <= 10; i++) {
            const double u = 0.1 * i, v = 0.1 * j;
            pnt.insert(pnt.end(), {u, v, 0.3 * u - 0.2 * v + 0.5});
        }
    }
    const int n = static_cast<int>(pnt.size() / 3);
    std::vector<unsigned char> end(Size(n), 0);
    end.back() = 1;
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(26218);
    Bsf out;
    int changed = -1;
    ASSERT_EQ(
        cagd2CalcFairGridSurface(n, end.data(), pnt.data(), base, 0, 1e-4, 1e-3, &out, &changed),
        0);
    traceReset();
    EXPECT_EQ(changed, 1);
    // The first fit is accepted and meets the target: one measurement after the initial one.
    const std::string log = readFile(dir.file("run.log"));
    for (const char* label : {"<init_maxlen=>", "<init_meanlen=>", "<maxlen=>", "<meanlen=>"}) {
        const Size first = log.find(label);
        EXPECT_NE(first, std::string::npos) << label << log;
        EXPECT_EQ(first, log.rfind(label)) << label;
    }
    ASSERT_EQ(out.ncpu, base.ncpu);
    ASSERT_EQ(out.ncpv, base.ncpv);
    for (Size k = 0; k < out.cp.size(); k++) EXPECT_NEAR(out.cp[k], base.cp[k], 1e-9);
    cagdFreBsf(&out);
    cagdFreBsf(&base);
}

TEST(FairGridSurface, FlatBaseMovesTowardsABump) {
    const double coef[3] = {0.0, 0.0, 0.0};
    Bsf base = heightBase(coef);
    auto f = [](double u, double v) { return 0.1 * std::sin(3.0 * u) * std::sin(2.0 * v + 0.5); };
    std::vector<double> pnt;
    for (int j = 0; j <= 20; j++) {
        for (int i = 0; i <= 20; i++) {
            const double u = 0.05 * i, v = 0.05 * j;
            pnt.insert(pnt.end(), {u, v, f(u, v)});
        }
    }
    const int n = static_cast<int>(pnt.size() / 3);
    std::vector<unsigned char> end(Size(n), 0);
    end.back() = 1;
    Bsf out;
    int changed = -1;
    ASSERT_EQ(
        cagd2CalcFairGridSurface(n, end.data(), pnt.data(), base, 1, 1e-3, 1e-5, &out, &changed),
        0);
    EXPECT_EQ(changed, 1);
    double worst = 0.0;
    for (double u = 0.05; u < 1.0; u += 0.1) {
        for (double v = 0.05; v < 1.0; v += 0.1) {
            const double q[2] = {u, v};
            double p[3];
            ASSERT_EQ(cagdEvalBsf(out, q, p), 0);
            worst = std::max(worst, std::fabs(p[2] - f(p[0], p[1])));
        }
    }
    EXPECT_LT(worst, 0.01);
    // The second cycle grows the one-segment surface to two segments each way.
    EXPECT_EQ(out.nsgmu, 2);
    EXPECT_EQ(out.nsgmv, 2);
    cagdFreBsf(&out);
    cagdFreBsf(&base);
}

// Whether two surfaces hold the same counts and arrays bit for bit.
bool sameSurface(const Bsf& a, const Bsf& b) {
    auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
        return x.size() == y.size() &&
               (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
    };
    return a.mu == b.mu && a.mv == b.mv && a.ncpu == b.ncpu && a.ncpv == b.ncpv &&
           a.nsgmu == b.nsgmu && a.nsgmv == b.nsgmv && same(a.cp, b.cp) && same(a.knotu, b.knotu) &&
           same(a.knotv, b.knotv) && same(a.brku, b.brku) && same(a.brkv, b.brkv) &&
           same(a.wgt, b.wgt);
}

// A kept run of the fair grid surface serves later calls on the same input with cycle counts it
// covers: the surface and flag are bit for bit those of a call of its own. A run that ends early
// (points on the base meet the target in the first cycle) serves every count; one that runs all
// its cycles serves the smaller ones and not a larger one. A point moved by one unit in the last
// place, another target or a run that wrote log lines is not served from the keep.
TEST(FairGridSurface, KeptRunsServeCallsOnTheSameInputBitForBit) {
    struct Case {
        double coef[3];
        bool bump;
        double cnttol, target;
    };
    const Case cases[] = {{{0.3, -0.2, 0.5}, false, 1e-4, 1e-3},
                          {{0.0, 0.0, 0.0}, true, 1e-3, 1e-5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bump ? "bump" : "on the base");
        Bsf base = heightBase(c.coef);
        std::vector<double> pnt;
        for (int j = 0; j <= 12; j++) {
            for (int i = 0; i <= 12; i++) {
                const double u = i / 12.0, v = j / 12.0;
                const double z = c.bump ? 0.1 * std::sin(3.0 * u) * std::sin(2.0 * v + 0.5)
                                        : c.coef[0] * u + c.coef[1] * v + c.coef[2];
                pnt.insert(pnt.end(), {u, v, z});
            }
        }
        const int n = static_cast<int>(pnt.size() / 3);
        std::vector<unsigned char> end(Size(n), 0);
        end.back() = 1;
        auto fresh = [&](const std::vector<double>& p, int r, double target, Bsf* out) {
            int changed = -1;
            EXPECT_EQ(cagd2CalcFairGridSurface(n, end.data(), p.data(), base, r, c.cnttol, target,
                                               out, &changed),
                      0);
            return changed;
        };
        FairGridKeep keep;
        Bsf out;
        int changed = -1;
        ASSERT_EQ(cagd2CalcFairGridSurfaceKeep(n, end.data(), pnt.data(), base, 2, c.cnttol,
                                               c.target, &out, &changed, &keep),
                  0);
        ASSERT_TRUE(keep.made);
        EXPECT_EQ(keep.ended, !c.bump);
        for (int r : {2, 1, 0, 3}) {
            SCOPED_TRACE(r);
            Bsf want, got;
            const int wantChanged = fresh(pnt, r, c.target, &want);
            ASSERT_EQ(cagd2CalcFairGridSurfaceKeep(n, end.data(), pnt.data(), base, r, c.cnttol,
                                                   c.target, &got, &changed, &keep),
                      0);
            EXPECT_TRUE(sameSurface(got, want));
            EXPECT_EQ(changed, wantChanged);
        }
        // The ended run covered count 3 as well; the full one did not and kept the new run.
        EXPECT_EQ(keep.after.size(), c.bump ? 4u : 1u);
        // Served from the keep: a mark put into the kept output comes back.
        keep.after[0].cp[0] += 1.0;
        Bsf marked;
        ASSERT_EQ(cagd2CalcFairGridSurfaceKeep(n, end.data(), pnt.data(), base, 0, c.cnttol,
                                               c.target, &marked, &changed, &keep),
                  0);
        EXPECT_EQ(marked.cp[0], keep.after[0].cp[0]);
        // Another input is run afresh and replaces the keep.
        std::vector<double> moved = pnt;
        moved[3 * 40 + 2] = std::nextafter(moved[3 * 40 + 2], 1.0);
        for (int k = 0; k < 2; k++) {
            const std::vector<double>& p = k == 0 ? moved : pnt;
            const double target = k == 0 ? c.target : 0.5 * c.target;
            Bsf want, got;
            const int wantChanged = fresh(p, 0, target, &want);
            ASSERT_EQ(cagd2CalcFairGridSurfaceKeep(n, end.data(), p.data(), base, 0, c.cnttol,
                                                   target, &got, &changed, &keep),
                      0);
            EXPECT_TRUE(sameSurface(got, want));
            EXPECT_EQ(changed, wantChanged);
            EXPECT_EQ(keep.target, target);
        }
        // A run that asked for log lines is not kept.
        FairGridKeep logged;
        TempDir dir;
        traceReset();
        traceOpen("", dir.file("run.log").c_str());
        traceOn(26218);
        ASSERT_EQ(cagd2CalcFairGridSurfaceKeep(n, end.data(), pnt.data(), base, 0, c.cnttol,
                                               c.target, &out, &changed, &logged),
                  0);
        traceReset();
        EXPECT_FALSE(logged.made);
    }
}

TEST(LsqGridHeight, SamplesOfAPlaneGiveItsHeights) {
    std::vector<double> smp;
    for (int j = 0; j <= 20; j++) {
        for (int i = 0; i <= 20; i++) {
            const double u = 0.5 * i, v = 0.5 * j;
            smp.insert(smp.end(), {u, v, 0.1 * u + 0.2 * v});
        }
    }
    const int n = static_cast<int>(smp.size() / 3);
    std::vector<unsigned char> end(Size(n), 0);
    end.back() = 1;
    std::vector<double> h(121, 9.0);
    ASSERT_EQ(cagdLsqGridHeight(11, 11, kBox, kBox, n, end.data(), smp.data(), 3, 3, 2, 2, 1e-4,
                                1e-4, 1e-6, h.data()),
              0);
    for (int j = 0; j < 11; j++) {
        for (int i = 0; i < 11; i++) EXPECT_NEAR(h[at(11, i, j)], 0.1 * i + 0.2 * j, 1e-2);
    }
}

TEST(LsqGridHeight, InsideOfTheLoopIsHeldAtZero) {
    // Samples of height 1 densely along the square loop (2..8)^2; free nodes weigh little.
    std::vector<double> smp;
    const double c[5][2] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}};
    for (int e = 0; e < 4; e++) {
        for (int k = 0; k < 12; k++) {
            const double t = k / 12.0;
            smp.insert(smp.end(), {c[e][0] + t * (c[e + 1][0] - c[e][0]),
                                   c[e][1] + t * (c[e + 1][1] - c[e][1]), 1.0});
        }
    }
    smp.insert(smp.end(), {2.0, 2.0, 1.0});
    const int n = static_cast<int>(smp.size() / 3);
    std::vector<unsigned char> end(Size(n), 0);
    end.back() = 1;
    std::vector<double> h(121, 9.0);
    ASSERT_EQ(cagdLsqGridHeight(11, 11, kBox, kBox, n, end.data(), smp.data(), 3, 3, 3, 3, 1e-3,
                                1e-3, 1e-4, h.data()),
              0);
    EXPECT_LT(std::fabs(h[at(11, 5, 5)]), 0.3);
    EXPECT_GT(h[at(11, 2, 5)], 0.7);
    EXPECT_GT(h[at(11, 8, 5)], 0.7);
}

}  // namespace

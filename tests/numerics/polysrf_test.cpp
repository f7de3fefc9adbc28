#include "numerics/polysrf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/numerics/fit_samples.h"
#include "tests/support/tempdir.h"

namespace {

using fitsamples::dot3;
using fitsamples::Frame;

TEST(EvalPolySrf, SumsTheMonomialsOfEachType) {
    const double uv[2] = {2, 3};
    double c[15];
    for (int k = 0; k < 15; k++) c[k] = k + 1;
    // Worked by hand at u = 2, v = 3 with coefficients 1, 2, 3, ...
    EXPECT_DOUBLE_EQ(pntsEvalPolySrf(uv, 1, c), 11);
    EXPECT_DOUBLE_EQ(pntsEvalPolySrf(uv, 2, c), 72);
    EXPECT_DOUBLE_EQ(pntsEvalPolySrf(uv, 3, c), 366);
    EXPECT_DOUBLE_EQ(pntsEvalPolySrf(uv, 4, c), 1609);
    for (int type : {0, 5, -1}) EXPECT_EQ(pntsEvalPolySrf(uv, type, c), 0.0);
}

// The unit normal (-hu, -hv, 1)/|.| from central differences of the height.
void numericNormal(const double uv[2], int type, const double* c, double out[3]) {
    const double e = 1e-5;
    const double up[2] = {uv[0] + e, uv[1]}, um[2] = {uv[0] - e, uv[1]};
    const double vp[2] = {uv[0], uv[1] + e}, vm[2] = {uv[0], uv[1] - e};
    const double hu = (pntsEvalPolySrf(up, type, c) - pntsEvalPolySrf(um, type, c)) / (2 * e);
    const double hv = (pntsEvalPolySrf(vp, type, c) - pntsEvalPolySrf(vm, type, c)) / (2 * e);
    const double len = std::sqrt(hu * hu + hv * hv + 1);
    out[0] = -hu / len;
    out[1] = -hv / len;
    out[2] = 1 / len;
}

TEST(PolySrfNorm, CubicAndQuarticNormalsMatchTheHeightSlopes) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    for (int trial = 0; trial < 10; trial++) {
        double c[15];
        for (double& v : c) v = 0.3 * uni(gen);
        const double uv[2] = {1.5 * uni(gen), 1.5 * uni(gen)};
        double want[3], got[3];
        numericNormal(uv, 3, c, want);
        EXPECT_EQ(pntsCalcPolySrfNorm3(uv, c, got), 0);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 1e-8);
        numericNormal(uv, 4, c, want);
        EXPECT_EQ(pntsCalcPolySrfNorm4(uv, c, got), 0);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 1e-8);
    }
}

// Local points (u, v, h(u, v)) on the grid of the given u and v values.
std::vector<double> gridPoints(const std::vector<double>& us, const std::vector<double>& vs,
                               int type, const double* c) {
    std::vector<double> pts;
    for (double v : vs) {
        for (double u : us) {
            const double uv[2] = {u, v};
            pts.push_back(u);
            pts.push_back(v);
            pts.push_back(pntsEvalPolySrf(uv, type, c));
        }
    }
    return pts;
}

// The unit normals of the surface at the points.
std::vector<double> surfaceNormals(const std::vector<double>& pts, int type, const double* c) {
    std::vector<double> nrm;
    for (size_t i = 0; i < pts.size(); i += 3) {
        double n[3];
        numericNormal(&pts[i], type, c, n);
        nrm.insert(nrm.end(), n, n + 3);
    }
    return nrm;
}

const double kQuad[6] = {0.3, -0.2, 0.5, 1.0, -2.0, 4.0};

TEST(PolySrfCalc, AccumulatesTheQuarticNormalEquations) {
    const std::vector<double> pts = gridPoints({-1, 0.5, 2}, {0, 1, 3}, 2, kQuad);
    double m[225], r[15];
    EXPECT_EQ(pntsPolySrfCalc(9, pts.data(), m, r), 0);
    double su2 = 0, sh = 0, suh = 0, su4v4 = 0;
    for (int i = 0; i < 9; i++) {
        const double u = pts[3 * i], v = pts[3 * i + 1], h = pts[3 * i + 2];
        su2 += u * u;
        sh += h;
        suh += u * h;
        su4v4 += u * u * u * u * v * v * v * v;
    }
    EXPECT_DOUBLE_EQ(m[14 * 15 + 14], 9);     // Σ 1·1
    EXPECT_DOUBLE_EQ(m[12 * 15 + 12], su2);   // Σ u·u
    EXPECT_NEAR(m[0 * 15 + 4], su4v4, 1e-9);  // Σ u⁴·v⁴
    EXPECT_NEAR(r[14], sh, 1e-12);
    EXPECT_NEAR(r[12], suh, 1e-12);
    for (int i = 0; i < 15; i++) {
        for (int j = 0; j < 15; j++) EXPECT_EQ(m[i * 15 + j], m[j * 15 + i]);
    }
}

TEST(GenPolySrf, PlainFitsRecoverExactSurfaces) {
    const double lin[3] = {0.5, -1.5, 2.0};
    const std::vector<double> pl = gridPoints({-2, 0, 1, 3}, {-1, 0, 2}, 1, lin);
    double c[3];
    EXPECT_EQ(pntsGenPolySrf1(12, pl.data(), c), 0);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(c[k], lin[k], 1e-12);

    const std::vector<double> pq = gridPoints({-2, 0, 1, 3}, {-1, 0, 2, 5}, 2, kQuad);
    double q[6];
    EXPECT_EQ(pntsGenPolySrf2(16, pq.data(), q), 0);
    for (int k = 0; k < 6; k++) EXPECT_NEAR(q[k], kQuad[k], 1e-10);
}

TEST(GenPolySrf, SingularSystemsReportTheSolverStatus) {
    // Every point at the same (u, v): no plane through them is determined.
    const double same[9] = {0, 0, 1, 0, 0, 2, 0, 0, 3};
    double c[6];
    EXPECT_NE(pntsGenPolySrf1(3, same, c), 0);
    EXPECT_NE(pntsGenPolySrf2(3, same, c), 0);
}

TEST(GenPolySrfSimple, FewerThanEightPointsFitAPlaneOnly) {
    // Seven points on a curved quadratic: the linear fit is taken, residual and all.
    const double uv[8][2] = {{-1, 0}, {0, 3}, {1, 2}, {2, 1}, {3, 0}, {4, 3}, {5, 2}, {1.5, -2}};
    std::vector<double> pts;
    for (const auto& q : uv) pts.insert(pts.end(), {q[0], q[1], pntsEvalPolySrf(q, 2, kQuad)});
    int type = -1;
    double c[15], err = -1;
    EXPECT_EQ(pntsGenPolySrfSimple(7, pts.data(), &type, c, &err), 0);
    EXPECT_EQ(type, 1);
    for (int k = 3; k < 15; k++) EXPECT_EQ(c[k], 0.0);
    EXPECT_GT(err, 0.1);
    // The reported error is the mean absolute residual of that plane.
    double sum = 0;
    for (int i = 0; i < 7; i++) sum += std::fabs(pts[3 * i + 2] - pntsEvalPolySrf(uv[i], 1, c));
    EXPECT_NEAR(err, sum / 7, 1e-12);

    // With the eighth point the quadratic is tried, and fits exactly.
    EXPECT_EQ(pntsGenPolySrfSimple(8, pts.data(), &type, c, &err), 0);
    EXPECT_EQ(type, 2);
    for (int k = 0; k < 6; k++) EXPECT_NEAR(c[k], kQuad[k], 1e-9);
    EXPECT_LT(err, 1e-10);
}

TEST(GenPolySrfSimple, EqualErrorsGoToTheQuadratic) {
    // Heights all 0: both fits are exactly the zero surface with error 0.
    const double zero[3] = {0, 0, 0};
    const std::vector<double> pts = gridPoints({-1, 0, 1, 2}, {0, 1, 2}, 1, zero);
    int type = 0;
    double c[15], err = -1;
    EXPECT_EQ(pntsGenPolySrfSimple(12, pts.data(), &type, c, &err), 0);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(err, 0.0);
}

TEST(GenPolySrfSimple, FailedSolveGivesTypeZeroAndZeroCoefficients) {
    // Points on two lines u = 0 and u = 1: the plane is determined, but u² equals u at every
    // point, so the quadratic system is singular.
    std::vector<double> pts;
    for (double u : {0.0, 1.0}) {
        for (double v : {0.0, 1.0, 2.0, 3.0}) pts.insert(pts.end(), {u, v, u + 2 * v});
    }
    int type = 9;
    double c[15];
    for (double& v : c) v = 7;
    double err = 5;
    EXPECT_NE(pntsGenPolySrfSimple(8, pts.data(), &type, c, &err), 0);
    EXPECT_EQ(type, 0);
    for (double v : c) EXPECT_EQ(v, 0.0);
    // The same points with only seven of them: the plane alone succeeds.
    EXPECT_EQ(pntsGenPolySrfSimple(7, pts.data(), &type, c, &err), 0);
    EXPECT_EQ(type, 1);
    EXPECT_NEAR(c[0], 1, 1e-12);
    EXPECT_NEAR(c[1], 2, 1e-12);

    // Every point at one (u, v): even the plane fails.
    const double same[24] = {0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4,
                             0, 0, 5, 0, 0, 6, 0, 0, 7, 0, 0, 8};
    EXPECT_NE(pntsGenPolySrfSimple(8, same, &type, c, &err), 0);
    EXPECT_EQ(type, 0);
}

// A quartic with all terms present, gentle over [-2, 2]².
const double kQuartic[15] = {0.02, -0.01, 0.03, 0.015, -0.02, 0.05, -0.04, 0.03,
                             0.02, 0.1,   -0.2, 0.15,  0.5,   -0.3, 1.0};

// Coefficients used by each type.
const int kUsed[5] = {0, 3, 6, 10, 15};

std::vector<double> spread(int count) {
    std::vector<double> v;
    for (int i = 0; i < count; i++) v.push_back(-2.0 + 4.0 * i / (count - 1));
    return v;
}

// count points on a square-ish grid over [-2, 2]² (the last row may be short).
std::vector<double> quarticPoints(int count) {
    int side = 1;
    while (side * side < count) side++;
    std::vector<double> pts = gridPoints(spread(side), spread(side), 4, kQuartic);
    pts.resize(3 * count);
    return pts;
}

TEST(GenPolySrfNorm, TriesDegreesAsThePointCountAllows) {
    struct Case {
        int points;
        int type;  // expected choice
    };
    // A quartic: with 81 points it is fitted exactly; below that the best lower degree wins
    // (degree 3 needs 27 points, degree 2 nine).
    const Case cases[] = {{8, 1}, {26, 2}, {80, 3}, {81, 4}};
    for (const Case& c : cases) {
        const std::vector<double> pts = quarticPoints(c.points);
        const std::vector<double> nrm = surfaceNormals(pts, 4, kQuartic);
        int type = -1;
        double coef[15], err = -1;
        EXPECT_EQ(pntsGenPolySrfNorm(c.points, pts.data(), nrm.data(), &type, coef, &err), 0);
        EXPECT_EQ(type, c.type) << c.points << " points";
        for (int k = kUsed[c.type]; k < 15; k++) EXPECT_EQ(coef[k], 0.0);
        if (c.type == 4) {
            EXPECT_LT(err, 1e-8);
            for (int k = 0; k < 15; k++) EXPECT_NEAR(coef[k], kQuartic[k], 1e-9);
        } else {
            EXPECT_GT(err, 1e-6);
        }
    }
}

TEST(GenPolySrfNorm, TooFewPointsFitNothing) {
    const double pts[6] = {0, 0, 0, 1, 1, 1};
    const double nrm[6] = {0, 0, 1, 0, 0, 1};
    int type = 5;
    double coef[15], err = 3;
    EXPECT_EQ(pntsGenPolySrfNorm(2, pts, nrm, &type, coef, &err), 1);
    EXPECT_EQ(type, 0);
    for (double v : coef) EXPECT_EQ(v, 0.0);
}

TEST(GenPolySrfNorm, EqualErrorsGoToTheLowerDegree) {
    // Flat points with upright normals: every degree fits exactly with error 0.
    const double zero[3] = {0, 0, 0};
    const std::vector<double> pts = gridPoints(spread(9), spread(9), 1, zero);
    std::vector<double> nrm;
    for (int i = 0; i < 81; i++) nrm.insert(nrm.end(), {0.0, 0.0, 1.0});
    int type = 0;
    double coef[15], err = -1;
    EXPECT_EQ(pntsGenPolySrfNorm(81, pts.data(), nrm.data(), &type, coef, &err), 0);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(err, 0.0);
}

TEST(GenPolySrfNorm, FailedSolveEndsTheTrialsWithTheBestLowerDegree) {
    // u in {-1, 0, 1}: u³ equals u at every point, so the cubic system is singular while the
    // quadratic is not. The points lie on the quadratic, turned downwards (normals reversed).
    std::vector<double> pts = gridPoints({-1, 0, 1}, spread(10), 2, kQuad);
    std::vector<double> nrm = surfaceNormals(pts, 2, kQuad);
    for (double& v : nrm) v = -v;
    int type = 0;
    double coef[15], err = -1;
    EXPECT_EQ(pntsGenPolySrfNorm(30, pts.data(), nrm.data(), &type, coef, &err), 0);
    EXPECT_EQ(type, 2);
    EXPECT_LT(err, 1e-8);
    for (int k = 0; k < 6; k++) EXPECT_NEAR(coef[k], kQuad[k], 1e-9);
}

// Model-space points on the quadratic kQuad over the frame (origin, f), on an n-point grid.
std::vector<double> framedQuadratic(const double origin[3], const Frame& f, int side) {
    std::vector<double> local = gridPoints(spread(side), spread(side), 2, kQuad);
    std::vector<double> pts;
    for (size_t i = 0; i < local.size(); i += 3) {
        for (int k = 0; k < 3; k++) {
            pts.push_back(origin[k] + local[i] * f.e[0][k] + local[i + 1] * f.e[1][k] +
                          local[i + 2] * f.e[2][k]);
        }
    }
    return pts;
}

TEST(MiniGridPnt, LaysAGridOnTheFittedQuadratic) {
    const Frame f(0.6, 0.2);
    const double origin[3] = {5, -3, 1};
    const std::vector<double> pts = framedQuadratic(origin, f, 5);  // 25 points
    const double ur[2] = {0, 10}, vr[2] = {-1, 4};
    std::vector<double> out(3 * 1024);
    int count = 0;
    double err = -1;
    EXPECT_EQ(pntsMiniGridPnt(25, pts.data(), origin, f.e[0], f.e[1], f.e[2], ur, vr, 1024, &count,
                              out.data(), &err),
              0);
    // Pitch √(10·5/1024) = 0.221: 46 x 23 points is 1058, one reduction gives 45 x 22.
    ASSERT_EQ(count, 45 * 22);
    EXPECT_LT(err, 1e-10);
    for (int i = 0; i < count; i++) {
        const double* p = &out[3 * i];
        const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
        const double uv[2] = {dot3(d, f.e[0]), dot3(d, f.e[1])};
        EXPECT_NEAR(dot3(d, f.e[2]), pntsEvalPolySrf(uv, 2, kQuad), 1e-9);
        // Row by row along v, along u within a row.
        const int row = i / 45, col = i % 45;
        EXPECT_NEAR(uv[0], 10.0 * col / 44, 1e-9);
        EXPECT_NEAR(uv[1], -1 + 5.0 * row / 21, 1e-9);
    }
}

TEST(MiniGridPnt, DegenerateRectangleOrLimitGivesFiveByFive) {
    const Frame f(0.1, 0.1);
    const double origin[3] = {0, 0, 0};
    const std::vector<double> pts = framedQuadratic(origin, f, 4);  // 16 points
    std::vector<double> out(3 * 25);
    struct Case {
        double ur[2], vr[2];
        int maxnum;
    };
    const Case cases[] = {
        {{0, 0}, {0, 3}, 1024},  // Δu = 0
        {{1, 2}, {3, 3}, 1024},  // Δv = 0
        {{0, 0}, {0, 0}, 1024},  // both
        {{0, 4}, {0, 3}, 0},     // no limit
        {{0, 4}, {0, 3}, -5},    // negative limit
        {{0, 4}, {0, 3}, 10},    // limit below 25: never below 5 x 5
    };
    for (const Case& c : cases) {
        int count = 0;
        double err = -1;
        EXPECT_EQ(pntsMiniGridPnt(16, pts.data(), origin, f.e[0], f.e[1], f.e[2], c.ur, c.vr,
                                  c.maxnum, &count, out.data(), &err),
                  0);
        EXPECT_EQ(count, 25);
        for (double v : out) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(MiniGridPnt, FewPointsGiveAFlatGrid) {
    const Frame f(0.9, -0.5);
    const double origin[3] = {1, 2, 3};
    // Three points above the frame plane at heights 1, 2 and 3: mean residual 2 against h = 0.
    std::vector<double> pts;
    for (int i = 1; i <= 3; i++) {
        for (int k = 0; k < 3; k++) pts.push_back(origin[k] + i * f.e[0][k] + i * f.e[2][k]);
    }
    const double ur[2] = {0, 4}, vr[2] = {0, 4};
    std::vector<double> out(3 * 100);
    int count = 0;
    double err = 0;
    EXPECT_EQ(pntsMiniGridPnt(3, pts.data(), origin, f.e[0], f.e[1], f.e[2], ur, vr, 100, &count,
                              out.data(), &err),
              0);
    EXPECT_NEAR(err, 2.0, 1e-12);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; i++) {
        const double d[3] = {out[3 * i] - origin[0], out[3 * i + 1] - origin[1],
                             out[3 * i + 2] - origin[2]};
        EXPECT_NEAR(dot3(d, f.e[2]), 0.0, 1e-12);
    }
}

TEST(MiniGridPnt, FailedQuadraticFitReturnsItsStatus) {
    // Sixteen points on the frame's third axis: all at u = v = 0, the quadratic is not determined.
    const Frame f(0.0, 0.0);
    const double origin[3] = {0, 0, 0};
    std::vector<double> pts(48, 0.0);
    for (int i = 0; i < 16; i++) {
        for (int k = 0; k < 3; k++) pts[3 * i + k] = i * f.e[2][k];
    }
    const double ur[2] = {0, 1}, vr[2] = {0, 1};
    std::vector<double> out(3 * 100);
    int count = 7;
    double err = 0;
    EXPECT_NE(pntsMiniGridPnt(16, pts.data(), origin, f.e[0], f.e[1], f.e[2], ur, vr, 100, &count,
                              out.data(), &err),
              0);
    EXPECT_EQ(count, 0);
}

TEST(MiniGridPnt, WritesItsValueLines) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(20102);
    const Frame f(0.6, 0.2);
    const double origin[3] = {0, 0, 0};
    const std::vector<double> pts = framedQuadratic(origin, f, 5);
    const double ur[2] = {0, 10}, vr[2] = {-1, 4};
    std::vector<double> out(3 * 1024);
    int count = 0;
    double err = 0;
    pntsMiniGridPnt(25, pts.data(), origin, f.e[0], f.e[1], f.e[2], ur, vr, 1024, &count,
                    out.data(), &err);
    traceReset();
    const std::string log = readFile(dir.file("run.log"));
    char line[128];
    const struct {
        const char* label;
        int value;
    } ints[] = {{"nump=", 25}, {"unum=", 45}, {"vnum=", 22}, {"pntnum=", 990}};
    for (const auto& v : ints) {
        std::snprintf(line, sizeof line, "*pntsMiniGridPnt*  1\t<%s>  %10d\n", v.label, v.value);
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
    std::snprintf(line, sizeof line, "*pntsMiniGridPnt*  1\t<upitch=>  %20.8f\n", 10.0 / 44);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(log.find("*pntsMiniGridPnt*  1\t<errval=>  "), std::string::npos);
}

}  // namespace

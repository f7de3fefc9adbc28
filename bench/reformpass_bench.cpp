// The base-surface check-and-repair pass 5 on a tessellated box of 199,692 facets (a 10 x 10 x 10
// cube, every face split into 129 x 129 squares of two triangles) whose six faces are the
// regions, with a base point at every vertex (about 16,900 per face):
//   BM_Pass5FittingBases  every base is the plane of its face: the steps measure and extend the
//                         bases and build nothing;
//   BM_Pass5WideBases     every base reaches 2 face widths beyond its face on each side (base
//                         rate 5): the out-of-zone step projects every base point and
//                         runs the lower-tier builder from the region's simple surface.
// Counters: "s/surface" and "s/basepoint" are the seconds of one pass per surface and per base
// point. The timed region is the pass alone; the trimmed surfaces are copied afresh before each
// run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bspline/records.h"
#include "mesh/build.h"
#include "mesh/mesh.h"
#include "mesh/walk.h"
#include "runtime/params.h"
#include "surface/simplesurf.h"
#include "trim/reformpass.h"

namespace {

constexpr double kSize = 10.0;
constexpr int kSquares = 129;

// Corner, u edge and v edge of each face; u x v points outwards.
const double kFaces[6][3][3] = {
    {{0, 0, 0}, {0, kSize, 0}, {kSize, 0, 0}},      // z = 0
    {{0, 0, kSize}, {kSize, 0, 0}, {0, kSize, 0}},  // z = size
    {{0, 0, 0}, {kSize, 0, 0}, {0, 0, kSize}},      // y = 0
    {{0, kSize, 0}, {0, 0, kSize}, {kSize, 0, 0}},  // y = size
    {{0, 0, 0}, {0, 0, kSize}, {0, kSize, 0}},      // x = 0
    {{kSize, 0, 0}, {0, kSize, 0}, {0, 0, kSize}},  // x = size
};

void facePoint(int f, double s, double t, double* p) {
    for (int k = 0; k < 3; k++) p[k] = kFaces[f][0][k] + s * kFaces[f][1][k] + t * kFaces[f][2][k];
}

std::vector<double> boxFacets() {
    std::vector<double> out;
    for (int f = 0; f < 6; f++)
        for (int j = 0; j < kSquares; j++)
            for (int i = 0; i < kSquares; i++) {
                double a[3], b[3], c[3], d[3];
                const double s0 = double(i) / kSquares, s1 = double(i + 1) / kSquares;
                const double t0 = double(j) / kSquares, t1 = double(j + 1) / kSquares;
                facePoint(f, s0, t0, a);
                facePoint(f, s1, t0, b);
                facePoint(f, s1, t1, c);
                facePoint(f, s0, t1, d);
                for (const double* p : {a, b, c, a, c, d}) out.insert(out.end(), p, p + 3);
            }
    return out;
}

// The face (1..6) a point lies on.
int faceOf(const double c[3]) {
    const double e = 1e-9;
    if (std::fabs(c[2]) < e) return 1;
    if (std::fabs(c[2] - kSize) < e) return 2;
    if (std::fabs(c[1]) < e) return 3;
    if (std::fabs(c[1] - kSize) < e) return 4;
    if (std::fabs(c[0]) < e) return 5;
    return 6;
}

// The bilinear plane over face f, reaching `margin` face widths beyond it on every side.
Bsf facePlane(int f, double margin) {
    std::vector<double> cp;
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 2; i++) {
            double p[3];
            facePoint(f, i == 0 ? -margin : 1 + margin, j == 0 ? -margin : 1 + margin, p);
            cp.insert(cp.end(), p, p + 3);
        }
    const double knot[4] = {-margin, -margin, 1 + margin, 1 + margin};
    Bsf s;
    cagdSetBsf(1, 1, 4, knot, 4, knot, 2, 2, cp.data(), 0, 0, nullptr, &s);
    return s;
}

struct Box {
    MeshData mesh;
    std::vector<int> regionmap;
    std::vector<unsigned char> marks, flags;
    SimpleSurface simple;
    std::vector<TrimSurface> tbsf;
    GenParam gen;
    SubParam sub;
    int nump = 0;

    explicit Box(double margin) {
        std::vector<double> facets = boxFacets();
        mesh3GenMeshData(static_cast<int>(facets.size() / 9), facets.data(), &mesh);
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
            regionmap[static_cast<size_t>(l)] = faceOf(c);
        }
        marks.assign(static_cast<size_t>(mesh.vrtx.num), 1);
        flags.assign(7, 1);
        flags[0] = 0;
        srfit3AlcSimpleSurface(6, &simple);
        tbsf.assign(7, TrimSurface{});
        for (int f = 0; f < 6; f++) {
            const size_t i = static_cast<size_t>(f + 1);
            simple.flags[i] = 1;
            simple.simplesrf[i] = facePlane(f, 0.0);
            RegionProp& rp = simple.frames[i];
            facePoint(f, 0.5, 0.5, rp.origin);
            for (int k = 0; k < 3; k++) {
                rp.axisX[k] = kFaces[f][1][k] / kSize;
                rp.axisY[k] = kFaces[f][2][k] / kSize;
            }
            rp.axisZ[0] = rp.axisX[1] * rp.axisY[2] - rp.axisX[2] * rp.axisY[1];
            rp.axisZ[1] = rp.axisX[2] * rp.axisY[0] - rp.axisX[0] * rp.axisY[2];
            rp.axisZ[2] = rp.axisX[0] * rp.axisY[1] - rp.axisX[1] * rp.axisY[0];
            TrimSurface& t = tbsf[i];
            t.bsf = facePlane(f, margin);
            t.upara[0] = t.vpara[0] = -margin;
            t.upara[1] = t.vpara[1] = 1 + margin;
            t.nouter = 1;
            std::vector<Bcv> curves(4);
            const double corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; k++) {
                double a[3], b[3];
                facePoint(f, corner[k][0], corner[k][1], a);
                facePoint(f, corner[(k + 1) % 4][0], corner[(k + 1) % 4][1], b);
                const double knot[8] = {0, 0, 0, 0, 1, 1, 1, 1};
                double cp[12];
                for (int m = 0; m < 4; m++)
                    for (int c = 0; c < 3; c++) cp[3 * m + c] = a[c] + (b[c] - a[c]) * m / 3.0;
                cagdSetBcv(3, 8, knot, 4, cp, &curves[static_cast<size_t>(k)]);
            }
            cagdGenCloseBlop(4, curves.data(), &t.outer);
        }
        gen.mintol = 0.01;
        gen.minang = 0.0038053;
        gen.maxtol = 0.1;
        gen.baserate = 1.05;
        gen.widerate = 1.07;
        gen.unitlen = 0.2;
        gen.maxband = 25.6;
        gen.highrate = 8.0;
        gen.lowrate = 4.0;
        gen.normalrate = 2.0;
        sub.reformlevel = 3;
        // The base points of a face are its vertices, edge and corner vertices on every face
        // they touch.
        nump = 6 * (kSquares + 1) * (kSquares + 1);
    }
    ~Box() {
        mesh3FreMeshData(&mesh);
        srfit3FreSimpleTables(nullptr, nullptr, &simple, nullptr);
        for (TrimSurface& t : tbsf) cagdFreTbsf(&t);
    }
};

void runPass5(benchmark::State& state, double margin) {
    Box box(margin);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TrimSurface> work(box.tbsf.size());
        for (size_t i = 1; i < work.size(); i++) cagdCopyTbsf(box.tbsf[i], &work[i]);
        state.ResumeTiming();
        benchmark::DoNotOptimize(superReformTrimSurface5(box.mesh, 6, box.regionmap, box.gen,
                                                         box.sub, box.simple, box.marks, 6,
                                                         box.flags, &work));
        state.PauseTiming();
        for (TrimSurface& t : work) cagdFreTbsf(&t);
        state.ResumeTiming();
    }
    using C = benchmark::Counter;
    state.counters["s/surface"] = C(6, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["s/basepoint"] = C(box.nump, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["basepoints"] = box.nump;  // summed over the faces
}

void BM_Pass5FittingBases(benchmark::State& state) {
    runPass5(state, 0.0);
}
void BM_Pass5WideBases(benchmark::State& state) {
    runPass5(state, 2.0);
}

BENCHMARK(BM_Pass5FittingBases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pass5WideBases)->Unit(benchmark::kMillisecond);

}  // namespace

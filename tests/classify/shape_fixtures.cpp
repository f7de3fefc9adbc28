/*
 * Builds fragmented test meshes from triangle lists. Each generator appends triangles turned to
 * face a chosen direction and tags each with a fragment number. finish then builds the named mesh
 * and computes per-loop area, centre and normal. It gives loop i + 1 the fragment of triangle i,
 * builds the fragment polygon set and adjacency bits, and marks fragments 1..nfrag live. Further
 * helpers sum fragment areas and fill parameter and group records with defaults.
 */
#include "tests/classify/shape_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "mesh/regionmap.h"

// Appends triangle (a, b, c) turned so that its normal points along `out`.
void addTriangle(std::vector<double>* f, std::vector<int>* face, int id, std::array<double, 3> a,
                 std::array<double, 3> b, std::array<double, 3> c,
                 const std::array<double, 3>& out) {
    using P3 = std::array<double, 3>;
    // With a = (0,0,0), b = (1,0,0) and c = (0,1,0), n = (0,0,1); for out = (0,0,-1) the dot
    // product is -1, so b and c are swapped, which reverses the winding and so the normal.
    const P3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const P3 v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const P3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0.0) std::swap(b, c);
    for (const P3& p : {a, b, c})
        for (double x : p) f->push_back(x);
    face->push_back(id);
}

namespace {

using P3 = std::array<double, 3>;

// The quad (p00, p10, p11, p01) as two triangles.
void addQuad(std::vector<double>* f, std::vector<int>* face, int id, const P3& p00, const P3& p10,
             const P3& p11, const P3& p01, const P3& out) {
    // Both halves share the diagonal p00–p11, and each is oriented on its own against out.
    addTriangle(f, face, id, p00, p10, p11, out);
    addTriangle(f, face, id, p00, p11, p01, out);
}

// facets must hold nine coordinates per entry of faceOfFacet, and faceOfFacet values should lie in
// 1..nfrag.
FragmentedMesh finish(std::vector<double> facets, const std::vector<int>& faceOfFacet, int nfrag) {
    FragmentedMesh r;
    r.named = buildNamed(std::move(facets));
    EXPECT_EQ(r.named.status, 0);
    const MeshData& m = r.named.mesh;
    // Loop 0 belongs to no triangle, hence the + 1.
    EXPECT_EQ(m.loop.num, static_cast<int>(faceOfFacet.size()) + 1);
    r.prop.area.resize(static_cast<size_t>(m.loop.num));
    r.prop.center.resize(static_cast<size_t>(m.loop.num));
    r.prop.normal.resize(static_cast<size_t>(m.loop.num));
    EXPECT_EQ(
        poly2CalcLoopNormArea(m, r.prop.area.data(), r.prop.center.data(), r.prop.normal.data()),
        0);
    r.nfrag = nfrag;
    r.fragOf.assign(static_cast<size_t>(m.loop.num), 0);
    for (size_t i = 0; i < faceOfFacet.size(); i++) r.fragOf[i + 1] = faceOfFacet[i];
    EXPECT_EQ(srfitGenPolygonSet(m.loop.num, nfrag, r.fragOf.data(), &r.frags), 0);
    std::vector<unsigned char> flags(static_cast<size_t>(nfrag) + 1, 1);
    const size_t rl = static_cast<size_t>(nfrag) + 1;
    // Exactly (nfrag + 1) squared bits rounded up to bytes, with no spare byte.
    r.bits.assign((rl * rl + 7) / 8, 0);
    EXPECT_EQ(
        srfitNearFragmentMap(m, nfrag, flags.data(), r.fragOf.data(), &r.rowlen, r.bits.data()), 0);
    r.live.assign(static_cast<size_t>(nfrag) + 1, 1);
    // Loop slot 0 is no fragment, so it is never live.
    r.live[0] = 0;
    return r;
}

}  // namespace

FragmentedMesh boxWithHole(double radius, bool splitWall, int extraFrags) {
    const double X = 80.0, Y = 60.0, Z = 30.0, cx = 40.0, cy = 30.0;
    // The outline has 2 * 16 + 2 * 12 = 56 points.
    const int nx = 16, ny = 12, rings = 4, rows = 6;
    // The outline, counter-clockwise from (0, 0), and the hole's points on the same rays.
    std::vector<P3> outline;
    for (int i = 0; i < nx; i++) outline.push_back({X * i / nx, 0.0, 0.0});
    for (int i = 0; i < ny; i++) outline.push_back({X, Y * i / ny, 0.0});
    for (int i = 0; i < nx; i++) outline.push_back({X - X * i / nx, Y, 0.0});
    for (int i = 0; i < ny; i++) outline.push_back({0.0, Y - Y * i / ny, 0.0});
    const int N = static_cast<int>(outline.size());
    std::vector<P3> hole(static_cast<size_t>(N));
    for (int i = 0; i < N; i++) {
        const double dx = outline[i][0] - cx, dy = outline[i][1] - cy;
        const double len = std::sqrt(dx * dx + dy * dy);
        // Each hole point lies on the ray from (cx, cy) to its outline point. For outline point
        // (0, 30), dx = -40 and len = 40, so with radius 10 it becomes (30, 30).
        hole[i] = {cx + radius * dx / len, cy + radius * dy / len, 0.0};
    }
    auto level = [&](P3 p, double z) { return P3{p[0], p[1], z}; };
    // With Z = 30 and rows = 6, each row is 5 units high.
    auto zAt = [&](int r) { return Z * r / rows; };
    std::vector<double> f;
    std::vector<int> face;
    // Bottom and top: rings from the hole (j = 0) to the outline (j = rings).
    for (int top = 0; top < 2; top++) {
        const double z = top ? Z : 0.0;
        const int id = top ? kFaceTop : kFaceBottom;
        const P3 out{0.0, 0.0, top ? 1.0 : -1.0};
        auto ring = [&](int i, int j) {
            const P3& a = hole[static_cast<size_t>(i % N)];
            const P3& b = outline[static_cast<size_t>(i % N)];
            if (j == 0) return level(a, z);
            if (j == rings) return level(b, z);
            // Ring j lies a fraction j / 4 of the way from the hole to the outline.
            const double t = static_cast<double>(j) / rings;
            return P3{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, z};
        };
        // ring takes i % N, so i + 1 = N closes the ring back to point 0.
        for (int i = 0; i < N; i++)
            for (int j = 0; j < rings; j++)
                addQuad(&f, &face, id, ring(i, j), ring(i + 1, j), ring(i + 1, j + 1),
                        ring(i, j + 1), out);
    }
    // Sides: outline indices [first, first + count] with rows along z.
    struct Side {
        int first, count, id;
        P3 out;
    };
    // Side start indices are 0, 16, 28 and 44; each side ends at the start of the next, wrapping
    // back to 0.
    const Side sides[] = {{0, nx, kFaceMinusY, {0, -1, 0}},
                          {nx, ny, kFacePlusX, {1, 0, 0}},
                          {nx + ny, nx, kFacePlusY, {0, 1, 0}},
                          {2 * nx + ny, ny, kFaceMinusX, {-1, 0, 0}}};
    for (const Side& s : sides) {
        for (int i = 0; i < s.count; i++) {
            const P3& a = outline[static_cast<size_t>((s.first + i) % N)];
            const P3& b = outline[static_cast<size_t>((s.first + i + 1) % N)];
            for (int r = 0; r < rows; r++)
                addQuad(&f, &face, s.id, level(a, zAt(r)), level(b, zAt(r)), level(b, zAt(r + 1)),
                        level(a, zAt(r + 1)), s.out);
        }
    }
    // The wall, facing the hole's axis.
    for (int i = 0; i < N; i++) {
        const P3& a = hole[static_cast<size_t>(i)];
        const P3& b = hole[static_cast<size_t>((i + 1) % N)];
        // With splitWall, segments 28..55 go to fragment kFaceWall + 1.
        const int id = splitWall && i >= N / 2 ? kFaceWall + 1 : kFaceWall;
        // Points from the segment midpoint toward the hole axis, so wall normals face into the
        // hole.
        const P3 out{cx - 0.5 * (a[0] + b[0]), cy - 0.5 * (a[1] + b[1]), 0.0};
        for (int r = 0; r < rows; r++)
            addQuad(&f, &face, id, level(a, zAt(r)), level(b, zAt(r)), level(b, zAt(r + 1)),
                    level(a, zAt(r + 1)), out);
    }
    // Six planar faces plus one or two wall fragments; extraFrags adds fragments with no
    // triangles.
    const int nfrag = (splitWall ? 8 : 7) + extraFrags;
    return finish(std::move(f), face, nfrag);
}

FragmentedMesh stripGrid(int ny, const std::vector<int>& widths, int extraFrags) {
    std::vector<double> f;
    std::vector<int> face;
    int x0 = 0, id = 0;
    for (int w : widths) {
        // Strips are numbered from 1 in the order of widths.
        id++;
        for (int i = x0; i < x0 + w; i++)
            for (int j = 0; j < ny; j++)
                addQuad(&f, &face, id, {double(i), double(j), 0.0}, {double(i + 1), double(j), 0.0},
                        {double(i + 1), double(j + 1), 0.0}, {double(i), double(j + 1), 0.0},
                        {0.0, 0.0, 1.0});
        x0 += w;
    }
    return finish(std::move(f), face, id + extraFrags);
}

FragmentedMesh openTube(double radius, int around, int parts, double height, int rows) {
    std::vector<double> f;
    std::vector<int> face;
    auto at = [&](int i, int r) {
        // i % around makes segment around - 1 end at the starting angle, closing the tube.
        const double a = 2.0 * M_PI * (i % around) / around;
        return P3{radius * std::cos(a), radius * std::sin(a), height * r / rows};
    };
    for (int i = 0; i < around; i++) {
        // Integer division splits the segments evenly; for around = 8 and parts = 2, segments 0..3
        // get 1 and 4..7 get 2.
        const int id = 1 + i * parts / around;
        const double a = 2.0 * M_PI * (i + 0.5) / around;
        // Radially outward at the segment's mid-angle.
        const P3 out{std::cos(a), std::sin(a), 0.0};
        for (int r = 0; r < rows; r++)
            addQuad(&f, &face, id, at(i, r), at(i + 1, r), at(i + 1, r + 1), at(i, r + 1), out);
    }
    return finish(std::move(f), face, parts);
}

std::vector<double> fragmentAreas(const FragmentedMesh& fm) {
    std::vector<double> a(static_cast<size_t>(fm.nfrag) + 1, 0.0);
    for (size_t l = 1; l < fm.fragOf.size(); l++)
        a[static_cast<size_t>(fm.fragOf[l])] += fm.prop.area[l];
    return a;
}

GenShapeParam defaultGenShape() {
    GenShapeParam g{};
    g.shapeval = 32;
    g.distol = 0.1;
    g.angtol = 2.5;
    return g;
}

RegionParam defaultRegionParam(int extraout) {
    RegionParam r{};
    r.extraout = extraout;
    r.distol = 0.1;
    r.angtol = 2.5;
    r.angtol4 = 10.0;
    r.shapeval = 32;
    return r;
}

InitGroup emptyGroups(int nfrag) {
    InitGroup g;
    // Expects srfit2AlcInitGroup to succeed; the group counts are not checked here.
    EXPECT_EQ(srfit2AlcInitGroup(nfrag, &g), 0);
    return g;
}

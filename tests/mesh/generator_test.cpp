// The mesh generator: the plain build when every switch is off, refinement, scaling, the log
// lines in their order, ridge edges kept through the initial simplification, the single-
// precision route, failures, and the realistic meshes.

#include "mesh/generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/meshfile.h"
#include "mesh/build.h"
#include "runtime/params.h"
#include "runtime/trace.h"
#include "tests/mesh/mesh_checks.h"
#include "tests/support/named_meshes.h"
#include "tests/support/shapes.h"
#include "tests/support/tempdir.h"

namespace {

// The records of a run with every generator switch off.
struct Params {
    SysParam sys{};
    SegParam seg{};
    SuperParam super{};
};

Params switchesOff() {
    Params p;
    p.super.scale = 1.0;
    p.seg.pinangle = 30.0;
    return p;
}

// The default records of syslevel 8, as a run without keys has them.
Params defaults() {
    Params p;
    GenParam gen{};
    GenShapeParam genshape{};
    SmoothParam smooth{};
    SubParam sub{};
    PropParam prop{};
    OutParam out{};
    zmainSetDefaultParam(8, 0, 0, 0, &p.sys, &gen, &genshape, &p.seg, &smooth, &p.super, &sub,
                         &prop, &out);
    return p;
}

std::vector<float> toFloat(const std::vector<double>& d) {
    return std::vector<float>(d.begin(), d.end());
}

// Runs the double-precision generator on a copy of the facets.
int generate(const Params& p, std::vector<double> facets, MeshData* mesh) {
    return superMainMeshGenerator(static_cast<int>(facets.size() / 9), facets.data(), p.sys, p.seg,
                                  p.super, mesh);
}

// The same with the frame of the generator switched on; returns the log.
std::string generateLogged(const Params& p, std::vector<double> facets, MeshData* mesh,
                           int* status) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    traceOn(30101);
    *status = generate(p, std::move(facets), mesh);
    traceReset();
    return readFile(dir.file("run.log"));
}

// The value lines of the generator's own frame, in order.
std::vector<std::pair<std::string, std::string>> generatorLines(const std::string& log,
                                                                const std::string& name) {
    std::vector<std::pair<std::string, std::string>> lines;
    const std::string head = "*" + name + "*  1\t<";
    size_t at = 0;
    while ((at = log.find(head, at)) != std::string::npos) {
        size_t close = log.find(">  ", at);
        size_t end = log.find('\n', at);
        std::string value = log.substr(close + 3, end - close - 3);
        value.erase(0, value.find_first_not_of(' '));
        lines.emplace_back(log.substr(at + head.size(), close - at - head.size()), value);
        at = end;
    }
    return lines;
}

void expectSameMesh(const MeshData& a, const MeshData& b) {
    ASSERT_EQ(a.loop.num, b.loop.num);
    ASSERT_EQ(a.edge.num, b.edge.num);
    ASSERT_EQ(a.vrtx.num, b.vrtx.num);
    for (int l = 0; l < a.loop.num; l++) {
        EXPECT_EQ(a.loop.list[l].flag, b.loop.list[l].flag);
        EXPECT_EQ(a.loop.list[l].edge, b.loop.list[l].edge);
    }
    for (int e = 0; e < a.edge.num; e++) {
        const MeshEdge& x = a.edge.list[e];
        const MeshEdge& y = b.edge.list[e];
        EXPECT_TRUE(x.flag == y.flag && x.loopA == y.loopA && x.loopB == y.loopB &&
                    x.start == y.start && x.end == y.end && x.nextA == y.nextA &&
                    x.nextB == y.nextB)
            << "edge " << e;
    }
    for (int v = 0; v < a.vrtx.num; v++) {
        const MeshVrtx& x = a.vrtx.list[v];
        const MeshVrtx& y = b.vrtx.list[v];
        EXPECT_TRUE(x.flag == y.flag && x.edge == y.edge && x.x == y.x && x.y == y.y && x.z == y.z)
            << "vertex " << v;
    }
}

int liveLoops(const MeshData& m) {
    return countLive(m).loops;
}

}  // namespace

TEST(MeshGenerator, EverySwitchOffGivesThePlainBuildInBothPrecisions) {
    const Soup s = makeSphere(2.0, 6, 10);
    const Params p = switchesOff();

    MeshData mesh;
    ASSERT_EQ(generate(p, s.corners, &mesh), 0);
    std::vector<double> facets = s.corners;
    MeshData plain;
    ASSERT_EQ(mesh3GenMeshData(s.facetCount(), facets.data(), &plain), 0);
    expectSameMesh(mesh, plain);

    // Single precision builds plainly whatever the refinement type says.
    Params dense = p;
    dense.super.denselevel = 3;
    std::vector<float> sf = toFloat(s.corners);
    MeshData smesh;
    ASSERT_EQ(superMainMeshGeneratorS(s.facetCount(), sf.data(), dense.sys, dense.seg, dense.super,
                                      &smesh),
              0);
    std::vector<float> sf2 = toFloat(s.corners);
    MeshData splain;
    ASSERT_EQ(smeshGenMeshData(s.facetCount(), sf2.data(), &splain), 0);
    expectSameMesh(smesh, splain);

    for (MeshData* m : {&mesh, &plain, &smesh, &splain}) mesh3FreMeshData(m);
}

TEST(MeshGenerator, RefinementTypeMultipliesTheFacets) {
    const Soup s = makeBox(0, 0, 0, 1, 1, 1);  // 12 facets
    struct Row {
        int denselevel;
        int loops;
    } rows[] = {{0, 12}, {4, 48}, {5, 192}, {17, 768}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.denselevel);
        Params p = switchesOff();
        p.super.denselevel = row.denselevel;
        MeshData mesh;
        ASSERT_EQ(generate(p, s.corners, &mesh), 0);
        EXPECT_EQ(liveLoops(mesh), row.loops);
        EXPECT_EQ(checkMesh(mesh), "");
        EXPECT_EQ(countLive(mesh).boundaryEdges, 0);
        mesh3FreMeshData(&mesh);
    }
}

// A negative refinement type ends the generator before the build: a message, a non-zero status,
// no count logged and an empty mesh.
TEST(MeshGenerator, NegativeRefinementTypeIsRejected) {
    Params p = switchesOff();
    p.super.denselevel = -1;
    MeshData mesh;
    int status = 0;
    testing::internal::CaptureStderr();
    const std::string log = generateLogged(p, makeBox(0, 0, 0, 1, 1, 1).corners, &mesh, &status);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0);
    EXPECT_NE(err.find("super.denselevel=-1"), std::string::npos) << err;
    EXPECT_NE(log.find("<numfac=>"), std::string::npos) << log;
    EXPECT_EQ(log.find("<initlp=>"), std::string::npos) << log;
    EXPECT_EQ(mesh.loop.num, 0);
    mesh3FreMeshData(&mesh);
}

TEST(MeshGenerator, LogsCountsInOrderAndScalesLiveVertices) {
    Soup s = makeSphere(1.5, 5, 8);
    // A last facet that runs the first facet's first edge in the same direction is dropped by the
    // build: its third corner becomes a dead vertex, which scaling leaves where it is.
    const Point3 lone = {7.0, 8.0, 9.0};
    s.corners.insert(s.corners.end(), s.corners.begin(), s.corners.begin() + 6);
    s.corners.insert(s.corners.end(), lone.begin(), lone.end());
    for (const double scale : {1.0, 1000.0}) {
        SCOPED_TRACE(scale);
        Params p = switchesOff();
        p.super.scaling = 1;
        p.super.scale = scale;
        MeshData mesh;
        int status = -1;
        const std::string log = generateLogged(p, s.corners, &mesh, &status);
        ASSERT_EQ(status, 0);
        const auto lines = generatorLines(log, "superMainMeshGenerator");
        ASSERT_EQ(lines.size(), 6u) << log;
        EXPECT_EQ(lines[0], std::make_pair(std::string("numfac="), std::to_string(s.facetCount())));
        EXPECT_EQ(lines[1], std::make_pair(std::string("numridge="), std::string("0")));
        EXPECT_EQ(lines[2].first, "scale=");
        EXPECT_DOUBLE_EQ(std::stod(lines[2].second), scale);
        EXPECT_EQ(lines[3], std::make_pair(std::string("initlp="), std::to_string(mesh.loop.num)));
        EXPECT_EQ(lines[4], std::make_pair(std::string("inited="), std::to_string(mesh.edge.num)));
        EXPECT_EQ(lines[5], std::make_pair(std::string("initvx="), std::to_string(mesh.vrtx.num)));
        // The dead vertex keeps its position; every live one lies on the sphere of radius
        // 1.5 x scale.
        int dead = -1;
        for (int v = 0; v < mesh.vrtx.num; v++)
            if (positionOf(mesh, v) == lone) dead = v;
        ASSERT_GE(dead, 0);
        EXPECT_EQ(mesh.vrtx.list[dead].flag, 0);
        for (int v = 0; v < mesh.vrtx.num; v++) {
            if (v == dead) continue;
            const Point3 q = positionOf(mesh, v);
            EXPECT_NEAR(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]), 1.5 * scale,
                        1e-12 * scale);
        }
        mesh3FreMeshData(&mesh);
    }
}

// A fine box with the sharp-edge switch on: the initial simplification removes most edges of the
// flat faces but keeps every box edge, so the corners stay and the volume stays exact.
TEST(MeshGenerator, RidgeEdgesSurviveTheInitialSimplificationInBothPrecisions) {
    const Soup s = makeBox(0, 0, 0, 2, 2, 2, 8);
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single);
        Params p = switchesOff();
        p.sys.character = 1;
        p.super.initoptmzflg = 1;
        p.super.initopt1flg = 1;
        p.super.initopt1rate = 0.5;
        p.super.initopt2flg = 1;
        p.super.initopt2rate = 0.5;
        p.super.optmztol = 0.01;  // only moves within a face pass
        MeshData mesh;
        int status = -1;
        if (single) {
            std::vector<float> sf = toFloat(s.corners);
            status =
                superMainMeshGeneratorS(s.facetCount(), sf.data(), p.sys, p.seg, p.super, &mesh);
        } else {
            status = generate(p, s.corners, &mesh);
        }
        ASSERT_EQ(status, 0);
        EXPECT_EQ(checkMesh(mesh), "");
        const MeshCounts c = countLive(mesh);
        EXPECT_EQ(c.boundaryEdges, 0);
        EXPECT_LT(c.loops, s.facetCount() * 3 / 4);
        EXPECT_NEAR(meshVolume(mesh), 8.0, 1e-9);
        for (const double x : {0.0, 2.0})
            for (const double y : {0.0, 2.0})
                for (const double z : {0.0, 2.0}) EXPECT_GE(vertexAt(mesh, {x, y, z}), 0);
        // Every point of a box edge is still on the surface: no vertex left the box.
        for (int v = 0; v < mesh.vrtx.num; v++) {
            if (mesh.vrtx.list[v].flag == 0) continue;
            const Point3 q = positionOf(mesh, v);
            int onFace = 0;
            for (int k = 0; k < 3; k++)
                if (std::fabs(q[k]) < 1e-9 || std::fabs(q[k] - 2.0) < 1e-9) onFace++;
            EXPECT_GE(onFace, 1) << v;
        }
        mesh3FreMeshData(&mesh);
    }
}

TEST(MeshGenerator, InitialSmoothingMovesTheVertices) {
    const Soup s = makeSphere(1.0, 8, 12);
    Params p = defaults();
    p.super.initsmoothflg = 1;
    MeshData smooth;
    ASSERT_EQ(generate(p, s.corners, &smooth), 0);
    p.super.initsmoothflg = 0;
    MeshData plain;
    ASSERT_EQ(generate(p, s.corners, &plain), 0);
    ASSERT_EQ(smooth.vrtx.num, plain.vrtx.num);
    int moved = 0;
    for (int v = 0; v < plain.vrtx.num; v++)
        if (positionOf(smooth, v) != positionOf(plain, v)) moved++;
    EXPECT_GT(moved, 0);
    EXPECT_EQ(checkMesh(smooth), "");
    mesh3FreMeshData(&smooth);
    mesh3FreMeshData(&plain);
}

// The realistic meshes (closed parts) through the generator with simplification and smoothing:
// the result is a closed, valid mesh with fewer polygons.
TEST(MeshGenerator, RealisticMeshesGiveClosedMeshes) {
    const std::string data = testDataFolder();
    for (const char* name : {"box_fillet_2k_bin.stl", "cyl_hemi_20k_bin.stl", "torus_20k_bin.stl",
                             "plate_20k_bin.stl"}) {
        SCOPED_TRACE(name);
        FacetSoup soup;
        const std::string path = data + "/meshes/" + name;
        ASSERT_EQ(zmainReadFacetSoup(path.c_str(), "binary", 2, &soup), 0);
        Params p = defaults();
        p.sys.character = 1;
        p.super.initoptmzflg = 1;
        p.super.initopt2rate = 0.5;
        p.super.initsmoothflg = 1;
        MeshData mesh;
        ASSERT_EQ(superMainMeshGenerator(soup.n, soup.facets.data(), p.sys, p.seg, p.super, &mesh),
                  0);
        EXPECT_EQ(checkMesh(mesh), "");
        const MeshCounts c = countLive(mesh);
        EXPECT_EQ(c.boundaryEdges, 0);
        EXPECT_GT(c.loops, 0);
        EXPECT_LE(c.loops, soup.n);
        EXPECT_GT(meshVolume(mesh), 0.0);
        mesh3FreMeshData(&mesh);
    }
}

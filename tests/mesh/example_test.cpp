// The bundled sample part: its maker gives a closed genus-1 solid of the right volume, and the
// committed file is exactly what the maker writes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "app/meshfile.h"
#include "mesh/build.h"
#include "tests/mesh/example_block.h"
#include "tests/mesh/mesh_checks.h"
#include "tests/support/stl_writer.h"
#include "tests/support/tempdir.h"

namespace {

// Volume of the smooth part: cross-sections are rounded rectangles inset by s(z), minus the
// hole; the fillet insets are integrated numerically.
double blockVolume(double a, double b, double h, double rc, double rf, double rh) {
    auto area = [&](double s) {
        return 4 * (a - s) * (b - s) - (4 - std::numbers::pi) * (rc - s) * (rc - s);
    };
    auto inset = [&](double z) {  // on the bottom fillet, z in [0, rf]
        double d = rf - z;
        return rf - std::sqrt(std::fmax(0.0, rf * rf - d * d));
    };
    const int n = 200000;
    double fillet = 0;
    for (int i = 0; i < n; i++) fillet += area(inset(rf * (i + 0.5) / n)) * rf / n;
    return 2 * fillet + area(0) * (h - 2 * rf) - std::numbers::pi * rh * rh * h;
}

std::string exampleFile(const char* name) {
    return std::string(QUILLON_SOURCE_DIR) + "/examples/" + name;
}

}  // namespace

TEST(ExampleBlock, IsAClosedSolidWithOneHoleAndTheRightVolume) {
    Soup block = makeExampleBlock();
    MeshData m;
    std::vector<double> f = block.corners;
    ASSERT_EQ(mesh3GenMeshData(block.facetCount(), f.data(), &m), 0);
    EXPECT_EQ(checkMesh(m), "");
    MeshCounts c = countLive(m);
    EXPECT_EQ(c.loops, block.facetCount());
    EXPECT_EQ(c.boundaryEdges, 0);
    EXPECT_EQ(c.vertices - c.edges + c.loops, 0);  // genus 1: the through hole
    double expect = blockVolume(50, 30, 30, 10, 3, 12);
    EXPECT_NEAR(meshVolume(m), expect, 0.01 * expect);
}

TEST(ExampleBlock, CommittedFileIsWhatTheMakerWrites) {
    std::string committed = readFile(exampleFile("block.stl"));
    ASSERT_FALSE(committed.empty()) << "examples/block.stl is missing";
    EXPECT_LT(committed.size(), 1000000u);
    TempDir dir;
    ASSERT_TRUE(writeBinaryStl(dir.file("block.stl"), makeExampleBlock()));
    EXPECT_TRUE(readFile(dir.file("block.stl")) == committed)
        << "regenerate with build/asan/tests/mesh/make_example_block examples/block.stl";
    std::string params = readFile(exampleFile("block.txt"));
    for (const char* line :
         {"pathname=\n", "filename=block.stl\n", "filetype=binary\n", "out.stepfile=1\n"})
        EXPECT_NE(params.find(line), std::string::npos) << line;
    // The sample keeps the default export name, so the demo writes quillon.iges and quillon.step.
    EXPECT_EQ(params.find("exportname="), std::string::npos);
}

TEST(ExampleBlock, ReadsAndBuildsInBothPrecisions) {
    std::string path = exampleFile("block.stl");
    for (int precision : {2, 1}) {
        FacetSoup soup;
        ASSERT_EQ(zmainReadFacetSoup(path.c_str(), "binary", precision, &soup), 0);
        EXPECT_EQ(soup.n, makeExampleBlock().facetCount());
        MeshData m;
        int status = precision == 1 ? smeshGenMeshData(soup.n, soup.sfacets.data(), &m)
                                    : mesh3GenMeshData(soup.n, soup.facets.data(), &m);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(checkMesh(m), "");
        MeshCounts c = countLive(m);
        EXPECT_EQ(c.loops, soup.n);
        EXPECT_EQ(c.boundaryEdges, 0);
    }
}

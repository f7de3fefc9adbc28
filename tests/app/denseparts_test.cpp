// Plain dense parts through the whole program, read back by an independent kernel: each of the
// test meshes below (make_meshes.py: exact solids meshed uniformly at about 30k facets) must
// convert with default keys into one closed valid solid that lies on its mesh. The judge is
// OpenCASCADE DRAW (tests/support/oracle.h), and the volume is compared with the exact solid's,
// not with anything the program prints about itself.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "tests/app/quillon_runner.h"
#include "tests/support/oracle.h"
#include "tests/support/tempdir.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The distance a run allows itself between its model and its mesh: 10 x genpara.maxtol (mm).
constexpr double kNear = 1.0;

struct DensePart {
    const char* name;  // test name
    const char* file;  // mesh in tests/data/meshes
    double volume;     // volume of the exact solid the mesh was made from (mm^3)
};

// The parts of make_meshes.py, with the volumes of their exact solids.
const std::vector<DensePart>& denseParts() {
    static const std::vector<DensePart> parts = {
        // Cone of base radius 20 and height 30.
        {"Cone", "cone_30k_bin.stl", kPi * 20.0 * 20.0 * 30.0 / 3.0},
        // Cup: cylinder r 20, 30 high, less the bore r 16 from the floor (5 thick) up.
        {"Cup", "cup_30k_bin.stl", kPi * 20.0 * 20.0 * 30.0 - kPi * 16.0 * 16.0 * 25.0},
    };
    return parts;
}

int countText(const std::string& s, const std::string& text) {
    int n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) n++;
    return n;
}

class DenseParts : public ::testing::TestWithParam<size_t> {};

// A default run ends with status 0 and "one closed solid"; its STEP file holds one manifold
// solid which DRAW finds valid, sews at 0.01 mm into one shell without a free edge, whose
// volume is within 1 % of the exact solid's, and from whose faces every sampled mesh vertex
// lies within kNear, with all but a few facet centroids that close.
TEST_P(DenseParts, ConvertIntoOneClosedSolidOnTheMesh) {
    const DensePart& part = denseParts()[GetParam()];
    const std::string why = occtUnavailableReason();
    ASSERT_TRUE(why.empty()) << why;
    const std::string path = testDataFolder() + "/meshes/" + part.file;
    FacetSoup soup;
    ASSERT_EQ(zmainReadFacetSoup(path.c_str(), "binary", 2, &soup), 0) << path;
    const std::vector<double> corners = soup.facets;
    zmainFreFacetSoup(&soup);

    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("run.txt"),
                          "pathname=\nfilename=" + path + "\nfiletype=binary\nout.stepfile=1\n"));
    const ProgramResult r = runQuillon(dir.path(), {"run.txt"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("faces written, one closed solid;"), std::string::npos) << r.out;

    const std::string stepFile = dir.file("quillon.step");
    const std::string step = readFile(stepFile);
    EXPECT_EQ(countText(step, "MANIFOLD_SOLID_BREP("), 1);
    OcctReport rep;
    ASSERT_TRUE(occtCheckFileWithPoints(stepFile, "step", soupSamplePoints(corners, 120), &rep));
    ASSERT_TRUE(rep.loaded) << rep.output;
    EXPECT_TRUE(rep.valid) << rep.output;
    EXPECT_EQ(rep.faces, countText(step, "ADVANCED_FACE(")) << rep.output;
    EXPECT_EQ(rep.solids, 1) << rep.output;
    EXPECT_EQ(rep.shells, 1) << rep.output;
    EXPECT_EQ(rep.freeEdges, 0) << rep.output;

    const double volume = rep.volume;
    EXPECT_NEAR(volume, part.volume, 0.01 * part.volume) << rep.output;

    OcctDistances d;
    ASSERT_TRUE(occtMeshDistances(stepFile, corners, kOcctDistancePointCap, kNear, &d)) << d.output;
    std::printf(
        "%s: %d faces, %d free edges after sewing, volume %.1f of %.1f mm^3, "
        "largest vertex distance %.3f mm, mean %.4f mm\n",
        part.name, rep.faces, rep.freeEdges, volume, part.volume, d.maxVertex, d.meanVertex);
    EXPECT_LE(d.maxVertex, kNear);
    EXPECT_GE(d.covered, 0.99);
}

INSTANTIATE_TEST_SUITE_P(Meshes, DenseParts, ::testing::Range<size_t>(0, denseParts().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(denseParts()[info.param].name);
                         });

}  // namespace

// End-to-end runs on closed meshes whose facets do not all run the same way, and on closed
// meshes whose model ends open: the facets are turned, not lost, and a closed mesh that still
// gives an open model is told with what the run knows of the cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/meshfile.h"
#include "tests/app/quillon_runner.h"
#include "tests/support/oracle.h"
#include "tests/support/shapes.h"
#include "tests/support/stl_writer.h"
#include "tests/support/tempdir.h"

namespace {

using Corner = std::array<double, 3>;

Corner cornerOf(const Soup& s, int f, int k) {
    const double* c = &s.corners[9 * static_cast<size_t>(f) + 3 * static_cast<size_t>(k)];
    return {c[0], c[1], c[2]};
}

// The soup with a connected patch of count facets, grown breadth-first from facet seed across
// shared corner pairs, turned over (corners 1 and 2 swapped).
Soup withReversedPatch(Soup s, int seed, int count) {
    std::map<std::pair<Corner, Corner>, std::vector<int>> byEdge;
    auto key = [&](int f, int k) {
        Corner a = cornerOf(s, f, k), b = cornerOf(s, f, (k + 1) % 3);
        return b < a ? std::pair{b, a} : std::pair{a, b};
    };
    for (int f = 0; f < s.facetCount(); f++)
        for (int k = 0; k < 3; k++) byEdge[key(f, k)].push_back(f);
    std::vector<char> in(static_cast<size_t>(s.facetCount()), 0);
    std::vector<int> patch = {seed};
    in[static_cast<size_t>(seed)] = 1;
    for (size_t head = 0; head < patch.size(); head++)
        for (int k = 0; k < 3; k++)
            for (int g : byEdge[key(patch[head], k)])
                if (!in[static_cast<size_t>(g)] && static_cast<int>(patch.size()) < count) {
                    in[static_cast<size_t>(g)] = 1;
                    patch.push_back(g);
                }
    for (int f : patch)
        for (int j = 0; j < 3; j++) std::swap(s.corners[9 * f + 3 + j], s.corners[9 * f + 6 + j]);
    return s;
}

Soup reversedAll(Soup s) {
    for (int f = 0; f < s.facetCount(); f++)
        for (int j = 0; j < 3; j++) std::swap(s.corners[9 * f + 3 + j], s.corners[9 * f + 6 + j]);
    return s;
}

Soup filletedBox() {
    const std::string path = testDataFolder() + "/meshes/box_fillet_2k_bin.stl";
    FacetSoup read;
    Soup s;
    if (zmainReadFacetSoup(path.c_str(), "binary", 2, &read) != 0) return s;
    s.corners.assign(read.facets.begin(), read.facets.begin() + 9 * read.n);
    zmainFreFacetSoup(&read);
    return s;
}

// The summary line's figures.
struct Summary {
    int faces = -1;
    std::string shells;
};

Summary summaryOf(const std::string& out) {
    Summary s;
    char shells[64] = "";
    if (std::sscanf(out.c_str(), "quillon: %d faces written, %63[^;];", &s.faces, shells) == 2)
        s.shells = shells;
    return s;
}

class OrientRunTest : public ::testing::Test {
  protected:
    ProgramResult run(const std::string& mesh, const Soup& soup, const std::string& keys) {
        EXPECT_TRUE(writeBinaryStl(dir.file(mesh), soup));
        writeFile(dir.file("p.txt"), "filename=" + mesh + "\nout.stepfile=1\n" + keys);
        return runQuillon(dir.path(), {"p.txt"});
    }
    TempDir dir;
};

// A closed mesh with a patch of facets turned the other way, or turned inside out as a whole,
// converts like the mesh as written: status 0, the same faces, one closed solid that an
// independent kernel reads as one valid solid without a free edge, enclosing the volume of the
// facets; one warning line tells how many facets were turned.
TEST_F(OrientRunTest, TurnedFacetsConvertLikeTheMeshAsWritten) {
    for (const std::string& why : {occtUnavailableReason()}) ASSERT_TRUE(why.empty()) << why;
    const Soup box = makeBox(0, 0, 0, 10, 20, 30, 8);  // 768 facets
    const Soup fillet = filletedBox();
    ASSERT_GT(fillet.facetCount(), 1000);
    const struct {
        const char* name;
        Soup written;
        Soup read;
        int turned;
    } cases[] = {
        {"box, 5 % patch", box, withReversedPatch(box, 300, 38), 38},
        {"box inside out", box, reversedAll(box), 768},
        {"filleted box, 5 % patch", fillet,
         withReversedPatch(fillet, 500, fillet.facetCount() / 20), fillet.facetCount() / 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult ref = run("written.stl", c.written, "");
        ASSERT_EQ(ref.status, 0) << ref.err;
        const Summary want = summaryOf(ref.out);
        ASSERT_EQ(want.shells, "one closed solid") << ref.out;

        const ProgramResult r = run("read.stl", c.read, "");
        EXPECT_EQ(r.status, 0) << r.err;
        const Summary got = summaryOf(r.out);
        EXPECT_EQ(got.faces, want.faces) << r.out;
        EXPECT_EQ(got.shells, "one closed solid") << r.out;
        const std::string turned = "read.stl: " + std::to_string(c.turned) + " of the " +
                                   std::to_string(c.read.facetCount()) +
                                   " facets were turned over to agree with the orientation";
        EXPECT_NE(r.err.find(turned), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("left out"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

        // Read back with the written mesh's vertices: they lie on the faces (the filleted box's
        // rounds within 0.4 mm, as its unturned conversion does) and the solid holds the mesh's
        // volume.
        OcctReport step;
        ASSERT_TRUE(occtCheckFileWithPoints(dir.file("quillon.step"), "step",
                                            soupSamplePoints(c.written.corners, 120), &step));
        EXPECT_EQ(step.solids, 1) << step.output;
        EXPECT_EQ(step.freeEdges, 0) << step.output;
        EXPECT_TRUE(step.valid) << step.output;
        const double expected = soupEnclosedVolume(c.written.corners);
        ASSERT_GT(expected, 0.0);
        EXPECT_EQ(occtShapeMisses(step, 0.4, 0.1, expected, 0.02), "") << step.output;
    }
}

// A mesh closed as read whose model ends open: status 65 and one warning line naming what the
// run knows of the cause. The shell pass held to a gap rate no exchange meets refuses its shell
// model, and the line gives the key that lets it pass. A facet left out of the mesh that leaves
// no hole (a degenerate one, a copy of a facet) is not named as its likely cause. An open mesh
// gives no such line.
TEST_F(OrientRunTest, ClosedMeshWithOpenModelNamesTheCause) {
    const Soup box = makeBox(0, 0, 0, 10, 20, 30, 8);
    Soup withSpeck = box;
    for (int k = 0; k < 3; k++) withSpeck.corners.insert(withSpeck.corners.end(), {5, 5, 0});
    Soup open;
    for (int f = 0; f < box.facetCount(); f++) {
        const double* c = &box.corners[9 * static_cast<size_t>(f)];
        if (c[2] == 30.0 && c[5] == 30.0 && c[8] == 30.0) continue;
        open.corners.insert(open.corners.end(), c, c + 9);
    }
    Soup withCopy = box;  // one facet given a second time, the other way round
    {
        const double* c = &box.corners[9 * 100];
        withCopy.corners.insert(withCopy.corners.end(),
                                {c[0], c[1], c[2], c[6], c[7], c[8], c[3], c[4], c[5]});
    }
    Soup withExactCopy = box;  // the first facet given a second time as it stands
    withExactCopy.corners.insert(withExactCopy.corners.end(), box.corners.begin(),
                                 box.corners.begin() + 9);
    const std::string strict = "subpara.shellrate=0.001\n";
    const struct {
        const char* name;
        Soup mesh;
        std::string keys;
        int status;
        std::vector<std::string> err;
        std::vector<std::string> absent;
        int lines;  // standard error lines; -1 not counted
    } cases[] = {
        {"closed box, strict shell rate",
         box,
         strict,
         65,
         {"the mesh is closed but the model is not: 6 open shells of 6 faces",
          "the shell pass refused its shell model for its gaps", "above subpara.shellrate=0.001",
          "subpara.shellrate=1.00 would let it pass"},
         {"left out"},
         1},
        {"closed box and a degenerate facet, strict shell rate",
         withSpeck,
         strict,
         65,
         {"1 of the 769 facets were left out of the mesh: 1 degenerate",
          "the mesh is closed but the model is not: 6 open shells of 6 faces; the shell pass",
          "subpara.shellrate=1.00 would let it pass"},
         {"the likely cause"},
         2},
        {"closed box and a facet given twice, strict shell rate",
         withCopy,
         strict,
         65,
         {"1 of the 769 facets were left out of the mesh",
          "the mesh is closed but the model is not: 6 open shells of 6 faces"},
         {"turned over", "the likely cause"},
         2},
        {"closed box and its first facet given twice as it stands, strict shell rate",
         withExactCopy,
         strict,
         65,
         {"1 of the 769 facets were left out of the mesh",
          "the mesh is closed but the model is not: 6 open shells of 6 faces"},
         {"turned over", "the likely cause"},
         2},
        {"open box, strict shell rate", open, strict, 0, {}, {"the mesh is closed"}, -1},
        {"closed box", box, "", 0, {}, {"the mesh is closed"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = run("m.stl", c.mesh, c.keys);
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const std::string& piece : c.err)
            EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
        for (const std::string& piece : c.absent)
            EXPECT_EQ(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
        // One line per problem: the closed-mesh line, and the facets left out when there are.
        if (c.lines >= 0) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.lines) << r.err;
        }
    }
}

// A hollow part, the void's wall written facing into the void, facing out of it, or the whole
// file turned inside out: two closed shells, and the faces of the void face into it, so that the
// faces' oriented flux (the read-back's volume, in both files) is the outer volume less the
// void's, and the read-back holds the vertices of both walls. The files write the void as a solid
// of its own, so the run says so and ends with 65 rather than pass two solids as the part.
TEST_F(OrientRunTest, HollowPartVoidFacesIntoTheVoid) {
    for (const std::string& why : {occtUnavailableReason()}) ASSERT_TRUE(why.empty()) << why;
    const Soup outer = makeBox(0, 0, 0, 40, 30, 20, 12);   // 24000 mm3
    const Soup wall = makeBox(10, 10, 5, 30, 20, 15, 10);  // 2000 mm3, outward as made
    Soup asWritten = outer, voidOutward = outer;
    appendSoup(&asWritten, reversedAll(wall));
    appendSoup(&voidOutward, wall);
    const struct {
        const char* name;
        Soup read;
        int turned;
    } cases[] = {
        {"void facing into it", asWritten, 0},
        {"void facing out of it", voidOutward, wall.facetCount()},
        {"inside out", reversedAll(asWritten), asWritten.facetCount()},
    };
    std::vector<double> points = soupSamplePoints(outer.corners, 40);
    const std::vector<double> inner = soupSamplePoints(wall.corners, 40);
    points.insert(points.end(), inner.begin(), inner.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = run("hollow.stl", c.read, "");
        EXPECT_EQ(r.status, 65) << r.err;
        const std::string voidLine =
            "hollow.stl: the part holds 1 enclosed void that the files write as a solid of its "
            "own\n";
        EXPECT_NE(r.err.find(voidLine), std::string::npos) << r.err;
        const Summary got = summaryOf(r.out);
        EXPECT_EQ(got.faces, 12) << r.out;
        EXPECT_EQ(got.shells, "2 closed solids") << r.out;
        if (c.turned > 0) {
            const std::string turned = "hollow.stl: " + std::to_string(c.turned) + " of the " +
                                       std::to_string(c.read.facetCount()) + " facets were turned";
            EXPECT_NE(r.err.find(turned), std::string::npos) << r.err;
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.turned > 0 ? 2 : 1) << r.err;
        OcctReport iges;
        ASSERT_TRUE(occtCheckFileWithPoints(dir.file("quillon.iges"), "iges", points, &iges));
        EXPECT_EQ(iges.faces, 12) << iges.output;
        EXPECT_NEAR(iges.volume, 22000.0, 1.0) << iges.output;
        EXPECT_EQ(occtShapeMisses(iges, 0.001, 0.001, 0.0, 0.0), "") << iges.output;
        OcctReport step;
        ASSERT_TRUE(occtCheckFileWithPoints(dir.file("quillon.step"), "step", points, &step));
        EXPECT_EQ(step.solids, 2) << step.output;
        EXPECT_EQ(occtShapeMisses(step, 0.001, 0.001, 22000.0, 1e-4), "") << step.output;
    }
}

}  // namespace

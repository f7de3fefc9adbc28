// The routes of the surface generator that super.simpleflg chooses besides the default: 0 (the
// regions of the region stage, refined), 1 (first optimised on the working mesh) and 10 (route 0
// without the repair of the trimmed surfaces), each run end to end on two closed parts. Each
// route must write the model of the part: the STEP file holds one closed solid with as many
// faces as the IGES file, and an independent CAD kernel reads it as a valid solid of the part's
// volume that sews without a free edge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "tests/app/quillon_runner.h"
#include "tests/support/oracle.h"
#include "tests/support/shapes.h"
#include "tests/support/stl_writer.h"
#include "tests/support/tempdir.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// How far the sampled mesh vertices may lie from the model's faces (mm), at most and on average:
// the figures measured on each part with some room. The box's planes hold its vertices to
// rounding; on the filleted block the route without the repair leaves a vertex 0.49 mm off (mean
// 0.063 mm), the other routes 0.30 mm (mean 0.043 mm). A model shifted by half a millimetre, or
// a face moved off its region, breaks them.
constexpr double kBoxWithin = 0.01;
constexpr double kBlockWithin = 0.6;
constexpr double kBlockMeanWithin = 0.15;

int countText(const std::string& s, const std::string& text) {
    int n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) n++;
    return n;
}

// Trimmed surfaces in an IGES file: two directory lines each, both opening "     144".
int igesTrimmedSurfaces(const std::string& iges) {
    int n = 0;
    std::istringstream lines(iges);
    for (std::string line; std::getline(lines, line);)
        if (line.size() >= 73 && line.compare(0, 8, "     144") == 0 && line[72] == 'D') n++;
    return n / 2;
}

// A part to convert: its mesh file (written into the run folder when `box` is set) and what the
// exact part is: its volume and the range of face counts a faithful model has.
struct Part {
    const char* name;
    bool box;  // the box [0, 1] x [0, 2] x [0, 3], 8 x 8 squares per face
    std::string mesh;
    double volume;
    int minFaces, maxFaces;
    double within;      // how far a sampled mesh vertex may lie from the model's faces (mm)
    double meanWithin;  // how far the sampled vertices may lie from them on average (mm)
};

// The facets of the part's mesh in the run folder dir, 9 coordinates each.
std::vector<double> partFacets(const Part& part, const TempDir& dir) {
    if (part.box) return makeBox(0, 0, 0, 1, 2, 3, 8).corners;
    FacetSoup soup;
    EXPECT_EQ(zmainReadFacetSoup(part.mesh.c_str(), "binary", 2, &soup), 0) << dir.path();
    std::vector<double> facets = soup.facets;
    zmainFreFacetSoup(&soup);
    return facets;
}

// The block 40 x 30 x 20 with all twelve edges rounded to radius 3: the inner block
// (34 x 24 x 14) grown by a ball of radius 3. It has 26 faces (6 sides, 12 rounds, 8 corners);
// a model of it has at least its 6 sides.
Part filletedBlock() {
    const double a = 34.0, b = 24.0, c = 14.0, r = 3.0;
    const double volume = a * b * c + 2.0 * r * (a * b + b * c + a * c) +
                          kPi * r * r * (a + b + c) + 4.0 / 3.0 * kPi * r * r * r;
    return {"filleted block",
            false,
            testDataFolder() + "/meshes/box_fillet_2k_bin.stl",
            volume,
            6,
            26,
            kBlockWithin,
            kBlockMeanWithin};
}

}  // namespace

TEST(SurfaceRoutes, EachRouteWritesTheClosedPart) {
    const std::string why = occtUnavailableReason();
    ASSERT_TRUE(why.empty()) << why;
    struct Route {
        int simpleflg;
        bool optimises;  // runs the region optimisation on the working mesh
        bool repairs;    // runs the repair of the trimmed surfaces (progress sub-step 12)
    };
    const Route routes[] = {{0, false, true}, {1, true, true}, {10, false, false}};
    const Part parts[] = {{"box", true, "box.stl", 6.0, 6, 6, kBoxWithin, kBoxWithin},
                          filletedBlock()};
    for (const Part& part : parts) {
        for (const Route& route : routes) {
            SCOPED_TRACE(testing::Message() << part.name << ", route " << route.simpleflg);
            TempDir dir;
            if (part.box) {
                ASSERT_TRUE(writeBinaryStl(dir.file("box.stl"), makeBox(0, 0, 0, 1, 2, 3, 8)));
            }
            // Trace 26130 shows the optimisation's frame, 26337 the repair's.
            ASSERT_TRUE(writeFile(dir.file("p.txt"),
                                  "filename=" + part.mesh + "\nout.stepfile=1\nsuper.simpleflg=" +
                                      std::to_string(route.simpleflg) +
                                      "\ndebugflagon=26130\ndebugflagon=26337\n"));
            const ProgramResult r = runQuillon(dir.path(), {"p.txt"});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");

            // The route taken.
            const std::string log = readFile(dir.file("p.log"));
            const std::string progress = readFile(dir.file("p_progress.txt"));
            EXPECT_EQ(log.find("*superMainGenOptmzRegion*") != std::string::npos, route.optimises);
            EXPECT_EQ(log.find("*superMainReformTrimSurface*") != std::string::npos, route.repairs);
            EXPECT_EQ(progress.find("superMainSurfGenerator  12\n") != std::string::npos,
                      route.repairs)
                << progress;
            for (const char* step : {"superMainSurfGenerator  11\n", "superMainSurfGenerator  13\n",
                                     "  Main   5\nEND\n"})
                EXPECT_NE(progress.find(step), std::string::npos) << step << progress;

            // The model as the files write it.
            const std::string step = readFile(dir.file("quillon.step"));
            const std::string iges = readFile(dir.file("quillon.iges"));
            const int faces = countText(step, "ADVANCED_FACE(");
            EXPECT_GE(faces, part.minFaces);
            EXPECT_LE(faces, part.maxFaces);
            EXPECT_EQ(igesTrimmedSurfaces(iges), faces);
            EXPECT_EQ(countText(step, "MANIFOLD_SOLID_BREP("), 1);
            EXPECT_EQ(countText(step, "CLOSED_SHELL("), 1);
            EXPECT_EQ(countText(step, "OPEN_SHELL("), 0);

            // The model as an independent kernel reads it, with the mesh's vertices on its faces
            // and the exact part's volume.
            OcctReport rep;
            ASSERT_TRUE(occtCheckFileWithPoints(dir.file("quillon.step"), "step",
                                                soupSamplePoints(partFacets(part, dir), 120), &rep))
                << rep.output;
            ASSERT_TRUE(rep.loaded) << rep.output;
            EXPECT_TRUE(rep.valid) << rep.output;
            EXPECT_EQ(rep.faces, faces) << rep.output;
            EXPECT_EQ(rep.solids, 1) << rep.output;
            EXPECT_EQ(rep.freeEdges, 0) << rep.output;
            EXPECT_EQ(occtShapeMisses(rep, part.within, part.meanWithin, part.volume, 0.01), "");
            std::printf("%s, route %d: vertices from the faces: largest %.3f mm, mean %.3f mm\n",
                        part.name, route.simpleflg, rep.maxDistance, rep.meanDistance);
        }
    }
}

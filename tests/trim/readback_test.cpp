// The generated trimmed surfaces written by both exporters and read back by an independent
// reader (OpenCASCADE DRAW): shared line curves sew into closed shells, holes become wires, and
// a transposed base keeps the face it bounds; the faces read back lie where the fixtures' faces
// lie (points of the known shapes on them, the cube's volume).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brep/model.h"
#include "brep/shell.h"
#include "export/iges/exporter.h"
#include "export/step/exporter.h"
#include "runtime/genprm.h"
#include "runtime/params.h"
#include "runtime/trace.h"
#include "tests/support/oracle.h"
#include "tests/support/tempdir.h"
#include "tests/support/topo_fixtures.h"
#include "trim/trimgen.h"

namespace {

const double kTol[2] = {0.001, 0.5};

// The fixtures are exact planes: their points come back to rounding.
constexpr double kExact = 1e-6;

// Points of the unit square [0,1]^2 in z = 0, without those inside the hole [0.25,0.75]^2.
std::vector<double> squarePoints(bool hole) {
    const double o[3] = {0, 0, 0}, a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    return hole ? parallelogramPoints(o, a, b, 9, 0.25, 0.75) : parallelogramPoints(o, a, b, 9);
}

struct Generated {
    int numsurf = 0;
    std::vector<unsigned char> flags;
    std::vector<TrimSurface> tbsf;
};

Generated generate(const BrepModel& model) {
    Generated g;
    const size_t n = static_cast<size_t>(model.faces.num) + 1;
    std::vector<int> codes(n);
    g.flags.assign(n, 0);
    g.tbsf.assign(n, TrimSurface{});
    EXPECT_EQ(
        superGenTrimSurface4(model, 0.001, kTol, 0.001, 3, &g.numsurf, &codes, &g.flags, &g.tbsf),
        0);
    return g;
}

// Writes the surfaces as IGES (from memory) or as STEP class 2 at path. Returns the status.
int write(const Generated& g, const std::string& path, bool iges) {
    Genprm prm;
    if (iges) {
        prm.outfolder = path + "_output";
        prm.igesfile = path;
        std::vector<SurfaceAttribute> attr(g.flags.size());
        return MainIgesExporter(2, 0, 1, prm, g.numsurf, g.flags, attr, g.tbsf);
    }
    SysParam sys;
    SubParam sub;
    sub.jointol = 0.01;
    prm.stepfile = path;
    const ModelData model;
    const ShellData shells;
    return superMainStepExporter(sys, sub, prm, g.numsurf, g.flags, g.tbsf, model, shells);
}

// What DRAW says of a file beyond the shared check: wire count and total area (sprops).
struct Extra {
    int wires = -1;
    double area = -1.0;
    std::string output;
};

Extra drawExtra(const TempDir& dir, const std::string& path, bool iges) {
    const std::string script = dir.file("extra.tcl");
    std::string tcl = "pload MODELING DATAEXCHANGE\n";
    tcl += iges ? "igesread " + path + " a *\ntpcompound s\n" : "testreadstep " + path + " s\n";
    tcl += "puts \"@@NB\"\nputs [nbshapes s]\nputs \"@@SPROPS\"\nputs [sprops s]\nputs \"@@END\"\n";
    EXPECT_TRUE(writeFile(script, tcl));
    Extra e;
    FILE* p = popen(("occt-draw -b -f '" + script + "' 2>&1").c_str(), "r");
    if (p == nullptr) return e;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) e.output.append(buf, n);
    pclose(p);
    const size_t nb = e.output.find("@@NB");
    const size_t wire = e.output.find("WIRE", nb == std::string::npos ? 0 : nb);
    if (wire != std::string::npos) {
        const size_t colon = e.output.find(':', wire);
        if (colon != std::string::npos) e.wires = std::atoi(e.output.c_str() + colon + 1);
    }
    const size_t mass = e.output.find("Mass :");
    if (mass != std::string::npos) e.area = std::atof(e.output.c_str() + mass + 6);
    return e;
}

}  // namespace

class TrimReadBack : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = occtUnavailableReason();
        ASSERT_TRUE(why.empty()) << why;
        traceReset();
        traceOpen("", dir.file("run.log").c_str());
    }
    void TearDown() override { traceReset(); }

    TempDir dir;
};

TEST_F(TrimReadBack, CubeFacesShareTheirLines) {
    const Generated g = generate(topoCube());
    ASSERT_EQ(g.flags, (std::vector<unsigned char>{0, 1, 1, 1, 1, 1, 1}));
    for (bool iges : {true, false}) {
        const std::string path = dir.file(iges ? "cube.iges" : "cube.step");
        ASSERT_EQ(write(g, path, iges), 0) << iges;
        OcctReport rep;
        ASSERT_TRUE(occtCheckFileWithPoints(path, iges ? "iges" : "step",
                                            boxPoints(0, 0, 0, 1, 1, 1, 5), &rep))
            << rep.output;
        ASSERT_TRUE(rep.loaded) << rep.output;
        EXPECT_EQ(rep.faces, 6) << rep.output;
        EXPECT_TRUE(rep.valid) << rep.output;
        EXPECT_EQ(rep.freeEdges, 0) << rep.output;
        // The unit cube's volume, also from the IGES file's unsewn faces (outward oriented).
        EXPECT_EQ(occtShapeMisses(rep, kExact, kExact, 1.0, 1e-6), "") << iges;
    }
}

TEST_F(TrimReadBack, HoleIsASecondWire) {
    const Generated g = generate(topoUnitSquare(true));
    ASSERT_EQ(g.flags[1], 1);
    for (bool iges : {true, false}) {
        const std::string path = dir.file(iges ? "hole.iges" : "hole.step");
        ASSERT_EQ(write(g, path, iges), 0) << iges;
        OcctReport rep;
        ASSERT_TRUE(occtCheckFileWithPoints(path, iges ? "iges" : "step", squarePoints(true), &rep))
            << rep.output;
        EXPECT_EQ(rep.faces, 1) << rep.output;
        EXPECT_TRUE(rep.valid) << rep.output;
        EXPECT_EQ(occtShapeMisses(rep, kExact, kExact, 0.0, 0.0), "") << iges;
        const Extra e = drawExtra(dir, path, iges);
        EXPECT_EQ(e.wires, 2) << e.output;
        EXPECT_NEAR(e.area, 0.75, 1e-6) << e.output;
    }
}

TEST_F(TrimReadBack, TransposedBaseBoundsTheSameFace) {
    // The same square face once on x = u, y = v and once on x = v, y = u, where its loop runs
    // clockwise in (u, v).
    BrepModel ccw = topoUnitSquare(false);
    BrepModel cw = topoUnitSquare(false);
    const double o[3] = {0, 0, 0}, du[3] = {0, 1, 0}, dv[3] = {1, 0, 0};
    *cw.faces.entries[1].bsf = topoPlane(o, du, dv);
    const Generated a = generate(ccw);
    const Generated b = generate(cw);
    ASSERT_EQ(a.flags[1], 1);
    ASSERT_EQ(b.flags[1], 1);
    // Transposed back onto the first face's base.
    EXPECT_EQ(b.tbsf[1].bsf.cp, a.tbsf[1].bsf.cp);
    for (bool iges : {true, false}) {
        double area[2] = {0, 0};
        for (int k = 0; k < 2; k++) {
            const std::string path =
                dir.file(std::string(k == 0 ? "ccw" : "cw") + (iges ? ".iges" : ".step"));
            ASSERT_EQ(write(k == 0 ? a : b, path, iges), 0);
            if (k == 1) {
                OcctReport rep;
                ASSERT_TRUE(occtCheckFileWithPoints(path, iges ? "iges" : "step",
                                                    squarePoints(false), &rep))
                    << rep.output;
                EXPECT_EQ(rep.faces, 1) << rep.output;
                EXPECT_TRUE(rep.valid) << rep.output;
                EXPECT_EQ(occtShapeMisses(rep, kExact, kExact, 0.0, 0.0), "") << iges;
            }
            area[k] = drawExtra(dir, path, iges).area;
        }
        EXPECT_NEAR(area[0], 1.0, 1e-6) << iges;
        EXPECT_NEAR(area[1], area[0], 1e-9) << iges;
    }
}

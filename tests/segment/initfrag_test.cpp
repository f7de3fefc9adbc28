// Initial fragments: flat-patch seeding, blank filling, proxy iterations and final filling.
#include "segment/initfrag.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "mesh/sharpedge.h"
#include "runtime/trace.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/tempdir.h"

namespace {

constexpr int kTraceInit = 29124;

enum class Kind { Optimised, Plain };

struct InitRun {
    int status = -1;
    int nfrag = -1;
    std::vector<unsigned char> flags;
    std::vector<int> map;
    std::string log;
};

InitRun runInit(Kind kind, const MeshData& mesh, const std::vector<unsigned char>& eflags,
                int minsize, double angle, int maxfrag) {
    TempDir dir;
    openTraceLog(dir.file("init.log"), {kTraceInit});
    const PolygonProp prop = polygonPropsOf(mesh);
    InitRun r;
    r.flags.assign(static_cast<size_t>(maxfrag), 9);
    r.map.assign(static_cast<size_t>(mesh.loop.num), -5);
    if (kind == Kind::Optimised)
        r.status = superGenInitOptmzFragment(mesh, prop, eflags.data(), minsize, angle, maxfrag,
                                             &r.nfrag, r.flags.data(), r.map.data());
    else
        r.status = superGenInitFragment(mesh, prop, eflags.data(), minsize, angle, maxfrag,
                                        &r.nfrag, r.flags.data(), r.map.data());
    traceReset();
    r.log = readFile(dir.file("init.log"));
    return r;
}

std::vector<unsigned char> sharpEdges(const MeshData& mesh) {
    std::vector<unsigned char> sharp(static_cast<size_t>(mesh.edge.num), 0);
    EXPECT_EQ(srfitTraceSharpEdges(mesh, 30.0, sharp.data()), 0);
    return sharp;
}

// Every face of the box carries one live number of its own on all 18 of its polygons.
void expectOneFragmentPerFace(const MeshData& mesh, const InitRun& r) {
    const std::vector<int> face = boxFaceMap(mesh);
    std::map<int, std::set<int>> numbers;  // face -> numbers seen
    std::map<int, int> sizes;              // face -> polygons
    for (int l = 1; l < mesh.loop.num; l++) {
        numbers[face[l]].insert(r.map[l]);
        sizes[face[l]]++;
    }
    ASSERT_EQ(numbers.size(), 6u);
    std::set<int> all;
    for (const auto& [f, set] : numbers) {
        EXPECT_EQ(sizes[f], 18) << "face " << f;
        ASSERT_EQ(set.size(), 1u) << "face " << f;
        const int k = *set.begin();
        EXPECT_GE(k, 1);
        EXPECT_LE(k, r.nfrag);
        EXPECT_EQ(r.flags[k], 1);
        all.insert(k);
    }
    EXPECT_EQ(all.size(), 6u);
    EXPECT_EQ(r.map[0], 0);
}

TEST(InitFragment, OptimisedSeedingCutsTheCubeIntoItsFaces) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const InitRun r = runInit(Kind::Optimised, c.mesh, sharpEdges(c.mesh), 4, 10.0, 64);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.nfrag, 6);
    expectOneFragmentPerFace(c.mesh, r);
    // The seeding covers every polygon: no blank filling and no proxy iteration.
    EXPECT_EQ(tracedInt(r.log, "superGenInitOptmzFragment", "mennum_1="), 6);
    EXPECT_EQ(tracedInt(r.log, "superGenInitOptmzFragment", "numblank_init="), 0);
    EXPECT_EQ(r.log.find("errormetric="), std::string::npos);
    EXPECT_EQ(r.log.find("mennum_2="), std::string::npos);
}

TEST(InitFragment, PlainRoutineKeepsTheSixFacesThroughItsIteration) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const InitRun r = runInit(Kind::Plain, c.mesh, sharpEdges(c.mesh), 4, 10.0, 64);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.nfrag, 6);
    expectOneFragmentPerFace(c.mesh, r);
    EXPECT_NE(r.log.find("errormetric="), std::string::npos);
    EXPECT_EQ(tracedInt(r.log, "superGenInitFragment", "blank_kmeans="), 0);
}

// maxfrag 3: the limit maxfrag - 2 = 1 is reached once one fragment exists, and the next seed
// position ends the seeding.
TEST(InitFragment, FragmentLimitEndsTheSeeding) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    for (Kind kind : {Kind::Optimised, Kind::Plain}) {
        const InitRun r = runInit(kind, c.mesh, sharpEdges(c.mesh), 4, 10.0, 3);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.nfrag, 1);
        EXPECT_EQ(r.flags[1], 1);
        EXPECT_EQ(r.flags[2], 0);
        int ones = 0, zeros = 0;
        for (int l = 1; l < c.mesh.loop.num; l++) (r.map[l] == 1 ? ones : zeros)++;
        EXPECT_EQ(ones, 18);
        EXPECT_EQ(zeros, 90);
    }
}

// Minimum size 20 above a face's 18 polygons: every patch and every block is dropped, the
// flooding has no seed, and the final filling makes each face a fragment whatever its size.
TEST(InitFragment, SmallEnclosedGroupsBecomeFragmentsInTheFinalFilling) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    for (Kind kind : {Kind::Optimised, Kind::Plain}) {
        const InitRun r = runInit(kind, c.mesh, sharpEdges(c.mesh), 20, 10.0, 64);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.nfrag, 6);
        expectOneFragmentPerFace(c.mesh, r);
    }
    const InitRun r = runInit(Kind::Optimised, c.mesh, sharpEdges(c.mesh), 20, 10.0, 64);
    EXPECT_EQ(tracedInt(r.log, "superGenInitOptmzFragment", "numblank_init="), 108);
    EXPECT_EQ(tracedInt(r.log, "superGenInitOptmzFragment", "mennum_2="), 0);
    EXPECT_EQ(tracedInt(r.log, "superGenInitOptmzFragment", "numexlp_2="), 18);
    EXPECT_EQ(tracedInt(r.log, "superGenInitOptmzFragment", "numblock="), 6);
}

TEST(InitFragment, FragmentLimitInTheFillingGivesStatusTwo) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    for (Kind kind : {Kind::Optimised, Kind::Plain}) {
        const InitRun r = runInit(kind, c.mesh, sharpEdges(c.mesh), 20, 10.0, 4);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.nfrag, 2);
    }
}

// A plate bent by 20 degrees without flagged edges: each half's patch (18 polygons) is below the
// minimum size 20, but the blank block of all 36 polygons is not, so the blank filling makes it
// one fragment, which the flooding keeps whole.
TEST(InitFragment, BlankFillingKeepsBlocksOfTheMinimumSize) {
    NamedMesh p = bentPlate(3, 3, 20.0);
    ASSERT_EQ(p.status, 0);
    const std::vector<unsigned char> none(static_cast<size_t>(p.mesh.edge.num), 0);
    const InitRun r = runInit(Kind::Optimised, p.mesh, none, 20, 10.0, 64);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.nfrag, 1);
    for (int l = 1; l < p.mesh.loop.num; l++) EXPECT_EQ(r.map[l], 1) << "loop " << l;
    EXPECT_EQ(tracedInt(r.log, "superGenInitOptmzFragment", "mennum_1="), 0);
    EXPECT_EQ(tracedInt(r.log, "superGenInitOptmzFragment", "numexlp_1="), 36);
    EXPECT_EQ(tracedInt(r.log, "superGenInitOptmzFragment", "blank_kmeans="), 0);
}

}  // namespace

// Flat patches: the interleaved seed order, the seeding pass, the flat-patch growth with its two
// normal tests, the patch normal and the single-region growth against a fixed normal.
#include "segment/flatpatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/tempdir.h"

namespace {

// Degrees to radians; every angle in these tests is written in degrees and converted here.
constexpr double kDeg = std::numbers::pi / 180.0;

// Squared chord between two unit vectors at the given angle, (2 sin(θ/2))², which equals 2 − 2 cos
// θ. For 10 degrees: 2 sin 5° ≈ 0.1743, squared ≈ 0.0304.
double chord2(double angleDeg) {
    const double s = 2.0 * std::sin(angleDeg * kDeg / 2.0);
    return s * s;
}

// Polygon properties carrying the loop normals of the mesh, with normalflg set to 1 beside them;
// every other field stays value-initialised.
PolygonProp propOf(const MeshData& mesh) {
    PolygonProp p{};
    p.normal = loopNormals(mesh);
    p.normalflg = 1;
    return p;
}

// Prefilled with -1, so any entry the call leaves unwritten shows up as -1 and fails the
// comparisons below.
std::vector<int> seedOrder(int n) {
    std::vector<int> p(static_cast<size_t>(n), -1);
    EXPECT_EQ(srfitCalcSeedOrder(n, p.data()), 0);
    return p;
}

TEST(SeedOrder, InterleavesTheLoops) {
    // The two fixed sequences pin the exact order. The loop only checks that sorting yields
    // 0..n−1, so each index appears exactly once, for sizes on both sides of 16 and 256 and some
    // larger ones.
    EXPECT_EQ(seedOrder(10), (std::vector<int>{6, 8, 3, 9, 7, 2, 5, 4, 0, 1}));
    EXPECT_EQ(seedOrder(5), (std::vector<int>{1, 2, 4, 0, 3}));
    EXPECT_TRUE(seedOrder(0).empty());
    EXPECT_EQ(seedOrder(1), std::vector<int>{0});
    for (int n : {2, 3, 16, 17, 109, 256, 257, 1000, 4099}) {
        std::vector<int> p = seedOrder(n);
        std::sort(p.begin(), p.end());
        std::vector<int> all(static_cast<size_t>(n));
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(p, all) << "n = " << n << " is not a permutation";
    }
}

// nfrag starts at -1 so a count the pass never writes is visible.
struct SeedRun {
    int nfrag = -1;
    std::vector<unsigned char> flags;
    std::vector<int> map;
    std::string log;
};

// The trace log is opened before the call so srfitInitRegion's trace lines land in the file.
// traceReset runs before the file is read back. Fragment flags are prefilled with 9, so every
// entry the pass writes (0 or 1) stands out. All edge flags are 0, so no edge blocks growth. Both
// the angle limits, cos 10° and the squared chord of 10°, are passed.
SeedRun initRegion(const MeshData& mesh, std::vector<int> map, int minsize, int maxfrag) {
    TempDir dir;
    openTraceLog(dir.file("seed.log"), {26112});
    SeedRun r;
    const PolygonProp prop = propOf(mesh);
    const std::vector<unsigned char> eflags(static_cast<size_t>(mesh.edge.num), 0);
    r.flags.assign(static_cast<size_t>(maxfrag), 9);
    r.map = std::move(map);
    EXPECT_EQ(srfitInitRegion(mesh, prop, eflags.data(), std::cos(10 * kDeg), minsize, chord2(10),
                              1, maxfrag, &r.nfrag, r.flags.data(), r.map.data()),
              0);
    traceReset();
    r.log = readFile(dir.file("seed.log"));
    return r;
}

TEST(InitRegion, CubeFacesBecomeOneFragmentEach) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const int n = c.mesh.loop.num;
    // Each cube face holds 18 triangles: 6 × 18 = 108, plus loop 0, gives n = 109. With a minimum
    // of 18, every face-sized patch is kept.
    const SeedRun r = initRegion(c.mesh, std::vector<int>(n, 0), 18, n);
    EXPECT_EQ(r.nfrag, 6);
    const std::vector<int> face = boxFaceMap(c.mesh);
    std::set<int> numbers;
    // Loop 0 is skipped. Two loops share a fragment number exactly when they share a face, so
    // fragments and faces match one to one.
    for (int l = 1; l < n; l++) {
        EXPECT_GE(r.map[l], 1);
        EXPECT_LE(r.map[l], 6);
        numbers.insert(r.map[l]);
        for (int q = 1; q < n; q++) EXPECT_EQ(face[l] == face[q], r.map[l] == r.map[q]);
    }
    EXPECT_EQ(numbers.size(), 6u);
    EXPECT_EQ(r.map[0], 0);
    // Fragments are numbered 1..6, so only those flags are set. Entry 0 and the rest are cleared
    // from the prefilled 9.
    for (int k = 0; k < n; k++) EXPECT_EQ(r.flags[k], k >= 1 && k <= 6 ? 1 : 0);
    // The first seed of 109 loops is loop 97 at position 0; its patch covers its face.
    EXPECT_NE(r.log.find("<numexlp=> \n\t    0)\t         1\t         0\t        18\t        18"
                         "\t       109\n"),
              std::string::npos);
    EXPECT_EQ(tracedInt(r.log, "srfitInitRegion", "delcnt="), 0);
    EXPECT_EQ(tracedInt(r.log, "srfitInitRegion", "numlp="), 109);
    EXPECT_EQ(tracedInt(r.log, "srfitInitRegion", "lpnum="), 90);
    EXPECT_EQ(tracedInt(r.log, "srfitInitRegion", "numblk="), 19);
}

TEST(InitRegion, PatchesOneBelowTheMinimumAreDroppedAndStayFree) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const int n = c.mesh.loop.num;
    // A minimum of 19 is one above the 18 triangles a face can give, so no patch survives and the
    // map stays all zero.
    const SeedRun r = initRegion(c.mesh, std::vector<int>(n, 0), 19, n);
    EXPECT_EQ(r.nfrag, 0);
    EXPECT_EQ(r.map, std::vector<int>(n, 0));
    // Every seed but loop 0 regrows its face and drops it again.
    EXPECT_EQ(tracedInt(r.log, "srfitInitRegion", "delcnt="), 108);
    EXPECT_EQ(tracedInt(r.log, "srfitInitRegion", "ic="), 109);
    EXPECT_EQ(tracedInt(r.log, "srfitInitRegion", "lpnum="), 0);
    EXPECT_EQ(tracedInt(r.log, "srfitInitRegion", "numblk="), 0);
}

TEST(InitRegion, LabelledLoopsAreNeitherSeedsNorGrownInto) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const int n = c.mesh.loop.num;
    const std::vector<int> face = boxFaceMap(c.mesh);
    // Loops on face 1 carry label 40 before the pass. They must keep it, leaving five faces to
    // become fragments 1..5.
    std::vector<int> map(n, 0);
    for (int l = 1; l < n; l++)
        if (face[l] == 1) map[l] = 40;
    const SeedRun r = initRegion(c.mesh, map, 18, n);
    EXPECT_EQ(r.nfrag, 5);
    for (int l = 1; l < n; l++) {
        if (face[l] == 1)
            EXPECT_EQ(r.map[l], 40);
        else
            EXPECT_LE(r.map[l], 5);
    }
    EXPECT_EQ(tracedInt(r.log, "srfitInitRegion", "numlp="), 109);
}

TEST(InitRegion, StopsOneBelowTheFragmentCapacity) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const int n = c.mesh.loop.num;
    // With capacity 4, fragment numbers 1..3 fit and entry 0 stays unused. The pass stops after
    // three faces: 3 × 18 = 54 labelled loops.
    const SeedRun r = initRegion(c.mesh, std::vector<int>(n, 0), 1, 4);
    EXPECT_EQ(r.nfrag, 3);
    EXPECT_EQ(r.flags, (std::vector<unsigned char>{0, 1, 1, 1}));
    EXPECT_EQ(std::count_if(r.map.begin(), r.map.end(), [](int v) { return v != 0; }), 54);
}

TEST(InitRegion, QuadrilateralSeedsGiveNoPatch) {
    // Three quadrilaterals plus loop 0. Even with a minimum of 1, no fragment appears, because
    // quadrilaterals are not taken as seeds.
    NamedMesh q = quadStrip(3);
    ASSERT_EQ(q.status, 0);
    ASSERT_EQ(q.mesh.loop.num, 4);
    const SeedRun r = initRegion(q.mesh, std::vector<int>(4, 0), 1, 4);
    EXPECT_EQ(r.nfrag, 0);
    EXPECT_EQ(r.map, std::vector<int>(4, 0));
}

// Result of one flat-patch growth: status, member loops, and the fitted centre, normal and nearest
// point.
struct Patch {
    int status = -1;
    std::vector<int> members;
    double centre[3], normal[3], nearest[3];
};

// The map is all zero, so no loop counts as labelled. Members are sized to loop.num for the call,
// then cut to the count written.
Patch flatPatch(const MeshData& mesh, const std::vector<std::array<float, 3>>& normals, int seed,
                int capacity) {
    Patch p;
    const std::vector<int> map(static_cast<size_t>(mesh.loop.num), 0);
    p.members.assign(static_cast<size_t>(mesh.loop.num), -1);
    int n = -1;
    p.status =
        srfitInitFlatProxy(mesh, normals.data(), map.data(), seed, chord2(10), std::cos(10 * kDeg),
                           capacity, &n, p.members.data(), p.centre, p.normal, p.nearest);
    p.members.resize(static_cast<size_t>(n));
    return p;
}

// Inclusive range a..b, used to compare member sets without regard to order.
std::set<int> range(int a, int b) {
    std::set<int> s;
    for (int i = a; i <= b; i++) s.insert(i);
    return s;
}

TEST(FlatPatch, GrowsOverItsPlaneAndFitsIt) {
    // The flat half of a plate folded by 20 degrees: loops 1..8, corners x in -2..0, y in 0..2.
    NamedMesh p = bentPlate(2, 2, 20.0);
    ASSERT_EQ(p.status, 0);
    const Patch r = flatPatch(p.mesh, loopNormals(p.mesh), 3, p.mesh.loop.num);
    ASSERT_EQ(r.status, 0);
    // The seed is always listed first.
    EXPECT_EQ(r.members[0], 3);
    EXPECT_EQ(std::set<int>(r.members.begin(), r.members.end()), range(1, 8));
    EXPECT_EQ(r.members.size(), 8u);
    // The sign of the normal is not fixed, so only its size along z is checked. The centre is the
    // middle of the half plate, and the nearest point equals it exactly.
    EXPECT_NEAR(std::fabs(r.normal[2]), 1.0, 1e-12);
    EXPECT_NEAR(r.centre[0], -1.0, 1e-12);
    EXPECT_NEAR(r.centre[1], 1.0, 1e-12);
    EXPECT_NEAR(r.centre[2], 0.0, 1e-12);
    EXPECT_EQ(r.nearest[0], -1.0);
    EXPECT_EQ(r.nearest[1], 1.0);
    EXPECT_EQ(r.nearest[2], 0.0);
}

TEST(FlatPatch, BothNormalTestsMustPass) {
    // Stored normals that all agree with the plane: only the angle between neighbouring
    // polygons (20 degrees at the fold) stops the patch.
    NamedMesh folded = bentPlate(2, 2, 20.0);
    ASSERT_EQ(folded.status, 0);
    // All stored normals equal +z, so only the angle between neighbouring polygons can stop
    // growth.
    const std::vector<std::array<float, 3>> up(folded.mesh.loop.num, {0.0f, 0.0f, 1.0f});
    Patch r = flatPatch(folded.mesh, up, 3, folded.mesh.loop.num);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(std::set<int>(r.members.begin(), r.members.end()), range(1, 8));

    // A gentle fold of 5 degrees passes both tests.
    NamedMesh gentle = bentPlate(2, 2, 5.0);
    ASSERT_EQ(gentle.status, 0);
    // 5 degrees is under the 10-degree limits, so growth crosses the fold and takes all 16 loops.
    r = flatPatch(gentle.mesh, loopNormals(gentle.mesh), 3, gentle.mesh.loop.num);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(std::set<int>(r.members.begin(), r.members.end()), range(1, 16));

    // A flat plate whose right half stores normals 20 degrees off: refused by the plane test
    // although the polygons meet at no angle.
    NamedMesh flat = bentPlate(2, 2, 0.0);
    ASSERT_EQ(flat.status, 0);
    std::vector<std::array<float, 3>> normals = loopNormals(flat.mesh);
    // Loops 9..16 form the right half of the plate.
    for (int l = 9; l <= 16; l++)
        normals[l] = {static_cast<float>(std::sin(20 * kDeg)), 0.0f,
                      static_cast<float>(std::cos(20 * kDeg))};
    r = flatPatch(flat.mesh, normals, 3, flat.mesh.loop.num);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(std::set<int>(r.members.begin(), r.members.end()), range(1, 8));
}

TEST(FlatPatch, Failures) {
    NamedMesh flat = bentPlate(2, 2, 0.0);
    ASSERT_EQ(flat.status, 0);
    // A capacity of 3 is below the 8 members of the flat half. The call returns status 2 with the
    // list holding 3 entries.
    Patch r = flatPatch(flat.mesh, loopNormals(flat.mesh), 3, 3);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.members.size(), 3u);

    // A quadrilateral as seed, or met beyond the first triangle.
    NamedMesh q = openStrip(2);
    ASSERT_EQ(q.status, 0);
    // Merging the two triangles across their diagonal edge gives a quadrilateral, and quad is its
    // loop number.
    const int e = edgeJoining(q.mesh, vertexAt(q.mesh, {2, 0, 0}), vertexAt(q.mesh, {1, 1, 0}));
    const int quad = mergeAcrossEdge(&q.mesh, e);
    const std::vector<std::array<float, 3>> up(q.mesh.loop.num, {0.0f, 0.0f, 1.0f});
    r = flatPatch(q.mesh, up, quad, q.mesh.loop.num);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.members.size(), 0u);
    // Seed 1 is a triangle, but its growth reaches the quadrilateral, which also gives status 1.
    r = flatPatch(q.mesh, up, 1, q.mesh.loop.num);
    EXPECT_EQ(r.status, 1);
}

TEST(RegionNorm, IsTheNormalOfTheMembersPlane) {
    NamedMesh p = bentPlate(2, 2, 30.0);
    ASSERT_EQ(p.status, 0);
    // Loops 9..16 are the half tilted by 30 degrees. The normal is compared through |dot|, since
    // its sign is free. A count of 0 returns 1.
    const std::vector<int> right{9, 10, 11, 12, 13, 14, 15, 16};
    double n[3];
    ASSERT_EQ(srfitCalcRegionNorm(p.mesh, 8, right.data(), n), 0);
    const double want[3] = {-std::sin(30 * kDeg), 0.0, std::cos(30 * kDeg)};
    const double d = n[0] * want[0] + n[1] * want[1] + n[2] * want[2];
    EXPECT_NEAR(std::fabs(d), 1.0, 1e-12);
    EXPECT_EQ(srfitCalcRegionNorm(p.mesh, 0, right.data(), n), 1);
}

// Result of one single-region growth: status, member count and member list.
struct Grow {
    int status = -1;
    int count = -1;
    std::vector<int> members;
};

// The start list is copied in and count set to its length. The list is then padded with -1 to
// loop.num, and growth compares against the fixed reference normal +z.
Grow singleRegion(const MeshData& mesh, const std::vector<std::array<float, 3>>& normals,
                  const std::vector<unsigned char>& eflags, const std::vector<int>& map,
                  std::vector<int> start, int capacity) {
    Grow g;
    g.members = std::move(start);
    g.count = static_cast<int>(g.members.size());
    g.members.resize(static_cast<size_t>(mesh.loop.num), -1);
    const double ref[3] = {0, 0, 1};
    g.status = srfitDefSingleRegionCond(mesh, eflags.data(), normals.data(), map.data(), chord2(10),
                                        ref, capacity, &g.count, g.members.data());
    g.members.resize(static_cast<size_t>(g.count));
    return g;
}

// Unit normal turned by deg about the y axis.
std::array<float, 3> tilted(double deg) {
    return {static_cast<float>(std::sin(deg * kDeg)), 0.0f,
            static_cast<float>(std::cos(deg * kDeg))};
}

// The limit chord2(10) ≈ 0.0304 is compared with |n − ref|, not its square. At 1.5°, 2 sin 0.75° ≈
// 0.0262 passes. At 2°, 2 sin 1° ≈ 0.0349 fails, so growth ends before loop 7.
TEST(SingleRegion, ComparesThePlainDistanceWithTheSquaredChord) {
    // A strip is a path of polygons 1, 2, 3, ...; loop 7 stores a normal 2 degrees off, within
    // the 10 degrees of the squared chord but beyond its plain distance (about 1.7 degrees).
    NamedMesh s = openStrip(6);
    ASSERT_EQ(s.status, 0);
    const int n = s.mesh.loop.num;
    std::vector<std::array<float, 3>> normals(n, {0.0f, 0.0f, 1.0f});
    normals[5] = tilted(1.5);
    normals[6] = tilted(-1.5);
    normals[7] = tilted(2.0);
    normals[4] = {0.0f, 0.0f, -1.0f};  // pointing away: turned to the reference's side first
    const std::vector<unsigned char> none(static_cast<size_t>(s.mesh.edge.num), 0);
    const std::vector<int> free(n, 0);
    // Growth walks the strip from loop 1 and ends at loop 6, since loop 7's normal is refused.
    const Grow g = singleRegion(s.mesh, normals, none, free, {1}, n);
    ASSERT_EQ(g.status, 0);
    EXPECT_EQ(g.members, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(SingleRegion, StopsAtFlaggedEdgesLabelledLoopsAndTheCapacity) {
    NamedMesh s = openStrip(6);
    ASSERT_EQ(s.status, 0);
    const int n = s.mesh.loop.num;
    const std::vector<std::array<float, 3>> up(n, {0.0f, 0.0f, 1.0f});
    const std::vector<unsigned char> none(static_cast<size_t>(s.mesh.edge.num), 0);
    const std::vector<int> free(n, 0);

    std::vector<unsigned char> flagged = none;
    // Flagging the edge at x = 2 cuts the strip there, leaving loops 1..4.
    flagged[edgeJoining(s.mesh, vertexAt(s.mesh, {2, 0, 0}), vertexAt(s.mesh, {2, 1, 0}))] = 1;
    Grow g = singleRegion(s.mesh, up, flagged, free, {1}, n);
    ASSERT_EQ(g.status, 0);
    EXPECT_EQ(g.members, (std::vector<int>{1, 2, 3, 4}));

    std::vector<int> map = free;
    // Loop 4 carries a label, so growth stops before it at 3.
    map[4] = 3;
    g = singleRegion(s.mesh, up, none, map, {1}, n);
    ASSERT_EQ(g.status, 0);
    EXPECT_EQ(g.members, (std::vector<int>{1, 2, 3}));

    // The region outgrows capacity 3. The call returns status 2 and leaves count as it was passed
    // in.
    g = singleRegion(s.mesh, up, none, free, {1}, 3);
    EXPECT_EQ(g.status, 2);
    EXPECT_EQ(g.count, 1);  // as passed in
}

TEST(SingleRegion, GrowsAtMostTwoHundredFiftySixSteps) {
    // The strip is long enough that only the step limit ends growth. The start loop plus 256 steps
    // gives count 257, with loop 257 last, since members follow the strip's loop order.
    NamedMesh s = openStrip(150);
    ASSERT_EQ(s.status, 0);
    const int n = s.mesh.loop.num;
    const std::vector<std::array<float, 3>> up(n, {0.0f, 0.0f, 1.0f});
    const std::vector<unsigned char> none(static_cast<size_t>(s.mesh.edge.num), 0);
    const Grow g = singleRegion(s.mesh, up, none, std::vector<int>(n, 0), {1}, n);
    ASSERT_EQ(g.status, 0);
    EXPECT_EQ(g.count, 257);
    EXPECT_EQ(g.members.back(), 257);
}

TEST(SingleRegion, MemberThatCannotBeWalkedIsReported) {
    int big = 0;
    NamedMesh f = fanWithBigPolygon(20, 18, &big);
    ASSERT_EQ(f.status, 0);
    const int n = f.mesh.loop.num;
    const std::vector<std::array<float, 3>> up(n, {0.0f, 0.0f, 1.0f});
    const std::vector<unsigned char> none(static_cast<size_t>(f.mesh.edge.num), 0);
    // Start from a triangle of the fan, loop 1 or 2, whichever is not the big polygon.
    const int tri = big == 1 ? 2 : 1;
    Grow g = singleRegion(f.mesh, up, none, std::vector<int>(n, 0), {tri}, n);
    // Status 3, with count left at the single start loop, is returned whether growth starts at a
    // triangle or at the big polygon.
    EXPECT_EQ(g.status, 3);
    EXPECT_EQ(g.count, 1);
    g = singleRegion(f.mesh, up, none, std::vector<int>(n, 0), {big}, n);
    EXPECT_EQ(g.status, 3);
    EXPECT_EQ(g.count, 1);
}

}  // namespace

// The seeds of a seeding pass share one mark table: every growth, whether it succeeds or fails
// (a full member list, a quadrilateral met), leaves it clear and gives what a growth with a table
// of its own gives. Each seed of a folded plate in turn, with capacities from tight to ample.
TEST(FlatPatch, SharedMarksGiveTheGrowthsOfPrivateTables) {
    // The folded plate gives successful growths, and the strip with a merged quadrilateral gives
    // failures.
    NamedMesh p = bentPlate(4, 3, 20.0);
    ASSERT_EQ(p.status, 0);
    NamedMesh q = openStrip(4);
    ASSERT_EQ(q.status, 0);
    const int quad = mergeAcrossEdge(
        &q.mesh, edgeJoining(q.mesh, vertexAt(q.mesh, {2, 0, 0}), vertexAt(q.mesh, {1, 1, 0})));
    ASSERT_GT(quad, 0);
    int successes = 0, failures = 0;
    for (const MeshData* mesh : {&p.mesh, &q.mesh}) {
        const int n = mesh->loop.num;
        const std::vector<std::array<float, 3>> normals = loopNormals(*mesh);
        const std::vector<unsigned char> none(static_cast<size_t>(mesh->edge.num), 0);
        std::vector<int> map(static_cast<size_t>(n), 0);
        // Loop n/2 is labelled, so both growths must refuse it alike.
        map[static_cast<size_t>(n / 2)] = 1;  // one labelled loop, never grown into
        FlatPatchMarks shared;
        // The shared mark table is sized for n loops once and reused across every seed and
        // capacity below.
        srfitAlcFlatPatchMarks(n, &shared);
        for (int capacity : {2, 5, n}) {
            for (int seed = 1; seed < n; seed++) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << ", capacity " << capacity);
                std::vector<int> grown[2];
                int status[2], count[2];
                double c[2][3], nrm[2][3], near[2][3];
                // k = 0 grows with a private table (nullptr), k = 1 with the shared one; the
                // outputs must agree.
                for (int k = 0; k < 2; k++) {
                    grown[k].assign(static_cast<size_t>(n), -1);
                    count[k] = -1;
                    status[k] = srfitInitFlatProxy(*mesh, normals.data(), map.data(), seed,
                                                   chord2(10), std::cos(10 * kDeg), capacity,
                                                   &count[k], grown[k].data(), c[k], nrm[k],
                                                   near[k], k == 0 ? nullptr : &shared);
                }
                EXPECT_EQ(status[1], status[0]);
                EXPECT_EQ(count[1], count[0]);
                EXPECT_EQ(grown[1], grown[0]);
                if (status[0] == 0) {
                    for (int d = 0; d < 3; d++) {
                        EXPECT_EQ(c[1][d], c[0][d]);
                        EXPECT_EQ(nrm[1][d], nrm[0][d]);
                        EXPECT_EQ(near[1][d], near[0][d]);
                    }
                    // The second growth uses the patch normal as reference and continues from each
                    // patch's own member list and count.
                    const double ref[3] = {nrm[0][0], nrm[0][1], nrm[0][2]};
                    for (int k = 0; k < 2; k++)
                        status[k] = srfitDefSingleRegionCond(
                            *mesh, none.data(), normals.data(), map.data(), chord2(10), ref,
                            capacity, &count[k], grown[k].data(), k == 0 ? nullptr : &shared);
                    EXPECT_EQ(status[1], status[0]);
                    EXPECT_EQ(count[1], count[0]);
                    EXPECT_EQ(grown[1], grown[0]);
                }
                (status[0] == 0 ? successes : failures)++;
                // After each seed, the shared table must be back to empty: no marked entries and
                // all n marks zero. Otherwise the next seed would see stale marks.
                EXPECT_TRUE(shared.marked.empty());
                EXPECT_EQ(std::count(shared.mark.begin(), shared.mark.end(), 0), n);
            }
        }
    }
    // Both outcomes must have occurred, so the success and failure paths both ran against the
    // shared table.
    EXPECT_GT(successes, 0);
    EXPECT_GT(failures, 0);
}

// Seeded growth: blank floods, fragment frames and seeds, the normal error of a labelling and the
// multi-source flood from one seed per fragment.
#include "segment/seedflood.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "mesh/sharpedge.h"
#include "tests/segment/segment_fixtures.h"

namespace {

// Degrees to radians, for the proxy normals and tilts at the angles the tests use.
constexpr double kDeg = std::numbers::pi / 180.0;

// Marks creases at a 30-degree threshold, one byte per edge; the cube tests rely on these marks to
// keep each flood on one face of the cube.
std::vector<unsigned char> cubeSharpEdges(const MeshData& mesh) {
    std::vector<unsigned char> sharp(static_cast<size_t>(mesh.edge.num), 0);
    EXPECT_EQ(srfitTraceSharpEdges(mesh, 30.0, sharp.data()), 0);
    return sharp;
}

// Returns the lowest loop from 1 upward whose map entry is v; starting at begin() + 1 skips loop
// 0. When v is absent the result is map.size(), one past the last loop.
int firstLoopOf(const std::vector<int>& map, int v) {
    return static_cast<int>(std::find(map.begin() + 1, map.end(), v) - map.begin());
}

TEST(MultiRegion, EachPlaneOfABentPlateGoesToItsSeed) {
    NamedMesh p = bentPlate(3, 3, 60.0);
    ASSERT_EQ(p.status, 0);
    const int n = p.mesh.loop.num;
    ASSERT_EQ(n, 37);
    const std::vector<std::array<float, 3>> normals = loopNormals(p.mesh);
    const std::vector<unsigned char> none(static_cast<size_t>(p.mesh.edge.num), 0);
    // Proxy 0 is never used: fragments are numbered from 1, and nfrag = 2 covers proxies 1 and 2.
    // Each proxy normal equals the normal of its seed's half.
    std::vector<FragmentProxy> proxy(3, FragmentProxy{});
    proxy[1] = {5, {0, 0, 1}};
    proxy[2] = {30, {-std::sin(60 * kDeg), 0, std::cos(60 * kDeg)}};
    const std::vector<unsigned char> flags{0, 1, 1};
    // Filled with 77 so the checks show that loop 0 is written as 0 and that every other loop is
    // overwritten.
    std::vector<int> map(n, 77);
    ASSERT_EQ(srfitSegmentMultiRegion(p.mesh, none.data(), normals.data(), 2, flags.data(),
                                      proxy.data(), map.data()),
              0);
    EXPECT_EQ(map[0], 0);
    for (int l = 1; l < n; l++) EXPECT_EQ(map[l], l <= 18 ? 1 : 2) << "loop " << l;
}

// The cube has six faces of 18 triangles, and the sharp marks fence each face. Face 6 is seeded
// only by proxy 7, which lies beyond nfrag = 7's flags (flag 0), so no flood may enter it.
TEST(MultiRegion, EnclosedPatchWithoutSeedStaysZero) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const int n = c.mesh.loop.num;
    const std::vector<int> face = boxFaceMap(c.mesh);
    const std::vector<unsigned char> sharp = cubeSharpEdges(c.mesh);
    const std::vector<std::array<float, 3>> normals = loopNormals(c.mesh);
    // Seeds on faces 1..5, fragment k on face k; face 6 has none. Proxy 6 is flagged but has no
    // seed, and proxy 7 is not flagged.
    std::vector<FragmentProxy> proxy(8, FragmentProxy{});
    for (int k = 1; k <= 5; k++) {
        // The proxy normal is copied from the seed loop's own stored normal, so the seed sits at
        // key zero for its fragment.
        proxy[k].seed = firstLoopOf(face, k);
        for (int d = 0; d < 3; d++) proxy[k].normal[d] = normals[proxy[k].seed][d];
    }
    proxy[7].seed = firstLoopOf(face, 6);
    const std::vector<unsigned char> flags{0, 1, 1, 1, 1, 1, 1, 0};
    std::vector<int> map(n, -1);
    ASSERT_EQ(srfitSegmentMultiRegion(c.mesh, sharp.data(), normals.data(), 7, flags.data(),
                                      proxy.data(), map.data()),
              0);
    for (int l = 0; l < n; l++) EXPECT_EQ(map[l], face[l] == 6 ? 0 : face[l]) << "loop " << l;
}

// Strip loops 1..8 in a path; loop 2, next to seed 1, stores a normal pointing away from
// fragment 1, so its key from there is 4 and fragment 2 reaches it first with key 2.
TEST(MultiRegion, PolygonFacingAwayIsTakenLateEvenNextToTheSeed) {
    NamedMesh s = openStrip(4);
    ASSERT_EQ(s.status, 0);
    std::vector<std::array<float, 3>> normals(9, {0.0f, 0.0f, 1.0f});
    normals[2] = {0.0f, 0.0f, -1.0f};
    const std::vector<unsigned char> none(static_cast<size_t>(s.mesh.edge.num), 0);
    std::vector<FragmentProxy> proxy(3, FragmentProxy{});
    proxy[1] = {1, {0, 0, 1}};
    proxy[2] = {8, {1, 0, 0}};
    const std::vector<unsigned char> flags{0, 1, 1};
    std::vector<int> map(9, -1);
    ASSERT_EQ(srfitSegmentMultiRegion(s.mesh, none.data(), normals.data(), 2, flags.data(),
                                      proxy.data(), map.data()),
              0);
    EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 2, 2, 2, 2, 2, 2}));
}

// openStrip(2) gives four triangles plus loop 0. Proxy 1's seed 0 names loop 0 and proxy 2's seed
// is negative; both are passed over, so proxy 3 alone floods the strip.
TEST(MultiRegion, ProxiesWithoutSeedAreSkipped) {
    NamedMesh s = openStrip(2);
    ASSERT_EQ(s.status, 0);
    const std::vector<std::array<float, 3>> normals(5, {0.0f, 0.0f, 1.0f});
    const std::vector<unsigned char> none(static_cast<size_t>(s.mesh.edge.num), 0);
    std::vector<FragmentProxy> proxy(4, FragmentProxy{});
    proxy[1] = {0, {0, 0, 1}};
    proxy[2] = {-4, {0, 0, 1}};
    proxy[3] = {3, {0, 0, 1}};
    const std::vector<unsigned char> flags{0, 1, 1, 1};
    std::vector<int> map(5, -1);
    ASSERT_EQ(srfitSegmentMultiRegion(s.mesh, none.data(), normals.data(), 3, flags.data(),
                                      proxy.data(), map.data()),
              0);
    EXPECT_EQ(map, (std::vector<int>{0, 3, 3, 3, 3}));
}

TEST(MultiRegion, PolygonsOfMoreEdgesFloodAndUnwalkableOnesStayZero) {
    // Every polygon a quadrilateral: each is queued up to four times.
    NamedMesh q = quadStrip(6);
    ASSERT_EQ(q.status, 0);
    const int n = q.mesh.loop.num;
    const std::vector<std::array<float, 3>> up(n, {0.0f, 0.0f, 1.0f});
    const std::vector<unsigned char> none(static_cast<size_t>(q.mesh.edge.num), 0);
    std::vector<FragmentProxy> proxy(2, FragmentProxy{});
    proxy[1] = {3, {0, 0, 1}};
    const std::vector<unsigned char> flags{0, 1};
    std::vector<int> map(n, -1);
    ASSERT_EQ(srfitSegmentMultiRegion(q.mesh, none.data(), up.data(), 1, flags.data(), proxy.data(),
                                      map.data()),
              0);
    for (int l = 1; l < n; l++) EXPECT_EQ(map[l], 1);

    // A polygon of twenty edges cannot be walked: it stays 0, the flood goes on.
    int big = 0;
    // fan(20) merged across 17 spokes leaves one 20-edge polygon and two triangles, so four loops
    // in all.
    NamedMesh f = fanWithBigPolygon(20, 18, &big);
    ASSERT_EQ(f.status, 0);
    const std::vector<std::array<float, 3>> fup(4, {0.0f, 0.0f, 1.0f});
    const std::vector<unsigned char> fnone(static_cast<size_t>(f.mesh.edge.num), 0);
    // Merging moves loops between slots, so the seed is whichever of loops 1 and 2 is not the big
    // polygon.
    proxy[1].seed = big == 1 ? 2 : 1;
    std::vector<int> fmap(4, -1);
    ASSERT_EQ(srfitSegmentMultiRegion(f.mesh, fnone.data(), fup.data(), 1, flags.data(),
                                      proxy.data(), fmap.data()),
              0);
    for (int l = 1; l < 4; l++) EXPECT_EQ(fmap[l], l == big ? 0 : 1);
}

// openStrip(3) has six triangles plus loop 0. Only fragment 1 is flagged (m = 2). Loop 2's flipped
// normal still counts as (0,0,1) once it is turned toward the proxy. So loops 1..3 each add the
// squared distance between (0,0,1) and a unit vector tilted 20 degrees.
TEST(ErrorMetric, SumsSquaredNormalDistancesOfLiveFlaggedLoops) {
    NamedMesh s = openStrip(3);
    ASSERT_EQ(s.status, 0);
    std::vector<std::array<float, 3>> normals(7, {0.0f, 0.0f, 1.0f});
    normals[2] = {0.0f, 0.0f, -1.0f};  // turned to the proxy's side first
    std::vector<FragmentProxy> proxy(3, FragmentProxy{});
    const double a = 20 * kDeg;
    proxy[1] = {1, {std::sin(a), 0, std::cos(a)}};
    proxy[2] = {5, {0, 0, 1}};
    // Loops 1..3 fragment 1, loop 4 fragment 2 (unflagged), loop 5 a number above m, loop 6
    // fragment 1 but dead.
    const std::vector<int> map{0, 1, 1, 1, 2, 9, 1};
    const std::vector<unsigned char> flags{0, 1, 0};
    MeshData m;
    // The dead flag is set on a copy, which must be released with mesh3FreMeshData at the end.
    ASSERT_EQ(mesh3CopyMeshData(s.mesh, &m), 0);
    m.loop.list[6].flag = 0;
    double error = -1;
    ASSERT_EQ(srfitCalcErrorMetric21(m, normals.data(), 2, flags.data(), map.data(), proxy.data(),
                                     &error),
              0);
    // Two unit vectors at angle a are 2 sin(a/2) apart: 2 sin(10 deg) is about 0.3473, squared
    // 0.1206, so the expected sum is about 0.3618.
    const double chord = 2 * std::sin(a / 2);
    EXPECT_NEAR(error, 3 * chord * chord, 1e-6);
    mesh3FreMeshData(&m);
}

// Normals that face away from ref are turned first. Loop 3 then sits 0.4 from ref in squared
// distance, loops 1 and 5 sit 2, and loops 4 and 6 sit 0. The tie goes to the earlier loop 4. Loop
// 0 is passed over even though its map entry is 1.
TEST(FindSeed, NearestStoredNormalTurnedToTheReference) {
    NamedMesh s = openStrip(3);
    ASSERT_EQ(s.status, 0);
    std::vector<std::array<float, 3>> normals(7, {1.0f, 0.0f, 0.0f});
    normals[3] = {0.0f, 0.6f, -0.8f};  // turned: (0, -0.6, 0.8)
    normals[4] = {0.0f, 0.0f, -1.0f};  // turned: (0, 0, 1), the nearest
    normals[6] = {0.0f, 0.0f, 1.0f};   // as near, but later
    const std::vector<int> map{1, 1, 2, 1, 1, 1, 1};
    const double ref[3] = {0, 0, 1};
    int seed = -1;
    EXPECT_EQ(srfitFindSeed(s.mesh, normals.data(), map.data(), 1, ref, &seed), 0);
    EXPECT_EQ(seed, 4);
    EXPECT_EQ(srfitFindSeed(s.mesh, normals.data(), map.data(), 2, ref, &seed), 0);
    EXPECT_EQ(seed, 2);
    // Fragment 3 has no loop: the status is 1 and the seed is written as 0.
    EXPECT_EQ(srfitFindSeed(s.mesh, normals.data(), map.data(), 3, ref, &seed), 1);
    EXPECT_EQ(seed, 0);
}

TEST(FindSeedIndex, NearestToThePlainMeanOfTheListedLoops) {
    // For fragment 1, list positions 0, 1 and 3 (loops 3, 1 and 2) count and loop 4 is left out.
    // Their mean is (0, (0.6 - 0.6)/3, (1 + 0.8 + 0.8)/3) = (0, 0, 0.8667). The nearest normal is
    // (0,0,1), and the result is its loop number 3, not its list position 0.
    const std::vector<int> map{0, 1, 1, 1, 2, 1};
    // List order: loops 3, 1, 4, 2; normals in list order.
    const std::vector<int> list{3, 1, 4, 2};
    const std::vector<std::array<float, 3>> normals{
        {0.0f, 0.0f, 1.0f}, {0.0f, 0.6f, 0.8f}, {1.0f, 0.0f, 0.0f}, {0.0f, -0.6f, 0.8f}};
    int seed = -1;
    double mean[3];
    EXPECT_EQ(srfitFindSeedIndex(4, list.data(), normals.data(), map.data(), 1, &seed, mean), 0);
    EXPECT_EQ(seed, 3);
    EXPECT_NEAR(mean[0], 0.0, 1e-7);
    EXPECT_NEAR(mean[1], 0.0, 1e-7);
    EXPECT_NEAR(mean[2], 2.6 / 3, 1e-7);  // not normalised

    // An absent fragment and an empty list both give status 1. A list that names loop 0 gives
    // status 2 with seed 0.
    EXPECT_EQ(srfitFindSeedIndex(4, list.data(), normals.data(), map.data(), 7, &seed, mean), 1);
    EXPECT_EQ(srfitFindSeedIndex(0, list.data(), normals.data(), map.data(), 1, &seed, mean), 1);
    const std::vector<int> withZero{0, 4};
    const std::vector<int> zmap{2, 1, 1, 1, 2};
    EXPECT_EQ(srfitFindSeedIndex(2, withZero.data(), normals.data(), zmap.data(), 2, &seed, mean),
              2);
    EXPECT_EQ(seed, 0);
}

TEST(LocalAxis, IndexedFragmentsMatchThePassOverTheMap) {
    // The frames and seeds from the fragment index equal those of the pass over the whole map,
    // bit for bit, on labellings with empty fragments, numbers beyond the index and loop 0 in a
    // fragment (counted by the frame, passed over by the seed).
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const MeshData& m = c.mesh;
    const std::vector<int> face = boxFaceMap(m);
    std::vector<std::array<float, 3>> normals(static_cast<size_t>(m.loop.num));
    for (int l = 0; l < m.loop.num; l++)
        normals[l] = {static_cast<float>(std::sin(0.7 * l)), static_cast<float>(std::cos(0.3 * l)),
                      static_cast<float>(0.1 * (l % 5))};
    struct Case {
        const char* name;
        std::vector<int> map;
        int nfrag;
    };
    std::vector<Case> cases;
    cases.push_back({"faces", face, 6});
    // l % 7 spans 0..6, so fragments 7, 8 and 9 are empty and every seventh loop, loop 0 among
    // them, is blank.
    std::vector<int> stripes(face.size());
    for (size_t l = 0; l < stripes.size(); l++) stripes[l] = static_cast<int>(l % 7);  // 0 blank
    cases.push_back({"stripes, loop 0 blank", stripes, 9});
    std::vector<int> zero(face);
    zero[0] = 3;
    cases.push_back({"loop 0 in fragment 3", zero, 6});
    std::vector<int> beyond(face);
    // Every fourth loop, loop 0 included, gets 11, beyond nfrag = 6.
    for (size_t l = 0; l < beyond.size(); l += 4) beyond[l] = 11;
    cases.push_back({"numbers beyond the index", beyond, 6});
    for (const Case& k : cases) {
        FragmentLoops index;
        srfitIndexFragmentLoops(m, k.map.data(), k.nfrag, &index);
        for (int f = 1; f <= k.nfrag; f++) {
            // Fragment f's loops are index.loops[start[f] .. start[f + 1]), so start needs an
            // entry at nfrag + 1.
            const int n = index.start[f + 1] - index.start[f];
            const int* loops = index.loops.data() + index.start[f];
            double c1[3] = {0, 0, 0}, c2[3] = {0, 0, 0};
            LocalAxis a1{}, a2{};
            const int s1 = srfitCalcLocalAxis1(m, k.map.data(), f, c1, &a1);
            const int s2 = srfitCalcLoopListAxis1(m, n, loops, c2, &a2);
            ASSERT_EQ(s1, s2) << k.name << " fragment " << f;
            for (int d = 0; d < 3; d++) {
                // Exact equality, not a tolerance: both paths must sum in the same order.
                EXPECT_EQ(c1[d], c2[d]) << k.name << " fragment " << f;
                EXPECT_EQ(a1.axis0[d], a2.axis0[d]) << k.name << " fragment " << f;
                EXPECT_EQ(a1.axis2[d], a2.axis2[d]) << k.name << " fragment " << f;
            }
            const double ref[3] = {0.2, -0.5, 0.8};
            // The two seeds start at different values, so a path that never writes its seed cannot
            // match by accident.
            int seed1 = -1, seed2 = -2;
            EXPECT_EQ(srfitFindSeed(m, normals.data(), k.map.data(), f, ref, &seed1),
                      srfitFindLoopListSeed(m, normals.data(), n, loops, ref, &seed2))
                << k.name << " fragment " << f;
            EXPECT_EQ(seed1, seed2) << k.name << " fragment " << f;
        }
    }
}

TEST(LocalAxis, ThirdAxisFollowsTheWindingOfTheTriangles) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const std::vector<int> face = boxFaceMap(c.mesh);
    struct Case {
        int face;
        double normal[3];
    };
    // Face 6 is +z, face 5 is -z and face 1 is -x, by boxFaceMap's numbering.
    for (const Case& k : std::vector<Case>{{6, {0, 0, 1}}, {5, {0, 0, -1}}, {1, {-1, 0, 0}}}) {
        double centre[3];
        LocalAxis ax;
        ASSERT_EQ(srfitCalcLocalAxis1(c.mesh, face.data(), k.face, centre, &ax), 0);
        for (int d = 0; d < 3; d++) EXPECT_NEAR(ax.axis2[d], k.normal[d], 1e-12);
        // The centre of the sixteen vertices of a face of [0,3]^3.
        for (int d = 0; d < 3; d++)
            EXPECT_NEAR(centre[d], k.normal[d] > 0 ? 3 : k.normal[d] < 0 ? 0 : 1.5, 1e-12);
        // axis0 x axis1 must equal axis2, so the frame is right-handed.
        const double x[3] = {ax.axis0[1] * ax.axis1[2] - ax.axis0[2] * ax.axis1[1],
                             ax.axis0[2] * ax.axis1[0] - ax.axis0[0] * ax.axis1[2],
                             ax.axis0[0] * ax.axis1[1] - ax.axis0[1] * ax.axis1[0]};
        for (int d = 0; d < 3; d++) EXPECT_NEAR(x[d], ax.axis2[d], 1e-12);
    }
    double centre[3];
    LocalAxis ax;
    // Fragment 9 labels no loop, so the status is 1.
    EXPECT_EQ(srfitCalcLocalAxis1(c.mesh, face.data(), 9, centre, &ax), 1);

    // Room for the corners of 17 of the 18 triangles only.
    std::vector<int> vrtx(53, -1);
    int nv = -5;
    EXPECT_EQ(srfitCalcLocalAxis2(c.mesh, face.data(), 6, 53, &nv, vrtx.data(), centre, &ax), 1);
    EXPECT_EQ(nv, -5);
    vrtx.assign(54, -1);
    // With 54 slots the corners come back sorted and without duplicates: the 16 vertices of a 4 x
    // 4 grid face.
    EXPECT_EQ(srfitCalcLocalAxis2(c.mesh, face.data(), 6, 54, &nv, vrtx.data(), centre, &ax), 0);
    EXPECT_EQ(nv, 16);
    EXPECT_TRUE(std::is_sorted(vrtx.begin(), vrtx.begin() + 16));
    EXPECT_EQ(std::set<int>(vrtx.begin(), vrtx.begin() + 16).size(), 16u);
}

// A blank flood from one seed; the sharp marks keep it on face 2.
TEST(BlankFlood, OneBlockOfFreePolygons) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const int n = c.mesh.loop.num;
    const std::vector<int> face = boxFaceMap(c.mesh);
    const std::vector<unsigned char> sharp = cubeSharpEdges(c.mesh);
    std::vector<int> map(n, 0);
    // One polygon of face 2 already has a fragment; one is not blank.
    const int seed = firstLoopOf(face, 2);
    int taken = -1, masked = -1;
    // Walking downward, the highest other loop of face 2 becomes `taken` and the next highest
    // becomes `masked`.
    for (int l = n - 1; l > 0; l--)
        if (face[l] == 2 && l != seed) (taken < 0 ? taken : masked) = l;
    map[taken] = 4;
    std::vector<unsigned char> blank(n, 1);
    blank[masked] = 0;
    std::vector<int> members(n, -1);
    int size = -1;
    ASSERT_EQ(srfitRegionGrowOneBlock(c.mesh, sharp.data(), seed, map.data(), blank.data(), &size,
                                      members.data()),
              0);
    // Of the 18 triangles of face 2, the taken and masked loops are left out, leaving 16.
    EXPECT_EQ(size, 16);
    EXPECT_EQ(members[0], seed);
    for (int i = 0; i < size; i++) {
        EXPECT_EQ(face[members[i]], 2);
        EXPECT_EQ(blank[members[i]], 0);
    }
    // The 16 members plus `masked` are cleared. The taken loop and loop 0 keep their blank byte of
    // 1.
    EXPECT_EQ(std::count(blank.begin(), blank.end(), 0), 17);
}

TEST(BlankFlood, OneRegionGetsTheNextNumber) {
    NamedMesh c = cube3();
    ASSERT_EQ(c.status, 0);
    const int n = c.mesh.loop.num;
    const std::vector<int> face = boxFaceMap(c.mesh);
    const std::vector<unsigned char> sharp = cubeSharpEdges(c.mesh);
    std::vector<int> map(n, 0);
    std::vector<unsigned char> flags(8, 0);
    int nfrag = 0;
    // Each call numbers its region one above nfrag and sets that region's flag.
    ASSERT_EQ(srfitRegionGrowOneRegion(c.mesh, sharp.data(), firstLoopOf(face, 3), &nfrag,
                                       flags.data(), map.data()),
              0);
    ASSERT_EQ(srfitRegionGrowOneRegion(c.mesh, sharp.data(), firstLoopOf(face, 5), &nfrag,
                                       flags.data(), map.data()),
              0);
    EXPECT_EQ(nfrag, 2);
    EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1, 0, 0, 0, 0, 0}));
    for (int l = 0; l < n; l++) EXPECT_EQ(map[l], face[l] == 3 ? 1 : face[l] == 5 ? 2 : 0);

    // Without flags the next region takes every free polygon.
    const std::vector<unsigned char> none(static_cast<size_t>(c.mesh.edge.num), 0);
    // Faces 3 and 5 are already labelled, so without sharp marks the flood takes the other 108 -
    // 36 = 72 triangles.
    ASSERT_EQ(srfitRegionGrowOneRegion(c.mesh, none.data(), firstLoopOf(face, 1), &nfrag,
                                       flags.data(), map.data()),
              0);
    EXPECT_EQ(nfrag, 3);
    EXPECT_EQ(std::count(map.begin() + 1, map.end(), 3), 108 - 36);
}

TEST(BlankFlood, PolygonThatCannotBeWalkedIsReported) {
    int big = 0;
    NamedMesh f = fanWithBigPolygon(20, 18, &big);
    ASSERT_EQ(f.status, 0);
    const std::vector<unsigned char> none(static_cast<size_t>(f.mesh.edge.num), 0);
    std::vector<int> map(4, 0);
    std::vector<unsigned char> flags(3, 0);
    int nfrag = 0;
    // Seeding at the 20-edge polygon fails with 3, and neither nfrag nor the flags change.
    EXPECT_EQ(srfitRegionGrowOneRegion(f.mesh, none.data(), big, &nfrag, flags.data(), map.data()),
              3);
    EXPECT_EQ(nfrag, 0);
    EXPECT_EQ(flags[1], 0);
    map.assign(4, 0);
    std::vector<unsigned char> blank(4, 1);
    std::vector<int> members(4);
    int size = -1;
    // Seeded from a triangle, the block still returns 3, with size 0.
    EXPECT_EQ(srfitRegionGrowOneBlock(f.mesh, none.data(), big == 1 ? 2 : 1, map.data(),
                                      blank.data(), &size, members.data()),
              3);
    EXPECT_EQ(size, 0);
}

}  // namespace

// The extended region points of a surface: the tolerance from the region's own angles, and the
// growth over neighbours that agree with the surface inside the widened box.
#include "surftools/extpoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bspline/primsurf.h"
#include "tests/surftools/gridmesh.h"

namespace {

const double kOrigin[3] = {0.0, 0.0, 0.0};
const double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

TEST(ExtendTolerance, SampleStepIsOneUpTo512PolygonsThenMOver512) {
    const int cases[][2] = {{1, 1}, {511, 1}, {512, 1}, {513, 1}, {1023, 1}, {1030, 2}, {1536, 3}};
    for (const auto& c : cases) EXPECT_EQ(srfitExtendSampleStep(c[0]), c[1]) << c[0];
}

TEST(ExtendTolerance, NinetiethPercentileCappedAtSixDegrees) {
    std::vector<double> ten = {0.5, 0.1, 0.9, 0.3, 0.2, 0.8, 0.4, 0.7, 0.6, 0.35};
    EXPECT_DOUBLE_EQ(srfitExtendAngleTolerance(10, ten.data()), 0.9);  // index 9: the largest
    std::vector<double> twenty;
    for (int k = 20; k >= 1; k--) twenty.push_back(0.1 * k);
    EXPECT_DOUBLE_EQ(srfitExtendAngleTolerance(20, twenty.data()), 0.1 * 19);  // index 18
    std::vector<double> large = {7.0, 8.0, 9.0};
    EXPECT_DOUBLE_EQ(srfitExtendAngleTolerance(3, large.data()), 6.0);
    EXPECT_DOUBLE_EQ(srfitExtendAngleTolerance(0, nullptr), 6.0);
}

// A flat grid of 10 x 4 unit quads whose quad columns 3..5 form region 1, with the plane z = 0
// as the region's surface.
struct FlatRegion {
    NamedMesh g = flatGrid(10, 4);
    std::vector<std::array<float, 3>> normals;
    std::vector<int> map, emarks;
    Bsf plane;

    FlatRegion() {
        normals = loopNormals(g.mesh);
        map.assign(static_cast<std::size_t>(g.mesh.loop.num), 0);
        for (int j = 0; j < 4; j++)
            for (int i = 3; i <= 5; i++)
                for (int l : {2 * (j * 10 + i) + 1, 2 * (j * 10 + i) + 2}) map[l] = 1;
        emarks.assign(static_cast<std::size_t>(g.mesh.edge.num), 0);
        const double ur[2] = {-1.0, 11.0}, vr[2] = {-1.0, 5.0};
        int made = 0;
        EXPECT_EQ(cagdCreGeneralPlane(kOrigin, kIdentity, ur, vr, &made, &plane), 0);
    }

    int run(int r, double f, int pcap, int vcap, double ur[2], double vr[2], int* npoly,
            std::vector<int>* polys, int* npnt, std::vector<double>* pnts) {
        polys->assign(static_cast<std::size_t>(std::max(pcap, 1)), -1);
        pnts->assign(3 * static_cast<std::size_t>(std::max(vcap, 1)), 0.0);
        return srfitGetExtendRegion(g.mesh, normals.data(), emarks.data(), plane, r, map.data(), f,
                                    kOrigin, kIdentity, ur, vr, pcap, npoly, polys->data(), vcap,
                                    npnt, pnts->data());
    }

    // The quad columns of the listed loops.
    std::vector<int> columns(int n, const std::vector<int>& polys) const {
        std::vector<int> cols;
        for (int k = 0; k < n; k++) cols.push_back(((polys[k] - 1) / 2) % 10);
        std::sort(cols.begin(), cols.end());
        cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
        return cols;
    }
};

TEST(ExtendRegion, GrowsOverAgreeingNeighboursInsideTheWidenedBox) {
    FlatRegion fr;
    ASSERT_EQ(fr.g.status, 0);
    double ur[2], vr[2];
    int npoly = -1, npnt = -1;
    std::vector<int> polys;
    std::vector<double> pnts;
    // Vertices span x in [3, 6]; widened by half the width: [1.5, 7.5] holds columns 2..6.
    ASSERT_EQ(fr.run(1, 0.5, fr.g.mesh.loop.num, fr.g.mesh.vrtx.num, ur, vr, &npoly, &polys, &npnt,
                     &pnts),
              0);
    EXPECT_EQ(npoly, 40);
    EXPECT_EQ(fr.columns(npoly, polys), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(npnt, 30);
    EXPECT_DOUBLE_EQ(ur[0], 2.0);
    EXPECT_DOUBLE_EQ(ur[1], 7.0);
    EXPECT_DOUBLE_EQ(vr[0], 0.0);
    EXPECT_DOUBLE_EQ(vr[1], 4.0);
    for (int k = 0; k < npnt; k++) EXPECT_EQ(pnts[3 * k + 2], 0.0);

    // The callers' factor 0.04 leaves no whole neighbour inside the box.
    ASSERT_EQ(fr.run(1, 0.04, fr.g.mesh.loop.num, fr.g.mesh.vrtx.num, ur, vr, &npoly, &polys, &npnt,
                     &pnts),
              0);
    EXPECT_EQ(npoly, 24);
    EXPECT_DOUBLE_EQ(ur[0], 3.0);
    EXPECT_DOUBLE_EQ(ur[1], 6.0);
}

TEST(ExtendRegion, FlippedNormalsAgreeAndMarkedEdgesStopTheGrowth) {
    FlatRegion fr;
    ASSERT_EQ(fr.g.status, 0);
    // Column 2 faces the other way: still parallel to the surface normal.
    for (int j = 0; j < 4; j++)
        for (int l : {2 * (j * 10 + 2) + 1, 2 * (j * 10 + 2) + 2})
            for (float& c : fr.normals[l]) c = -c;
    // Column 6 is cut off by marked edges along x = 6.
    for (int e = 0; e < fr.g.mesh.edge.num; e++) {
        const MeshEdge& ed = fr.g.mesh.edge.list[e];
        if (fr.g.mesh.vrtx.list[ed.start].x == 6.0 && fr.g.mesh.vrtx.list[ed.end].x == 6.0)
            fr.emarks[e] = 1;
    }
    double ur[2], vr[2];
    int npoly = 0, npnt = 0;
    std::vector<int> polys;
    std::vector<double> pnts;
    ASSERT_EQ(fr.run(1, 0.5, fr.g.mesh.loop.num, fr.g.mesh.vrtx.num, ur, vr, &npoly, &polys, &npnt,
                     &pnts),
              0);
    EXPECT_EQ(fr.columns(npoly, polys), (std::vector<int>{2, 3, 4, 5}));
}

TEST(ExtendRegion, TiltedNeighboursBeyondTheToleranceStayOut) {
    FlatRegion fr;
    ASSERT_EQ(fr.g.status, 0);
    // Column 6 tilted by about 8 degrees: beyond the 6-degree cap.
    for (int j = 0; j < 4; j++)
        for (int l : {2 * (j * 10 + 6) + 1, 2 * (j * 10 + 6) + 2})
            fr.normals[l] = {0.14f, 0.0f, 0.99f};
    double ur[2], vr[2];
    int npoly = 0, npnt = 0;
    std::vector<int> polys;
    std::vector<double> pnts;
    ASSERT_EQ(fr.run(1, 0.5, fr.g.mesh.loop.num, fr.g.mesh.vrtx.num, ur, vr, &npoly, &polys, &npnt,
                     &pnts),
              0);
    EXPECT_EQ(fr.columns(npoly, polys), (std::vector<int>{2, 3, 4, 5}));
}

TEST(ExtendRegion, EmptyRegionAndCapacities) {
    FlatRegion fr;
    ASSERT_EQ(fr.g.status, 0);
    double ur[2], vr[2];
    int npoly = -1, npnt = -1;
    std::vector<int> polys;
    std::vector<double> pnts;
    EXPECT_EQ(fr.run(7, 0.04, fr.g.mesh.loop.num, fr.g.mesh.vrtx.num, ur, vr, &npoly, &polys, &npnt,
                     &pnts),
              0);
    EXPECT_EQ(npoly, 0);
    EXPECT_EQ(npnt, 0);
    // 24 loops do not fit a list of 23.
    EXPECT_EQ(fr.run(1, 0.04, 23, fr.g.mesh.vrtx.num, ur, vr, &npoly, &polys, &npnt, &pnts), 1);
    // The 20 vertices of the region do not fit 19 places.
    EXPECT_EQ(fr.run(1, 0.04, fr.g.mesh.loop.num, 19, ur, vr, &npoly, &polys, &npnt, &pnts), 1);
    // Growth into a full list.
    EXPECT_EQ(fr.run(1, 0.5, 30, fr.g.mesh.vrtx.num, ur, vr, &npoly, &polys, &npnt, &pnts), 2);
}

}  // namespace

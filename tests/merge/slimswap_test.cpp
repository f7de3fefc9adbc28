// The slim-region stage: the level switch, and the swaps on maps without slim groups, which
// must leave map and flags as they were.
#include "merge/slimswap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/meshfile.h"
#include "mesh/curvprop.h"
#include "tests/merge/merge_fixtures.h"

namespace {

using mfix::Painted;

constexpr int kTraceSwap = 29105;

// BOX with one region per face, numbered by the face's outward normal.
Painted boxFaces() {
    NamedMesh box = grids::box();
    const std::vector<double> facets = box.facets;
    return Painted(std::move(box), 6, [facets](int l) {
        const double* f = &facets[9 * static_cast<size_t>(l - 1)];
        const double u[3] = {f[3] - f[0], f[4] - f[1], f[5] - f[2]};
        const double v[3] = {f[6] - f[0], f[7] - f[1], f[8] - f[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                             u[0] * v[1] - u[1] * v[0]};
        int axis = 0;
        for (int k = 1; k < 3; k++)
            if (std::fabs(n[k]) > std::fabs(n[axis])) axis = k;
        return 1 + 2 * axis + (n[axis] > 0 ? 1 : 0);
    });
}

struct Stage {
    GenParam gen{};
    SegParam seg{};
    GenShapeParam shape{};
    RegionParam rp{};
    GeomProp geom;
    std::vector<unsigned char> edgemark, zone;
    explicit Stage(const Painted& p) {
        poly2AlcGeomProp(p.m.mesh.loop.num, &geom);
        edgemark.assign(static_cast<size_t>(p.m.mesh.edge.num), 0);
        zone.assign(static_cast<size_t>(p.n) + 1, 5);
        rp.slimrate = 0.2;
        rp.minslimnum = 2;
        rp.swapzone = 0.3;
    }
    int run(Painted* p, int level) {
        seg.swaplevel = level;
        rp.swaplevel = level;
        return super4SwapRegion(p->m.mesh, p->prop, geom, edgemark.data(), gen, seg, shape, rp,
                                p->n, p->flags.data(), zone.data(), p->map.data());
    }
};

TEST(SwapRegion, LevelsWithoutAPassLeaveTheMapAlone) {
    for (int level : {0, 4, -1}) {
        SCOPED_TRACE(level);
        Painted p = boxFaces();
        Stage s(p);
        const std::vector<int> map = p.map;
        const std::vector<unsigned char> flags = p.flags;
        EXPECT_EQ(s.run(&p, level), 0);
        EXPECT_EQ(p.map, map);
        EXPECT_EQ(p.flags, flags);
    }
}

TEST(SwapRegion, SwapsWithoutSlimGroupsChangeNothing) {
    for (int level : {2, 3}) {
        SCOPED_TRACE(level);
        Painted p = boxFaces();
        ASSERT_EQ(p.size(1), 800);
        Stage s(p);
        if (level == 3) s.zone.assign(s.zone.size(), 4);
        const std::vector<int> map = p.map;
        const std::vector<unsigned char> flags = p.flags;
        std::string log;
        {
            mfix::LogCapture capture({kTraceSwap});
            EXPECT_EQ(s.run(&p, level), 0);
            log = capture.text();
        }
        EXPECT_EQ(mfix::intValues(log, "numslim="), std::vector<long>{0});
        EXPECT_EQ(p.map, map);
        EXPECT_EQ(p.flags, flags);
    }
}

TEST(SwapRegion, LevelOneRefinesWanderingLinesWithTheSlimRate) {
    Painted p(grids::grid(40, 5), 2, [](int l) { return grids::stairRegion(l, 3); });
    Stage s(p);
    const int total = p.size(1) + p.size(2);
    std::string log;
    {
        mfix::LogCapture capture({kTraceSwap});
        EXPECT_EQ(s.run(&p, 1), 0);
        log = capture.text();
    }
    // The strip's slim rate 5 / 40 lies below rp.slimrate.
    EXPECT_TRUE(mfix::contains(log, "<rcon=>")) << log;
    EXPECT_EQ(p.size(1) + p.size(2), total);
}

// The box [0,40] x [0,30] x [0,20] with rounded edges and corners, tessellated by an independent
// kernel. Polygons lying in a face plane form the six face regions; the rounds are cut into
// lengthwise strips, three per edge, which the swap finds as slim groups and rebuilds. After the
// swap the same polygons carry regions, and no region holds polygons of two faces.
TEST(SwapRegion, FilletedBoxKeepsItsFacesApart) {
    FacetSoup soup;
    const std::string path = testDataFolder() + "/meshes/box_fillet_20k_bin.stl";
    ASSERT_EQ(zmainReadFacetSoup(path.c_str(), "binary", 2, &soup), 0);
    NamedMesh named = buildNamed(soup.facets);
    ASSERT_EQ(named.status, 0);
    const std::vector<double> f = soup.facets;
    const double lo[3] = {0, 0, 0}, hi[3] = {40, 30, 20};
    // Face of a facet: 1..6, or 0 for a rounded facet.
    auto faceOf = [&](int facet) {
        const double* c = &f[9 * static_cast<size_t>(facet)];
        for (int axis = 0; axis < 3; axis++)
            for (int side = 0; side < 2; side++) {
                const double b = side ? hi[axis] : lo[axis];
                bool on = true;
                for (int k = 0; k < 3; k++) on = on && std::fabs(c[3 * k + axis] - b) < 1e-4;
                if (on) return 1 + 2 * axis + side;
            }
        return 0;
    };
    // A rounded facet along a box edge (one normal component near 0) goes to one of three
    // lengthwise strips of that edge, by the angle of its normal about the edge; a corner facet
    // to its octant.
    auto roundOf = [&](int facet) {
        const double* c = &f[9 * static_cast<size_t>(facet)];
        const double u[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]};
        const double v[3] = {c[6] - c[0], c[7] - c[1], c[8] - c[2]};
        double nv[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                        u[0] * v[1] - u[1] * v[0]};
        const double len = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
        for (double& x : nv) x /= len;
        int octant = 0;
        for (int k = 0; k < 3; k++) octant += (nv[k] > 0 ? 1 : 0) << k;
        for (int axis = 0; axis < 3; axis++) {
            if (std::fabs(nv[axis]) >= 0.1) continue;
            const double p1 = std::fabs(nv[(axis + 1) % 3]), p2 = std::fabs(nv[(axis + 2) % 3]);
            const int band = std::min(2, static_cast<int>(std::atan2(p2, p1) / (M_PI / 6.0)));
            const int side = octant & ~(1 << axis);  // the sign along the edge does not count
            return 7 + 8 + (axis * 8 + side) * 3 + band;
        }
        return 7 + octant;
    };
    const int nf = soup.n;
    const int n = 7 + 8 + 24 * 3;
    std::vector<int> region(static_cast<size_t>(nf) + 1, 0);
    for (int l = 1; l <= nf && l < named.mesh.loop.num; l++) {
        const int fc = faceOf(l - 1);
        region[static_cast<size_t>(l)] = fc != 0 ? fc : roundOf(l - 1);
    }
    std::vector<int> face(static_cast<size_t>(nf) + 1, 0);
    for (int l = 1; l <= nf; l++) face[static_cast<size_t>(l)] = faceOf(l - 1);
    Painted p(std::move(named), n, [&region](int l) { return region[static_cast<size_t>(l)]; });
    Stage s(p);
    poly2CalcCurvatureProp(p.m.mesh, s.edgemark.data(), &s.geom);
    // Each edge's strips share a zone of their own, so a slim group stays on one edge.
    s.zone.assign(static_cast<size_t>(n) + 1, 5);
    for (int r = 15; r <= n; r++)
        s.zone[static_cast<size_t>(r)] = static_cast<unsigned char>(10 + (r - 15) / 3);
    s.rp.minslimnum = 2;
    s.rp.slimrate = 0.5;
    s.rp.swapzone = 0.5;
    s.gen.maxlostrate = 0.3;
    s.gen.filang = 30.0;
    s.rp.filletrate = 1.0;
    s.rp.mindistol = 0.05;
    s.rp.minangtol = 2.0;
    s.rp.maxangtol = 10.0;
    s.rp.realrate = 0.5;
    const std::vector<int> before = p.map;
    std::string log;
    int status = -1;
    {
        mfix::LogCapture capture({kTraceSwap});
        status = s.run(&p, 2);
        log = capture.text();
    }
    ASSERT_EQ(status, 0);
    const std::vector<long> slim = mfix::intValues(log, "numslim=");
    ASSERT_EQ(slim.size(), 1u);
    EXPECT_GE(slim[0], 1);
    std::vector<int> faceOfRegion(static_cast<size_t>(n) + 1, 0);
    for (int l = 1; l < p.m.mesh.loop.num; l++) {
        EXPECT_EQ(p.map[static_cast<size_t>(l)] != 0, before[static_cast<size_t>(l)] != 0) << l;
        const int fc = l <= nf ? face[static_cast<size_t>(l)] : 0;
        const int r = p.map[static_cast<size_t>(l)];
        if (fc == 0 || r <= 0 || r > n) continue;
        int& seen = faceOfRegion[static_cast<size_t>(r)];
        if (seen == 0) seen = fc;
        EXPECT_EQ(seen, fc) << "region " << r;
    }
}

TEST(SwapRegion, BadInputIsReportedAndLeavesTheMapAlone) {
    Painted p = boxFaces();
    Stage s(p);
    p.map[10] = 99;  // outside 0..n
    const std::vector<int> map = p.map;
    EXPECT_NE(s.run(&p, 2), 0);
    EXPECT_EQ(p.map, map);
    EXPECT_EQ(srfit4SwapSlimRegion(p.m.mesh, p.prop, s.geom, s.edgemark.data(), s.gen, s.shape,
                                   s.rp, -1, p.flags.data(), s.zone.data(), p.map.data()),
              1);
}

}  // namespace

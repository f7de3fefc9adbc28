// The level-4 fillet merge worker: whole merges of flat region pairs, unless a bar holds.
#include "merge/mergework.h"

#include <gtest/gtest.h>

#include <vector>

#include "numerics/index.h"
#include "segment/classes.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"

namespace {

TEST(MergeWork, MergesFlatPairsUnlessBarred) {
    struct Case {
        const char* name;
        double tilt;      // degrees between the halves of a bent plate; 0: coplanar halves
        bool markCrease;  // a non-zero edge mark on the edges between the halves
        double realrate;
        int boundlevel;
        int status;
        int survivor;  // 0: no merge
    };
    const std::vector<Case> cases = {
        {"coplanar halves merge into the b side", 0.0, false, 0.5, 0, 0, 2},
        {"an edge mark between them", 0.0, true, 0.5, 0, 0, 0},
        {"normals 40 degrees apart", 40.0, false, 0.5, 0, 0, 0},
        {"flat halves 3 degrees apart", 3.0, false, 0.5, 0, 0, 0},
        {"union fills less than the quad-rate threshold", 0.0, false, 1.5, 0, 0, 0},
        {"boundary refinement after the pass", 0.0, false, 0.5, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NamedMesh m = bentPlate(2, 2, c.tilt);
        ASSERT_EQ(m.status, 0);
        const PolygonProp prop = polygonPropsOf(m.mesh);
        std::vector<int> map(at(m.mesh.loop.num), 0);
        for (int l = 1; l < m.mesh.loop.num; l++) map[at(l)] = l <= 8 ? 1 : 2;
        const std::vector<int> before = map;
        std::vector<int> emarks(at(m.mesh.edge.num), 0);
        if (c.markCrease)
            for (int e : edgesWhere(m.mesh, [](double x, double, double) { return x == 0.0; }))
                emarks[at(e)] = kEdgeMarkSharpLow;
        std::vector<unsigned char> flags = {0, 1, 1};
        const int status =
            srfit4MergeFilletRegion1(m.mesh, prop, emarks.data(), 1, c.boundlevel, 0.5, 5.0, 20.0,
                                     c.realrate, 2, flags.data(), map.data());
        EXPECT_EQ(status, c.status);
        if (c.survivor < 0) continue;
        if (c.survivor == 0) {
            EXPECT_EQ(map, before);
            EXPECT_EQ(flags, (std::vector<unsigned char>{0, 1, 1}));
        } else {
            for (int l = 1; l < m.mesh.loop.num; l++) EXPECT_EQ(map[at(l)], c.survivor) << l;
            std::vector<unsigned char> expect(3, 0);
            expect[at(c.survivor)] = 1;
            EXPECT_EQ(flags, expect);
        }
    }
}

}  // namespace

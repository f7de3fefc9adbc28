// Fillet reconstruction: the number of cylinder pieces of a line, and the rebuild of fillet
// groups on a quarter cylinder of radius 1 cut into fragments along its axis.
#include "classify/filletrebuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "mesh/polyprop.h"
#include "mesh/regionmap.h"
#include "runtime/trace.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/named_meshes.h"
#include "tests/support/tempdir.h"

namespace {

// Each case gives a fragment count k, a line length L and a radius g, and expects m pieces.
// Whenever the split would give fewer than 3 pieces, more pieces than fragments, or k is at most
// 4, the answer falls back to k. A zero, tiny or NaN radius also yields k. For example, k 6 and L
// 12 give q 4 and c 4, which is kept because 3 <= 4 <= 6.
TEST(FilletRebuild, PieceCountOfALine) {
    struct Case {
        int k;
        double L, g;
        int m;
    };
    const std::vector<Case> cases = {
        {10, 20.0, 1.0, 6},    // q = 4, c = trunc(20 / 4) + 1 = 6
        {10, 6.0, 1.0, 10},    // q = 4, c = 2 < 3: one piece per fragment
        {10, 30.0, 1.0, 8},    // c = trunc(7.5) + 1
        {10, 100.0, 1.0, 10},  // c = 26: never more pieces than fragments
        {10, 2.5, 1.0, 10},    // q = 2, c = 2
        {10, 0.5, 1.0, 10},    // q raised to 1, c = 1
        {6, 12.0, 1.0, 4},     // q = 4, c = 4
        {4, 100.0, 1.0, 4},    // k <= 4
        {3, 100.0, 1.0, 3},
        {1, 0.0, 0.0, 1},
        {10, 20.0, 0.0, 10},    // zero radius: no division
        {10, 20.0, 1e-11, 10},  // radius below 1e-10
        {10, 1e300, 1e-9, 10},  // a huge ratio stays a double
        {10, 20.0, std::nan(""), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << " L " << c.L << " g " << c.g);
        EXPECT_EQ(srfit2CalcFilletPieceNum(c.k, c.L, c.g), c.m);
    }
}

// A quarter cylinder of radius r about the x axis, x in [0, len], 6 segments round; fragment f
// covers the columns x in [w (f - 1), w f].
struct QuarterCylinder {
    NamedMesh g;
    PolygonProp prop;
    int nfrag = 0;
    std::vector<int> fragOf;
    int rowlen = 0;
    std::vector<unsigned char> bits;
    static constexpr int kRound = 6;

    // nfrag is len / w, so len should be a multiple of w. Each unit column along x holds kRound
    // segments of two triangles each, so len 30 gives 30 * 6 * 2 = 360 triangles, the numpoly
    // value checked further down.
    QuarterCylinder(int len, int w, double r = 1.0) {
        nfrag = len / w;
        std::vector<double> facets;
        std::vector<int> fragOfFacet;
        // Segment j sits at angle (pi / 2) * j / 6, so j runs from 0 to 6 across the quarter turn.
        auto at = [r](int x, int j) {
            const double t = 0.5 * std::numbers::pi * j / kRound;
            return std::vector<double>{static_cast<double>(x), r * std::cos(t), r * std::sin(t)};
        };
        auto tri = [&](const std::vector<double>& a, const std::vector<double>& b,
                       const std::vector<double>& c, int f) {
            for (const auto* v : {&a, &b, &c}) facets.insert(facets.end(), v->begin(), v->end());
            fragOfFacet.push_back(f);
        };
        for (int x = 0; x < len; x++)
            for (int j = 0; j < kRound; j++) {
                // Column x belongs to fragment x / w + 1; with w 5, column 13 falls in fragment 3.
                const int f = x / w + 1;
                // The two triangles split the cell between columns x and x + 1 and segments j and
                // j + 1 along a diagonal. This push order is the one loopOf inverts.
                tri(at(x, j), at(x + 1, j), at(x + 1, j + 1), f);
                tri(at(x, j), at(x + 1, j + 1), at(x, j + 1), f);
            }
        g = buildNamed(facets);
        EXPECT_EQ(g.status, 0);
        prop = polygonPropsOf(g.mesh);
        fragOf.assign(static_cast<size_t>(g.mesh.loop.num), 0);
        // Loop numbers start at 1, so facet i maps to loop i + 1 and entry 0 stays 0.
        for (size_t i = 0; i < fragOfFacet.size(); i++) fragOf[i + 1] = fragOfFacet[i];
        const std::vector<unsigned char> all(static_cast<size_t>(nfrag) + 1, 1);
        // This holds (nfrag + 1)^2 bits rounded up to whole bytes, plus one byte. For nfrag 6 that
        // is 49 bits, so (49 + 7) / 8 + 1 = 8 bytes.
        bits.assign(static_cast<size_t>((nfrag + 1) * (nfrag + 1) + 7) / 8 + 1, 0);
        // Fills rowlen and bits, which every rebuild call below passes on unchanged.
        EXPECT_EQ(
            srfitNearFragmentMap(g.mesh, nfrag, all.data(), fragOf.data(), &rowlen, bits.data()),
            0);
    }

    // The loop of column x, segment j, triangle t (0 or 1).
    static int loopOf(int x, int j, int t) { return (x * kRound + j) * 2 + t + 1; }
};

// status stays -1 until the rebuild call sets it. rflags has one entry per fragment and outmap one
// per loop, both starting at 0, so untouched entries read as unlabelled.
struct Outcome {
    int status = -1;
    std::vector<unsigned char> rflags;
    std::vector<int> outmap;
};

// The level-2 and level-4 rebuilds share one signature, so the same arguments drive either. Every
// fragment is flagged; only filletno decides group membership.
Outcome rebuild(QuarterCylinder& c, bool level4, const std::vector<int>& filletno, int nfillet,
                double maxlostrate, const std::vector<unsigned char>& sharpbytes) {
    GenParam gp{};
    gp.filang = 45.0;
    gp.maxlostrate = maxlostrate;
    GenShapeParam gs{};
    gs.udirang = 18.0;
    gs.noderate = 0.6;
    const std::vector<unsigned char> fflags(static_cast<size_t>(c.nfrag) + 1, 1);
    Outcome o;
    o.rflags.assign(static_cast<size_t>(c.nfrag) + 1, 0);
    o.outmap.assign(static_cast<size_t>(c.g.mesh.loop.num), 0);
    auto fn = level4 ? srfit4RconFilletRegion : srfit2RconFilletRegion;
    o.status =
        fn(c.g.mesh, c.prop, sharpbytes.data(), gp, gs, c.nfrag, fflags.data(), c.fragOf.data(),
           c.rowlen, c.bits.data(), nfillet, filletno.data(), o.rflags.data(), o.outmap.data());
    return o;
}

// Mean x of the polygons carrying each label.
std::map<int, double> meanXByLabel(const QuarterCylinder& c, const std::vector<int>& outmap) {
    std::map<int, double> sum;
    std::map<int, int> n;
    for (int l = 1; l < c.g.mesh.loop.num; l++) {
        const int label = outmap[static_cast<size_t>(l)];
        if (label == 0) continue;
        sum[label] += c.prop.center[static_cast<size_t>(l)][0];
        n[label]++;
    }
    // Every label in sum was counted at least once in n, so the division never meets zero.
    for (auto& [label, s] : sum) s /= n[label];
    return sum;
}

TEST(FilletRebuild, LongLineIsCutIntoPiecesLabelledByItsFirstFragments) {
    // Six fragments, length 30, radius 3: q = trunc(30 / 3) kept at 4, c = trunc(30 / 12) + 1 = 3
    // pieces (the same for any radius estimate in (2.5, 3.75]), labelled by fragments 1, 2, 3.
    for (bool level4 : {false, true}) {
        SCOPED_TRACE(level4 ? "level 4" : "level 2");
        QuarterCylinder c(30, 5, 3.0);
        // Entries 1..6 put all six fragments into fillet 1.
        const std::vector<int> filletno(7, 1);
        // With no sharp edges, every triangle of the group is reachable, so none is lost.
        const std::vector<unsigned char> sharp(static_cast<size_t>(c.g.mesh.edge.num), 0);
        const Outcome o = rebuild(c, level4, filletno, 1, 0.05, sharp);
        ASSERT_EQ(o.status, 0);
        // The three pieces take the labels of fragments 1, 2 and 3, so only those fragments are
        // flagged as rebuilt.
        EXPECT_EQ(o.rflags, (std::vector<unsigned char>{0, 1, 1, 1, 0, 0, 0}));
        for (int l = 1; l < c.g.mesh.loop.num; l++) EXPECT_NE(o.outmap[static_cast<size_t>(l)], 0);
        // The pieces follow each other along the axis, each about 30 / 3 long.
        const std::map<int, double> mx = meanXByLabel(c, o.outmap);
        ASSERT_EQ(mx.size(), 3u);
        // The pieces may be numbered from either end of the axis, so the step is measured in
        // whichever direction label 3 lies.
        const double sign = mx.at(3) > mx.at(1) ? 1.0 : -1.0;
        for (int j = 1; j < 3; j++) {
            const double step = sign * (mx.at(j + 1) - mx.at(j));
            // Pieces about 10 long have centres about 10 apart; the bounds 5 and 15 allow for
            // uneven cuts.
            EXPECT_GT(step, 5.0);
            EXPECT_LT(step, 15.0);
        }
    }
}

TEST(FilletRebuild, ShortLinesSingleFragmentsAndDisconnectedGroups) {
    struct Case {
        const char* name;
        std::vector<int> members;  // fragments of fillet 1
        std::set<int> labels;      // labels written
        bool pieces;               // labels come from the cylinder split, not the fragments
    };
    const std::vector<Case> cases = {
        {"one fragment labels itself", {4}, {4}, false},
        {"two fragments that do not touch label themselves", {2, 7}, {2, 7}, false},
        {"a connected line of three is cut into three pieces", {4, 5, 6}, {4, 5, 6}, true},
    };
    for (bool level4 : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (level4 ? "level 4: " : "level 2: ") << c.name);
            // Ten fragments, each 3 columns wide. Fragment 2 covers x 3..6 and fragment 7 covers x
            // 18..21, so those two share no edge.
            QuarterCylinder q(30, 3);
            std::vector<int> filletno(11, 0);
            for (int f : c.members) filletno[static_cast<size_t>(f)] = 1;
            const std::vector<unsigned char> sharp(static_cast<size_t>(q.g.mesh.edge.num), 0);
            const Outcome o = rebuild(q, level4, filletno, 1, 0.05, sharp);
            ASSERT_EQ(o.status, 0);
            std::set<int> used;
            for (int l = 1; l < q.g.mesh.loop.num; l++) {
                const int label = o.outmap[static_cast<size_t>(l)];
                const int frag = q.fragOf[static_cast<size_t>(l)];
                // Loops outside fillet 1 must keep label 0.
                if (filletno[static_cast<size_t>(frag)] == 0) {
                    EXPECT_EQ(label, 0);
                    continue;
                }
                EXPECT_NE(label, 0);
                // A split line may relabel its loops freely, so only unsplit groups are checked
                // loop by loop.
                if (!c.pieces) {
                    EXPECT_EQ(label, frag);
                }
                used.insert(label);
            }
            EXPECT_EQ(used, c.labels);
            // A fragment is flagged exactly when its number is used as a label.
            for (int f = 1; f <= 10; f++)
                EXPECT_EQ(o.rflags[static_cast<size_t>(f)], c.labels.count(f) ? 1 : 0);
        }
    }
}

TEST(FilletRebuild, LostPolygonsAndTheLossTest) {
    // One triangle fenced in by sharp edges is never reached by the cylinder split: it is lost.
    QuarterCylinder probe(30, 5, 3.0);
    // (13 * 6 + 3) * 2 + 0 + 1 gives loop 163, a triangle inside fragment 3.
    const int lost = QuarterCylinder::loopOf(13, 3, 0);
    std::vector<unsigned char> sharp(static_cast<size_t>(probe.g.mesh.edge.num), 0);
    int fenced = 0;
    // Among the edges with a nonzero flag, exactly the three bordering the lost triangle are
    // marked. probe and q are built from the same facets, and sharp is indexed by probe's edges.
    for (int e = 0; e < probe.g.mesh.edge.num; e++) {
        const MeshEdge& g = probe.g.mesh.edge.list[e];
        if (g.flag != 0 && (g.loopA == lost || g.loopB == lost)) {
            sharp[static_cast<size_t>(e)] = 0x02;  // a low-nibble bit
            fenced++;
        }
    }
    ASSERT_EQ(fenced, 3);
    struct Case {
        const char* name;
        bool level4;
        double maxlostrate;
        bool dropped;  // every polygon gets its own fragment number
    };
    const std::vector<Case> cases = {
        {"level 4, rate 0: one lost polygon drops the rebuild", true, 0.0, true},
        {"level 4, rate 0.05: the new labels stand", true, 0.05, false},
        {"level 2 writes the new labels as they are", false, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuarterCylinder q(30, 5, 3.0);
        const std::vector<int> filletno(7, 1);
        TempDir dir;
        // Trace 26130 logs the rebuild; traceReset after the call ends logging before the file is
        // read.
        openTraceLog(dir.file("fillet.log"), {26130});
        const Outcome o = rebuild(q, c.level4, filletno, 1, c.maxlostrate, sharp);
        traceReset();
        ASSERT_EQ(o.status, 0);
        const std::string log = readFile(dir.file("fillet.log"));
        // When the loss test rejects the rebuild, each loop keeps its own fragment number and
        // every fragment is flagged. The log names the rejection.
        if (c.dropped) {
            for (int l = 1; l < q.g.mesh.loop.num; l++)
                EXPECT_EQ(o.outmap[static_cast<size_t>(l)], q.fragOf[static_cast<size_t>(l)]);
            EXPECT_EQ(o.rflags, (std::vector<unsigned char>{0, 1, 1, 1, 1, 1, 1}));
            EXPECT_NE(log.find("many_lost_polygon"), std::string::npos);
        } else {
            // When the rebuild stands, the fenced triangle stays unlabelled while the three pieces
            // carry labels 1 to 3.
            EXPECT_EQ(o.outmap[static_cast<size_t>(lost)], 0);
            EXPECT_EQ(o.rflags, (std::vector<unsigned char>{0, 1, 1, 1, 0, 0, 0}));
            EXPECT_EQ(log.find("many_lost_polygon"), std::string::npos);
        }
        if (c.level4) {
            // 360 triangles in one line with one of them lost: 1 / 360 is under 0.05 but above 0.
            EXPECT_EQ(tracedInt(log, "srfit4RconFilletRegion", "numpoly="), 360);
            EXPECT_EQ(tracedInt(log, "srfit4RconFilletRegion", "numlost="), 1);
            EXPECT_EQ(tracedInt(log, "srfit4RconFilletRegion", "numline="), 1);
        }
    }
}

TEST(FilletRebuild, BadInputGetsAStatus) {
    // Two fragments of 3 columns each.
    QuarterCylinder q(6, 3);
    const std::vector<int> filletno(3, 1);
    GenParam gp{};
    GenShapeParam gs{};
    std::vector<unsigned char> rflags(3, 0);
    std::vector<int> outmap(static_cast<size_t>(q.g.mesh.loop.num), 0);
    const std::vector<unsigned char> fflags(3, 1);
    // A null sharp-edge array returns status 1.
    EXPECT_EQ(srfit2RconFilletRegion(q.g.mesh, q.prop, nullptr, gp, gs, 2, fflags.data(),
                                     q.fragOf.data(), q.rowlen, q.bits.data(), 1, filletno.data(),
                                     rflags.data(), outmap.data()),
              1);
    int nnode = -1, nline = -1;
    std::vector<int> nodeno(3), lineno(3);
    // A negative count with null arrays returns status 1.
    EXPECT_EQ(srfit2DecompFilletGroup(gs, -1, nullptr, 0, nullptr, nullptr, &nnode, nodeno.data(),
                                      &nline, lineno.data()),
              1);
    std::vector<unsigned char> done(3, 0);
    const int list[] = {7};
    std::vector<FragShapeProp> fp(3);
    // List entry 7 is outside the two fragments, and the call returns status 1.
    EXPECT_EQ(srfit2RconFilletLine(q.g.mesh, q.prop, nullptr, 2, fp.data(), q.fragOf.data(), 1,
                                   list, done.data(), outmap.data()),
              1);
}

}  // namespace

// The greedy merge loops: pair order, maxangtol, groups, survivors, untouching pairs and the
// acceptance thresholds.
#include "segment/mergeloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/trace.h"
#include "tests/segment/plate_fixtures.h"
#include "tests/segment/segment_fixtures.h"
#include "tests/support/shapes.h"

namespace {

// A flat 6 x 2 grid cut into three regions of 2 x 2 unit squares (regions 1, 2, 3 along x), their
// quadric and flex proxies, error weights, region areas and polygon set.
struct Strip {
    // Six squares along x by two across; each square is split into two loops, so the grid has 24
    // loops plus the unused slot 0.
    NamedMesh g = flatGrid(6, 2);
    PolygonProp prop;
    std::vector<int> map;
    // Indexed by region: slot 0 is never a region and regions 1 to 3 start live; the cases below
    // expect a merge to clear the absorbed region's flag.
    std::vector<unsigned char> flags = {0, 1, 1, 1};
    // One quadric proxy per region slot, filled by the constructor's fit; slot 0 stays default.
    std::vector<PolyProxy> poly = std::vector<PolyProxy>(4, PolyProxy{});
    std::vector<FlexProxy> flex = std::vector<FlexProxy>(4);
    std::vector<double> weights;
    std::vector<RegionProp> rp = std::vector<RegionProp>(4, RegionProp{});
    PolygonSet set;

    // Builds every input the merge loops take, in dependency order: loop properties, then the
    // region map, then the proxies fitted to that map, then the polygon set grouped by that map.
    Strip() {
        prop = polygonPropsOf(g.mesh);
        map.assign(static_cast<size_t>(g.mesh.loop.num), 0);
        // Loops come in square pairs, so (l - 1) / 2 is the square, % 6 its column and / 2 its
        // region; e.g. loop 13 is square 6, column 0, region 1, and loop 5 is square 2, column 2,
        // region 2.
        for (int l = 1; l < g.mesh.loop.num; l++)
            map[static_cast<size_t>(l)] = (l - 1) / 2 % 6 / 2 + 1;
        std::vector<double> dist(map.size()), angle(map.size());
        // Fits both a quadric and a flex proxy to each of the 3 regions; the per-loop distances
        // and angles it writes are not used here.
        EXPECT_EQ(srfitGenSecondFlexSurf(g.mesh, prop, 3, flags.data(), map.data(), poly.data(),
                                         flex.data(), dist.data(), angle.data()),
                  0);
        // Zero weights; on this flat strip the ThresholdsAreStrict test treats every error as 0.
        weights.assign(map.size(), 0.0);
        // Each region is 2 x 2 unit squares, so its area is 4; equal areas decide which region of
        // a pair survives.
        for (int i = 1; i <= 3; i++) rp[static_cast<size_t>(i)].area = 4.0;
        EXPECT_EQ(srfitGenPolygonSet(g.mesh.loop.num, 3, map.data(), &set), 0);
    }
    ~Strip() {
        // Frees the set and every flex slot, including slot 0, which was never fitted.
        srfitFrePolygonSet(&set);
        for (FlexProxy& s : flex) cagdFreBsf(&s);
    }
    // The regions of the squares of the first row.
    std::vector<int> regionsOfSquares() const {
        std::vector<int> r;
        // Odd loops 1, 3, ..., 11 are the first loop of each square in the first row, one per
        // square along x.
        for (size_t l = 1; l < 12; l += 2) r.push_back(map[l]);
        return r;
    }
};

TEST(MergeLoop, PairOrderGroupsAndSurvivors) {
    struct Case {
        const char* name;
        std::vector<RegionPair> pairs;
        std::vector<double> relation;
        std::vector<unsigned char> activeAfter;
        std::vector<unsigned char> flags;
        std::vector<int> squares;  // region of each square along the strip
    };
    // Trace with equal starting areas of 4: in the first case (2,3) has the lowest relation, 1,
    // and on equal areas the second region, 3, survives; then (1,2) at 10 exceeds the maxangtol of
    // 5, so the loop ends with that pair still active. In the second case 2 absorbs 1, then the
    // group of area 8 keeps 2 against region 3's 4. In the third, (1,3) comes last with both ends
    // already in group 2.
    const std::vector<Case> cases = {
        {"a pair above maxangtol ends the loop when it is the best left",
         {{1, 2}, {2, 3}},
         {10, 1},
         {1, 0},
         {0, 1, 0, 1},
         {1, 1, 3, 3, 3, 3}},
        {"the grown group survives by its group area",
         {{1, 2}, {2, 3}},
         {1, 2},
         {0, 0},
         {0, 0, 1, 0},
         {2, 2, 2, 2, 2, 2}},
        {"a pair inside one group is passed over and stays active",
         {{1, 2}, {2, 3}, {1, 3}},
         {1, 2, 3},
         {0, 0, 1},
         {0, 0, 1, 0},
         {2, 2, 2, 2, 2, 2}},
        {"a pair that does not touch is used up",
         {{1, 3}},
         {0},
         {0},
         {0, 1, 1, 1},
         {1, 1, 2, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip s;
        const int npair = static_cast<int>(c.pairs.size());
        std::vector<unsigned char> active(c.pairs.size(), 1);
        // Arguments after the relations: basetol 0.1, baseang 1.0, maxangtol 5.0 and 3 regions.
        ASSERT_EQ(srfitMergeRegionPolySurf1(s.g.mesh, s.prop, npair, c.pairs.data(), active.data(),
                                            c.relation.data(), 0.1, 1.0, 5.0, 3, s.rp.data(), s.set,
                                            s.flags.data(), s.poly.data(), s.map.data(),
                                            s.weights.data()),
                  0);
        // Active flags show which pairs were consumed: merged, rejected or found not touching.
        EXPECT_EQ(active, c.activeAfter);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(s.regionsOfSquares(), c.squares);
    }
}

TEST(MergeLoop, UntouchedPairIsLoggedWithBothGroups) {
    const std::string path = testing::TempDir() + "mergeloop_touch.log";
    // Tracing is opened before the loop runs, so the loop's trace lines go to this temporary file.
    openTraceLog(path, {26667});
    Strip s;
    const RegionPair pair{1, 3};
    unsigned char active = 1;
    const double relation = 0;
    ASSERT_EQ(srfitMergeRegionPolySurf1(s.g.mesh, s.prop, 1, &pair, &active, &relation, 0.1, 1.0,
                                        5.0, 3, s.rp.data(), s.set, s.flags.data(), s.poly.data(),
                                        s.map.data(), s.weights.data()),
              0);
    traceReset();
    // The whole log is read back as one string, and the lines below search it for the loop's keys.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    // Regions 1 and 3 share no edge, so the loop counts no touching polygons between them.
    EXPECT_EQ(tracedInt(log, "srfitMergeRegionPolySurf1", "numtouch="), 0);
    // Equal areas: the second group (3) is L and is logged first.
    EXPECT_EQ(tracedInt(log, "srfitMergeRegionPolySurf1", "not_touch_region="), 3);
    size_t count = 0;
    // Each search restarts one character past the last hit, so each key occurrence is counted
    // once; the test expects one line per group.
    for (size_t at = log.find("not_touch_region="); at != std::string::npos;
         at = log.find("not_touch_region=", at + 1))
        count++;
    EXPECT_EQ(count, 2u);
}

TEST(MergeLoop, ThresholdsAreStrict) {
    // Coplanar regions: every error is 0, so a tolerance of 0 passes and a negative one fails.
    struct Case {
        const char* name;
        bool flex;
        double basetol, baseang, distlimit;
        bool merged;
    };
    // Regions 1 and 2 of the strip are coplanar, so each measured error is 0; a merge passes only
    // when 0 is within every threshold, so 0 passes and any negative threshold fails.
    const std::vector<Case> cases = {
        {"quadric, zero tolerances", false, 0.0, 0.0, 0.0, true},
        {"quadric, negative angle", false, 0.1, -1.0, 0.0, false},
        {"quadric, negative distance", false, -1.0, 1.0, 0.0, false},
        // The flex surface of a region covers it with a margin only: the other region's centroids
        // beyond it are measured to its border, so the flex cases give distance room.
        {"flex, zero angle tolerance", true, 10.0, 0.0, 10.0, true},
        {"flex, negative distance limit", true, 10.0, 1.0, -1.0, false},
        {"flex, negative angle", true, 10.0, -1.0, 10.0, false},
        {"flex, negative distance", true, -1.0, 1.0, 10.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strip s;
        const RegionPair pair{1, 2};
        unsigned char active = 1;
        const double relation = 0;
        // In the flex call the extra argument after baseang is the distance limit; the 5.0 and 3
        // that follow are the maxangtol and region count shared with the quadric call.
        const int status =
            c.flex ? srfitMergeRegionFlexSurf2(s.g.mesh, s.prop, 1, &pair, &active, &relation,
                                               c.basetol, c.baseang, c.distlimit, 5.0, 3,
                                               s.rp.data(), s.set, s.flags.data(), s.poly.data(),
                                               s.flex.data(), s.map.data(), s.weights.data())
                   : srfitMergeRegionPolySurf1(s.g.mesh, s.prop, 1, &pair, &active, &relation,
                                               c.basetol, c.baseang, 5.0, 3, s.rp.data(), s.set,
                                               s.flags.data(), s.poly.data(), s.map.data(),
                                               s.weights.data());
        ASSERT_EQ(status, 0);
        // The pair is consumed whether it merged or failed.
        EXPECT_EQ(active, 0);
        // On a merge, equal areas make region 2 the survivor, so the first four squares read 2.
        EXPECT_EQ(s.regionsOfSquares(), c.merged ? (std::vector<int>{2, 2, 2, 2, 3, 3})
                                                 : (std::vector<int>{1, 1, 2, 2, 3, 3}));
    }
}

// A sphere (radius 10) cut into 24 patches by 4 bands and 6 sectors, with its quadric or flex
// proxies, error weights (squared angle times area), region areas, touching pairs and set.
struct Patches {
    NamedMesh g;
    PolygonProp prop;
    std::vector<int> map;
    // One flag per region slot 1 to 24; slot 0 is cleared in the constructor.
    std::vector<unsigned char> flags = std::vector<unsigned char>(25, 1);
    std::vector<PolyProxy> poly = std::vector<PolyProxy>(25, PolyProxy{});
    std::vector<FlexProxy> flex = std::vector<FlexProxy>(25);
    std::vector<double> weights;
    std::vector<RegionProp> rp = std::vector<RegionProp>(25, RegionProp{});
    // Capacity handed to srfitGenPairRegion, which writes the number of pairs found into npair.
    std::vector<RegionPair> pairs = std::vector<RegionPair>(16 * 24 + 1);
    int npair = 0;
    PolygonSet set;

    explicit Patches(bool withFlex) : g(buildNamed(makeSphere(10.0, 16, 24).corners)) {
        EXPECT_EQ(g.status, 0);
        flags[0] = 0;
        prop = polygonPropsOf(g.mesh);
        const double pi = 2.0 * std::acos(0.0);
        map.assign(static_cast<size_t>(g.mesh.loop.num), 0);
        for (int l = 1; l < g.mesh.loop.num; l++) {
            double c[3] = {0, 0, 0};
            // facets holds nine coordinates per loop, three corners of x, y, z; c becomes the
            // corner sum, three times the centroid.
            for (int k = 0; k < 9; k++) c[k % 3] += g.facets[9 * static_cast<size_t>(l - 1) + k];
            // c[2] / 3 is the centroid height in [-10, 10]; e.g. z = 2 gives 12 / 5 = 2.4, band 2;
            // min keeps z = 10 in band 3.
            const int band = std::min(3, static_cast<int>((c[2] / 3.0 + 10.0) / 5.0));
            const int sector =
                std::min(5, static_cast<int>((std::atan2(c[1], c[0]) + pi) / pi * 3));
            // Regions run 1 to 24; e.g. band 2, sector 3 gives region 16.
            map[static_cast<size_t>(l)] = 1 + 6 * band + sector;
        }
        std::vector<double> dist(map.size()), angle(map.size());
        if (withFlex) {
            EXPECT_EQ(srfitGenSecondFlexSurf(g.mesh, prop, 24, flags.data(), map.data(),
                                             poly.data(), flex.data(), dist.data(), angle.data()),
                      0);
        } else {
            EXPECT_EQ(srfitGenSecondPolySurf(g.mesh, prop, 24, flags.data(), map.data(),
                                             poly.data(), dist.data(), angle.data()),
                      0);
        }
        weights.assign(map.size(), 0.0);
        for (size_t l = 1; l < map.size(); l++) {
            // Same formula the weight test checks after the loop: squared angle error times
            // polygon area.
            weights[l] = angle[l] * angle[l] * prop.area[l];
            // Region areas are summed from their polygons, so a merge can compare group sizes.
            rp[static_cast<size_t>(map[l])].area += prop.area[l];
        }
        EXPECT_EQ(srfitGenPolygonSet(g.mesh.loop.num, 24, map.data(), &set), 0);
        EXPECT_EQ(srfitGenPairRegion(g.mesh, 24, flags.data(), map.data(),
                                     static_cast<int>(pairs.size()), &npair, pairs.data()),
                  0);
    }
    ~Patches() {
        srfitFrePolygonSet(&set);
        for (FlexProxy& s : flex) cagdFreBsf(&s);
    }
};

TEST(MergeLoop, ErrorWeightsFollowTheFinalProxyOfEveryRegion) {
    // A merge writes the union's weights from its errors against the survivor's proxy, and a
    // kept refit rewrites them against the new proxy; so after the loop every polygon's weight is
    // its error against its region's final proxy, measured afresh here, to the bit. Many merges
    // and refits on a curved part: a group is measured again and again as it grows.
    for (bool withFlex : {false, true}) {
        SCOPED_TRACE(withFlex ? "flex" : "quadric");
        Patches s(withFlex);
        // Enough touching pairs for many merges and refits.
        ASSERT_GT(s.npair, 30);
        const std::vector<PolyProxy> before = s.poly;
        std::vector<double> relation(static_cast<size_t>(s.npair));
        // Relations 0.5 to 10.5 with repeats, all below the maxangtol of 90; e.g. k = 2 gives 14 %
        // 11 = 3, so 3.5.
        for (int k = 0; k < s.npair; k++) relation[static_cast<size_t>(k)] = 0.5 + (k * 7 % 11);
        std::vector<unsigned char> active(relation.size(), 1);
        const int status =
            withFlex
                ? srfitMergeRegionFlexSurf2(s.g.mesh, s.prop, s.npair, s.pairs.data(),
                                            active.data(), relation.data(), 2.0, 20.0, 4.0, 90.0,
                                            24, s.rp.data(), s.set, s.flags.data(), s.poly.data(),
                                            s.flex.data(), s.map.data(), s.weights.data())
                : srfitMergeRegionPolySurf1(s.g.mesh, s.prop, s.npair, s.pairs.data(),
                                            active.data(), relation.data(), 2.0, 20.0, 90.0, 24,
                                            s.rp.data(), s.set, s.flags.data(), s.poly.data(),
                                            s.map.data(), s.weights.data());
        ASSERT_EQ(status, 0);
        int live = 0, refitted = 0, checked = 0;
        for (int r = 1; r <= 24; r++) {
            if (s.flags[static_cast<size_t>(r)] == 0) continue;
            live++;
            const PolyProxy& p = s.poly[static_cast<size_t>(r)];
            const PolyProxy& q = before[static_cast<size_t>(r)];
            // A changed centre marks a region whose proxy was replaced by a refit.
            if (p.centre[0] != q.centre[0] || p.centre[1] != q.centre[1] ||
                p.centre[2] != q.centre[2])
                refitted++;
            std::vector<int> loops;
            for (int l = 1; l < s.g.mesh.loop.num; l++)
                if (s.map[static_cast<size_t>(l)] == r) loops.push_back(l);
            const int n = static_cast<int>(loops.size());
            // Filled with -1 so a value left unwritten is seen as negative.
            std::vector<double> dist(loops.size(), -1.0), angle(loops.size(), -1.0);
            ASSERT_EQ(withFlex
                          ? srfitCalcErrorFlexSurf(s.g.mesh, s.prop, n, loops.data(),
                                                   s.flex[static_cast<size_t>(r)], dist.data(),
                                                   angle.data())
                          : srfitCalcErrorPolySetSrf(s.g.mesh, s.prop, n, loops.data(), p.centre,
                                                     p.axis, p.surf, dist.data(), angle.data()),
                      0);
            for (size_t j = 0; j < loops.size(); j++) {
                // A negative angle counts as zero weight.
                const double a = angle[j] >= 0.0 ? angle[j] : 0.0;
                const size_t l = static_cast<size_t>(loops[j]);
                // Exact equality: the stored weight must equal a fresh measurement against the
                // final proxy, not one against an earlier proxy.
                ASSERT_EQ(s.weights[l], a * a * s.prop.area[l]) << "region " << r << " loop " << l;
                checked++;
            }
        }
        // The loop merged most of the patches and replaced some proxies by refits.
        EXPECT_LT(live, 12);
        EXPECT_GT(refitted, 0);
        // Each loop is checked once, so every loop ends up in a live region.
        EXPECT_EQ(checked, s.g.mesh.loop.num - 1);
    }
}

// Runs the loop of the given kind on s with the listed pairs; returns its status.
int runLoop(bool withFlex, Patches* s, int npair, const RegionPair* pairs, unsigned char* active,
            const double* relation, const PolygonSet& set, const RegionProp* rp) {
    // Same tolerances as the weight test: basetol 2, baseang 20, flex distance limit 4, maxangtol
    // 90, 24 regions.
    return withFlex ? srfitMergeRegionFlexSurf2(s->g.mesh, s->prop, npair, pairs, active, relation,
                                                2.0, 20.0, 4.0, 90.0, 24, rp, set, s->flags.data(),
                                                s->poly.data(), s->flex.data(), s->map.data(),
                                                s->weights.data())
                    : srfitMergeRegionPolySurf1(s->g.mesh, s->prop, npair, pairs, active, relation,
                                                2.0, 20.0, 90.0, 24, rp, set, s->flags.data(),
                                                s->poly.data(), s->map.data(), s->weights.data());
}

TEST(MergeLoop, OneLoopOverAllPairsEqualsOneLoopPerPair) {
    // A loop over all pairs keeps what it measured of a group for the group's next pairs. Taking
    // the same pairs in the same order one loop call each (each call starts with nothing kept,
    // its groups handed over as regions of their own, their polygons in the same order) must give
    // the same regions, weights and proxies to the bit.
    for (bool withFlex : {false, true}) {
        SCOPED_TRACE(withFlex ? "flex" : "quadric");
        Patches whole(withFlex), step(withFlex);
        const int npair = whole.npair;
        ASSERT_GT(npair, 30);
        std::vector<double> relation(static_cast<size_t>(npair));
        std::vector<int> order(static_cast<size_t>(npair));
        for (int k = 0; k < npair; k++) {
            // Because 37 is prime and does not divide npair, k * 37 % npair is a permutation, so
            // relations are distinct and order lists pairs by ascending relation; e.g. npair 40, k
            // 2 gives rank 34, relation 4.4.
            relation[static_cast<size_t>(k)] = 1.0 + 0.1 * ((k * 37) % npair);
            order[static_cast<size_t>((k * 37) % npair)] = k;
        }
        ASSERT_EQ(npair % 37 != 0, true);  // the values are distinct
        std::vector<unsigned char> active(relation.size(), 1);
        ASSERT_EQ(runLoop(withFlex, &whole, npair, whole.pairs.data(), active.data(),
                          relation.data(), whole.set, whole.rp.data()),
                  0);

        // The groups of the stepwise run: members (input regions, ascending) and area per group.
        std::vector<std::vector<int>> members(25);
        std::vector<int> group(25, 0);
        std::vector<double> area(25, 0.0);
        for (int r = 1; r <= 24; r++) {
            members[static_cast<size_t>(r)] = {r};
            group[static_cast<size_t>(r)] = r;
            area[static_cast<size_t>(r)] = step.rp[static_cast<size_t>(r)].area;
        }
        int merges = 0;
        // Steps through pairs by ascending relation, the greedy order the single loop takes.
        for (int k : order) {
            const int a = group[static_cast<size_t>(step.pairs[static_cast<size_t>(k)].a)];
            const int b = group[static_cast<size_t>(step.pairs[static_cast<size_t>(k)].b)];
            // Both ends already in one group: the whole loop passes these over, so no call is
            // made.
            if (a == b) continue;
            // The set of the current groups: each group's input regions' polygons in order.
            PolygonSet set;
            // Rebuilt for each call so it starts with nothing kept; absorbed groups get an empty
            // slot with count 0.
            set.start.assign(25, 0);
            set.count.assign(25, 0);
            std::vector<RegionProp> rp(25, RegionProp{});
            for (int g = 1; g <= 24; g++) {
                set.start[static_cast<size_t>(g)] = static_cast<int>(set.list.size());
                // Members are ascending and each keeps its original polygon order, matching the
                // order the whole run holds for a grown group.
                for (int r : members[static_cast<size_t>(g)])
                    for (int j = 0; j < step.set.count[static_cast<size_t>(r)]; j++)
                        set.list.push_back(step.set.list[static_cast<size_t>(
                            step.set.start[static_cast<size_t>(r)] + j)]);
                set.count[static_cast<size_t>(g)] =
                    static_cast<int>(set.list.size()) - set.start[static_cast<size_t>(g)];
                rp[static_cast<size_t>(g)].area = area[static_cast<size_t>(g)];
            }
            const RegionPair pair{a, b};
            // Mirrors the survivor rule: the larger group survives and on equal areas the second
            // of the pair, b, survives.
            const int L = area[static_cast<size_t>(a)] <= area[static_cast<size_t>(b)] ? b : a;
            const int S = L == b ? a : b;
            unsigned char one = 1;
            ASSERT_EQ(runLoop(withFlex, &step, 1, &pair, &one, &relation[static_cast<size_t>(k)],
                              set, rp.data()),
                      0);
            // The smaller group still live means the merge was rejected, so the groups stay as
            // they are.
            if (step.flags[static_cast<size_t>(S)] != 0) continue;
            merges++;
            std::vector<int> joined;
            // Both member lists are sorted, so std::merge keeps the union ascending.
            std::merge(members[static_cast<size_t>(L)].begin(),
                       members[static_cast<size_t>(L)].end(),
                       members[static_cast<size_t>(S)].begin(),
                       members[static_cast<size_t>(S)].end(), std::back_inserter(joined));
            for (int r : members[static_cast<size_t>(S)]) group[static_cast<size_t>(r)] = L;
            members[static_cast<size_t>(L)] = joined;
            members[static_cast<size_t>(S)].clear();
            // The survivor takes the absorbed group's area for later size comparisons.
            area[static_cast<size_t>(L)] += area[static_cast<size_t>(S)];
            area[static_cast<size_t>(S)] = 0.0;
        }
        EXPECT_GT(merges, 12);
        EXPECT_EQ(step.map, whole.map);
        EXPECT_EQ(step.flags, whole.flags);
        EXPECT_EQ(step.weights, whole.weights);
        for (int r = 1; r <= 24; r++) {
            const PolyProxy& p = step.poly[static_cast<size_t>(r)];
            const PolyProxy& q = whole.poly[static_cast<size_t>(r)];
            EXPECT_EQ(std::vector<double>(p.centre, p.centre + 3),
                      std::vector<double>(q.centre, q.centre + 3));
            EXPECT_EQ(std::vector<double>(p.surf.coef, p.surf.coef + 15),
                      std::vector<double>(q.surf.coef, q.surf.coef + 15));
            // The flex control points must match too; in the quadric run no flex was fitted.
            EXPECT_EQ(step.flex[static_cast<size_t>(r)].cp, whole.flex[static_cast<size_t>(r)].cp);
        }
    }
}

}  // namespace

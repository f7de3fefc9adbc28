/*
 * Tests how srfitGenPolygonSet buckets item indices by group number into a PolygonSet: for each
 * group g in 0..ngroup, count[g] members sit in list starting at start[g]. Each test pairs
 * srfitInitPolygonSet before the build with srfitFrePolygonSet after it, which leaves all three
 * arrays empty. Member order within a group is the order mathHeapSortIntIndex produces, not
 * ascending. Bad arguments return a nonzero status and write an error line to the trace log.
 */
#include "numerics/polyset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "numerics/sort.h"
#include "runtime/trace.h"
#include "tests/support/tempdir.h"

namespace {

struct SetCase {
    std::vector<int> group;
    int ngroup;
    std::vector<int> count;
    std::vector<int> start;
    std::vector<int> list;
};

}  // namespace

// Members come in the order the heap sort leaves them, not ascending.
TEST(PolygonSet, GroupsItemsInTheHeapSortsOrder) {
    // The fourth case shows that an empty group gets start 0 rather than the running offset: with
    // ngroup 4 and groups {3, 3, 0}, groups 1, 2 and 4 all have start 0. The last case has no
    // items and still yields ngroup + 1 zero counts.
    const SetCase cases[] = {
        {{0, 1, 2, 1, 0, 2, 1}, 2, {2, 3, 2}, {0, 2, 5}, {4, 0, 6, 3, 1, 5, 2}},
        {{1, 1, 1, 1}, 1, {0, 4}, {0, 0}, {1, 2, 3, 0}},
        {{0, 1, 1, 0, 1}, 1, {2, 3}, {0, 2}, {0, 3, 2, 4, 1}},
        {{3, 3, 0}, 4, {1, 0, 0, 2, 0}, {0, 0, 0, 1, 0}, {2, 1, 0}},
        {{}, 2, {0, 0, 0}, {0, 0, 0}, {}},
    };
    for (const SetCase& c : cases) {
        PolygonSet set;
        srfitInitPolygonSet(&set);
        EXPECT_EQ(
            srfitGenPolygonSet(static_cast<int>(c.group.size()), c.ngroup, c.group.data(), &set),
            0);
        EXPECT_EQ(set.count, c.count);
        EXPECT_EQ(set.start, c.start);
        EXPECT_EQ(set.list, c.list);
        srfitFrePolygonSet(&set);
        EXPECT_TRUE(set.start.empty() && set.count.empty() && set.list.empty());
    }
}

TEST(PolygonSet, EveryGroupListsExactlyItsItems) {
    std::mt19937 rng(2);
    const int nitem = 1000;
    const int ngroup = 17;
    // The distribution is inclusive, so it draws 0..ngroup, which gives ngroup + 1 groups and
    // matches the loop bound below.
    std::uniform_int_distribution<int> pick(0, ngroup);
    std::vector<int> group(nitem);
    for (int& g : group) g = pick(rng);
    PolygonSet set;
    srfitInitPolygonSet(&set);
    ASSERT_EQ(srfitGenPolygonSet(nitem, ngroup, group.data(), &set), 0);
    int total = 0;
    for (int g = 0; g <= ngroup; g++) {
        std::vector<int> members(set.list.begin() + set.start[g],
                                 set.list.begin() + set.start[g] + set.count[g]);
        std::sort(members.begin(), members.end());
        std::vector<int> expect;
        for (int i = 0; i < nitem; i++) {
            if (group[i] == g) expect.push_back(i);
        }
        EXPECT_EQ(members, expect) << g;
        // Empty groups are skipped because their start is 0, not the running total.
        if (set.count[g] > 0) {
            EXPECT_EQ(set.start[g], total);
        }
        total += set.count[g];
    }
    EXPECT_EQ(total, nitem);
    // Building again replaces what the set held.
    const int one[2] = {0, 0};
    ASSERT_EQ(srfitGenPolygonSet(2, 0, one, &set), 0);
    // With both items in group 0 the heap sort leaves them as {1, 0}, not {0, 1}.
    EXPECT_EQ(set.list, (std::vector<int>{1, 0}));
    EXPECT_EQ(set.count, (std::vector<int>{2}));
    srfitFrePolygonSet(&set);
}

TEST(PolygonSet, RejectsGroupNumbersOutsideTheRange) {
    TempDir dir;
    traceReset();
    traceOpen("", dir.file("run.log").c_str());
    PolygonSet set;
    srfitInitPolygonSet(&set);
    const int tooLarge[3] = {0, 3, 1};
    // A group number above ngroup (3 > 2) gives status 2, and so does a negative one. A negative
    // item or group count gives status 1. On failure the set is left empty.
    EXPECT_EQ(srfitGenPolygonSet(3, 2, tooLarge, &set), 2);
    EXPECT_TRUE(set.list.empty() && set.count.empty() && set.start.empty());
    const int negative[2] = {-1, 0};
    EXPECT_EQ(srfitGenPolygonSet(2, 2, negative, &set), 2);
    EXPECT_EQ(srfitGenPolygonSet(-1, 2, negative, &set), 1);
    EXPECT_EQ(srfitGenPolygonSet(2, -1, negative, &set), 1);
    srfitFrePolygonSet(&set);
    srfitFrePolygonSet(&set);  // releasing twice is harmless
    traceReset();
    const std::string log = readFile(dir.file("run.log"));
    // The trace file holds one error line per status kind, ending in the returned code.
    EXPECT_NE(log.find("***********Error occured  srfitGenPolygonSet           2\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("***********Error occured  srfitGenPolygonSet           1\n"),
              std::string::npos);
}

// The members come in the order the integer heap sort leaves the items when it sorts them by
// group number, for many items in few groups, in one group but for the first item, and in
// groups given in descending order.
TEST(PolygonSet, ListIsTheHeapSortOfItemsByGroup) {
    std::mt19937 rng(5);
    struct Case {
        int nitem;
        int ngroup;
        int kind;  // 0: random groups, 1: item 0 alone in group 0, 2: descending groups
    };
    const Case cases[] = {{18620, 30, 0}, {18620, 1, 1}, {1000, 256, 0}, {999, 40, 2}, {3, 2, 0}};
    for (const Case& c : cases) {
        std::vector<int> group(static_cast<size_t>(c.nitem));
        std::uniform_int_distribution<int> pick(0, c.ngroup);
        for (int i = 0; i < c.nitem; i++) {
            group[i] = c.kind == 0   ? pick(rng)
                       : c.kind == 1 ? (i == 0 ? 0 : 1)
                                     : c.ngroup - i * (c.ngroup + 1) / c.nitem;
        }
        std::vector<int> keys = group;
        std::vector<int> want(static_cast<size_t>(c.nitem));
        for (int i = 0; i < c.nitem; i++) want[i] = i;
        mathHeapSortIntIndex(c.nitem, keys.data(), want.data());
        PolygonSet set;
        srfitInitPolygonSet(&set);
        ASSERT_EQ(srfitGenPolygonSet(c.nitem, c.ngroup, group.data(), &set), 0);
        EXPECT_EQ(set.list, want) << c.nitem << " " << c.ngroup;
        srfitFrePolygonSet(&set);
    }
}

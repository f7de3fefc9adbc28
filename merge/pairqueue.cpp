/*
 * Implements the greedy merge queue that the pair-merge loops drive. mergeQueueInit makes every
 * flagged region its own representative and its own single member, then heaps the open pairs by
 * the cosine of their relation value. mergeQueueTake pops pairs until one has two live, distinct
 * representatives. mergeQueueUnion and mergeQueueTouches then list and check the union's loops.
 * mergeQueueJoin redirects S's members to J, rewrites map and weights, and keeps J's member list
 * sorted. All calls share the MergeQueue tables, so init must come first, and the flags passed in
 * must be the ones that mergeQueueJoin rewrites.
 */
#include "merge/pairqueue.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "numerics/index.h"
#include "runtime/trace.h"

// acos(0) is pi/2, so doubling it gives pi without relying on a library constant.
static double pi() {
    return 2.0 * std::acos(0.0);
}

// The std heap functions put the greatest element on top, so the top is the pair with the largest
// cosine (the smallest angle). Equal cosines rank the smaller index as greater. For example, with
// (0.9, 3) and (0.9, 5), heapLess of the index-5 entry against the index-3 entry is true, so index
// 3 comes out first.
static bool heapLess(const OpenPair& x, const OpenPair& y) {
    if (x.cosine != y.cosine) return x.cosine < y.cosine;
    return x.index > y.index;
}

// pop_heap moves the top entry to the back and restores the heap over the rest; pop_back then
// discards it.
static void popTop(MergeQueue* q) {
    std::pop_heap(q->heap.begin(), q->heap.end(), heapLess);
    q->heap.pop_back();
}

void mergeQueueInit(int npair, const unsigned char* open, const double* relation, double maxangtol,
                    int n, const RegionProp* rprop, const unsigned char* flags, MergeQueue* q) {
    // The tables have n + 1 entries so region numbers index them directly. Regions that are not
    // flagged keep representative 0, which mergeQueueTake reads as not in use.
    q->rep.assign(at(n) + 1, 0);
    q->area.assign(at(n) + 1, 0.0);
    q->members.resize(at(n) + 1);
    q->live = 0;
    for (int j = 1; j <= n; j++) {
        if (flags[j] == 0) continue;
        q->rep[at(j)] = j;
        q->area[at(j)] = rprop[j].area;
        q->members[at(j)].push_back(j);
        q->live++;
    }
    q->heap.clear();
    q->heap.reserve(at(std::max(npair, 0)));
    for (int m = 0; m < npair; m++)
        if (open[m] != 0) q->heap.push_back({std::cos(relation[m] * pi() / 180.0), m});
    std::make_heap(q->heap.begin(), q->heap.end(), heapLess);
    q->cosMax = std::cos(maxangtol * pi() / 180.0);
}

int mergeQueueTake(const RegionPair* pairs, unsigned char* open, const unsigned char* flags,
                   MergeQueue* q, double* cosine, int* J, int* S) {
    while (!q->heap.empty()) {
        const OpenPair top = q->heap.front();
        const int m = top.index;
        // Closed pairs are removed only when they reach the top; they are not searched for in the
        // heap.
        if (open[m] == 0) {
            popTop(q);
            continue;
        }
        // The top is left in the heap. Since it has the largest remaining cosine, every other pair
        // also exceeds the limit.
        if (top.cosine < q->cosMax) return -1;
        popTop(q);
        const int ra = q->rep[at(pairs[m].a)], rb = q->rep[at(pairs[m].b)];
        // Representatives only ever join, so a pair passed over here is never taken later.
        if (ra >= 1 && rb >= 1 && flags[ra] != 0 && flags[rb] != 0 && ra != rb) {
            open[m] = 0;
            *cosine = top.cosine;
            *J = q->area[at(ra)] <= q->area[at(rb)] ? rb : ra;
            *S = *J == rb ? ra : rb;
            return m;
        }
    }
    return -1;
}

static void appendGroup(const PolygonSet& set, int g, std::vector<int>* loops) {
    // A negative group or one past set.count contributes no loops; the start and count of the
    // group index set.list.
    if (g < 0 || at(g) >= set.count.size()) return;
    for (int k = 0; k < set.count[at(g)]; k++) loops->push_back(set.list[at(set.start[at(g)] + k)]);
}

int mergeQueueUnion(const PolygonSet& set, const MergeQueue& q, int J, int S,
                    std::vector<int>* list) {
    list->clear();
    for (int j : q.members[at(J)]) appendGroup(set, j, list);
    const int L = static_cast<int>(list->size());
    for (int j : q.members[at(S)]) appendGroup(set, j, list);
    return L;
}

// A non-zero status from the pairing check reads as not touching, and nothing is logged.
bool mergeQueueTouches(const MeshData& mesh, const std::vector<int>& list, int L, int J, int S) {
    int touch = 0;
    const int P = static_cast<int>(list.size());
    if (srfitMergeCheckPairing(mesh, L, P - L, list.data(), &touch) != 0) return false;
    traceInt("numtouch=", touch);
    if (touch == 0) {
        traceInt("not_touch_region=", J);
        traceInt("not_touch_region=", S);
        return false;
    }
    return true;
}

double mergeQueueWeighted(const PolygonProp& prop, int p, double angle) {
    // For example, an area of 2.0 and an angle of 3 degrees give 18.0; an angle of -1 (unmeasured)
    // gives 0.
    return angle >= 0.0 ? prop.area[at(p)] * angle * angle : 0.0;
}

int mergeQueueJoin(const PolygonProp& prop, int J, int S, const std::vector<int>& list,
                   const double* angle, unsigned char* flags, int* map, double* weights,
                   MergeQueue* q) {
    std::vector<int>& mj = q->members[at(J)];
    std::vector<int>& ms = q->members[at(S)];
    // J's own members are unflagged too. Only J is re-flagged below, so each union ends with
    // exactly one flagged region.
    for (int m : mj) flags[m] = 0;
    for (int m : ms) {
        q->rep[at(m)] = J;
        flags[m] = 0;
    }
    flags[J] = 1;
    q->live--;
    const int P = static_cast<int>(list.size());
    for (int i = 0; i < P; i++) {
        const int p = list[at(i)];
        map[p] = J;
        weights[p] = mergeQueueWeighted(prop, p, angle[i]);
    }
    // S's area moves to J so that later tie-breaks in mergeQueueTake compare the union's total
    // area.
    q->area[at(J)] += q->area[at(S)];
    q->area[at(S)] = 0.0;
    // The regions that named S as representative are S's members.
    for (int m : ms)
        if (flags[m] != 0 && q->rep[at(m)] == S) return 1;
    // Both member lists are ascending, so std::merge keeps J's list ascending. The swap leaves J's
    // old vector as the scratch for the next join.
    q->merged.resize(mj.size() + ms.size());
    std::merge(mj.begin(), mj.end(), ms.begin(), ms.end(), q->merged.begin());
    mj.swap(q->merged);
    ms.clear();
    return 0;
}

void mergeQueueLogMerge(const MeshData& mesh, const MergeQueue& q, double cosine,
                        const double* weights) {
    double esum = 0.0;
    // Loop 0 is not a polygon and is left out of the sum.
    for (int p = 1; p < mesh.loop.num; p++) esum += weights[p];
    traceInt("snum=", q.live);
    // A cosine at or above 1 is reported as 0 so acos is never given a value outside its domain.
    traceReal("relation=", cosine < 1.0 ? std::acos(cosine) * 180.0 / pi() : 0.0);
    traceReal("errorsum=", esum);
}

int mergeQueueEndFlags(const MeshData& mesh, int n, const int* map, unsigned char* flags) {
    std::vector<int> count(at(n) + 1, 0);
    for (int p = 1; p < mesh.loop.num; p++)
        if (map[p] >= 1 && map[p] <= n) count[at(map[p])]++;
    int live = 0;
    for (int j = 0; j <= n; j++) {
        // Entry 0 is always cleared, whatever it held before.
        flags[j] = j >= 1 && count[at(j)] > 0 ? 1 : 0;
        live += flags[j];
    }
    return live;
}

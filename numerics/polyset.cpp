/*
 * Groups items by group number as three parallel arrays. A heap sort of (group, item) pairs yields
 * the member list ordered by group, and each group's size and first position are then recorded.
 * Init and Fre only release the arrays. Gen releases them before validating its input, so a failed
 * build leaves the set empty.
 */
#include "numerics/polyset.h"

#include <cstddef>

#include "numerics/sort.h"
#include "runtime/trace.h"

static constexpr int kTraceGen = 27189;
static constexpr int kTraceInitFre = 29373;

static void releaseSet(PolygonSet* set) {
    // Swapping with an empty temporary releases the capacity as well as the contents.
    std::vector<int>().swap(set->start);
    std::vector<int>().swap(set->count);
    std::vector<int>().swap(set->list);
}

void srfitInitPolygonSet(PolygonSet* set) {
    TraceFrame frame(kTraceInitFre, "srfitInitPolygonSet");
    releaseSet(set);
}

int srfitGenPolygonSet(int nitem, int ngroup, const int* group, PolygonSet* set) {
    TraceFrame frame(kTraceGen, "srfitGenPolygonSet");
    releaseSet(set);
    if (nitem < 0 || ngroup < 0) {
        traceError(kTraceGen, 1);
        return 1;
    }
    for (int i = 0; i < nitem; i++) {
        if (group[i] < 0 || group[i] > ngroup) {
            traceError(kTraceGen, 2);
            return 2;
        }
    }
    set->start.assign(static_cast<size_t>(ngroup) + 1, 0);
    set->count.assign(static_cast<size_t>(ngroup) + 1, 0);
    set->list.resize(static_cast<size_t>(nitem));
    // Group numbers and items sorted as pairs: the order of mathHeapSortIntIndex on the group
    // numbers with the items as companions, one move per step instead of two.
    std::vector<KeyedInt> sorted(static_cast<size_t>(nitem));
    for (int i = 0; i < nitem; i++) sorted[i] = {group[i], i};
    mathHeapSortKeyedInt(nitem, sorted.data());
    for (int i = 0; i < nitem; i++) {
        set->list[i] = sorted[i].item;
        set->count[sorted[i].key]++;
    }
    // Walking backwards leaves start[g] at the lowest position that holds group g; groups with no
    // members keep their 0.
    for (int i = nitem - 1; i >= 0; i--) set->start[sorted[i].key] = i;
    return 0;
}

void srfitFrePolygonSet(PolygonSet* set) {
    TraceFrame frame(kTraceInitFre, "srfitFrePolygonSet");
    releaseSet(set);
}

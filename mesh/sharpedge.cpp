/*
 * Splits a mesh's polygons into blocks bounded by marked edges and uses them to thin out
 * sharp-edge marks. genBlock floods breadth-first from each unassigned loop, numbering blocks in
 * order of their lowest loop. srfitTraceSharpEdges marks ridge edges, builds blocks, groups each
 * block's polygons, hands every block under kSmallBlock polygons to mergeSmallBlock, then rebuilds
 * the blocks on the edited marks. Only the sharp array leaves it; its block map and flags are
 * local scratch.
 */
#include "mesh/sharpedge.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "mesh/loopgeom.h"
#include "mesh/regionmap.h"
#include "numerics/polyset.h"
#include "runtime/trace.h"

static constexpr int kTraceSharp = 29101;
static constexpr int kTraceBlock = 26221;

// Blocks of fewer polygons than this are merged into a neighbouring block.
static constexpr int kSmallBlock = 8;

// The block builder for either width of edge marks.
template <class Mark>
static int genBlock(const MeshData& mesh, const Mark* marks, int capacity, int* count,
                    unsigned char* bflags, int* bmap) {
    *count = 0;
    const int nloop = mesh.loop.num;
    // Clearing first makes bmap the visited marker: a nonzero entry means the loop already has a
    // block, and loop 0 keeps 0 because the scan starts at 1.
    if (nloop > 0) std::memset(bmap, 0, sizeof(int) * static_cast<size_t>(nloop));
    if (capacity > 0) std::memset(bflags, 0, static_cast<size_t>(capacity));
    std::vector<int> front(static_cast<size_t>(nloop), 0), next(static_cast<size_t>(nloop), 0);
    PolygonWalk w;
    int nblock = 0;
    int number = 1;
    for (int i = 1; i < nloop; i++) {
        if (bmap[i] != 0) continue;
        // Numbers run 1..capacity - 1 because bflags is indexed by number; with capacity 4, a
        // fourth block fails with status 1.
        if (number > capacity - 1) {
            traceError(kTraceBlock, 1);
            return 1;
        }
        bmap[i] = number;
        front[0] = i;
        int nfront = 1, size = 1;
        // Each front holds the loops first reached in the previous step; setting bmap when a loop
        // is enqueued lets it enter next at most once, so next never needs more than nloop
        // entries.
        for (int step = 0; step < nloop && nfront > 0; step++) {
            int nnext = 0;
            for (int f = 0; f < nfront; f++) {
                const int status = srfitWalkPolygon(mesh, front[f], &w);
                if (status != 0) {
                    traceError(kTraceBlock, status);
                    return status;
                }
                for (int k = 0; k < w.count; k++) {
                    const int q = w.nbr[k];
                    // Growth stops at a marked edge, the exterior (loop 0), an index outside the
                    // table, or a loop that already has a number.
                    if (marks[w.edge[k]] != 0 || q <= 0 || q >= nloop || bmap[q] != 0) continue;
                    bmap[q] = number;
                    next[nnext++] = q;
                }
            }
            traceInt("numnext=", nnext);
            size += nnext;
            std::swap(front, next);
            nfront = nnext;
        }
        traceInt("numpoly=", size);
        bflags[number] = 1;
        nblock++;
        number++;
    }
    *count = nblock;
    // bad and nbad are discarded; only the check's status reaches the caller, and *count is
    // already set if it fails.
    std::vector<unsigned char> bad(static_cast<size_t>(nblock) + 1, 0);
    int nbad = 0;
    const int status = srfitChkRegionMap(mesh, nblock, bflags, bmap, &nbad, bad.data());
    if (status != 0) traceError(kTraceBlock, status);
    return status;
}

int srfitGenBlock(const MeshData& mesh, const unsigned char* marks, int capacity, int* count,
                  unsigned char* bflags, int* bmap) {
    TraceFrame frame(kTraceBlock, "srfitGenBlock");
    return genBlock(mesh, marks, capacity, count, bflags, bmap);
}

int srfitGenBlock2(const MeshData& mesh, const int* marks, int capacity, int* count,
                   unsigned char* bflags, int* bmap) {
    TraceFrame frame(kTraceBlock, "srfitGenBlock2");
    return genBlock(mesh, marks, capacity, count, bflags, bmap);
}

// Merges the small block b (its polygons: the nmember listed) into the neighbouring block that
// holds most of the loops across its edges: un-marks the edges towards that block, moves the
// polygons into it and clears the flag of b. A block without a neighbouring block stays.
static void mergeSmallBlock(const MeshData& mesh, int b, int nmember, const int* members,
                            unsigned char* sharp, unsigned char* bflags, int* bmap) {
    const int nloop = mesh.loop.num;
    // At most kSmallBlock - 1 polygons of at most kPolygonWalkLimit edges each.
    int redge[kSmallBlock * kPolygonWalkLimit], rblock[kSmallBlock * kPolygonWalkLimit];
    int nrec = 0;
    PolygonWalk w;
    for (int m = 0; m < nmember; m++) {
        if (srfitWalkPolygon(mesh, members[m], &w) != 0) continue;
        for (int k = 0; k < w.count; k++) {
            const int l = w.nbr[k];
            if (l <= 0 || l >= nloop || bmap[l] == 0 || bmap[l] == b) continue;
            redge[nrec] = w.edge[k];
            rblock[nrec] = bmap[l];
            nrec++;
        }
    }
    // With no loop of another block across its edges, the block keeps its number, flag and marks.
    if (nrec == 0) return;
    // Tally the recorded loops by block: the largest tally wins, the lowest number on ties.
    int target = 0, best = 0;
    for (int r = 0; r < nrec; r++) {
        int tally = 0;
        for (int q = 0; q < nrec; q++)
            if (rblock[q] == rblock[r]) tally++;
        // Example: recorded blocks {5, 3, 5, 3} tally 2 each; r = 0 picks 5, r = 1 ties and
        // switches to the lower 3, so 3 wins. The first record always beats the initial best of 0.
        if (tally > best || (tally == best && rblock[r] < target)) {
            best = tally;
            target = rblock[r];
        }
    }
    // Only edges toward the target lose their mark; edges toward other blocks stay sharp, so the
    // rebuild joins b to the target alone.
    for (int r = 0; r < nrec; r++)
        if (rblock[r] == target) sharp[redge[r]] = 0;
    for (int m = 0; m < nmember; m++) bmap[members[m]] = target;
    bflags[b] = 0;
}

int srfitTraceSharpEdges(const MeshData& mesh, double angle, unsigned char* sharp) {
    TraceFrame frame(kTraceSharp, "srfitTraceSharpEdges");
    const int nloop = mesh.loop.num;
    int nsharp = 0;
    int status = polyMarkRidgeEdge(mesh, angle, &nsharp, sharp);
    if (status != 0) {
        traceError(kTraceSharp, status);
        return status;
    }
    traceInt("numsharp=", nsharp);

    // Capacity nloop suffices: each block starts at a distinct loop 1..nloop - 1, so at most nloop
    // - 1 numbers are used.
    std::vector<int> bmap(static_cast<size_t>(nloop), 0);
    std::vector<unsigned char> bflags(static_cast<size_t>(nloop), 0);
    int nblock = 0;
    status = srfitGenBlock(mesh, sharp, nloop, &nblock, bflags.data(), bmap.data());
    if (status != 0) {
        traceError(kTraceSharp, status);
        return status;
    }
    traceInt("numblock=", nblock);

    PolygonSet set;
    srfitInitPolygonSet(&set);
    status = srfitGenPolygonSet(nloop, nblock, bmap.data(), &set);
    if (status != 0) {
        traceError(kTraceSharp, status);
        return status;
    }
    // set groups loops by their block number from the first build; merges change bmap but not set,
    // so each member list is the one from before any merge.
    for (int b = 1; b <= nblock; b++) {
        const int size = set.count[b];
        if (bflags[b] == 0 || size < 1 || size >= kSmallBlock) continue;
        mergeSmallBlock(mesh, b, size, set.list.data() + set.start[b], sharp, bflags.data(),
                        bmap.data());
    }
    srfitFrePolygonSet(&set);

    int nblock2 = 0;
    // The rebuild clears bmap and bflags again and renumbers the merged blocks; its count is only
    // logged.
    status = srfitGenBlock(mesh, sharp, nloop, &nblock2, bflags.data(), bmap.data());
    if (status != 0) {
        traceError(kTraceSharp, status);
        return status;
    }
    traceInt("numblock2=", nblock2);
    return 0;
}

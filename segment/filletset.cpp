/*
 * Selects and partitions fillet fragments and polygons. The line and node selections each pick a
 * seed fragment by ratio and call growSelection, which grows ring by ring over the near-fragment
 * map; the two differ only in their seed rule and admission test. srfitLocalFragmentSet fits a
 * frame to the vertices of the flagged fragments' polygons and bounds them in it.
 * srfitDefCylinderSet builds a centre and an in-plane direction per polygon and spaces seeds along
 * the list. It then runs srfitMultiRegionGrowIndexDist, which repeats a best-first growth of all
 * pieces and recentres each seed with srfitFindSeedCenter between passes, and finally renumbers
 * the pieces along D.
 */
#include "segment/filletset.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "mesh/loopgeom.h"
#include "mesh/regionmap.h"
#include "mesh/walk.h"
#include "numerics/axes.h"
#include "numerics/heap.h"
#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "segment/polyextent.h"

// Trace identifiers passed to TraceFrame and traceError; both fragment selections share
// kTraceFragSet, and the frame and cylinder routines share kTraceLineSet.
static constexpr int kTraceFragSet = 26405;
static constexpr int kTraceLineSet = 27529;
static constexpr int kTraceGrow = 26819;
static constexpr int kTraceSeedCenter = 26329;
static constexpr double kPi = 3.14159265358979323846;
// Passes of the growth of all pieces.
static constexpr int kGrowPasses = 10;
// Room of the ring walk of the seed centre.
static constexpr int kSeedWalkLimit = 32;

// Whether map value f is a flagged fragment 1..n.
static bool flaggedFragment(int f, int n, const unsigned char* fflags) {
    // Bounds are checked before fflags is read, so map values of 0, negatives or values above n
    // never index past the n + 1 flag bytes.
    return f >= 1 && f <= n && fflags[f] != 0;
}

// The neighbours 1..n of fragment f in the near-fragment map, ascending.
static void neighbours(int f, int n, int rowlen, const unsigned char* bits, std::vector<int>* out) {
    // The buffer is sized to rowlen before the call and later cut to the count reported; a
    // negative rowlen is clamped to zero so the size_t conversion cannot wrap.
    out->assign(static_cast<size_t>(std::max(0, rowlen)), 0);
    int count = 0;
    srfitRefNearFragment(f, rowlen, bits, &count, out->data());
    // After the cut, entries above n are popped from the back. Because the list is ascending this
    // removes all of them, so callers can index their n + 1 sized arrays with every neighbour.
    out->resize(static_cast<size_t>(count));
    while (!out->empty() && out->back() > n) out->pop_back();
}

// Grows the selection from seed ring by ring over the near-fragment map: each still-candidate,
// unselected neighbour g of a front fragment f that accept(f, g) admits is selected and joins the
// next ring, for at most n rings. *count is the number selected, seed included. Returns 0, or 1
// (traced) when a ring would hold room fragments or more.
template <class Accept>
static int growSelection(int seed, int n, int rowlen, const unsigned char* bits, size_t room,
                         std::vector<unsigned char>* candidate, unsigned char* selected, int* count,
                         const Accept& accept) {
    // front is the ring being expanded and next the ring it yields. The seed is marked selected
    // and removed from the candidates first, so no neighbour can pull it in again.
    std::vector<int> front{seed}, next, nbr;
    selected[seed] = 1;
    (*candidate)[static_cast<size_t>(seed)] = 0;
    int total = 1;
    // Each selected fragment leaves the candidate set, so a fragment enters at most one ring, and
    // the growth stops early once a ring finds nothing.
    for (int step = 0; step < n && !front.empty(); step++) {
        next.clear();
        for (int f : front) {
            neighbours(f, n, rowlen, bits, &nbr);
            for (int g : nbr) {
                // Fragments already taken or never offered are skipped before accept runs, so the
                // admission test is evaluated only for fragments that can still join.
                if ((*candidate)[static_cast<size_t>(g)] == 0 || selected[g] != 0) continue;
                if (!accept(f, g)) continue;
                // The room test comes before any write. On this error return *count keeps the
                // caller's value (0 in both selections), while selected keeps the partial set.
                if (next.size() >= room) {
                    traceError(kTraceFragSet, 1);
                    return 1;
                }
                selected[g] = 1;
                (*candidate)[static_cast<size_t>(g)] = 0;
                next.push_back(g);
                total++;
            }
        }
        // swap reuses the old front's storage as next, which is cleared at the top of the
        // following step.
        front.swap(next);
    }
    *count = total;
    return 0;
}

int srfizExtraFlineFragment(const GenShapeParam& genshape, int n, const FragShapeProp* fp,
                            int rowlen, const unsigned char* bits, const unsigned char* cand,
                            int* count, unsigned char* selected) {
    TraceFrame trace(kTraceFragSet, "srfizExtraFlineFragment");
    *count = 0;
    if (n < 1) return 0;
    // The candidate bytes are copied so the growth can clear them without writing cand.
    std::vector<unsigned char> candidate(cand, cand + n + 1);
    for (int f = 0; f <= n; f++) selected[f] = 0;
    // For unit axes, c is the squared chord between two vectors at angle udirang, since |u - v|^2
    // = 2 - 2 cos θ. udirang 60 gives c = 1.0, and udirang 90 gives c = 2.0.
    const double c = 2.0 * (1.0 - std::cos(genshape.udirang * kPi / 180.0));
    int seed = 0;
    // best starts at 1e100 and the test is strict, so the lowest-numbered fragment wins ties and a
    // ratio of 1e100 or more is never seeded.
    double best = 1e100;
    for (int f = 1; f <= n; f++) {
        if (candidate[static_cast<size_t>(f)] != 0 && fp[f].ratio < best) {
            best = fp[f].ratio;
            seed = f;
        }
    }
    if (seed == 0) return 0;
    const size_t room = static_cast<size_t>(n) + 2;
    // A neighbour joins when its first axis, turned to face the front fragment's, lies within
    // the chord c of it.
    auto accept = [&](int f, int g) {
        const double* uf = fp[f].axis.axis0;
        // u_g is copied so its sign can be flipped without writing fp. After the flip, opposite
        // axes count as equal: u_f = (1,0,0) and u_g = (-1,0,0) give dd = 0 and the neighbour
        // joins.
        double ug[3] = {fp[g].axis.axis0[0], fp[g].axis.axis0[1], fp[g].axis.axis0[2]};
        if (mathVecDot3(ug, uf) < 0.0)
            for (double& v : ug) v = -v;
        const double dd[3] = {uf[0] - ug[0], uf[1] - ug[1], uf[2] - ug[2]};
        // The negated test admits a squared distance exactly equal to c.
        return !(mathVecDot3(dd, dd) > c);
    };
    return growSelection(seed, n, rowlen, bits, room, &candidate, selected, count, accept);
}

// Number of fillet lines meeting at fragment f: its own line and every other distinct line
// number among its neighbours.
static int lineCount(int f, const int* lineno, const std::vector<int>& nbr) {
    std::vector<int> seen;
    if (lineno[f] != 0) seen.push_back(lineno[f]);
    for (int g : nbr) {
        const int k = lineno[g];
        if (k != 0 && std::find(seen.begin(), seen.end(), k) == seen.end()) seen.push_back(k);
    }
    return static_cast<int>(seen.size());
}

int srfizExtraFnodeFragment(const GenShapeParam& genshape, int n, const FragShapeProp* fp,
                            int rowlen, const unsigned char* bits, const unsigned char* cand,
                            const int* lineno, int* count, unsigned char* selected) {
    TraceFrame trace(kTraceFragSet, "srfizExtraFnodeFragment");
    *count = 0;
    if (n < 1) return 0;
    // Private candidate copy, as in the line selection, so cand is only read.
    std::vector<unsigned char> candidate(cand, cand + n + 1);
    for (int f = 0; f <= n; f++) selected[f] = 0;
    const double rate = genshape.noderate;
    std::vector<int> nbr;
    int seed = 0;
    // best starts at 0 with a strict >, so a seed needs a ratio above 0 as well as at least rate,
    // and the lowest-numbered of equal ratios wins.
    double best = 0.0;
    for (int f = 1; f <= n; f++) {
        if (candidate[static_cast<size_t>(f)] == 0 || fp[f].ratio < rate) continue;
        // Neighbours are fetched only after the candidate and ratio tests pass.
        neighbours(f, n, rowlen, bits, &nbr);
        if (lineCount(f, lineno, nbr) <= 1) continue;
        if (fp[f].ratio > best) {
            best = fp[f].ratio;
            seed = f;
        }
    }
    if (seed == 0) return 0;
    const size_t room = static_cast<size_t>(n) + 1;
    // A neighbour joins when its ratio reaches the node rate and its width is within half and
    // twice the front fragment's.
    auto accept = [&](int f, int g) {
        // w is the front fragment's width, not the seed's, so widths can drift ring by ring. With
        // w = 4, a neighbour of width 2 to 8 joins; a front of width 8 then admits widths up to
        // 16.
        const double w = fp[f].width;
        if (fp[g].ratio < rate) return false;
        return !(fp[g].width < 0.5 * w || fp[g].width > 2.0 * w);
    };
    return growSelection(seed, n, rowlen, bits, room, &candidate, selected, count, accept);
}

// The loops 1..nloop-1 of the flagged fragments 1..n of map, ascending.
static std::vector<int> flaggedLoops(const MeshData& mesh, int n, const unsigned char* fflags,
                                     const int* map) {
    // Loop 0 is skipped, and the loops are scanned upward, so the list comes out in loop order.
    std::vector<int> loops;
    for (int l = 1; l < mesh.loop.num; l++)
        if (flaggedFragment(map[l], n, fflags)) loops.push_back(l);
    return loops;
}

int srfitLocalFragmentSet(const MeshData& mesh, int n, const unsigned char* fflags, const int* map,
                          double origin[3], LocalAxis* axis, double range[3][2]) {
    TraceFrame trace(kTraceLineSet, "srfitLocalFragmentSet");
    const std::vector<int> loops = flaggedLoops(mesh, n, fflags, map);
    const int nloop = static_cast<int>(loops.size());
    // 3 * nloop is the room passed to the vertex gathering; the extra slot keeps the buffer
    // non-empty when no loop is flagged.
    std::vector<int> vrtx(3 * loops.size() + 1);
    int nv = 0;
    int status = polyGetLoopSetVrtx(mesh, nloop, loops.data(), 3 * nloop, &nv, vrtx.data());
    if (status != 0) {
        traceError(kTraceLineSet, status);
        return status;
    }
    traceInt("nvrtx=", nv);
    // Coordinates are gathered in the order the vertices were returned, three doubles per vertex.
    std::vector<double> xyz(3 * static_cast<size_t>(nv));
    for (int k = 0; k < nv; k++) {
        const MeshVrtx& v = mesh.vrtx.list[static_cast<size_t>(vrtx[static_cast<size_t>(k)])];
        xyz[3 * static_cast<size_t>(k)] = v.x;
        xyz[3 * static_cast<size_t>(k) + 1] = v.y;
        xyz[3 * static_cast<size_t>(k) + 2] = v.z;
    }
    double frame[3][3];
    status = pntsCalcAxis3D(nv, xyz.data(), origin, frame);
    if (status != 0) {
        traceError(kTraceLineSet, status);
        return status;
    }
    // The frame rows become axis0, axis1 and axis2, in that order.
    for (int a = 0; a < 3; a++) {
        axis->axis0[a] = frame[0][a];
        axis->axis1[a] = frame[1][a];
        axis->axis2[a] = frame[2][a];
    }
    // The gathered coordinates are overwritten in place with their local coordinates, which
    // pntsCalcMinMax then bounds per axis, so no second buffer is needed.
    for (int k = 0; k < nv; k++) {
        double* p = xyz.data() + 3 * k;
        const double d[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
        p[0] = mathVecDot3(d, axis->axis0);
        p[1] = mathVecDot3(d, axis->axis1);
        p[2] = mathVecDot3(d, axis->axis2);
    }
    status = pntsCalcMinMax(nv, xyz.data(), range);
    // A min-max failure is traced here, and the status is returned either way.
    if (status != 0) traceError(kTraceLineSet, status);
    return status;
}

// v normalised in place; the zero vector when its squared length is below 1e-100.
static void unitOrZero(double v[3]) {
    const double sq = mathVecDot3(v, v);
    if (sq < 1e-100) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    const double len = std::sqrt(sq);
    for (int a = 0; a < 3; a++) v[a] /= len;
}

int srfitDefCylinderSet(const MeshData& mesh, const unsigned char* eflags, const PolygonProp& prop,
                        int n, const unsigned char* fflags, const FragShapeProp* fp, const int* map,
                        const double O[3], const double D[3], int m, int* labels) {
    TraceFrame trace(kTraceLineSet, "srfitDefCylinderSet");
    // Same loop list as the frame routine, so one list position indexes loops, centres and dirs
    // alike.
    const std::vector<int> loops = flaggedLoops(mesh, n, fflags, map);
    const int p = static_cast<int>(loops.size());
    // m > p would make s = p / m zero and put every seed at list position 0.
    if (m < 1 || m > p) {
        traceError(kTraceLineSet, kFilletBadInput);
        return kFilletBadInput;
    }
    std::vector<std::array<float, 3>> centres(loops.size()), dirs(loops.size());
    for (int j = 0; j < p; j++) {
        const int l = loops[static_cast<size_t>(j)];
        int nc = 0;
        double c[3];
        const int status = polyCalcLoopCenter(mesh, l, &nc, c);
        if (status != 0) {
            traceError(kTraceLineSet, status);
            return status;
        }
        // The axis0 of the loop's fragment, flipped when it points against D, so all directions
        // agree with the line.
        double a[3] = {fp[map[l]].axis.axis0[0], fp[map[l]].axis.axis0[1],
                       fp[map[l]].axis.axis0[2]};
        if (mathVecDot3(a, D) < 0.0)
            for (double& v : a) v = -v;
        const std::array<float, 3>& nf = prop.normal[static_cast<size_t>(l)];
        const double nrm[3] = {nf[0], nf[1], nf[2]};
        double cr[3], e[3];
        // cr = n × a followed by e = cr × n removes a's component along the polygon normal. For
        // example, n = (0,0,1) and a = (1,0,1)/√2 give cr = (0,1,0) and e = (1,0,0). When a is
        // parallel to n, cr falls below the threshold and e stays zero.
        mathVecCross3(nrm, a, cr);
        unitOrZero(cr);
        mathVecCross3(cr, nrm, e);
        unitOrZero(e);
        // Centres and directions are narrowed to float to match the growth's input arrays.
        for (int k = 0; k < 3; k++) {
            centres[static_cast<size_t>(j)][static_cast<size_t>(k)] = static_cast<float>(c[k]);
            dirs[static_cast<size_t>(j)][static_cast<size_t>(k)] = static_cast<float>(e[k]);
        }
    }
    // Seeds sit in the middle of m equal slices of the list: p = 10 and m = 3 give s = 3 and
    // positions 1, 4 and 7. Since m ≤ p, s ≥ 1, and the last position s / 2 + (m − 1) s stays
    // below p.
    const int s = p / m;
    std::vector<int> seeds(static_cast<size_t>(m));
    for (int k = 0; k < m; k++)
        seeds[static_cast<size_t>(k)] = loops[static_cast<size_t>(s / 2 + k * s)];
    // Every loop label is cleared because the growth writes only listed loops, while the counts
    // below read all loops.
    for (int l = 0; l < mesh.loop.num; l++) labels[l] = 0;
    int nfree = 0;
    int status = srfitMultiRegionGrowIndexDist(mesh, eflags, p, loops.data(), centres.data(),
                                               dirs.data(), m, seeds.data(), labels, &nfree);
    // The free limit truncates: p = 25 allows 2 unlabelled polygons, so 3 give status 1, returned
    // before any renumbering.
    if (status == 0 && nfree > static_cast<int>(0.1 * p)) status = 1;
    if (status != 0) {
        traceError(kTraceLineSet, status);
        return status;
    }
    // Order the pieces along D by the mean of their polygon centres.
    std::vector<double> sum(3 * static_cast<size_t>(m), 0.0);
    std::vector<int> cnt(static_cast<size_t>(m), 0);
    // Centres are recomputed here in double rather than read from the float centres, and loop 0 is
    // skipped.
    for (int l = 1; l < mesh.loop.num; l++) {
        const int k = labels[l];
        if (k < 1 || k > m) continue;
        int nc = 0;
        double c[3];
        status = polyCalcLoopCenter(mesh, l, &nc, c);
        if (status != 0) {
            traceError(kTraceLineSet, status);
            return status;
        }
        for (int a = 0; a < 3; a++) sum[3 * static_cast<size_t>(k - 1) + a] += c[a];
        cnt[static_cast<size_t>(k - 1)]++;
    }
    std::vector<double> position(static_cast<size_t>(m), 0.0);
    std::vector<int> number(static_cast<size_t>(m));
    for (int k = 0; k < m; k++) {
        number[static_cast<size_t>(k)] = k + 1;
        const int c = cnt[static_cast<size_t>(k)];
        // An empty piece keeps position 0, the position of O itself along D.
        if (c == 0) continue;
        const double mean[3] = {sum[3 * static_cast<size_t>(k)] / c - O[0],
                                sum[3 * static_cast<size_t>(k) + 1] / c - O[1],
                                sum[3 * static_cast<size_t>(k) + 2] / c - O[2]};
        position[static_cast<size_t>(k)] = mathVecDot3(mean, D);
    }
    // After the sort, number[i] is the old piece at rank i, and renumber inverts that. Positions
    // 5, −2 and 3 for pieces 1, 2 and 3 give number 2, 3, 1 and renumber 1→3, 2→1, 3→2.
    mathHeapSortRealIndex(m, position.data(), number.data());
    std::vector<int> renumber(static_cast<size_t>(m) + 1, 0);
    for (int i = 0; i < m; i++)
        renumber[static_cast<size_t>(number[static_cast<size_t>(i)])] = i + 1;
    for (int l = 1; l < mesh.loop.num; l++) {
        const int k = labels[l];
        // Only labels 1..m are rewritten; zero stays zero.
        if (k >= 1 && k <= m) labels[l] = renumber[static_cast<size_t>(k)];
    }
    return 0;
}

// Pushes the free listed polygons across the unblocked edges of list position j, walked in w,
// with keys measured from piece k's centre c along its direction d.
static void pushNeighbours(const PolygonWalk& w, const unsigned char* eflags,
                           const std::vector<int>& pos, const std::vector<int>& work,
                           const std::array<float, 3>* centres, int k, const double c[3],
                           const double d[3], KeyHeap* heap) {
    // A polygon may be queued several times by different claimed neighbours in one pass; the pop
    // loop discards the later copies.
    for (int i = 0; i < w.count; i++) {
        const int q = w.nbr[i];
        if (q < 0 || static_cast<size_t>(q) >= pos.size()) continue;
        const int jq = pos[static_cast<size_t>(q)];
        // Skipped here: unlisted loops, positions already claimed this pass, and crossings of
        // flagged edges.
        if (jq < 0 || work[static_cast<size_t>(jq)] != 0 || eflags[w.edge[i]] != 0) continue;
        const std::array<float, 3>& cq = centres[jq];
        const double v[3] = {cq[0] - c[0], cq[1] - c[1], cq[2] - c[2]};
        // The array grows only when count reaches its size, which the caller presets to the walked
        // edge total plus one.
        if (static_cast<size_t>(heap->count) >= heap->items.size()) heap->items.push_back({});
        // The key is the absolute offset along the piece's seed direction, not a Euclidean
        // distance: with d = (1,0,0), a centre 3 units along d and 10 units across still gets key
        // 3.
        heap->items[static_cast<size_t>(heap->count)] = {q, k, std::fabs(mathVecDot3(v, d))};
        heap->count++;
        pntsHeapUp(heap, heap->count - 1);
    }
}

int srfitMultiRegionGrowIndexDist(const MeshData& mesh, const unsigned char* eflags, int p,
                                  const int* list, const std::array<float, 3>* centres,
                                  const std::array<float, 3>* dirs, int m, int* seeds, int* labels,
                                  int* nfree) {
    TraceFrame trace(kTraceGrow, "srfitMultiRegionGrowIndexDist");
    *nfree = 0;
    const int nloop = mesh.loop.num;
    // pos maps a loop to its list position and is −1 for unlisted loops; a repeated list entry
    // finds pos already set and is rejected.
    std::vector<int> pos(static_cast<size_t>(std::max(0, nloop)), -1);
    bool bad = m < 1 || p < 0;
    for (int j = 0; j < p && !bad; j++) {
        if (list[j] < 1 || list[j] >= nloop || pos[static_cast<size_t>(list[j])] >= 0)
            bad = true;
        else
            pos[static_cast<size_t>(list[j])] = j;
    }
    for (int k = 0; k < m && !bad; k++)
        if (seeds[k] < 1 || seeds[k] >= nloop || pos[static_cast<size_t>(seeds[k])] < 0) bad = true;
    if (bad) {
        traceError(kTraceGrow, kFilletBadInput);
        return kFilletBadInput;
    }
    // Walk every listed polygon once; the queue gets room for one entry per walked edge.
    std::vector<PolygonWalk> walks(static_cast<size_t>(p));
    std::vector<int> walkStatus(static_cast<size_t>(p));
    size_t room = 0;
    for (int j = 0; j < p; j++) {
        walkStatus[static_cast<size_t>(j)] =
            srfitWalkPolygon(mesh, list[j], &walks[static_cast<size_t>(j)]);
        room += static_cast<size_t>(std::max(0, walks[static_cast<size_t>(j)].count));
    }
    KeyHeap heap;
    heap.items.resize(room + 1);
    std::vector<int> work(static_cast<size_t>(p), 0);
    for (int pass = 0; pass < kGrowPasses; pass++) {
        // Seed centres and directions are read again each pass because srfitFindSeedCenter moves
        // the seeds at the end of the previous pass.
        std::vector<double> c(3 * static_cast<size_t>(m)), d(3 * static_cast<size_t>(m));
        for (int k = 0; k < m; k++) {
            const int j = pos[static_cast<size_t>(seeds[k])];
            for (int a = 0; a < 3; a++) {
                c[3 * static_cast<size_t>(k) + a] = centres[j][static_cast<size_t>(a)];
                d[3 * static_cast<size_t>(k) + a] = dirs[j][static_cast<size_t>(a)];
            }
        }
        // work holds k + 1 for the piece that claimed a list position and 0 while the position is
        // free; work and the heap restart empty every pass.
        std::fill(work.begin(), work.end(), 0);
        heap.count = 0;
        // Gives list position j to piece k and queues its free neighbours; returns 0 or the
        // (traced) status of its polygon walk.
        auto claim = [&](int j, int k) {
            work[static_cast<size_t>(j)] = k + 1;
            const int status = walkStatus[static_cast<size_t>(j)];
            if (status != 0) {
                traceError(kTraceGrow, status);
                return status;
            }
            pushNeighbours(walks[static_cast<size_t>(j)], eflags, pos, work, centres, k,
                           &c[3 * static_cast<size_t>(k)], &d[3 * static_cast<size_t>(k)], &heap);
            return 0;
        };
        // Seeds are claimed before any pop, so every piece starts with its seed's neighbours
        // queued. If two seeds share a polygon, the later piece holds it.
        for (int k = 0; k < m; k++) {
            const int j = pos[static_cast<size_t>(seeds[k])];
            const int status = claim(j, k);
            if (status != 0) return status;
        }
        while (heap.count > 0) {
            // Pop: the root is swapped to the end, count shrinks and the new root sifts down,
            // leaving the popped item just past count.
            std::swap(heap.items[0], heap.items[static_cast<size_t>(heap.count - 1)]);
            heap.count--;
            pntsHeapDown(&heap, 0);
            const KeyItem top = heap.items[static_cast<size_t>(heap.count)];
            const int j = pos[static_cast<size_t>(top.id)];
            // An entry whose polygon was claimed after it was queued is dropped.
            if (work[static_cast<size_t>(j)] != 0) continue;
            const int k = top.id2;
            const int status = claim(j, k);
            if (status != 0) return status;
        }
        // chknum counts free listed polygons whose loop flag is set; it is only traced.
        int chknum = 0;
        for (int j = 0; j < p; j++)
            if (work[static_cast<size_t>(j)] == 0 &&
                mesh.loop.list[static_cast<size_t>(list[j])].flag != 0)
                chknum++;
        traceInt("chknum=", chknum);
        // Only listed loops are written. srfitFindSeedCenter reads these labels to move each seed,
        // so seeds come back moved even after the last pass.
        for (int j = 0; j < p; j++) labels[list[j]] = work[static_cast<size_t>(j)];
        for (int k = 0; k < m; k++) {
            const int status = srfitFindSeedCenter(mesh, labels, k + 1, &seeds[k]);
            if (status != 0) {
                traceError(kTraceGrow, status);
                return status;
            }
        }
    }
    // The final counts take loops with a nonzero flag and labels 1..m over the whole labels array,
    // so a listed loop with a zero flag counts toward *nfree even when labelled.
    std::vector<int> count(static_cast<size_t>(m), 0);
    int total = 0;
    for (int l = 1; l < nloop; l++) {
        const int k = labels[l];
        if (k < 1 || k > m || mesh.loop.list[static_cast<size_t>(l)].flag == 0) continue;
        count[static_cast<size_t>(k - 1)]++;
        total++;
    }
    traceInt("nsum=", total);
    traceIntArray("chksum=", count.data(), m);
    *nfree = p - total;
    return 0;
}

int srfitFindSeedCenter(const MeshData& mesh, const int* labels, int region, int* seed) {
    TraceFrame trace(kTraceSeedCenter, "srfitFindSeedCenter");
    *seed = 0;
    const int nloop = mesh.loop.num;
    // marked holds the piece's live loops, and the peel clears them loop by loop as it reaches
    // them.
    std::vector<unsigned char> marked(static_cast<size_t>(std::max(0, nloop)), 0);
    int npoly = 0;
    for (int l = 1; l < nloop; l++) {
        if (mesh.loop.list[static_cast<size_t>(l)].flag == 0 || labels[l] != region) continue;
        marked[static_cast<size_t>(l)] = 1;
        npoly++;
    }
    traceInt("npoly=", npoly);
    if (npoly == 0) {
        traceError(kTraceSeedCenter, 1);
        return 1;
    }
    // Fixed walk buffers of kSeedWalkLimit entries serve both scans.
    int nbrs[kSeedWalkLimit], edges[kSeedWalkLimit], vrtx[kSeedWalkLimit];
    int count = 0;
    std::vector<int> front, next;
    for (int l = 1; l < nloop; l++) {
        if (marked[static_cast<size_t>(l)] == 0) continue;
        const int status = polyGetLoopVrtx(mesh, l, kSeedWalkLimit, &count, nbrs, edges, vrtx);
        if (status != 0) {
            traceError(kTraceSeedCenter, status);
            return status;
        }
        // A loop joins the outer front when any neighbour is out of range or carries another
        // label; the break adds it only once.
        for (int i = 0; i < count; i++) {
            const int q = nbrs[i];
            if (q <= 0 || q >= nloop || labels[q] != region) {
                front.push_back(l);
                break;
            }
        }
    }
    traceInt("numfront=", static_cast<int>(front.size()));
    if (front.empty()) {
        traceError(kTraceSeedCenter, 3);
        return 3;
    }
    int last = 0;
    // last is read from each front before it is expanded. When an expansion finds no marked loop,
    // the break leaves last in the innermost front.
    for (int step = 0; step < nloop; step++) {
        last = front.back();
        traceInt("last=", last);
        next.clear();
        for (int l : front) {
            const int status = polyGetLoopVrtx(mesh, l, kSeedWalkLimit, &count, nbrs, edges, vrtx);
            if (status != 0) {
                traceError(kTraceSeedCenter, status);
                return status;
            }
            for (int i = 0; i < count; i++) {
                const int q = nbrs[i];
                if (q <= 0 || q >= nloop || marked[static_cast<size_t>(q)] == 0) continue;
                if (static_cast<int>(next.size()) >= npoly) {
                    traceError(kTraceSeedCenter, 4);
                    return 4;
                }
                // Unmarking on push keeps a loop out of later fronts and out of next a second
                // time.
                marked[static_cast<size_t>(q)] = 0;
                next.push_back(q);
            }
        }
        if (next.empty()) break;
        traceInt("numfront=", static_cast<int>(next.size()));
        front.swap(next);
    }
    *seed = last;
    return 0;
}

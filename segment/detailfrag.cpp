#include "segment/detailfrag.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <utility>

#include "mesh/regionmap.h"
#include "numerics/heap.h"
#include "numerics/polyset.h"
#include "numerics/sort.h"
#include "numerics/vector.h"
#include "runtime/trace.h"
#include "segment/proxy.h"

static constexpr int kTraceDetail = 29104;
static constexpr int kTraceWork = 33003;
static constexpr int kTraceDivid = 26355;
static constexpr int kTraceGrow = 26819;
static constexpr int kTraceMetric = 23348;

// Growth iterations of every division and regrowth; sections smaller than this never stand
// alone after a split.
static constexpr int kGrowIterations = 8;
static constexpr int kLeastSection = 8;

using Normal = std::array<float, 3>;

// |ref - n|² for the normal n turned to the side of ref.
static double turnedDist2(const double ref[3], const Normal& n) {
    double m[3] = {n[0], n[1], n[2]};
    if (mathVecDot3(m, ref) < 0.0)
        for (double& v : m) v = -v;
    const double d[3] = {ref[0] - m[0], ref[1] - m[1], ref[2] - m[2]};
    return mathVecDot3(d, d);
}

int srfitAlcRegWork(const MeshData& mesh, RegWork* work) {
    TraceFrame trace(kTraceWork, "srfitAlcRegWork");
    const size_t n = static_cast<size_t>(std::max(0, mesh.loop.num));
    work->mark1.assign(n, 0);
    work->mark2.assign(n, 0);
    work->work1.assign(n, 0);
    work->work2.assign(n, 0);
    return 0;
}

int srfitFreRegWork(RegWork* work) {
    TraceFrame trace(kTraceWork, "srfitFreRegWork");
    std::vector<unsigned char>().swap(work->mark1);
    std::vector<unsigned char>().swap(work->mark2);
    std::vector<int>().swap(work->work1);
    std::vector<int>().swap(work->work2);
    return 0;
}

int srfitCalcErrormetric11(const PolygonProp& prop, const FragmentProxy* proxy, int n,
                           const int* list, const int* section, double* angle) {
    TraceFrame trace(kTraceMetric, "srfitCalcErrormetric11");
    for (int k = 0; k < n; k++) {
        const Normal& a = prop.normal[static_cast<size_t>(list[k])];
        const Normal& b = prop.normal[static_cast<size_t>(proxy[section[k] - 1].seed)];
        const double c =
            std::fabs(static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
                      static_cast<double>(a[2]) * b[2]);
        angle[k] = c > 1.0 ? 0.0 : std::acos(c) * 180.0 / std::numbers::pi;
    }
    return 0;
}

// The seed of every section 1..ns of the listed polygons, as srfitFindSeedIndex gives it section
// by section, in one pass over the list: mean[s] = the plain mean of the normals of section
// s + 1 (in list order) and seeds[s] its polygon whose normal, turned to the mean's side, lies
// nearest it (the first in list order on equal distances). Returns 0; 1 for a section without
// polygons, 2 when the nearest polygon is loop 0 (sections before it keep their results).
static int findSectionSeeds(int n, const int* list, const Normal* normals, const int* labels,
                            int ns, int* seeds, std::array<double, 3>* mean) {
    std::vector<int> count(static_cast<size_t>(ns), 0), winner(static_cast<size_t>(ns), -1);
    std::vector<double> best(static_cast<size_t>(ns), 1e100);
    for (int s = 0; s < ns; s++) mean[s][0] = mean[s][1] = mean[s][2] = 0.0;
    for (int i = 0; i < n; i++) {
        const int s = labels[list[i]] - 1;
        if (s < 0 || s >= ns) continue;
        for (int d = 0; d < 3; d++) mean[s][d] += normals[i][d];
        count[static_cast<size_t>(s)]++;
    }
    for (int s = 0; s < ns; s++)
        if (count[static_cast<size_t>(s)] > 0)
            for (int d = 0; d < 3; d++) mean[s][d] /= count[static_cast<size_t>(s)];
    for (int i = 0; i < n; i++) {
        const int s = labels[list[i]] - 1;
        if (s < 0 || s >= ns) continue;
        const double d = turnedDist2(mean[s].data(), normals[i]);
        if (winner[static_cast<size_t>(s)] < 0 || d < best[static_cast<size_t>(s)]) {
            best[static_cast<size_t>(s)] = d;
            winner[static_cast<size_t>(s)] = list[i];
        }
    }
    for (int s = 0; s < ns; s++) {
        if (count[static_cast<size_t>(s)] == 0) return 1;
        if (winner[static_cast<size_t>(s)] == 0) return 2;
        seeds[s] = winner[static_cast<size_t>(s)];
    }
    return 0;
}

namespace {

// The growth heap: (polygon, section, key) entries; it grows as entries come, since a polygon
// of more than three edges pushes more than three neighbours.
struct GrowHeap {
    KeyHeap heap{};

    void push(int loop, int section, double key) {
        if (heap.count == static_cast<int>(heap.items.size()))
            heap.items.resize(std::max<size_t>(16, 2 * heap.items.size()));
        heap.items[static_cast<size_t>(heap.count)] = KeyItem{loop, section, key};
        heap.count++;
        pntsHeapUp(&heap, heap.count - 1);
    }
    KeyItem pop() {
        std::swap(heap.items[0], heap.items[static_cast<size_t>(heap.count) - 1]);
        heap.count--;
        pntsHeapDown(&heap, 0);
        return heap.items[static_cast<size_t>(heap.count)];
    }
};

// The loops across the unflagged edges of a list member, in walk order, kept by list index once
// the member is first walked: the walk and the edge flags do not change during a growth, so every
// labelling of the growth reads the same neighbours (which of them are open it tests itself).
struct Neighbours {
    std::vector<int> first;   // by list index: start in `loop`; -1 before the member is walked
    std::vector<int> count;   // by list index: the number kept
    std::vector<int> status;  // by list index: the walk's status
    std::vector<int> loop;    // the neighbouring loops
};

// One call of the simultaneous growth: its inputs and the work area.
struct Growth {
    const MeshData& mesh;
    const unsigned char* eflags;
    const Normal* normals;  // list order
    RegWork* work;
    GrowHeap heap;
    std::vector<double> ref;  // 3 per section
    std::vector<int> size;
    const int* listed;  // the list
    int members;        // its length
    Neighbours nbrs;
    std::vector<int> scratch;

    // The neighbouring loops of the member at list index i (loop l); returns the walk status. A
    // loop that is not the member at index i is walked afresh into `scratch`.
    int neighbours(int i, int l, const int** list, int* n) {
        const size_t at = static_cast<size_t>(i);
        if (i < 0 || i >= members || listed[i] != l) {
            PolygonWalk w;
            const int status = srfitWalkPolygon(mesh, l, &w);
            scratch.clear();
            for (int k = 0; k < w.count && status == 0; k++) {
                const int q = w.nbr[k];
                if (eflags[w.edge[k]] != 0 || q <= 0 || q >= mesh.loop.num) continue;
                scratch.push_back(q);
            }
            *list = scratch.data();
            *n = static_cast<int>(scratch.size());
            return status;
        }
        if (nbrs.first[at] < 0) {
            PolygonWalk w;
            nbrs.status[at] = srfitWalkPolygon(mesh, l, &w);
            nbrs.first[at] = static_cast<int>(nbrs.loop.size());
            if (nbrs.status[at] == 0) {
                for (int k = 0; k < w.count; k++) {
                    const int q = w.nbr[k];
                    if (eflags[w.edge[k]] != 0 || q <= 0 || q >= mesh.loop.num) continue;
                    nbrs.loop.push_back(q);
                }
            }
            nbrs.count[at] = static_cast<int>(nbrs.loop.size()) - nbrs.first[at];
        }
        *list = nbrs.loop.data() + nbrs.first[at];
        *n = nbrs.count[at];
        return nbrs.status[at];
    }

    // Labels loop l (a list member) with section s + 1 and queues its open neighbours across
    // unflagged edges. Returns 0 or the walk status.
    int take(int l, int s) {
        work->work2[static_cast<size_t>(l)] = s + 1;
        work->mark1[static_cast<size_t>(l)] = 0;
        size[static_cast<size_t>(s)]++;
        const int* around = nullptr;
        int n = 0;
        const int status = neighbours(work->work1[static_cast<size_t>(l)], l, &around, &n);
        if (status != 0) return status;
        const double* c = &ref[3 * static_cast<size_t>(s)];
        for (int k = 0; k < n; k++) {
            const int q = around[k];
            if (work->mark1[static_cast<size_t>(q)] == 0) continue;
            heap.push(q, s, turnedDist2(c, normals[work->work1[static_cast<size_t>(q)]]));
        }
        return 0;
    }
};

}  // namespace

// One labelling of the list from the seeds. Returns 0, a walk status, 1 for a seed that is not
// listed, 3 when list polygons stay open.
static int growOnce(Growth* g, int n, const int* list, int ns, const int* seeds) {
    RegWork& work = *g->work;
    for (int s = 0; s < ns; s++) {
        const int l = seeds[s];
        if (l <= 0 || l >= g->mesh.loop.num || work.mark2[static_cast<size_t>(l)] == 0) return 1;
        const Normal& m = g->normals[work.work1[static_cast<size_t>(l)]];
        for (int d = 0; d < 3; d++) g->ref[3 * static_cast<size_t>(s) + d] = m[d];
    }
    for (int i = 0; i < n; i++) {
        work.work2[static_cast<size_t>(list[i])] = 0;
        work.mark1[static_cast<size_t>(list[i])] = 1;
    }
    std::fill(g->size.begin(), g->size.end(), 0);
    g->heap.heap.count = 0;
    for (int s = 0; s < ns; s++) {
        const int status = g->take(seeds[s], s);
        if (status != 0) return status;
    }
    while (g->heap.heap.count > 0) {
        const KeyItem item = g->heap.pop();
        if (work.work2[static_cast<size_t>(item.id)] != 0) continue;
        const int status = g->take(item.id, item.id2);
        if (status != 0) return status;
    }
    int open = 0;
    for (int i = 0; i < n; i++)
        if (work.mark1[static_cast<size_t>(list[i])] != 0) open++;
    traceInt("chknum=", open);
    return open > 0 ? 3 : 0;
}

int srfitMultiRegionGrowIndexVec(const MeshData& mesh, const unsigned char* eflags, int n,
                                 const int* list, const std::array<float, 3>* normals, int iter,
                                 int ns, const int* seeds, RegWork* work, FragmentProxy* proxy,
                                 int* labels, int* unlabelled) {
    TraceFrame trace(kTraceGrow, "srfitMultiRegionGrowIndexVec");
    *unlabelled = 0;
    for (int s = 0; s < ns; s++) proxy[s] = FragmentProxy{};
    for (int i = 0; i < n; i++) {
        work->mark2[static_cast<size_t>(list[i])] = 1;
        work->work1[static_cast<size_t>(list[i])] = i;
    }
    Growth g{mesh, eflags, normals, work, GrowHeap{}, {}, {}, list, n, Neighbours{}, {}};
    g.nbrs.first.assign(static_cast<size_t>(std::max(0, n)), -1);
    g.nbrs.count.assign(static_cast<size_t>(std::max(0, n)), 0);
    g.nbrs.status.assign(static_cast<size_t>(std::max(0, n)), 0);
    g.nbrs.loop.reserve(3 * static_cast<size_t>(std::max(0, n)));
    g.ref.assign(3 * static_cast<size_t>(std::max(0, ns)), 0.0);
    g.size.assign(static_cast<size_t>(std::max(0, ns)), 0);
    g.heap.heap.items.resize(3 * static_cast<size_t>(std::max(0, n)) + 16);
    std::vector<int> seed(seeds, seeds + std::max(0, ns));
    std::vector<std::array<double, 3>> mean(static_cast<size_t>(std::max(0, ns)));
    int status = 0;
    for (int it = 0; it < iter && status == 0; it++) {
        status = growOnce(&g, n, list, ns, seed.data());
        if (status != 0) break;
        for (int i = 0; i < n; i++) labels[list[i]] = work->work2[static_cast<size_t>(list[i])];
        status = findSectionSeeds(n, list, normals, labels, ns, seed.data(), mean.data());
        if (status != 0) break;
        int sum = 0;
        for (int s = 0; s < ns; s++) {
            proxy[s].seed = seed[static_cast<size_t>(s)];
            for (int d = 0; d < 3; d++) proxy[s].normal[d] = mean[static_cast<size_t>(s)][d];
            sum += g.size[static_cast<size_t>(s)];
        }
        traceInt("nsum=", sum);
        *unlabelled = n - sum;
    }
    // Leave the work area as it was found for the next growth.
    for (int i = 0; i < n; i++) {
        const size_t l = static_cast<size_t>(list[i]);
        work->mark1[l] = work->mark2[l] = 0;
        work->work1[l] = work->work2[l] = 0;
    }
    if (status != 0) traceError(kTraceGrow, status);
    return status;
}

namespace {

// A piece of the division's work: a list to divide from a seed, or to number as one section.
struct Task {
    bool divide;
    std::vector<int> list;
    FragmentProxy proxy;
};

// What one split of a list gives: either the whole list as one section, or two halves with
// their pass marks and the proxies of the growth.
struct Split {
    bool whole = true;
    std::vector<int> half[2];
    bool fails[2] = {false, false};
    FragmentProxy proxy[2]{};
};

}  // namespace

// The second seed: the sorted positions l - 1, l - 2, ..., 1, then n - 1, n - 2, ... (wrapping
// to n - 1 below 1), l = floor(0.9 n), at most n tries; the first polygon other than `first`.
// 0 when there is none.
static int secondSeed(const std::vector<int>& sorted, int first) {
    const int n = static_cast<int>(sorted.size());
    const int l = static_cast<int>(std::floor(0.9 * static_cast<double>(n)));
    int p = l - 1;
    if (p <= 0) p = n - 1;
    for (int t = 0; t < n; t++) {
        const int cand = sorted[static_cast<size_t>(p)];
        if (cand != first) return cand;
        p--;
        if (p <= 0) p = n - 1;
    }
    return 0;
}

// Whether the half fails its own proxy: at least minpoly polygons and more than minpoly of its
// triangles above the angle tolerance. A fit or measurement that fails passes.
static bool halfFails(const MeshData& mesh, const PolygonProp& prop, const std::vector<int>& half,
                      int minpoly, double angle) {
    const int n = static_cast<int>(half.size());
    if (n < minpoly) return false;
    PolyProxy p{};
    double resid = 0.0;
    if (srfitCalcPolySetSrf2(mesh, n, half.data(), p.centre, &p.axis, &p.surf, &resid) != 0)
        return false;
    std::vector<double> dist(static_cast<size_t>(n), 0.0), ang(static_cast<size_t>(n), 0.0);
    if (srfitCalcErrorPolySetSrf(mesh, prop, n, half.data(), p.centre, p.axis, p.surf, dist.data(),
                                 ang.data()) != 0)
        return false;
    int above = 0;
    for (double a : ang)
        if (a > angle) above++;
    return above > minpoly;
}

// One split of the listed polygons from the seed of proxy (smap receives the growth's labels
// for the list). Returns 0 or the status of the growth.
static int splitList(const MeshData& mesh, const PolygonProp& prop, const unsigned char* eflags,
                     const std::vector<int>& list, const FragmentProxy& proxy, int minpoly,
                     double angle, RegWork* work, int* smap, Split* out) {
    const int n = static_cast<int>(list.size());
    std::vector<Normal> normals(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) normals[static_cast<size_t>(i)] = prop.normal[list[i]];
    std::vector<int> section(static_cast<size_t>(n), 1);
    std::vector<double> ang(static_cast<size_t>(n), 0.0);
    srfitCalcErrormetric11(prop, &proxy, n, list.data(), section.data(), ang.data());
    std::vector<int> sorted(list);
    mathHeapSortRealIndex(n, ang.data(), sorted.data());
    const int second = secondSeed(sorted, proxy.seed);
    if (second == 0) return 0;  // no second seed: the list stays one section

    const int seeds[2] = {proxy.seed, second};
    int unlabelled = 0;
    const int status =
        srfitMultiRegionGrowIndexVec(mesh, eflags, n, list.data(), normals.data(), kGrowIterations,
                                     2, seeds, work, out->proxy, smap, &unlabelled);
    if (status != 0) return status;
    for (int l : list) {
        const int s = smap[l] - 1;
        if (s == 0 || s == 1) out->half[s].push_back(l);
    }
    const int sizes[2] = {static_cast<int>(out->half[0].size()),
                          static_cast<int>(out->half[1].size())};
    traceIntArray("lpnum=", sizes, 2);
    traceInt("sum=", sizes[0] + sizes[1]);
    int big = 0;
    for (int s = 0; s < 2; s++) {
        out->fails[s] = halfFails(mesh, prop, out->half[s], minpoly, angle);
        if (sizes[s] >= kLeastSection) big++;
    }
    out->whole = big < 2;
    return 0;
}

int srfitDividMultiRegion(const MeshData& mesh, const PolygonProp& prop,
                          const unsigned char* eflags, int n, const int* list,
                          const FragmentProxy& proxy, int minpoly, double angle, RegWork* work,
                          int* smap, int* nsect) {
    TraceFrame trace(kTraceDivid, "srfitDividMultiRegion");
    // An explicit stack in place of recursion: the halves of a split are pushed in reverse
    // order, so a failing half is divided completely before the next half gets its number.
    std::vector<Task> stack;
    stack.push_back(Task{true, std::vector<int>(list, list + std::max(0, n)), proxy});
    while (!stack.empty()) {
        Task task = std::move(stack.back());
        stack.pop_back();
        if (task.divide) {
            Split split;
            const int status = splitList(mesh, prop, eflags, task.list, task.proxy, minpoly, angle,
                                         work, smap, &split);
            if (status != 0) {
                traceError(kTraceDivid, status);
                return status;
            }
            if (!split.whole) {
                for (int s = 1; s >= 0; s--)
                    stack.push_back(Task{split.fails[s], std::move(split.half[s]), split.proxy[s]});
                continue;
            }
        }
        ++*nsect;
        for (int l : task.list) smap[l] = *nsect;
    }
    return 0;
}

namespace {

// The scratch of one call of srfitGenDetailFragment.
struct DetailRun {
    const MeshData& mesh;
    const PolygonProp& prop;
    const unsigned char* eflags;
    int minpoly;
    double angle;
    RegWork work;
    std::vector<int> smap;  // section map, one int per loop
};

}  // namespace

// The loop of the list whose normal, turned to ref's side, lies nearest ref; on equal distances
// the lowest loop number. 0 when the list holds no loop other than 0.
static int nearestTo(const DetailRun& run, const std::vector<int>& list, const double ref[3]) {
    int seed = 0;
    double best = 1e100;
    for (int l : list) {
        if (l <= 0) continue;
        const double d = turnedDist2(ref, run.prop.normal[static_cast<size_t>(l)]);
        if (seed == 0 || d < best || (d == best && l < seed)) {
            best = d;
            seed = l;
        }
    }
    return seed;
}

// Divides one block into sections, regrown together: *count sections labelled 1..*count in
// run->smap, or *count 0 when the block stays whole. Returns 0 or the status of a failing step.
static int divideBlock(DetailRun* run, const std::vector<int>& list, int* count) {
    *count = 0;
    const int n = static_cast<int>(list.size());
    PolyProxy p{};
    double resid = 0.0;
    int status =
        srfitCalcPolySetSrf2(run->mesh, n, list.data(), p.centre, &p.axis, &p.surf, &resid);
    if (status != 0) return status;
    std::vector<double> dist(static_cast<size_t>(n), 0.0), ang(static_cast<size_t>(n), 0.0);
    status = srfitCalcErrorPolySetSrf(run->mesh, run->prop, n, list.data(), p.centre, p.axis,
                                      p.surf, dist.data(), ang.data());
    if (status != 0) return status;
    int above = 0;
    for (double a : ang)
        if (a > run->angle) above++;
    if (above <= run->minpoly) return 0;

    FragmentProxy seed{};
    seed.seed = nearestTo(*run, list, p.axis.axis2);
    if (seed.seed == 0) return 1;
    std::memcpy(seed.normal, p.axis.axis2, sizeof(seed.normal));
    for (int l : list) run->smap[static_cast<size_t>(l)] = 0;
    int nsect = 0;
    status = srfitDividMultiRegion(run->mesh, run->prop, run->eflags, n, list.data(), seed,
                                   run->minpoly, run->angle, &run->work, run->smap.data(), &nsect);
    if (status != 0) return status;
    traceInt("numsect=", nsect);

    std::vector<Normal> normals(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) normals[static_cast<size_t>(i)] = run->prop.normal[list[i]];
    std::vector<int> seeds(static_cast<size_t>(nsect), 0);
    std::vector<std::array<double, 3>> mean(static_cast<size_t>(nsect));
    status = findSectionSeeds(n, list.data(), normals.data(), run->smap.data(), nsect, seeds.data(),
                              mean.data());
    if (status != 0) return status;
    std::vector<FragmentProxy> proxies(static_cast<size_t>(nsect), FragmentProxy{});
    int unlabelled = 0;
    status = srfitMultiRegionGrowIndexVec(run->mesh, run->eflags, n, list.data(), normals.data(),
                                          kGrowIterations, nsect, seeds.data(), &run->work,
                                          proxies.data(), run->smap.data(), &unlabelled);
    if (status != 0) return status;
    *count = nsect;
    return 0;
}

int srfitGenDetailFragment(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* eflags, int minpoly, double angle, int nb,
                           const unsigned char* bflags, const int* bmap, int maxfrag, int* nfrag,
                           unsigned char* fflags, int* fmap) {
    TraceFrame trace(kTraceDetail, "srfitGenDetailFragment");
    *nfrag = 0;
    const int nloop = mesh.loop.num;
    if (nloop > 0) std::memset(fmap, 0, sizeof(int) * static_cast<size_t>(nloop));
    if (maxfrag > 0) std::memset(fflags, 0, static_cast<size_t>(maxfrag));
    DetailRun run{mesh, prop, eflags, minpoly, angle, RegWork{}, {}};
    srfitAlcRegWork(mesh, &run.work);
    run.smap.assign(static_cast<size_t>(std::max(0, nloop)), 0);
    PolygonSet set;
    int status = srfitGenPolygonSet(nloop, nb, bmap, &set);
    if (status != 0) {
        srfitFreRegWork(&run.work);
        traceError(kTraceDetail, status);
        return status;
    }
    int f = 0;
    std::vector<int> list;
    for (int j = 1; j <= nb && status == 0; j++) {
        if (bflags[j] == 0) continue;
        const int* members = &set.list[static_cast<size_t>(set.start[j])];
        list.assign(members, members + set.count[j]);
        list.erase(std::remove(list.begin(), list.end(), 0), list.end());  // never the exterior
        std::sort(list.begin(), list.end());
        const int n = static_cast<int>(list.size());
        int count = 0;
        bool failed = false;
        if (n > minpoly) failed = divideBlock(&run, list, &count) != 0;
        if (count > 0) {
            if (f + count + 1 >= maxfrag - 1) {
                status = 1;
                break;
            }
            for (int l : list) fmap[l] = f + run.smap[static_cast<size_t>(l)];
            for (int k = f + 1; k <= f + count; k++) fflags[k] = 1;
            f += count;
            continue;
        }
        if (failed) traceText("+++warning", "detail_fragment");
        if (f + 1 >= maxfrag - 1) {
            status = 1;
            break;
        }
        for (int l : list) fmap[l] = f + 1;
        fflags[f + 1] = 1;
        f++;
        if (failed) {
            traceInt("error_region=", j);
            traceInt("numpoly=", n);
        }
    }
    srfitFrePolygonSet(&set);
    srfitFreRegWork(&run.work);
    if (status != 0) {
        traceError(kTraceDetail, status);
        return status;
    }
    *nfrag = f;
    return 0;
}

/*
 * Splits the mesh polygons into curvature charts. Each polygon with a valid curvature is a seed,
 * taken from the largest magnitude down and stopping at the first below flatval. A seed grows its
 * chart breadth-first over edge neighbours. A neighbour joins when its magnitude lies in the band
 * of the polygon that reached it and is at least the seed's floor. One visited table serves every
 * chart, so a polygon belongs to the first chart that reaches it. chartmap[p] holds a chart number
 * from 1, or 0.
 */
#include "classify/chartmap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "mesh/walk.h"
#include "numerics/sort.h"
#include "runtime/trace.h"

static constexpr int kTraceChartMap = 26158;
static constexpr int kRingRoom = 16;

// With flatval 0.5 the band around c = 2 is [1.5, 2.5] and around c = 10 is [9, 11]. When c <=
// flatval (and flatval >= 0), anything from 0 to c + flatval is admitted.
void srfit2ChartBand(double c, double flatval, double* lower, double* upper) {
    if (c > flatval) {
        const double m = std::max(flatval, 0.1 * c);
        *lower = c - m;
        *upper = c + m;
    } else {
        *lower = 0.0;
        *upper = c + std::max(flatval, 0.1 * flatval);
    }
}

// With flatval 0.5, s = 8 gives 0.8 and s = 3 gives 0.
double srfit2ChartFloor(double s, double flatval) {
    const double f = 0.1 * s;
    return f < flatval ? 0.0 : f;
}

// Whether polygon p has a curvature that takes part in charts.
static bool curved(const GeomProp& geom, int p) {
    const std::size_t i = static_cast<std::size_t>(p);
    return i < geom.valid.size() && i < geom.kappa.size() && geom.valid[i] != 0;
}

// |k(p)|: the magnitude of the larger-magnitude principal value.
static double magnitude(const GeomProp& geom, int p) {
    return std::fabs(static_cast<double>(geom.kappa[static_cast<std::size_t>(p)][1]));
}

// The scratch of one chart map: visited bytes, the members of the chart being grown and its two
// fronts, sized once for the whole mesh.
struct ChartScratch {
    std::vector<unsigned char> visited;
    std::vector<int> members;
    std::vector<int> front;
    std::vector<int> next;
};

// Grows the chart of seed s into scratch->members. Returns 0 or the status of a broken ring.
static int growChart(const MeshData& mesh, const GeomProp& geom, double flatval, int s,
                     ChartScratch* w) {
    const int npoly = mesh.loop.num;
    // The floor stays tied to the seed, while the band moves with each front polygon, so
    // magnitudes may drift ring by ring but never fall below a tenth of the seed's.
    const double floor = srfit2ChartFloor(magnitude(geom, s), flatval);
    w->visited[static_cast<std::size_t>(s)] = 1;
    w->members.assign(1, s);
    w->front.assign(1, s);
    int nbrs[kRingRoom], edges[kRingRoom], vrtx[kRingRoom];
    for (int ring = 0; ring < npoly && !w->front.empty(); ring++) {
        w->next.clear();
        for (int q : w->front) {
            double lower, upper;
            srfit2ChartBand(magnitude(geom, q), flatval, &lower, &upper);
            int count = 0;
            const int status = polyGetLoopVrtx(mesh, q, kRingRoom, &count, nbrs, edges, vrtx);
            if (status != 0) return status;
            for (int i = 0; i < count; i++) {
                const int r = nbrs[i];
                // Skips numbers outside 1..npoly-1 and polygons already in this chart or an
                // earlier one.
                if (r <= 0 || r >= npoly || w->visited[static_cast<std::size_t>(r)] != 0 ||
                    !curved(geom, r)) {
                    continue;
                }
                const double pk = magnitude(geom, r);
                if (pk >= floor && pk >= lower && pk <= upper) {
                    w->visited[static_cast<std::size_t>(r)] = 1;
                    w->members.push_back(r);
                    w->next.push_back(r);
                }
            }
        }
        traceInt("numnext=", static_cast<int>(w->next.size()));
        std::swap(w->front, w->next);
    }
    return 0;
}

int srfit2GenChartMap(const MeshData& mesh, const GeomProp& geom, const RegionParam& param,
                      int* nchart, int* chartmap) {
    TraceFrame frame(kTraceChartMap, "srfit2GenChartMap");
    *nchart = 0;
    const int npoly = mesh.loop.num;
    if (npoly <= 0) return 0;
    std::fill(chartmap, chartmap + npoly, 0);
    const double flatval = param.flatval;

    std::vector<double> key;
    std::vector<int> seed;
    for (int p = 1; p < npoly; p++) {
        if (!curved(geom, p)) continue;
        key.push_back(magnitude(geom, p));
        seed.push_back(p);
    }
    const int nseed = static_cast<int>(seed.size());
    mathHeapSortRealIndex(nseed, key.data(), seed.data());

    ChartScratch w;
    w.visited.assign(static_cast<std::size_t>(npoly), 0);
    w.members.reserve(static_cast<std::size_t>(npoly));
    w.front.reserve(static_cast<std::size_t>(npoly));
    w.next.reserve(static_cast<std::size_t>(npoly));
    int count = 0;
    int grown = 0;
    // Walks the sorted keys from the end, largest first, so a key below flatval ends the walk.
    for (int i = nseed - 1; i >= 0 && grown < npoly; i--) {
        if (key[static_cast<std::size_t>(i)] < flatval) break;
        const int s = seed[static_cast<std::size_t>(i)];
        if (w.visited[static_cast<std::size_t>(s)] != 0) continue;
        grown++;
        const int status = growChart(mesh, geom, flatval, s, &w);
        if (status != 0) {
            traceError(kTraceChartMap, status);
            return status;
        }
        // A dropped chart's polygons stay visited, so they neither seed nor join later charts and
        // keep chartmap 0.
        if (static_cast<int>(w.members.size()) < kChartMinPolygons) continue;
        count++;
        for (int m : w.members) chartmap[m] = count;
    }
    *nchart = count;
    return 0;
}

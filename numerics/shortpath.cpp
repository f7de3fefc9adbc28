#include "numerics/shortpath.h"

#include <cstddef>
#include <vector>

#include "runtime/trace.h"

static constexpr int kTraceShortGraph = 19225;

int mathShortGraph(int m, const int* edge, const double* w, int source, int n, int* pred,
                   double* dist) {
    TraceFrame frame(kTraceShortGraph, "mathShortGraph");
    if (source < 0 || source > n - 1) {
        traceError(kTraceShortGraph, 1);
        return 1;
    }
    // The edges grouped by start node, each group in ascending edge number: a node's visit scans
    // its own edges in the order a scan of the whole list meets them, so the passes relax exactly
    // as they would scanning every edge for every node, at a cost of the node's own edges.
    std::vector<int> first(static_cast<size_t>(n) + 1, 0);
    for (int e = 0; e < m; e++) {
        const int k = edge[2 * e];
        if (k >= 0 && k < n) first[static_cast<size_t>(k) + 1]++;
    }
    for (int k = 0; k < n; k++) first[static_cast<size_t>(k) + 1] += first[static_cast<size_t>(k)];
    std::vector<int> out(static_cast<size_t>(first[static_cast<size_t>(n)]));
    {
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (int e = 0; e < m; e++) {
            const int k = edge[2 * e];
            if (k >= 0 && k < n) out[static_cast<size_t>(fill[static_cast<size_t>(k)]++)] = e;
        }
    }
    std::vector<char> marked(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; i++) {
        dist[i] = 1e100;
        pred[i] = -1;
    }
    dist[source] = 0.0;
    marked[static_cast<size_t>(source)] = 1;
    for (int pass = 0; pass < n; pass++) {
        int count = 0;
        for (int k = 0; k < n; k++) {
            if (!marked[static_cast<size_t>(k)]) continue;
            for (int j = first[static_cast<size_t>(k)]; j < first[static_cast<size_t>(k) + 1];
                 j++) {
                const int e = out[static_cast<size_t>(j)];
                const int v = edge[2 * e + 1];
                // An end node outside the graph would be written out of bounds: such an edge
                // leads nowhere.
                if (v < 0 || v > n - 1) continue;
                if (dist[v] > dist[k] + w[e]) {
                    dist[v] = dist[k] + w[e];
                    pred[v] = e;
                    marked[static_cast<size_t>(v)] = 1;
                    count++;
                }
            }
            marked[static_cast<size_t>(k)] = 0;
        }
        if (count == 0) break;
    }
    return 0;
}

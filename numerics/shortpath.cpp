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
    std::vector<char> marked(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; i++) {
        dist[i] = 1e100;
        pred[i] = -1;
    }
    dist[source] = 0.0;
    marked[source] = 1;
    for (int pass = 0; pass < n; pass++) {
        int count = 0;
        for (int k = 0; k < n; k++) {
            if (!marked[k]) continue;
            for (int e = 0; e < m; e++) {
                if (edge[2 * e] != k) continue;
                const int v = edge[2 * e + 1];
                // An end node outside the graph would be written out of bounds: such an edge
                // leads nowhere.
                if (v < 0 || v > n - 1) continue;
                if (dist[v] > dist[k] + w[e]) {
                    dist[v] = dist[k] + w[e];
                    pred[v] = e;
                    marked[v] = 1;
                    count++;
                }
            }
            marked[k] = 0;
        }
        if (count == 0) break;
    }
    return 0;
}

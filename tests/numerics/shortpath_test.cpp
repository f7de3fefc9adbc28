#include "numerics/shortpath.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(ShortGraph, DiamondKeepsTheFirstOfEqualPaths) {
    const int edge[8] = {0, 1, 0, 2, 1, 3, 2, 3};
    const double w[4] = {1, 1, 1, 1};
    int pred[4];
    double dist[4];
    EXPECT_EQ(mathShortGraph(4, edge, w, 0, 4, pred, dist), 0);
    const double wantDist[4] = {0, 1, 1, 2};
    const int wantPred[4] = {-1, 0, 1, 2};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(dist[i], wantDist[i]) << i;
        EXPECT_EQ(pred[i], wantPred[i]) << i;
    }
}

TEST(ShortGraph, SourceOutsideTheNodesTouchesNothing) {
    const int edge[2] = {0, 1};
    const double w[1] = {1};
    for (int source : {2, -1}) {
        int pred[2] = {7, 7};
        double dist[2] = {5, 5};
        EXPECT_EQ(mathShortGraph(1, edge, w, source, 2, pred, dist), 1);
        EXPECT_EQ(pred[0], 7);
        EXPECT_EQ(pred[1], 7);
        EXPECT_EQ(dist[0], 5);
        EXPECT_EQ(dist[1], 5);
    }
}

TEST(ShortGraph, UnreachedNodesKeepInfinityAndNoEdge) {
    // 0 -> 1, 2 -> 0: node 2 cannot be reached from 0; edges run one way only.
    const int edge[4] = {0, 1, 2, 0};
    const double w[2] = {3, 1};
    int pred[3];
    double dist[3];
    EXPECT_EQ(mathShortGraph(2, edge, w, 0, 3, pred, dist), 0);
    EXPECT_EQ(dist[1], 3);
    EXPECT_EQ(pred[1], 0);
    EXPECT_EQ(dist[2], 1e100);
    EXPECT_EQ(pred[2], -1);
}

TEST(ShortGraph, LaterShorterPathReplacesAnEarlierOne) {
    // A direct edge 0 -> 3 of weight 10 and a detour 0 -> 2 -> 1 -> 3 of weight 3 whose nodes are
    // visited out of order, and a negative weight 2 -> 1.
    const int edge[10] = {0, 3, 0, 2, 2, 1, 1, 3, 3, 4};
    const double w[5] = {10, 1, -0.5, 2.5, 1};
    int pred[5];
    double dist[5];
    EXPECT_EQ(mathShortGraph(5, edge, w, 0, 5, pred, dist), 0);
    EXPECT_EQ(dist[3], 3.0);
    EXPECT_EQ(dist[4], 4.0);
    // The path to 4 read backwards through the start nodes of the recorded edges.
    std::vector<int> path;
    for (int v = 4; v != 0; v = edge[2 * pred[v]]) path.push_back(v);
    EXPECT_EQ(path, (std::vector<int>{4, 3, 1, 2}));
}

TEST(ShortGraph, EdgeLeadingOutsideTheNodesIsIgnored) {
    const int edge[4] = {0, 5, 0, 1};
    const double w[2] = {1, 2};
    int pred[2];
    double dist[2];
    EXPECT_EQ(mathShortGraph(2, edge, w, 0, 2, pred, dist), 0);
    EXPECT_EQ(dist[1], 2);
    EXPECT_EQ(pred[1], 1);
}

TEST(ShortGraph, MatchesAllPairsDistancesOnRandomGraphs) {
    std::mt19937 gen(5);
    for (int trial = 0; trial < 20; trial++) {
        const int n = 12;
        const int m = 40;
        std::uniform_int_distribution<int> node(0, n - 1);
        std::uniform_real_distribution<double> weight(0.1, 5.0);
        std::vector<int> edge(2 * m);
        std::vector<double> w(m);
        for (int e = 0; e < m; e++) {
            edge[2 * e] = node(gen);
            edge[2 * e + 1] = node(gen);
            w[e] = weight(gen);
        }
        // Independent truth: Floyd-Warshall over the same edges.
        std::vector<double> d(n * n, 1e100);
        for (int i = 0; i < n; i++) d[i * n + i] = 0;
        for (int e = 0; e < m; e++) {
            double& x = d[edge[2 * e] * n + edge[2 * e + 1]];
            if (w[e] < x) x = w[e];
        }
        for (int k = 0; k < n; k++) {
            for (int i = 0; i < n; i++) {
                for (int j = 0; j < n; j++) {
                    if (d[i * n + k] + d[k * n + j] < d[i * n + j]) {
                        d[i * n + j] = d[i * n + k] + d[k * n + j];
                    }
                }
            }
        }
        const int source = node(gen);
        std::vector<int> pred(n);
        std::vector<double> dist(n);
        ASSERT_EQ(mathShortGraph(m, edge.data(), w.data(), source, n, pred.data(), dist.data()), 0);
        for (int v = 0; v < n; v++) {
            const double truth = d[source * n + v];
            if (truth >= 1e99) {
                EXPECT_EQ(dist[v], 1e100);
                EXPECT_EQ(pred[v], -1);
                continue;
            }
            EXPECT_NEAR(dist[v], truth, 1e-12);
            if (v == source) {
                EXPECT_EQ(pred[v], -1);
                continue;
            }
            // The recorded edge ends at v and continues a shortest path.
            const int e = pred[v];
            ASSERT_GE(e, 0);
            EXPECT_EQ(edge[2 * e + 1], v);
            EXPECT_NEAR(dist[edge[2 * e]] + w[e], dist[v], 1e-12);
        }
    }
}

// The passes visit marked nodes in ascending order, each relaxing its edges in their order in the
// list: on graphs full of equal paths (small whole weights, edges out of range, negative weights)
// the recorded edges and distances are exactly those of the pass that scans the whole list for
// every visited node, written out here as the rule states it.
TEST(ShortGraph, EqualPathsResolveAsTheWholeListScanDoes) {
    auto reference = [](int m, const int* edge, const double* w, int source, int n, int* pred,
                        double* dist) {
        std::vector<char> marked(n, 0);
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
    };
    std::mt19937 gen(11);
    for (int trial = 0; trial < 200; trial++) {
        const int n = 3 + trial % 17;
        const int m = 4 * n;
        std::uniform_int_distribution<int> node(-1, n);  // one beyond each end: ignored edges
        std::uniform_int_distribution<int> weight(trial % 5 == 0 ? -1 : 1, 3);
        std::vector<int> edge(2 * m);
        std::vector<double> w(m);
        for (int e = 0; e < m; e++) {
            edge[2 * e] = node(gen);
            edge[2 * e + 1] = node(gen);
            w[e] = weight(gen);
        }
        const int source = trial % n;
        std::vector<int> pred(n), predRef(n);
        std::vector<double> dist(n), distRef(n);
        ASSERT_EQ(mathShortGraph(m, edge.data(), w.data(), source, n, pred.data(), dist.data()), 0);
        reference(m, edge.data(), w.data(), source, n, predRef.data(), distRef.data());
        EXPECT_EQ(pred, predRef) << "trial " << trial;
        EXPECT_EQ(dist, distRef) << "trial " << trial;
    }
}

}  // namespace

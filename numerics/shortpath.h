#pragma once
// Single-source shortest paths over a directed, weighted edge list: the shortest vertex path over
// the allowed edges of a mesh.

// Shortest distances from source over the m directed edges edge[2*e] -> edge[2*e + 1] with
// weights w[e], on the nodes 0 to n - 1, by label-correcting passes (at most n): in every pass the
// marked nodes are visited in ascending order, each scanning all edges in order and lowering the
// distance of an edge's end node when strictly shorter (that node is then marked). dist[i] is the
// distance (1e100 when unreached); pred[i] the number of the edge that last lowered it (-1 for
// the source and unreached nodes), so a path reads backwards through the edges' start nodes.
// Edges whose end node lies outside 0 to n - 1 are ignored. Weights may be negative; a negative
// cycle stops after n passes. Returns 0; 1 when source is outside 0 to n - 1 (pred and dist are
// then untouched). Trace number 19225.
int mathShortGraph(int m, const int* edge, const double* w, int source, int n, int* pred,
                   double* dist);

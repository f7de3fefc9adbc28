/*
 * Builds lattice meshes and inspection helpers for tests. lattice hands buildNamed a flat list of
 * corner coordinates. latticeVertex finds a vertex by its planar coordinates. edgeDistances runs a
 * breadth-first search over live edges. InFolder switches the working folder for a scope and
 * restores it on destruction.
 */
#include "tests/mesh/smooth_fixtures.h"

#include <filesystem>

NamedMesh lattice(int n, const std::function<double(int, int)>& z) {
    std::vector<double> f;
    // Each corner becomes three consecutive numbers x, y, z, so every triangle adds nine;
    // buildNamed merges repeated corners.
    auto add = [&](int i, int j) {
        f.push_back(i);
        f.push_back(j);
        f.push_back(z(i, j));
    };
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < n; i++) {
            add(i, j);
            add(i + 1, j);
            add(i + 1, j + 1);
            add(i, j);
            add(i + 1, j + 1);
            add(i, j + 1);
        }
    }
    return buildNamed(f);
}

int latticeVertex(const MeshData& m, int i, int j) {
    // The scan compares double coordinates exactly with ints, which works because lattice only
    // places vertices at integer x and y; the first live match wins.
    for (int v = 0; v < m.vrtx.num; v++) {
        const MeshVrtx& p = m.vrtx.list[v];
        if (p.flag != 0 && p.x == i && p.y == j) return v;
    }
    return -1;
}

std::vector<int> edgeDistances(const MeshData& m, int from) {
    std::vector<std::vector<int>> adj(m.vrtx.num);
    for (int e = 0; e < m.edge.num; e++) {
        const MeshEdge& x = m.edge.list[e];
        if (x.flag == 0) continue;
        adj[x.start].push_back(x.end);
        adj[x.end].push_back(x.start);
    }
    std::vector<int> dist(m.vrtx.num, -1);
    // The vector serves as the queue: q walks forward while newly reached vertices append, and
    // dist is set when a vertex is first queued, so each vertex enters once.
    std::vector<int> queue{from};
    dist[from] = 0;
    for (size_t q = 0; q < queue.size(); q++) {
        for (int w : adj[queue[q]]) {
            if (dist[w] >= 0) continue;
            dist[w] = dist[queue[q]] + 1;
            queue.push_back(w);
        }
    }
    return dist;
}

InFolder::InFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

InFolder::~InFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if the previous folder has
    // vanished.
    std::filesystem::current_path(previous_, ec);
}

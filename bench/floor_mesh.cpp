// The floor of the mesh build: the least a program must do to turn a binary STL file into a
// welded, edge-numbered mesh. It reads the file, welds the corners with a tolerance grid
// (tolerance 0.01 x the shortest facet edge, a corner joins the first vertex found within it),
// numbers the undirected edges in order of first use and prints the counts. It shares no code
// with the project: it is the yardstick the mesh generator is measured against.
//
// Usage: floor_mesh file.stl
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

float readFloat(const unsigned char* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// Open-addressing map from a grid cell to the first vertex of its chain.
struct CellMap {
    std::vector<uint64_t> key;
    std::vector<int> head;
    size_t mask = 0, used = 0;
    explicit CellMap(size_t expected) {
        size_t n = 1024;
        while (n < 2 * expected) n *= 2;
        key.assign(n, ~0ull);
        head.assign(n, -1);
        mask = n - 1;
    }
    static size_t hash(uint64_t k) {
        return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 20);
    }
    int* find(uint64_t k) {
        for (size_t i = hash(k) & mask;; i = (i + 1) & mask) {
            if (key[i] == k) return &head[i];
            if (key[i] == ~0ull) return nullptr;
        }
    }
    int* insert(uint64_t k) {
        if (2 * (used + 1) > key.size()) grow();
        for (size_t i = hash(k) & mask;; i = (i + 1) & mask) {
            if (key[i] == k) return &head[i];
            if (key[i] == ~0ull) {
                key[i] = k;
                used++;
                return &head[i];
            }
        }
    }
    void grow() {
        std::vector<uint64_t> oldKey;
        std::vector<int> oldHead;
        oldKey.swap(key);
        oldHead.swap(head);
        key.assign(2 * oldKey.size(), ~0ull);
        head.assign(2 * oldKey.size(), -1);
        mask = key.size() - 1;
        used = 0;
        for (size_t i = 0; i < oldKey.size(); i++)
            if (oldKey[i] != ~0ull) *insert(oldKey[i]) = oldHead[i];
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: floor_mesh file.stl\n");
        return 1;
    }
    FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) return 1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // Read into memory that is not zeroed first: the file overwrites it.
    std::unique_ptr<unsigned char[]> bytes =
        std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(size));
    unsigned char* file = bytes.get();
    if (size < 84 || std::fread(file, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size))
        return 2;
    std::fclose(f);
    uint32_t nf;
    std::memcpy(&nf, file + 80, 4);
    if (84 + 50 * static_cast<uint64_t>(nf) > static_cast<uint64_t>(size)) return 2;
    auto corner = [&](size_t fc, int k, double p[3]) {
        const unsigned char* r = file + 84 + 50 * fc + 12 + 12 * k;
        for (int j = 0; j < 3; j++) p[j] = readFloat(r + 4 * j);
    };

    // Tolerance from the shortest edge.
    double shortest = 1e300, lo[3] = {1e300, 1e300, 1e300};
    for (size_t i = 0; i < nf; i++) {
        double p[3][3];
        for (int k = 0; k < 3; k++) corner(i, k, p[k]);
        for (int k = 0; k < 3; k++) {
            const double* a = p[k];
            const double* b = p[(k + 1) % 3];
            const double d =
                std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                          (a[2] - b[2]) * (a[2] - b[2]));
            if (d > 0) shortest = std::min(shortest, d);
            for (int j = 0; j < 3; j++) lo[j] = std::min(lo[j], a[j]);
        }
    }
    const double t = std::max(1e-10, 0.01 * shortest), cell = 2 * t;

    // Weld: cells of twice the tolerance, so a corner looks at its own cell and, along an axis
    // where it lies within t of the cell's side, at the neighbour there.
    std::vector<double> vrtx;
    std::vector<int> next, tri(3 * static_cast<size_t>(nf));
    CellMap cells(nf / 2 + 1);
    auto cellKey = [](int64_t x, int64_t y, int64_t z) {
        return (static_cast<uint64_t>(x) & 0x1FFFFF) | (static_cast<uint64_t>(y) & 0x1FFFFF) << 21 |
               (static_cast<uint64_t>(z) & 0x1FFFFF) << 42;
    };
    for (size_t i = 0; i < nf; i++) {
        for (int k = 0; k < 3; k++) {
            double p[3];
            corner(i, k, p);
            int64_t c[3], lo3[3], hi3[3];
            for (int j = 0; j < 3; j++) {
                const double q = (p[j] - lo[j]) / cell;
                c[j] = static_cast<int64_t>(std::floor(q));
                const double frac = q - static_cast<double>(c[j]);
                lo3[j] = frac * cell < t ? c[j] - 1 : c[j];
                hi3[j] = (1 - frac) * cell < t ? c[j] + 1 : c[j];
            }
            int found = -1;
            for (int64_t z = lo3[2]; z <= hi3[2] && found < 0; z++)
                for (int64_t y = lo3[1]; y <= hi3[1] && found < 0; y++)
                    for (int64_t x = lo3[0]; x <= hi3[0] && found < 0; x++) {
                        const int* h = cells.find(cellKey(x, y, z));
                        for (int v = h != nullptr ? *h : -1; v >= 0; v = next[v]) {
                            const double* w = &vrtx[3 * static_cast<size_t>(v)];
                            const double dx = w[0] - p[0], dy = w[1] - p[1], dz = w[2] - p[2];
                            if (dx * dx + dy * dy + dz * dz < t * t) {
                                found = v;
                                break;
                            }
                        }
                    }
            if (found < 0) {
                found = static_cast<int>(next.size());
                vrtx.insert(vrtx.end(), p, p + 3);
                int* h = cells.insert(cellKey(c[0], c[1], c[2]));
                next.push_back(*h);
                *h = found;
            }
            tri[3 * i + k] = found;
        }
    }
    bytes.reset();
    std::vector<int>().swap(next);
    const int nv = static_cast<int>(vrtx.size() / 3);

    // Edges: the facet sides grouped by their lower vertex, numbered in order of first use.
    std::vector<int> start(static_cast<size_t>(nv) + 1, 0);
    for (size_t i = 0; i < 3 * static_cast<size_t>(nf); i++) {
        const int a = tri[i], b = tri[i - i % 3 + (i % 3 + 1) % 3];
        if (a != b) start[std::min(a, b) + 1]++;
    }
    for (int v = 0; v < nv; v++) start[v + 1] += start[v];
    std::vector<int> other(static_cast<size_t>(start[nv])), number(other.size(), -1);
    std::vector<int> fill(start.begin(), start.end() - 1);
    std::vector<int> edgeOf(3 * static_cast<size_t>(nf), -1), ends;
    ends.reserve(3 * static_cast<size_t>(nf));
    int ne = 0;
    for (size_t i = 0; i < 3 * static_cast<size_t>(nf); i++) {
        const int a = tri[i], b = tri[i - i % 3 + (i % 3 + 1) % 3];
        if (a == b) continue;
        const int v = std::min(a, b), w = std::max(a, b);
        int s = start[v];
        while (s < fill[v] && other[s] != w) s++;
        if (s == fill[v]) {
            other[s] = w;
            number[s] = ne++;
            ends.push_back(v);
            ends.push_back(w);
            fill[v]++;
        }
        edgeOf[i] = number[s];
    }
    std::printf("floor: %u facets, %d vertices, %d edges\n", nf, nv, ne);
    return 0;
}

#include "numerics/trigrid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

size_t at(int i) {
    return static_cast<size_t>(i);
}

double dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double dist(const double a[3], const double b[3]) {
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(dot(d, d));
}

double distSegment(const double p[3], const double a[3], const double b[3]) {
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    const double len2 = dot(ab, ab);
    const double s = len2 > 1e-100 ? std::clamp(dot(ap, ab) / len2, 0.0, 1.0) : 0.0;
    const double q[3] = {a[0] + s * ab[0], a[1] + s * ab[1], a[2] + s * ab[2]};
    return dist(p, q);
}

// The cell index of coordinate x along axis k, clamped to the grid.
int cellOf(const TriGrid& g, int k, double x) {
    const double c = std::floor((x - g.lo[k]) / g.h);
    return c < 0.0 ? 0 : c >= g.n[k] ? g.n[k] - 1 : static_cast<int>(c);
}

// The cells along each axis of a grid of side h over the box lo..hi.
void cellCounts(const double lo[3], const double hi[3], double h, int n[3]) {
    for (int k = 0; k < 3; k++) n[k] = static_cast<int>(std::floor((hi[k] - lo[k]) / h)) + 1;
}

// The box of triangle t: its low and its high corner.
void triBox(const TriGrid& g, int t, double box[6]) {
    const double* q = &g.tri[9 * at(t)];
    for (int k = 0; k < 3; k++) {
        box[k] = std::min({q[k], q[3 + k], q[6 + k]});
        box[3 + k] = std::max({q[k], q[3 + k], q[6 + k]});
    }
}

// The cell ranges a..b that the box of triangle t meets along each axis.
void cellRange(const TriGrid& g, int t, int a[3], int b[3]) {
    double bx[6];
    triBox(g, t, bx);
    for (int k = 0; k < 3; k++) {
        a[k] = cellOf(g, k, bx[k]);
        b[k] = cellOf(g, k, bx[3 + k]);
    }
}

// The float nearest to x on its low side (at most x), and on its high side (at least x): a box
// rounded so outward still holds what the exact box holds.
float floatBelow(double x) {
    const float f = static_cast<float>(x);
    return static_cast<double>(f) > x ? std::nextafter(f, -HUGE_VALF) : f;
}

float floatAbove(double x) {
    const float f = static_cast<float>(x);
    return static_cast<double>(f) < x ? std::nextafter(f, HUGE_VALF) : f;
}

// The bits of x (below 2^21) spread to every third place.
uint64_t spread(uint64_t x) {
    x &= 0x1fffff;
    x = (x | x << 32) & 0x1f00000000ffffull;
    x = (x | x << 16) & 0x1f0000ff0000ffull;
    x = (x | x << 8) & 0x100f00f00f00f00full;
    x = (x | x << 4) & 0x10c30c30c30c30c3ull;
    x = (x | x << 2) & 0x1249249249249249ull;
    return x;
}

// The key of cell (i, j, k): its indices' bits interleaved, so that cells in key order run
// through space along a Z curve and any range of keys with a common prefix fills a box.
uint64_t cellKey(int i, int j, int k) {
    return spread(at(i)) | spread(at(j)) << 1 | spread(at(k)) << 2;
}

// A mix of the bits of a cell key, for the hash table of the kept cells.
uint64_t hashOf(uint64_t key) {
    key ^= key >> 31;
    key *= 0x9E3779B97F4A7C15ull;
    return key ^ (key >> 29);
}

struct Entry {
    uint64_t key;  // cell key
    int tri;       // triangle number
};

// Sorts the entries by key, keeping the order of entries with equal keys (an LSD radix sort over
// the key bits in use).
void sortByKey(std::vector<Entry>* e) {
    uint64_t all = 0;
    for (const Entry& x : *e) all |= x.key;
    std::vector<Entry> other(e->size());
    const int digit = 11;
    std::vector<size_t> count((size_t{1} << digit) + 1);
    for (int shift = 0; shift < 64 && (all >> shift) != 0; shift += digit) {
        std::fill(count.begin(), count.end(), 0);
        const uint64_t mask = (uint64_t{1} << digit) - 1;
        for (const Entry& x : *e) count[((x.key >> shift) & mask) + 1]++;
        for (size_t d = 1; d < count.size(); d++) count[d] += count[d - 1];
        for (const Entry& x : *e) other[count[(x.key >> shift) & mask]++] = x;
        e->swap(other);
    }
}

// Puts the grid's triangles in the order of the keys of the cells that their boxes' low corners
// lie in (equal keys in the order given), moving them within grid->tri, and fills order and place.
void storeInCellOrder(TriGrid* g) {
    const int nt = g->ntri;
    std::vector<Entry> e(at(nt));
    for (int t = 0; t < nt; t++) {
        int a[3], b[3];
        cellRange(*g, t, a, b);
        e[at(t)] = {cellKey(a[0], a[1], a[2]), t};
    }
    sortByKey(&e);
    g->order.resize(at(nt));
    g->place.resize(at(nt));
    for (int s = 0; s < nt; s++) {
        g->order[at(s)] = e[at(s)].tri;
        g->place[at(e[at(s)].tri)] = s;
    }
    std::vector<Entry>().swap(e);
    // Stored triangle s takes the corners of triangle order[s]: each cycle of the permutation is
    // walked once, with one triangle aside.
    std::vector<bool> done(at(nt), false);
    for (int s = 0; s < nt; s++) {
        if (done[at(s)]) continue;
        double aside[9];
        std::copy_n(&g->tri[9 * at(s)], 9, aside);
        int j = s;
        for (;;) {
            done[at(j)] = true;
            const int k = g->order[at(j)];
            if (k == s) {
                std::copy_n(aside, 9, &g->tri[9 * at(j)]);
                break;
            }
            std::copy_n(&g->tri[9 * at(k)], 9, &g->tri[9 * at(j)]);
            j = k;
        }
    }
}

// The squared distance of p from the box lo..hi (0 inside). Without branches: a side that p lies
// within adds a zero, which leaves the sum as it is.
template <class T>
inline double boxDist2(const double p[3], const T* lo, const T* hi) {
    double s2 = 0.0;
    for (int k = 0; k < 3; k++) {
        const double below = static_cast<double>(lo[k]) - p[k];
        const double above = p[k] - static_cast<double>(hi[k]);
        double g = below > above ? below : above;
        g = g > 0.0 ? g : 0.0;
        s2 += g * g;
    }
    return s2;
}

// The box of kept cells first .. last - 1 of the grid.
void cellsBox(const TriGrid& g, int first, int last, double box[6]) {
    int a[3] = {g.n[0], g.n[1], g.n[2]}, b[3] = {0, 0, 0};
    for (int c = first; c < last; c++)
        for (int k = 0; k < 3; k++) {
            a[k] = std::min(a[k], g.cellIjk[3 * at(c) + at(k)]);
            b[k] = std::max(b[k], g.cellIjk[3 * at(c) + at(k)]);
        }
    for (int k = 0; k < 3; k++) {
        box[k] = g.lo[k] + a[k] * g.h;
        box[3 + k] = g.lo[k] + (b[k] + 1) * g.h;
    }
}

// Cells a leaf of the tree holds at most.
constexpr int kLeafCells = 4;

// Makes node v the tree over kept cells first .. last - 1 (keys in increasing order): a leaf for
// a few cells, else split where the highest key bit that differs over the range turns on.
void buildNode(TriGrid* g, const std::vector<uint64_t>& keys, int v, int first, int last) {
    cellsBox(*g, first, last, g->node[at(v)].box);
    if (last - first <= kLeafCells) {
        g->node[at(v)].first = first;
        g->node[at(v)].count = last - first;
        return;
    }
    const uint64_t diff = keys[at(first)] ^ keys[at(last - 1)];
    int bit = 63;
    while (bit > 0 && ((diff >> bit) & 1u) == 0) bit--;
    const uint64_t top = keys[at(first)] >> (bit + 1) << (bit + 1) | uint64_t{1} << bit;
    const int mid = static_cast<int>(
        std::lower_bound(keys.begin() + first, keys.begin() + last, top) - keys.begin());
    const int child = static_cast<int>(g->node.size());
    g->node.resize(g->node.size() + 2);
    g->node[at(v)].first = child;
    g->node[at(v)].count = 0;
    buildNode(g, keys, child, first, mid);
    buildNode(g, keys, child + 1, mid, last);
}

}  // namespace

namespace {

// mathDistPntTri, except that a triangle whose plane lies farther from p than the square root of
// reach2 gives HUGE_VAL without its edges being measured (its distance is at least that from its
// plane). The distance, when given, is mathDistPntTri's to the bit.
inline double distPntTriWithin(const double p[3], const double a[3], const double b[3],
                               const double c[3], double reach2) {
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                         ab[0] * ac[1] - ab[1] * ac[0]};
    const double nn = dot(n, n);
    if (nn > 1e-100) {
        // The foot on the triangle's plane lies inside when it lies on the inner side of each
        // edge; then the distance is that from the plane.
        const double ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
        const double t = dot(ap, n) / nn;
        if (t * t * nn > reach2) return HUGE_VAL;
        const double f[3] = {p[0] - t * n[0], p[1] - t * n[1], p[2] - t * n[2]};
        const double* corner[3] = {a, b, c};
        bool inside = true;
        double beyond =
            0.0;  // when outside: the square of the foot's distance from that edge's line
        for (int k = 0; k < 3 && inside; k++) {
            const double* u = corner[k];
            const double* v = corner[(k + 1) % 3];
            const double e[3] = {v[0] - u[0], v[1] - u[1], v[2] - u[2]};
            const double w[3] = {f[0] - u[0], f[1] - u[1], f[2] - u[2]};
            const double x[3] = {e[1] * w[2] - e[2] * w[1], e[2] * w[0] - e[0] * w[2],
                                 e[0] * w[1] - e[1] * w[0]};
            const double side = dot(x, n);
            inside = side >= 0.0;
            const double den = dot(e, e) * nn;
            if (!inside && den > 1e-200) beyond = side * side / den;
        }
        if (inside) return std::fabs(t) * std::sqrt(nn);
        // The triangle lies on the inner side of that edge's line in its plane: p lies at least
        // as far from it as from the plane and the line together.
        const double low = t * t * nn + beyond;
        if (low > reach2 && low < HUGE_VAL) return HUGE_VAL;
    }
    return std::min({distSegment(p, a, b), distSegment(p, b, c), distSegment(p, c, a)});
}

}  // namespace

double mathDistPntTri(const double p[3], const double a[3], const double b[3], const double c[3]) {
    return distPntTriWithin(p, a, b, c, HUGE_VAL);
}

int mathBuildTriGrid(int nt, const double* corners, TriGrid* grid) {
    *grid = TriGrid{};
    if (nt < 0) return 1;
    std::vector<double> tri;
    if (nt > 0) tri.assign(corners, corners + 9 * at(nt));
    return mathBuildTriGridFrom(&tri, grid);
}

int mathBuildTriGridFrom(std::vector<double>* corners, TriGrid* grid) {
    *grid = TriGrid{};
    if (corners->size() % 9 != 0 || corners->size() / 9 > static_cast<size_t>(INT32_MAX)) return 1;
    for (double x : *corners)
        if (!std::isfinite(x)) return 1;
    const int nt = static_cast<int>(corners->size() / 9);
    grid->ntri = nt;
    grid->tri.swap(*corners);
    std::vector<double>().swap(*corners);
    if (nt == 0) return 0;
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    double edges = 0.0;
    for (int t = 0; t < nt; t++) {
        const double* q = &grid->tri[9 * at(t)];
        for (int c = 0; c < 3; c++) {
            for (int k = 0; k < 3; k++) {
                lo[k] = std::min(lo[k], q[3 * c + k]);
                hi[k] = std::max(hi[k], q[3 * c + k]);
            }
            edges += dist(&q[3 * c], &q[3 * ((c + 1) % 3)]);
        }
    }
    // The cell side comes from the triangles' size, not from their box, so that a far piece
    // only adds the cells it occupies; it is held to at most a million cells along an axis (cell
    // keys stay within 63 bits) and enlarged when large triangles would meet too many cells.
    const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 1e-10});
    double h = std::max(2.0 * edges / (3.0 * nt), 1e-6 * extent);
    for (int k = 0; k < 3; k++) grid->lo[k] = lo[k];
    const double cap = 8.0 * nt + 1024.0;
    double entries = 0.0;
    for (;;) {
        grid->h = h;
        cellCounts(lo, hi, h, grid->n);
        entries = 0.0;
        for (int t = 0; t < nt && entries <= cap; t++) {
            int a[3], b[3];
            cellRange(*grid, t, a, b);
            entries += (b[0] - a[0] + 1.0) * (b[1] - a[1] + 1.0) * (b[2] - a[2] + 1.0);
        }
        if (entries <= cap) break;
        h *= 1.25;
    }
    storeInCellOrder(grid);
    // Every (cell, triangle) pair, sorted by cell key with the triangles in increasing order.
    std::vector<Entry> entry;
    entry.reserve(static_cast<size_t>(entries));
    for (int t = 0; t < nt; t++) {
        int a[3], b[3];
        cellRange(*grid, t, a, b);
        for (int k = a[2]; k <= b[2]; k++)
            for (int j = a[1]; j <= b[1]; j++)
                for (int i = a[0]; i <= b[0]; i++) entry.push_back({cellKey(i, j, k), t});
    }
    sortByKey(&entry);
    std::vector<uint64_t>& keys = grid->cellKey;
    grid->cellTris.resize(entry.size());
    for (size_t e = 0; e < entry.size(); e++) {
        if (e == 0 || entry[e].key != entry[e - 1].key) {
            keys.push_back(entry[e].key);
            grid->cellStart.push_back(static_cast<int>(e));
        }
        grid->cellTris[e] = entry[e].tri;
    }
    grid->cellStart.push_back(static_cast<int>(entry.size()));
    std::vector<Entry>().swap(entry);
    // Each entry's triangle box beside it.
    grid->cellBox.resize(6 * grid->cellTris.size());
    for (size_t e = 0; e < grid->cellTris.size(); e++) {
        double bx[6];
        triBox(*grid, grid->cellTris[e], bx);
        float* f = &grid->cellBox[6 * e];
        for (int k = 0; k < 3; k++) {
            f[k] = floatBelow(bx[k]);
            f[3 + k] = floatAbove(bx[3 + k]);
        }
    }
    // Each kept cell's indices, taken back out of its key.
    const int ncell = static_cast<int>(keys.size());
    grid->cellIjk.resize(3 * keys.size());
    for (int c = 0; c < ncell; c++) {
        uint64_t x[3] = {0, 0, 0};
        for (int b = 0; b < 21; b++)
            for (int k = 0; k < 3; k++) x[k] |= ((keys[at(c)] >> (3 * b + k)) & 1u) << b;
        for (int k = 0; k < 3; k++) grid->cellIjk[3 * at(c) + at(k)] = static_cast<int>(x[k]);
    }
    // The kept cells by key, open addressed, at most half full.
    size_t slots = 16;
    while (slots < 2 * keys.size()) slots *= 2;
    grid->cellHash.assign(slots, -1);
    for (int c = 0; c < ncell; c++) {
        uint64_t s = hashOf(keys[at(c)]) & (slots - 1);
        while (grid->cellHash[s] >= 0) s = (s + 1) & (slots - 1);
        grid->cellHash[s] = c;
    }
    grid->node.reserve(2 * keys.size() / kLeafCells + 2);
    grid->node.resize(1);
    buildNode(grid, keys, 0, 0, ncell);
    return 0;
}

namespace {

// Looks at the triangles of kept cell c for one nearer than *best (or as near and lower than
// *tri), passing over those whose box lies farther than reach2(*best) allows.
template <class Reach>
void searchCell(const TriGrid& grid, const double p[3], int c, Reach reach2, double* best,
                int* tri) {
    const int end = grid.cellStart[at(c) + 1];
    for (int x = grid.cellStart[at(c)]; x < end; x++) {
        const float* bx = &grid.cellBox[6 * at(x)];
        if (boxDist2(p, bx, bx + 3) > reach2(*best)) continue;
        const int t = grid.cellTris[at(x)];
        const double* q = &grid.tri[9 * at(t)];
        const double d = distPntTriWithin(p, q, q + 3, q + 6, reach2(*best));
        if (d < *best || (d == *best && *tri >= 0 && grid.order[at(t)] < grid.order[at(*tri)])) {
            *best = d;
            *tri = t;
        }
    }
}

// The kept cell (i, j, k), or -1 when no triangle's box meets it.
int findCell(const TriGrid& grid, int i, int j, int k) {
    const uint64_t key = cellKey(i, j, k);
    const uint64_t mask = grid.cellHash.size() - 1;
    for (uint64_t s = hashOf(key) & mask; grid.cellHash[s] >= 0; s = (s + 1) & mask)
        if (grid.cellKey[at(grid.cellHash[s])] == key) return grid.cellHash[s];
    return -1;
}

}  // namespace

double mathNearestTri(const TriGrid& grid, const double p[3], int hint, int* tri) {
    int found = -1;
    if (tri == nullptr) tri = &found;
    *tri = -1;
    if (grid.ntri == 0 || grid.node.empty()) return 1e100;
    double best = 1e100;
    if (hint >= 0 && hint < grid.ntri) {
        const int s = grid.place[at(hint)];
        const double* q = &grid.tri[9 * at(s)];
        best = mathDistPntTri(p, q, q + 3, q + 6);
        *tri = s;
    }
    // A box is passed over only when it lies farther than the nearest triangle found by more than
    // the rounding of its distance, so that a triangle exactly as near as the best (a lower
    // number among equals) is never missed. Distances of boxes are compared squared.
    const double slack = 1e-9 * grid.h;
    auto reach2 = [slack](double b) {
        const double r = b + 1e-12 * b + slack;
        return r * r;
    };
    // First the cells about p's cell (the nearest cell of the grid when p lies outside it), one
    // ring at a time: when every triangle found lies nearer than the sides of the block of cells
    // searched, no other cell can hold one as near. A side on the grid's border does not count:
    // no triangle lies beyond it. Most points near the triangles end here.
    int ijk[3];
    for (int k = 0; k < 3; k++) ijk[k] = cellOf(grid, k, p[k]);
    const int own = findCell(grid, ijk[0], ijk[1], ijk[2]);
    if (own >= 0) searchCell(grid, p, own, reach2, &best, tri);
    for (int ring = 0; ring < 2; ring++) {
        if (ring == 1) {
            for (int dk = -1; dk <= 1; dk++)
                for (int dj = -1; dj <= 1; dj++)
                    for (int di = -1; di <= 1; di++) {
                        const int c[3] = {ijk[0] + di, ijk[1] + dj, ijk[2] + dk};
                        if ((di == 0 && dj == 0 && dk == 0) || c[0] < 0 || c[1] < 0 || c[2] < 0 ||
                            c[0] >= grid.n[0] || c[1] >= grid.n[1] || c[2] >= grid.n[2])
                            continue;
                        double cube[6];
                        for (int k = 0; k < 3; k++) {
                            cube[k] = grid.lo[k] + c[k] * grid.h;
                            cube[3 + k] = cube[k] + grid.h;
                        }
                        if (boxDist2(p, cube, cube + 3) > reach2(best)) continue;
                        const int cell = findCell(grid, c[0], c[1], c[2]);
                        if (cell >= 0) searchCell(grid, p, cell, reach2, &best, tri);
                    }
        }
        double wall = 1e100;  // p's distance from the nearest side of the block that counts
        for (int k = 0; k < 3; k++) {
            const int a = std::max(ijk[k] - ring, 0), b = std::min(ijk[k] + ring, grid.n[k] - 1);
            if (a > 0) wall = std::min(wall, p[k] - (grid.lo[k] + a * grid.h));
            if (b < grid.n[k] - 1) wall = std::min(wall, grid.lo[k] + (b + 1) * grid.h - p[k]);
        }
        if (best + 1e-12 * best + 2.0 * slack < wall) {
            if (*tri >= 0) *tri = grid.order[at(*tri)];
            return best;
        }
    }
    struct Item {
        double d2;
        int v;
    };
    // The tree, nearest child last so that it is taken first; the depth is below 64 (one key bit
    // per level), so the stack holds at most two nodes per level.
    Item stack[160];
    int top = 0;
    stack[top++] = {boxDist2(p, grid.node[0].box, grid.node[0].box + 3), 0};
    while (top > 0) {
        const Item item = stack[--top];
        if (item.d2 > reach2(best)) continue;
        const TriGridNode& nd = grid.node[at(item.v)];
        if (nd.count == 0) {
            const TriGridNode& a = grid.node[at(nd.first)];
            const TriGridNode& b = grid.node[at(nd.first) + 1];
            const double da = boxDist2(p, a.box, a.box + 3), db = boxDist2(p, b.box, b.box + 3);
            if (da <= db) {
                stack[top++] = {db, nd.first + 1};
                stack[top++] = {da, nd.first};
            } else {
                stack[top++] = {da, nd.first};
                stack[top++] = {db, nd.first + 1};
            }
            continue;
        }
        for (int c = nd.first; c < nd.first + nd.count; c++) {
            double cube[6];
            for (int k = 0; k < 3; k++) {
                cube[k] = grid.lo[k] + grid.cellIjk[3 * at(c) + at(k)] * grid.h;
                cube[3 + k] = cube[k] + grid.h;
            }
            if (boxDist2(p, cube, cube + 3) > reach2(best)) continue;
            searchCell(grid, p, c, reach2, &best, tri);
        }
    }
    if (*tri >= 0) *tri = grid.order[at(*tri)];
    return best;
}

namespace {

// Points a leaf of a point tree holds at most.
constexpr int kPointLeaf = 8;

// Makes node v of the tree over stored points first .. last - 1 (given by number in ids), their
// coordinates taken from xyz as given.
void buildPointNode(PointTree* t, const double* xyz, std::vector<int>* ids, int v, int first,
                    int last) {
    PointTreeNode node;
    for (int k = 0; k < 3; k++) {
        node.lo[k] = HUGE_VAL;
        node.hi[k] = -HUGE_VAL;
    }
    for (int i = first; i < last; i++)
        for (int k = 0; k < 3; k++) {
            const double x = xyz[3 * at((*ids)[at(i)]) + at(k)];
            node.lo[k] = std::min(node.lo[k], x);
            node.hi[k] = std::max(node.hi[k], x);
        }
    if (last - first <= kPointLeaf) {
        node.first = first;
        node.count = last - first;
        t->node[at(v)] = node;
        return;
    }
    int axis = 0;
    for (int k = 1; k < 3; k++)
        if (node.hi[k] - node.lo[k] > node.hi[axis] - node.lo[axis]) axis = k;
    const int mid = first + (last - first) / 2;
    std::nth_element(ids->begin() + first, ids->begin() + mid, ids->begin() + last,
                     [&](int a, int b) {
                         const double xa = xyz[3 * at(a) + at(axis)];
                         const double xb = xyz[3 * at(b) + at(axis)];
                         return xa < xb || (xa == xb && a < b);
                     });
    const int child = static_cast<int>(t->node.size());
    t->node.resize(t->node.size() + 2);
    node.first = child;
    node.count = 0;
    t->node[at(v)] = node;
    buildPointNode(t, xyz, ids, child, first, mid);
    buildPointNode(t, xyz, ids, child + 1, mid, last);
}

// The square of p's distance from the box of a node, summed as a point's square is: each term is
// the square of a difference no larger than any of the box's points' (rounding keeps that order),
// so the square is never above a point's in the box.
double pointBoxSquare(const PointTreeNode& node, const double p[3]) {
    double e[3];
    for (int k = 0; k < 3; k++)
        e[k] = p[k] < node.lo[k] ? node.lo[k] - p[k] : p[k] > node.hi[k] ? node.hi[k] - p[k] : 0.0;
    return e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
}

// The square of stored point i's distance from p.
double pointSquare(const PointTree& t, int i, const double p[3]) {
    const double* x = &t.xyz[3 * at(i)];
    const double e[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
    return e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
}

}  // namespace

void mathBuildPointTree(int np, const double* xyz, PointTree* tree) {
    *tree = PointTree{};
    std::vector<int> ids;
    for (int i = 0; i < np; i++)
        if (std::isfinite(xyz[3 * at(i)]) && std::isfinite(xyz[3 * at(i) + 1]) &&
            std::isfinite(xyz[3 * at(i) + 2]))
            ids.push_back(i);
    const int n = static_cast<int>(ids.size());
    tree->npoint = n;
    if (n == 0) return;
    tree->node.reserve(at(2 * (n / kPointLeaf + 1) + 1));
    tree->node.resize(1);
    buildPointNode(tree, xyz, &ids, 0, 0, n);
    tree->id = ids;
    tree->xyz.resize(3 * at(n));
    for (int i = 0; i < n; i++) std::copy_n(&xyz[3 * at(ids[at(i)])], 3, &tree->xyz[3 * at(i)]);
}

int mathNearestPoint(const PointTree& tree, const double p[3], double* square) {
    int best = -1;
    double b = 1e300;
    if (!tree.node.empty()) {
        // Nearest box first; a box whose square exceeds the least square found holds no point as
        // near. The tree's depth stays below 40 (it halves its points per level).
        int stack[80];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const PointTreeNode& node = tree.node[at(stack[--top])];
            if (pointBoxSquare(node, p) > b) continue;
            if (node.count == 0) {
                const double qa = pointBoxSquare(tree.node[at(node.first)], p);
                const double qb = pointBoxSquare(tree.node[at(node.first) + 1], p);
                stack[top++] = qa <= qb ? node.first + 1 : node.first;
                stack[top++] = qa <= qb ? node.first : node.first + 1;
                continue;
            }
            for (int i = node.first; i < node.first + node.count; i++) {
                const double q = pointSquare(tree, i, p);
                const int k = tree.id[at(i)];
                if (q < b || (q == b && best >= 0 && k < best)) {
                    b = q;
                    best = k;
                }
            }
        }
    }
    *square = b;
    return best;
}

void mathPointsWithin(const PointTree& tree, const double p[3], double reach,
                      std::vector<std::pair<double, int>>* out) {
    if (tree.node.empty()) return;
    int stack[80];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const PointTreeNode& node = tree.node[at(stack[--top])];
        if (!(std::sqrt(pointBoxSquare(node, p)) < reach)) continue;
        if (node.count == 0) {
            stack[top++] = node.first;
            stack[top++] = node.first + 1;
            continue;
        }
        for (int i = node.first; i < node.first + node.count; i++) {
            const double d = std::sqrt(pointSquare(tree, i, p));
            if (d < reach) out->push_back({d, tree.id[at(i)]});
        }
    }
}

#include "mesh/weld.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/trace.h"

// The double routines and their single-precision twins share one template; Prec<T> holds the
// few places where they differ.
template <class T>
struct Prec;

template <>
struct Prec<double> {
    // Whether b lies within t of a.
    static bool within(const double* a, const double* b, double t) {
        double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        double s = dx * dx + dy * dy + dz * dz;
        return t > (s > 1e-100 ? std::sqrt(s) : 0.0);
    }
    static double distance(const double* a, const double* b) {
        double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        double s = dx * dx + dy * dy + dz * dz;
        return s > 1e-100 ? std::sqrt(s) : 0.0;
    }
    // Cell length of the weld grid for nc corners with box volume v.
    static double cellLength(double t, double v, int nc) {
        return std::fmax(5.0 * t, 0.5 * std::cbrt(v / nc));
    }
};

template <>
struct Prec<float> {
    static double distance(const float* a, const float* b) {
        float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        double s = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy +
                   static_cast<double>(dz) * dz;
        return s > 1e-100 ? std::sqrt(s) : 0.0;
    }
    static bool within(const float* a, const float* b, float t) {
        return t > static_cast<float>(distance(a, b));
    }
    static float cellLength(float t, float v, int nc) {
        return std::fmax(10.0f * t, std::cbrt(v / static_cast<float>(nc)));
    }
};

// Most cells a grid may hold per point; larger grids get longer cells.
static const double kCellsPerPoint = 4.0;
// Most cells of any grid, so that cell numbers stay well inside int.
static const double kMaxCells = 1073741824.0;

template <class T>
static int boxOf(int n, const T* pnts, T box[6]) {
    for (int k = 0; k < 3; k++) {
        box[k] = n > 0 ? pnts[k] : T(0);
        box[3 + k] = box[k];
    }
    for (int64_t i = 1; i < n; i++) {
        const T* p = pnts + 3 * i;
        for (int k = 0; k < 3; k++) {
            if (p[k] < box[k]) box[k] = p[k];
            if (p[k] > box[3 + k]) box[3 + k] = p[k];
        }
    }
    return 0;
}

int pntsBoxCld(int n, const double* pnts, double box[6]) {
    TraceFrame frame(190027, "pntsBoxCld");
    return boxOf(n, pnts, box);
}

int spntsBoxCld(int n, const float* pnts, float box[6]) {
    TraceFrame frame(190027, "spntsBoxCld");
    return boxOf(n, pnts, box);
}

static int boxCld(int n, const double* pnts, double box[6]) {
    return pntsBoxCld(n, pnts, box);
}

static int boxCld(int n, const float* pnts, float box[6]) {
    return spntsBoxCld(n, pnts, box);
}

// Cells along an axis of extent e with cells at least len long: trunc(e / len), at least 1;
// a huge value when that count cannot be a cell count (the caller then enlarges len).
static double cellsAlong(double e, double len) {
    double q = e / len;
    if (!(q >= 1.0)) return 1.0;  // also a zero or unusable extent: one cell
    if (!(q < kMaxCells)) return kMaxCells * 2.0;
    return std::trunc(q);
}

// Axis cell size of a grid axis from its widened box and node count, in the grid's precision.
template <class T>
static double axisCellSize(double lo, double hi, int nodes) {
    T e = static_cast<T>(hi) - static_cast<T>(lo);
    return static_cast<double>(e / static_cast<T>(nodes - 1));
}

// Index along an axis of cell size d: trunc(q) held to 0 .. top (also for unusable q).
static int64_t clampIndex(double q, int64_t top) {
    if (!(q > 0.0)) return 0;
    if (q >= static_cast<double>(top)) return top;
    return static_cast<int64_t>(q);
}

struct GridFrame {
    double lo[3];    // widened box minimum per axis
    double d[3];     // axis cell size
    int64_t top[3];  // largest cell index per axis (nodes - 2)
};

static GridFrame frameOf(const BoxCloud& cld, bool single) {
    GridFrame g{};
    const double lo[3] = {cld.xmin, cld.ymin, cld.zmin}, hi[3] = {cld.xmax, cld.ymax, cld.zmax};
    const int nodes[3] = {cld.nx, cld.ny, cld.nz};
    for (int k = 0; k < 3; k++) {
        g.lo[k] = lo[k];
        g.d[k] = single ? axisCellSize<float>(lo[k], hi[k], nodes[k])
                        : axisCellSize<double>(lo[k], hi[k], nodes[k]);
        g.top[k] = nodes[k] - 2;
    }
    return g;
}

template <class T>
static int genBoxGrid(int n, const T* pnts, T len, BoxCloud* cld) {
    T box[6];
    boxCld(n, pnts, box);
    // Enlarge the cell length until the grid holds at most kCellsPerPoint cells per point.
    double cap = std::fmin(kMaxCells, std::fmax(1.0, kCellsPerPoint * n));
    if (!(len > T(0)) || !std::isfinite(static_cast<double>(len))) len = T(0);
    for (int k = 0; k < 3; k++) {
        // A length under extent / cap cannot fit; start from there.
        T e = box[3 + k] - box[k];
        T least = static_cast<T>(static_cast<double>(e) / cap);
        if (std::isfinite(static_cast<double>(least)) && least > len) len = least;
    }
    if (!(len > T(0))) len = T(1);
    for (int guard = 0; guard < 4096; guard++) {
        double cells = 1.0;
        for (int k = 0; k < 3; k++)
            cells *= cellsAlong(static_cast<double>(box[3 + k] - box[k] + len), len);
        if (cells <= cap) break;
        T longer = static_cast<T>(len * T(1.25));
        if (!std::isfinite(static_cast<double>(longer))) break;
        len = longer;
    }
    T half = len / T(2);
    T wide[6];
    for (int k = 0; k < 3; k++) {
        wide[k] = box[k] - half;
        wide[3 + k] = box[3 + k] + half;
    }
    cld->xmin = wide[0];
    cld->ymin = wide[1];
    cld->zmin = wide[2];
    cld->xmax = wide[3];
    cld->ymax = wide[4];
    cld->zmax = wide[5];
    int nodes[3];
    for (int k = 0; k < 3; k++) {
        double e = static_cast<double>(wide[3 + k] - wide[k]);
        double cells = cellsAlong(e, static_cast<double>(len));
        nodes[k] = cells > cap ? 2 : static_cast<int>(cells) + 1;  // unusable extents: 1 cell
    }
    cld->nx = nodes[0];
    cld->ny = nodes[1];
    cld->nz = nodes[2];
    if (static_cast<double>(nodes[0] - 1) * (nodes[1] - 1) * (nodes[2] - 1) > kMaxCells) return 4;
    GridFrame g = frameOf(*cld, sizeof(T) == sizeof(float));
    int64_t sx = cld->nx - 1, sxy = sx * (cld->ny - 1);
    int64_t ncell = sxy * (cld->nz - 1);
    try {
        cld->cell.assign(static_cast<size_t>(n), 0);
        cld->start.assign(static_cast<size_t>(ncell), 0);
        cld->fill.assign(static_cast<size_t>(ncell), 0);
        cld->list.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        return 4;
    }
    for (int64_t j = 0; j < n; j++) {
        const T* p = pnts + 3 * j;
        int64_t ix = clampIndex((static_cast<double>(p[0]) - g.lo[0]) / g.d[0], g.top[0]);
        int64_t iy = clampIndex((static_cast<double>(p[1]) - g.lo[1]) / g.d[1], g.top[1]);
        int64_t iz = clampIndex((static_cast<double>(p[2]) - g.lo[2]) / g.d[2], g.top[2]);
        int c = static_cast<int>(ix + sx * iy + sxy * iz);
        cld->cell[j] = c;
        cld->fill[c]++;
    }
    int64_t total = 0;
    for (int64_t c = 0; c < ncell; c++) {
        cld->start[c] = static_cast<int>(total);
        total += cld->fill[c];
    }
    if (total != n) return 2;
    std::vector<int> count(cld->fill);
    for (int64_t c = 0; c < ncell; c++) cld->fill[c] = 0;
    for (int j = 0; j < n; j++) {
        int c = cld->cell[j];
        cld->list[cld->start[c] + cld->fill[c]] = j;
        cld->fill[c]++;
    }
    for (int64_t c = 0; c < ncell; c++)
        if (cld->fill[c] != count[c]) return 3;
    return 0;
}

int pntsGenBoxGrid(int n, const double* pnts, double len, BoxCloud* cld) {
    return genBoxGrid(n, pnts, len, cld);
}

int spntsGenBoxGrid(int n, const float* pnts, float len, BoxCloud* cld) {
    return genBoxGrid(n, pnts, len, cld);
}

// Calls visit(j) for every grid point j within t of p, cells with z outermost, then y, then x.
template <class T, class Visit>
static void scanNear(const T* pnts, const BoxCloud& cld, const GridFrame& g, const T* p, T t,
                     Visit&& visit) {
    int64_t lo[3], hi[3];
    for (int k = 0; k < 3; k++) {
        double pk = static_cast<double>(p[k]), tt = static_cast<double>(t);
        // A little beyond t on each side, so that no rounding can hide a point within t.
        double reach = tt * (1.0 + 1e-5) + 1e-12 * (std::fabs(pk) + std::fabs(g.lo[k]));
        lo[k] = clampIndex((pk - reach - g.lo[k]) / g.d[k], g.top[k]);
        hi[k] = clampIndex((pk + reach - g.lo[k]) / g.d[k], g.top[k]);
    }
    int64_t sx = cld.nx - 1, sxy = sx * (cld.ny - 1);
    for (int64_t iz = lo[2]; iz <= hi[2]; iz++) {
        for (int64_t iy = lo[1]; iy <= hi[1]; iy++) {
            int64_t row = sx * iy + sxy * iz;
            int first = cld.start[row + lo[0]];
            int last = cld.start[row + hi[0]] + cld.fill[row + hi[0]];
            for (int m = first; m < last; m++) {
                int j = cld.list[m];
                if (Prec<T>::within(p, pnts + 3 * static_cast<int64_t>(j), t)) visit(j);
            }
        }
    }
}

template <class T>
static int findBoxNear(const T* pnts, const BoxCloud& cld, const T p[3], T t, int* nfound,
                       std::vector<int>* found, std::vector<double>* dist) {
    GridFrame g = frameOf(cld, sizeof(T) == sizeof(float));
    found->clear();
    dist->clear();
    scanNear(pnts, cld, g, p, t, [&](int j) {
        found->push_back(j);
        dist->push_back(Prec<T>::distance(p, pnts + 3 * static_cast<int64_t>(j)));
    });
    *nfound = static_cast<int>(found->size());
    return 0;
}

int pntsFindBoxNear(const double* pnts, const BoxCloud& cld, const double p[3], double t,
                    int* nfound, std::vector<int>* found, std::vector<double>* dist) {
    return findBoxNear(pnts, cld, p, t, nfound, found, dist);
}

int spntsFindBoxNear(const float* pnts, const BoxCloud& cld, const float p[3], float t, int* nfound,
                     std::vector<int>* found, std::vector<double>* dist) {
    return findBoxNear(pnts, cld, p, t, nfound, found, dist);
}

// Direct comparison: each corner joins the earliest vertex within t, or founds a new one.
template <class T>
static int weldDirect(int nc, const T* pnts, T t, int* vnum, int* nvrtx, T* vrtx) {
    int nv = 0;
    for (int i = 0; i < nc; i++) {
        const T* p = pnts + 3 * i;
        int v = 0;
        while (v < nv && !Prec<T>::within(p, vrtx + 3 * v, t)) v++;
        if (v == nv) {
            for (int k = 0; k < 3; k++) vrtx[3 * nv + k] = p[k];
            nv++;
        }
        vnum[i] = v;
    }
    *nvrtx = nv;
    return 0;
}

// Grid weld: each corner still without a vertex founds one that every corner within t joins.
//
// Corners with the same coordinate bits are at distance 0 from each other and at equal distance
// from every other point, so they always join the same vertex, and only the first of them can
// found one. The weld therefore runs on the distinct points, in order of first occurrence, and
// gives every corner the vertex of its point: the numbering is that of the corner-by-corner rule.
// The points are found through a grid whose cells are hashed into buckets, so that only occupied
// cells cost memory whatever the box of the points.

// A hash of the coordinate bits of a point.
template <class T>
static uint64_t bitsHash(const T* p) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < 3; k++) {
        uint64_t b = 0;
        std::memcpy(&b, p + k, sizeof(T));
        h = (h ^ b) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    return h;
}

template <class T>
static bool sameBits(const T* a, const T* b) {
    return std::memcmp(a, b, 3 * sizeof(T)) == 0;
}

namespace {

// Open-addressing set of point numbers keyed by the coordinate bits of the points.
struct PointSet {
    std::vector<int> slot;  // point number, -1 when free
    uint64_t mask = 0;
    void reset(uint64_t size) {
        slot.assign(size, -1);
        mask = size - 1;
    }
};
}  // namespace

// The distinct points of nc corners in order of first occurrence into *uniq (3 per point), and
// the point of each corner into pointOf. Reserves room for every corner without touching it.
template <class T>
static void distinctPoints(int64_t nc, const T* pnts, std::vector<T>* uniq, int* pointOf) {
    uniq->reserve(3 * static_cast<size_t>(nc));
    PointSet set;
    uint64_t size = 1024;
    while (size < static_cast<uint64_t>(nc) / 4) size *= 2;
    set.reset(size);
    int64_t nu = 0;
    for (int64_t i = 0; i < nc; i++) {
        const T* p = pnts + 3 * i;
        uint64_t h = bitsHash(p) & set.mask;
        int u;
        while ((u = set.slot[h]) >= 0 && !sameBits(uniq->data() + 3 * static_cast<int64_t>(u), p))
            h = (h + 1) & set.mask;
        if (u < 0) {
            u = static_cast<int>(nu++);
            uniq->insert(uniq->end(), p, p + 3);
            set.slot[h] = u;
            if (2 * static_cast<uint64_t>(nu) > set.mask) {
                // Keep the set at most half full.
                set.reset(2 * (set.mask + 1));
                for (int64_t v = 0; v < nu; v++) {
                    uint64_t g = bitsHash(uniq->data() + 3 * v) & set.mask;
                    while (set.slot[g] >= 0) g = (g + 1) & set.mask;
                    set.slot[g] = static_cast<int>(v);
                }
            }
        }
        pointOf[i] = u;
    }
}

// Largest cell index per axis; the cell length is chosen so that finite points stay below it.
static const double kTopIndex = 1073741824.0;

// A grid of cells of length len from origin whose occupied cells are hashed into buckets.
struct HashGrid {
    double origin[3]{}, len = 1.0;
    uint64_t mask = 0;
    std::vector<int> start;  // per bucket: position in list of its first point; buckets + 1
    std::vector<int> list;   // point numbers grouped by bucket
    // Cell index along axis k of coordinate x: trunc((x - origin) / len), held to 0 .. top
    // (also for values that are not finite numbers).
    int64_t index(int k, double x) const {
        double q = (x - origin[k]) / len;
        if (!(q > 0.0)) return 0;
        if (q >= kTopIndex) return static_cast<int64_t>(kTopIndex);
        return static_cast<int64_t>(q);
    }
    uint64_t bucket(int64_t ix, int64_t iy, int64_t iz) const {
        uint64_t h = static_cast<uint64_t>(ix) * 0x9E3779B97F4A7C15ull ^
                     static_cast<uint64_t>(iy) * 0xC2B2AE3D27D4EB4Full ^
                     static_cast<uint64_t>(iz) * 0x165667B19E3779F9ull;
        return (h ^ (h >> 29)) & mask;
    }
};

// The median edge length of the facets whose corners are the nc points (3 per facet), over at
// most about 30000 facets taken at even steps: the spacing of the points on the surface they
// sample, whatever their box.
template <class T>
static double medianEdge(int64_t nc, const T* pnts) {
    const int64_t nf = nc / 3;
    const int64_t step = nf / 30000 + 1;
    std::vector<double> len;
    len.reserve(static_cast<size_t>(3 * (nf / step + 1)));
    for (int64_t f = 0; f < nf; f += step)
        for (int k = 0; k < 3; k++) {
            const T* a = pnts + 9 * f + 3 * k;
            const T* b = pnts + 9 * f + 3 * ((k + 1) % 3);
            double s = 0.0;
            for (int x = 0; x < 3; x++) {
                const double d = static_cast<double>(b[x]) - static_cast<double>(a[x]);
                s += d * d;
            }
            if (std::isfinite(s)) len.push_back(std::sqrt(s));
        }
    if (len.empty()) return 0.0;
    std::nth_element(len.begin(), len.begin() + static_cast<std::ptrdiff_t>(len.size() / 2),
                     len.end());
    return len[len.size() / 2];
}

template <class T>
static void buildHashGrid(int64_t n, const T* pnts, T t, double spacing, HashGrid* g) {
    // The box of the finite points.
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    for (int64_t j = 0; j < n; j++) {
        const T* p = pnts + 3 * j;
        if (!std::isfinite(static_cast<double>(p[0])) ||
            !std::isfinite(static_cast<double>(p[1])) || !std::isfinite(static_cast<double>(p[2])))
            continue;
        for (int k = 0; k < 3; k++) {
            double x = static_cast<double>(p[k]);
            if (!any || x < lo[k]) lo[k] = x;
            if (!any || x > hi[k]) hi[k] = x;
        }
        any = true;
    }
    // Cells about twice the tolerance, or half the spacing of the points when that is longer, and
    // never so short that an axis holds more than kTopIndex cells. The spacing is the lesser of
    // the mean spacing in their box and the facets' median edge: a far piece widens the box
    // without spreading the points of the rest, so the box alone would crowd them into a few cells.
    double v = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
    double len = 0.5 * std::cbrt(v / static_cast<double>(n > 0 ? n : 1));
    if (spacing > 0.0 && 0.5 * spacing < len) len = 0.5 * spacing;
    double tt = static_cast<double>(t);
    if (std::isfinite(tt) && 2.0 * tt > len) len = 2.0 * tt;
    for (int k = 0; k < 3; k++) len = std::fmax(len, (hi[k] - lo[k]) / (0.5 * kTopIndex));
    if (!(len > 0.0) || !std::isfinite(len)) len = 1.0;
    for (int k = 0; k < 3; k++) g->origin[k] = lo[k];
    g->len = len;
    uint64_t buckets = 1024;
    while (buckets < static_cast<uint64_t>(n)) buckets *= 2;
    g->mask = buckets - 1;
    std::vector<int> bucketOf(static_cast<size_t>(n));
    g->start.assign(buckets + 1, 0);
    for (int64_t j = 0; j < n; j++) {
        const T* p = pnts + 3 * j;
        uint64_t b = g->bucket(g->index(0, static_cast<double>(p[0])),
                               g->index(1, static_cast<double>(p[1])),
                               g->index(2, static_cast<double>(p[2])));
        bucketOf[j] = static_cast<int>(b);
        g->start[b + 1]++;
    }
    for (uint64_t b = 0; b < buckets; b++) g->start[b + 1] += g->start[b];
    g->list.resize(static_cast<size_t>(n));
    // Filled from the back, so that each bucket's points end up in increasing order.
    for (int64_t j = n - 1; j >= 0; j--) {
        int b = bucketOf[j];
        g->list[--g->start[b + 1]] = static_cast<int>(j);
    }
    // start[b + 1] was moved down to the first point of bucket b: shift back by one bucket.
    for (uint64_t b = 0; b < buckets; b++) g->start[b] = g->start[b + 1];
    g->start[buckets] = static_cast<int>(n);
}

// Calls visit(j) for every point j within t of p (a point may be visited more than once when two
// cells share a bucket). The cells searched reach a little beyond t on each side, so that no
// rounding of the distance can hide a point within t.
template <class T, class Visit>
static void hashScanNear(const T* pnts, const HashGrid& g, const T* p, T t, Visit&& visit) {
    int64_t lo[3], hi[3];
    for (int k = 0; k < 3; k++) {
        double pk = static_cast<double>(p[k]), tt = static_cast<double>(t);
        double reach = tt * (1.0 + 1e-5) + 1e-12 * (std::fabs(pk) + std::fabs(g.origin[k]));
        lo[k] = g.index(k, pk - reach);
        hi[k] = g.index(k, pk + reach);
    }
    // A search wider than the grid has buckets (a tolerance far beyond the cell length) looks at
    // every point once instead.
    double cells = 1.0;
    for (int k = 0; k < 3; k++) cells *= static_cast<double>(hi[k] - lo[k] + 1);
    if (cells > static_cast<double>(g.mask + 1)) {
        for (int j : g.list)
            if (Prec<T>::within(p, pnts + 3 * static_cast<int64_t>(j), t)) visit(j);
        return;
    }
    for (int64_t iz = lo[2]; iz <= hi[2]; iz++)
        for (int64_t iy = lo[1]; iy <= hi[1]; iy++)
            for (int64_t ix = lo[0]; ix <= hi[0]; ix++) {
                uint64_t b = g.bucket(ix, iy, iz);
                for (int m = g.start[b]; m < g.start[b + 1]; m++) {
                    int j = g.list[m];
                    if (Prec<T>::within(p, pnts + 3 * static_cast<int64_t>(j), t)) visit(j);
                }
            }
}

template <class T>
static int weldGrid(int64_t nc, const T* pnts, T t, int* vnum, int* nvrtx, T* vrtx) {
    std::vector<T> uniq;
    std::vector<int> vertexOf;
    HashGrid g;
    try {
        distinctPoints(nc, pnts, &uniq, vnum);
        int64_t nu = static_cast<int64_t>(uniq.size() / 3);
        buildHashGrid(nu, uniq.data(), t, medianEdge(nc, pnts), &g);
        vertexOf.assign(static_cast<size_t>(nu), -1);
    } catch (const std::bad_alloc&) {
        return 4;
    }
    int64_t nu = static_cast<int64_t>(vertexOf.size());
    int nv = 0;
    for (int64_t u = 0; u < nu; u++) {
        if (vertexOf[u] >= 0) continue;
        const T* p = uniq.data() + 3 * u;
        int found = 0;
        hashScanNear(uniq.data(), g, p, t, [&](int j) {
            vertexOf[j] = nv;
            found++;
        });
        if (found == 0) return 1;
        for (int k = 0; k < 3; k++) vrtx[3 * static_cast<int64_t>(nv) + k] = p[k];
        nv++;
    }
    for (int64_t i = 0; i < nc; i++) {
        int v = vertexOf[vnum[i]];
        if (v < 0) return 2;
        vnum[i] = v;
    }
    *nvrtx = nv;
    return 0;
}

template <class T>
static int weldPoints(int nf, const T* facets, T t, int* vnum, int* nvrtx, T* vrtx) {
    *nvrtx = 0;
    if (nf <= 0) return 0;
    int64_t nc = 3 * static_cast<int64_t>(nf);
    if (nc < 128) return weldDirect(static_cast<int>(nc), facets, t, vnum, nvrtx, vrtx);
    return weldGrid(nc, facets, t, vnum, nvrtx, vrtx);
}

int pntsWeldPoints(int nf, const double* facets, double t, int* vnum, int* nvrtx, double* vrtx) {
    return weldPoints(nf, facets, t, vnum, nvrtx, vrtx);
}

int spntsWeldPoints(int nf, const float* facets, float t, int* vnum, int* nvrtx, float* vrtx) {
    return weldPoints(nf, facets, t, vnum, nvrtx, vrtx);
}

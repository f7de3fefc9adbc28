#include "numerics/trigrid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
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

}  // namespace

double mathDistPntTri(const double p[3], const double a[3], const double b[3], const double c[3]) {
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
        const double f[3] = {p[0] - t * n[0], p[1] - t * n[1], p[2] - t * n[2]};
        const double* corner[3] = {a, b, c};
        bool inside = true;
        for (int k = 0; k < 3 && inside; k++) {
            const double* u = corner[k];
            const double* v = corner[(k + 1) % 3];
            const double e[3] = {v[0] - u[0], v[1] - u[1], v[2] - u[2]};
            const double w[3] = {f[0] - u[0], f[1] - u[1], f[2] - u[2]};
            const double x[3] = {e[1] * w[2] - e[2] * w[1], e[2] * w[0] - e[0] * w[2],
                                 e[0] * w[1] - e[1] * w[0]};
            inside = dot(x, n) >= 0.0;
        }
        if (inside) return std::fabs(t) * std::sqrt(nn);
    }
    return std::min({distSegment(p, a, b), distSegment(p, b, c), distSegment(p, c, a)});
}

int mathBuildTriGrid(int nt, const double* corners, TriGrid* grid) {
    *grid = TriGrid{};
    if (nt < 0) return 1;
    grid->ntri = nt;
    grid->tri.assign(corners, corners + 9 * at(nt));
    for (double x : grid->tri)
        if (!std::isfinite(x)) return 1;
    grid->box.resize(6 * at(nt));
    for (int t = 0; t < nt; t++) {
        const double* q = &grid->tri[9 * at(t)];
        for (int k = 0; k < 3; k++) {
            grid->box[6 * at(t) + at(k)] = std::min({q[k], q[3 + k], q[6 + k]});
            grid->box[6 * at(t) + 3 + at(k)] = std::max({q[k], q[3 + k], q[6 + k]});
        }
    }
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
    const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 1e-10});
    double h = std::max(2.0 * edges / (3.0 * nt), 1e-6 * extent);
    const double cap = 4.0 * nt + 64.0;
    auto cells = [&](double side) {
        double m = 1.0;
        for (int k = 0; k < 3; k++) m *= std::floor((hi[k] - lo[k]) / side) + 1.0;
        return m;
    };
    while (cells(h) > cap) h *= 1.25;
    grid->h = h;
    for (int k = 0; k < 3; k++) {
        grid->lo[k] = lo[k];
        grid->n[k] = static_cast<int>(std::floor((hi[k] - lo[k]) / h)) + 1;
    }
    const size_t ncell = at(grid->n[0]) * at(grid->n[1]) * at(grid->n[2]);
    grid->cellStart.assign(ncell + 1, 0);
    // Two passes over the triangles' cell ranges: count per cell, then fill.
    auto range = [&](int t, int a[3], int b[3]) {
        const double* q = &grid->tri[9 * at(t)];
        for (int k = 0; k < 3; k++) {
            a[k] = cellOf(*grid, k, std::min({q[k], q[3 + k], q[6 + k]}));
            b[k] = cellOf(*grid, k, std::max({q[k], q[3 + k], q[6 + k]}));
        }
    };
    auto cellNo = [&](int i, int j, int k) {
        return at(i) + at(grid->n[0]) * (at(j) + at(grid->n[1]) * at(k));
    };
    for (int pass = 0; pass < 2; pass++) {
        std::vector<int> fill;
        if (pass == 1) {
            for (size_t c = 0; c < ncell; c++) grid->cellStart[c + 1] += grid->cellStart[c];
            grid->cellTris.assign(at(grid->cellStart[ncell]), 0);
            fill.assign(grid->cellStart.begin(), grid->cellStart.end() - 1);
        }
        for (int t = 0; t < nt; t++) {
            int a[3], b[3];
            range(t, a, b);
            for (int k = a[2]; k <= b[2]; k++)
                for (int j = a[1]; j <= b[1]; j++)
                    for (int i = a[0]; i <= b[0]; i++) {
                        const size_t c = cellNo(i, j, k);
                        if (pass == 0)
                            grid->cellStart[c + 1]++;
                        else
                            grid->cellTris[at(fill[c]++)] = t;
                    }
        }
    }
    return 0;
}

double mathNearestTri(const TriGrid& grid, const double p[3], int hint, int* tri) {
    int found = -1;
    if (tri == nullptr) tri = &found;
    *tri = -1;
    if (grid.ntri == 0 || grid.cellStart.empty()) return 1e100;
    int c[3];
    for (int k = 0; k < 3; k++) c[k] = cellOf(grid, k, p[k]);
    double best = 1e100;
    if (hint >= 0 && hint < grid.ntri) {
        const double* q = &grid.tri[9 * at(hint)];
        best = mathDistPntTri(p, q, q + 3, q + 6);
        *tri = hint;
    }
    std::vector<std::pair<double, size_t>> shell;
    const int most = std::max({grid.n[0], grid.n[1], grid.n[2]});
    for (int ring = 0; ring < most; ring++) {
        int a[3], b[3];
        for (int k = 0; k < 3; k++) {
            a[k] = std::max(c[k] - ring, 0);
            b[k] = std::min(c[k] + ring, grid.n[k] - 1);
        }
        // The cells of this shell (those of the box a..b at ring steps from p's cell), nearest
        // first; a cell farther from p than the nearest triangle found cannot hold a nearer one.
        shell.clear();
        for (int k = a[2]; k <= b[2]; k++)
            for (int j = a[1]; j <= b[1]; j++)
                for (int i = a[0]; i <= b[0]; i++) {
                    const int steps =
                        std::max({std::abs(i - c[0]), std::abs(j - c[1]), std::abs(k - c[2])});
                    if (steps != ring) continue;
                    const int idx[3] = {i, j, k};
                    double s2 = 0.0;
                    for (int x = 0; x < 3; x++) {
                        const double lo = grid.lo[x] + idx[x] * grid.h;
                        const double g = std::max({lo - p[x], p[x] - lo - grid.h, 0.0});
                        s2 += g * g;
                    }
                    shell.push_back(
                        {std::sqrt(s2), at(i) + at(grid.n[0]) * (at(j) + at(grid.n[1]) * at(k))});
                }
        std::sort(shell.begin(), shell.end());
        for (const auto& [near, cell] : shell) {
            if (near > best) break;
            for (int x = grid.cellStart[cell]; x < grid.cellStart[cell + 1]; x++) {
                const int t = grid.cellTris[at(x)];
                // A triangle whose box lies farther than the nearest found is passed over.
                const double* bx = &grid.box[6 * at(t)];
                double s2 = 0.0;
                for (int k = 0; k < 3; k++) {
                    const double g = std::max({bx[k] - p[k], p[k] - bx[3 + k], 0.0});
                    s2 += g * g;
                }
                if (s2 > best * best) continue;
                const double* q = &grid.tri[9 * at(t)];
                const double d = mathDistPntTri(p, q, q + 3, q + 6);
                if (d < best || (d == best && t < *tri)) {
                    best = d;
                    *tri = t;
                }
            }
        }
        // Cells beyond the box lie past one of its sides that is not a side of the grid; the
        // nearest of them is no nearer than p's gap to that side.
        double beyond = 1e100;
        for (int k = 0; k < 3; k++) {
            if (a[k] > 0)
                beyond = std::min(beyond, std::max(p[k] - (grid.lo[k] + a[k] * grid.h), 0.0));
            if (b[k] < grid.n[k] - 1)
                beyond = std::min(beyond, std::max(grid.lo[k] + (b[k] + 1) * grid.h - p[k], 0.0));
        }
        if (beyond >= 1e100 || best <= beyond) break;
    }
    return best;
}

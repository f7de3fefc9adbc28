#include "numerics/gridsmooth.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "numerics/axes.h"
#include "numerics/geometry.h"
#include "runtime/trace.h"

static constexpr int kTraceSmooth = 26022;
static constexpr int kTraceLookup = 190027;
static constexpr int kSweeps = 10;

// The mean of the existing 4-neighbours of node (i, j), taken in the order left, right, below,
// above, less the node's own value.
static double laplacian(int nu, int nv, const double* value, int i, int j) {
    double sum = 0.0;
    int count = 0;
    const int k = i * nu + j;
    const bool has[4] = {j > 0, j + 1 < nu, i > 0, i + 1 < nv};
    const int step[4] = {-1, 1, -nu, nu};
    for (int s = 0; s < 4; s++) {
        if (has[s]) {
            sum += value[k + step[s]];
            count++;
        }
    }
    return count > 0 ? sum / count - value[k] : 0.0;
}

int pntsSmoothWGridPointLap(int nu, int nv, const double* weight, double* value, int* iterations) {
    TraceFrame frame(kTraceSmooth, "pntsSmoothWGridPointLap");
    *iterations = kSweeps;
    // Only a node with a diagonal neighbour moves: every node of a grid of at least 2 x 2,
    // none of a single row or column.
    if (nu < 2 || nv < 2) return 0;
    // Every entry is written in each sweep before it is read: not zeroed first.
    const auto lap = std::make_unique_for_overwrite<double[]>(static_cast<size_t>(nu) * nv);
    for (int sweep = 0; sweep < kSweeps; sweep++) {
        for (int i = 0; i < nv; i++) {
            const bool innerRow = i > 0 && i + 1 < nv;
            for (int j = 0; j < nu; j++) {
                if (!innerRow || j == 0 || j + 1 == nu) {
                    lap[i * nu + j] = laplacian(nu, nv, value, i, j);
                    continue;
                }
                // An inner node has all four neighbours: the same sum, term by term, as
                // laplacian() forms.
                const int k = i * nu + j;
                double sum = 0.0;
                sum += value[k - 1];
                sum += value[k + 1];
                sum += value[k - nu];
                sum += value[k + nu];
                lap[k] = sum / 4 - value[k];
            }
        }
        for (int k = 0; k < nu * nv; k++) value[k] = value[k] + (1 - weight[k]) * lap[k];
    }
    return 0;
}

// The cell along one direction of m nodes (m >= 2) for the parameter offset d = query - min
// over the spacing h: the lower node index, the upper one being index + 1. The quotient is
// truncated towards zero; a query outside takes the border cell. Quotients beyond the grid
// (infinite or NaN ones of a zero spacing included) are clamped before the truncation, which
// leaves the chosen cell as it is.
static int cellIndex(double d, double h, int m) {
    const double t = d / h;
    int j = 0;
    if (t >= m) {
        j = m;
    } else if (t <= -1) {
        j = -1;
    } else if (t == t) {
        j = static_cast<int>(t);
    }
    const int j1 = j < 0 ? 1 : j + 1;
    if (j1 > m - 1) return m - 2;
    return j > 0 ? j : 0;
}

// The least-squares plane through the four corner nodes of cell (i, j) (lower node indices):
// its centre and axes, axes[2] its normal. Returns the status of pntsCalcAxis3D2.
static int cellPlane(int nu, const double urange[2], const double vrange[2], double du, double dv,
                     const double* value, int i, int j, double centre[3], double axes[3][3]) {
    const double u0 = urange[0] + j * du, u1 = urange[0] + (j + 1) * du;
    const double v0 = vrange[0] + i * dv, v1 = vrange[0] + (i + 1) * dv;
    const double corner[12] = {
        u0, v0, value[i * nu + j],       u1, v0, value[i * nu + j + 1],
        u0, v1, value[(i + 1) * nu + j], u1, v1, value[(i + 1) * nu + j + 1]};
    return pntsCalcAxis3D2(4, corner, centre, axes);
}

// The height at query of the plane with centre and normal, cut by the vertical line at the
// query. Returns the status of mathXp2PlnLn.
static int planeHeight(const double centre[3], const double normal[3], const double query[2],
                       double* result) {
    const double foot[3] = {query[0], query[1], 0.0};
    const double up[3] = {0.0, 0.0, 1.0};
    double meet[3];
    const int status = mathXp2PlnLn(centre, normal, foot, up, meet);
    if (status == 0) *result = meet[2];
    return status;
}

int pntsPlnGridSrf(int nu, int nv, const double urange[2], const double vrange[2],
                   const double* value, const double query[2], double* result) {
    TraceFrame frame(kTraceLookup, "pntsPlnGridSrf");
    *result = 0.0;
    if (nu < 2 || nv < 2) {
        traceError(kTraceLookup, 1);
        return 1;
    }
    const double du = (urange[1] - urange[0]) / (nu - 1);
    const double dv = (vrange[1] - vrange[0]) / (nv - 1);
    const int j = cellIndex(query[0] - urange[0], du, nu);
    const int i = cellIndex(query[1] - vrange[0], dv, nv);
    double centre[3], axes[3][3];
    int status = cellPlane(nu, urange, vrange, du, dv, value, i, j, centre, axes);
    if (status == 0) status = planeHeight(centre, axes[2], query, result);
    if (status != 0) traceError(kTraceLookup, status);
    return status;
}

namespace {

// A cell's plane: the status of the fit, its centre and normal, and whether its fit asked the log
// for no lines (only such a fit is handed on to the next grid). Whether it is made is kept apart
// (made[] below): a plane is written whole when it is made, so the planes of a grid are left
// uninitialised and only the flags are cleared.
struct CellPlane {
    bool quiet;
    int status;
    double centre[3];
    double normal[3];
};

// The planes made for the last grid looked up, with that grid. A cell's plane depends only on its
// four corner points: on a grid of the same counts and ranges, a cell whose four values are the
// same bits has the same corners in the same order and so the same plane. Callers look up grid
// after grid that differ from the one before in some cells only. The program is
// single-threaded; the copy is a plain static of this file.
struct KeptPlanes {
    bool valid = false;
    int nu = 0, nv = 0;
    double urange[2] = {0.0, 0.0};
    double vrange[2] = {0.0, 0.0};
    std::vector<double> value;
    std::vector<unsigned char> made;
    std::unique_ptr<CellPlane[]> cells;
};

KeptPlanes kept;

// Whether the kept grid has the counts and ranges given.
bool keptGridMatches(int nu, int nv, const double urange[2], const double vrange[2]) {
    return kept.valid && kept.nu == nu && kept.nv == nv &&
           std::memcmp(kept.urange, urange, sizeof kept.urange) == 0 &&
           std::memcmp(kept.vrange, vrange, sizeof kept.vrange) == 0;
}

// Whether the four corner values of cell (i, j) are the kept grid's, bit for bit.
bool sameCorners(int nu, const double* value, int i, int j) {
    const std::size_t lo = static_cast<std::size_t>(i) * nu + j;
    const std::size_t hi = lo + static_cast<std::size_t>(nu);
    return std::memcmp(&value[lo], &kept.value[lo], 2 * sizeof(double)) == 0 &&
           std::memcmp(&value[hi], &kept.value[hi], 2 * sizeof(double)) == 0;
}

}  // namespace

int pntsPlnGridSrfSet(int nu, int nv, const double urange[2], const double vrange[2],
                      const double* value, int n, const double* query, double* result) {
    if (nu < 2 || nv < 2) {
        if (n <= 0) return 0;
        return pntsPlnGridSrf(nu, nv, urange, vrange, value, query, result);
    }
    const double du = (urange[1] - urange[0]) / (nu - 1);
    const double dv = (vrange[1] - vrange[0]) / (nv - 1);
    const bool sameGrid = keptGridMatches(nu, nv, urange, vrange);
    const std::size_t ncell = static_cast<std::size_t>(nu - 1) * static_cast<std::size_t>(nv - 1);
    std::vector<unsigned char> made(ncell, 0);
    auto cells = std::make_unique_for_overwrite<CellPlane[]>(ncell);
    for (int k = 0; k < n; k++) {
        TraceFrame frame(kTraceLookup, "pntsPlnGridSrf");
        const double* q = query + 2 * k;
        result[k] = 0.0;
        const int j = cellIndex(q[0] - urange[0], du, nu);
        const int i = cellIndex(q[1] - vrange[0], dv, nv);
        const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(nu - 1) +
                               static_cast<std::size_t>(j);
        CellPlane& c = cells[at];
        if (made[at] == 0 && sameGrid && kept.made[at] != 0 && kept.cells[at].quiet &&
            sameCorners(nu, value, i, j)) {
            c = kept.cells[at];
            made[at] = 1;
        }
        if (made[at] == 0) {
            double axes[3][3];
            const int64_t lines = traceLineRequests();
            c.status = cellPlane(nu, urange, vrange, du, dv, value, i, j, c.centre, axes);
            for (int d = 0; d < 3; d++) c.normal[d] = axes[2][d];
            made[at] = 1;
            c.quiet = traceLineRequests() == lines;
        }
        int status = c.status;
        if (status == 0) status = planeHeight(c.centre, c.normal, q, &result[k]);
        if (status != 0) {
            kept.valid = false;
            traceError(kTraceLookup, status);
            return status;
        }
    }
    kept.valid = true;
    kept.nu = nu;
    kept.nv = nv;
    std::memcpy(kept.urange, urange, sizeof kept.urange);
    std::memcpy(kept.vrange, vrange, sizeof kept.vrange);
    kept.value.assign(value, value + static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv));
    kept.made.swap(made);
    kept.cells = std::move(cells);
    return 0;
}

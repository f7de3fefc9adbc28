#include "mesh/normsmooth.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "mesh/limits.h"
#include "mesh/star.h"
#include "mesh/vrtxtable.h"
#include "mesh/walk.h"
#include "numerics/axes.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceNormVec = 26912;
static constexpr int kTraceSmoothPolygon = 27210;
// Spokes of the rotation for the bilateral normal.
static constexpr int kStarLimit = 64;
// Rings of the Gaussian and bilateral filters of the mesh smoothing.
static constexpr int kPolygonRings = 4;

using Float3 = std::array<float, 3>;

// The far ends of the spokes of one rotation about v (at most `limit` spokes) into nbrs. Returns
// the status of polyGetVrtxStar: 0 when the rotation closed.
static int rotateAbout(const MeshData& mesh, int v, int limit, int* n, int* nbrs) {
    int loops[kVrtxRotationLimit], edges[kVrtxRotationLimit];
    double area = 0.0, normal[3];
    return polyGetVrtxStar(mesh, v, limit, n, &area, normal, loops, edges, nbrs);
}

// Which vertices a ring query has listed: a search of the list, or, for the filters that query
// every vertex, stamps in a table of one int per vertex (stamp[v] == id once v is listed).
namespace {
struct RingMarks {
    std::vector<int>* stamp = nullptr;
    int id = 0;
    bool listed(const int* list, int n, int v) const {
        if (stamp != nullptr) return (*stamp)[static_cast<size_t>(v)] == id;
        for (int i = 0; i < n; i++)
            if (list[i] == v) return true;
        return false;
    }
    void add(int v) const {
        if (stamp != nullptr) (*stamp)[static_cast<size_t>(v)] = id;
    }
};
}  // namespace

static int growVrtxRing(const MeshData& mesh, int vertex, int nring, int maxcount, int* count,
                        int* list, const RingMarks& marks) {
    *count = 0;
    if (maxcount < 1) return 1;
    list[0] = vertex;
    if (vertex >= 0 && vertex < mesh.vrtx.num) marks.add(vertex);
    int total = 1;
    int ringStart = 0;
    int nbrs[kVrtxRotationLimit];
    for (int r = 1; r <= nring; r++) {
        const int ringEnd = total;
        for (int i = ringStart; i < ringEnd; i++) {
            if (!meshVrtxLive(mesh, list[i])) continue;
            int n = 0;
            if (rotateAbout(mesh, list[i], kVrtxRotationLimit, &n, nbrs) != 0) return 0;
            for (int k = 0; k < n; k++) {
                if (marks.listed(list, total, nbrs[k])) continue;
                if (total >= maxcount) return 1;
                list[total++] = nbrs[k];
                marks.add(nbrs[k]);
            }
        }
        if (total == ringEnd) break;
        ringStart = ringEnd;
    }
    *count = total;
    return 0;
}

int polyGetVrtxRing(const MeshData& mesh, int vertex, int nring, int maxcount, int* count,
                    int* list) {
    return growVrtxRing(mesh, vertex, nring, maxcount, count, list, RingMarks{});
}

// Per vertex a list of vertices, as offsets into one list: the rings that the filters find once
// for all their sweeps, since they depend on the mesh only.
namespace {
struct RingTable {
    std::vector<int> first;  // ring of v: list[first[v]] .. list[first[v + 1] - 1]
    std::vector<int> list;
    int size(size_t v) const { return first[v + 1] - first[v]; }
    const int* begin(size_t v) const { return list.data() + first[v]; }
};
}  // namespace

// The nring-rings of all vertices in use (polyGetVrtxRing with the vertex count as room). A vertex
// not in use, or whose query fails or comes back empty, has an empty ring.
static void findRingTable(const MeshData& mesh, int nring, RingTable* rings) {
    const size_t nv = meshVrtxCount(mesh);
    rings->first.assign(nv + 1, 0);
    rings->list.clear();
    std::vector<int> ring(nv > 0 ? nv : 1);
    std::vector<int> stamp(nv, -1);
    for (size_t v = 0; v < nv; v++) {
        rings->first[v] = static_cast<int>(rings->list.size());
        const int iv = static_cast<int>(v);
        if (!meshVrtxLive(mesh, iv)) continue;
        int n = 0;
        const RingMarks marks{&stamp, iv};
        if (growVrtxRing(mesh, iv, nring, mesh.vrtx.num, &n, ring.data(), marks) != 0) continue;
        rings->list.insert(rings->list.end(), ring.begin(), ring.begin() + n);
    }
    rings->first[nv] = static_cast<int>(rings->list.size());
}

// The 1-rings of all vertices: the neighbours in use of every vertex in use whose rotation closes
// (at most 256 edges); empty for the other vertices.
static void findRingTable(const MeshData& mesh, RingTable* rings) {
    const size_t nv = meshVrtxCount(mesh);
    rings->first.assign(nv + 1, 0);
    rings->list.clear();
    int nbrs[kVrtxRotationLimit];
    for (size_t v = 0; v < nv; v++) {
        rings->first[v] = static_cast<int>(rings->list.size());
        const int iv = static_cast<int>(v);
        int n = 0;
        if (!meshVrtxLive(mesh, iv) || rotateAbout(mesh, iv, kVrtxRotationLimit, &n, nbrs) != 0)
            continue;
        for (int k = 0; k < n; k++)
            if (meshVrtxLive(mesh, nbrs[k])) rings->list.push_back(nbrs[k]);
    }
    rings->first[nv] = static_cast<int>(rings->list.size());
}

static void toDouble(const Float3& f, double p[3]) {
    p[0] = f[0];
    p[1] = f[1];
    p[2] = f[2];
}

static Float3 toFloat(const double p[3]) {
    return Float3{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

// Mean of the positions of the n vertices at ring.
static void meanOf(const Float3* pos, int n, const int* ring, double m[3]) {
    m[0] = m[1] = m[2] = 0.0;
    for (int k = 0; k < n; k++) {
        const Float3& q = pos[ring[k]];
        m[0] += q[0];
        m[1] += q[1];
        m[2] += q[2];
    }
    for (int c = 0; c < 3; c++) m[c] = m[c] / n;
}

// Runs `count` sweeps of `sweep`, which writes new positions from pos into out (prefilled with
// pos, so a vertex left alone keeps its position); out is copied over pos after each sweep.
template <class Sweep>
static void runSweeps(size_t nv, Float3* pos, int count, Float3* out, Sweep sweep) {
    for (size_t v = 0; v < nv; v++) out[v] = pos[v];
    for (int s = 0; s < count; s++) {
        sweep();
        for (size_t v = 0; v < nv; v++) pos[v] = out[v];
    }
}

static int relaxFilter(const MeshData& mesh, Float3* pos, int count, double relax, Float3* out) {
    RingTable rings;
    findRingTable(mesh, &rings);
    const size_t nv = meshVrtxCount(mesh);
    runSweeps(nv, pos, count, out, [&]() {
        for (size_t v = 0; v < nv; v++) {
            const int n = rings.size(v);
            if (n == 0) continue;
            double m[3], p[3], q[3];
            meanOf(pos, n, rings.begin(v), m);
            toDouble(pos[v], p);
            for (int c = 0; c < 3; c++) q[c] = (1.0 - relax) * p[c] + relax * m[c];
            out[v] = toFloat(q);
        }
    });
    return 0;
}

int polySmoothNormIter(const MeshData& mesh, Float3* pos, int count, double relax, Float3* out) {
    return relaxFilter(mesh, pos, count, relax, out);
}

int polyRelaxVrtxPos(const MeshData& mesh, Float3* pos, int count, double relax, Float3* out) {
    return relaxFilter(mesh, pos, count, relax, out);
}

int polySmoothNormAverage(const MeshData& mesh, Float3* pos, int count, Float3* out) {
    RingTable rings;
    findRingTable(mesh, &rings);
    const size_t nv = meshVrtxCount(mesh);
    std::vector<double> u(3 * nv);
    std::vector<int> nn(nv);
    runSweeps(nv, pos, count, out, [&]() {
        for (size_t v = 0; v < nv; v++) {
            nn[v] = rings.size(v);
            u[3 * v] = u[3 * v + 1] = u[3 * v + 2] = 0.0;
            if (nn[v] == 0) continue;
            double m[3], p[3];
            meanOf(pos, nn[v], rings.begin(v), m);
            toDouble(pos[v], p);
            for (int c = 0; c < 3; c++) u[3 * v + c] = m[c] - p[c];
        }
        for (size_t v = 0; v < nv; v++) {
            const int n = nn[v];
            if (n == 0) continue;
            const int* ring = rings.begin(v);
            double mu[3] = {0.0, 0.0, 0.0};
            double inv = 0.0;
            for (int k = 0; k < n; k++) {
                const size_t j = static_cast<size_t>(ring[k]);
                for (int c = 0; c < 3; c++) mu[c] += u[3 * j + c];
                if (nn[j] > 0) inv += 1.0 / nn[j];
            }
            const double cw = inv / n;
            double p[3], q[3];
            toDouble(pos[v], p);
            for (int c = 0; c < 3; c++) {
                const double u2 = mu[c] / n - u[3 * v + c];
                q[c] = p[c] - cw * u2;
            }
            out[v] = toFloat(q);
        }
    });
    return 0;
}

// exp(-x2 / (2 s²)), with the factor 1 when x2 is 0 and 0 when x2 is positive but the width is 0.
static double gaussFactor(double x2, double s) {
    if (x2 <= 0.0) return 1.0;
    const double den = 2.0 * s * s;
    if (den <= 0.0) return 0.0;
    return std::exp(-x2 / den);
}

// The new position q of vertex v: p moved along the unit normal nrm by the weighted mean height of
// the ring's other vertices in use within 2 sigma of it, weighted by distance and, when bilateral,
// by height too (width sigmah). Returns false when the weights sum below 1e-10 (no move).
static bool moveAlongNormal(const MeshData& mesh, const Float3* pos, int v, int n, const int* ring,
                            const double nrm[3], double sigma, bool bilateral, double sigmah,
                            double q[3]) {
    double p[3];
    toDouble(pos[v], p);
    double s = 0.0, w = 0.0;
    for (int k = 0; k < n; k++) {
        const int j = ring[k];
        if (j == v || !meshVrtxLive(mesh, j)) continue;
        double d[3];
        toDouble(pos[j], d);
        for (int c = 0; c < 3; c++) d[c] = d[c] - p[c];
        const double dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (dist > 2.0 * sigma) continue;
        const double h = d[0] * nrm[0] + d[1] * nrm[1] + d[2] * nrm[2];
        double wk = gaussFactor(dist * dist, sigma);
        if (bilateral) wk = wk * gaussFactor(h * h, sigmah);
        s += h * wk;
        w += wk;
    }
    if (std::fabs(w) < 1e-10) return false;
    for (int c = 0; c < 3; c++) q[c] = p[c] + nrm[c] * s / w;
    return true;
}

// The direction of least spread of the positions of the n listed vertices.
static void leastSpread(const Float3* pos, int n, const int* list, std::vector<double>* pts,
                        double nrm[3]) {
    pts->resize(3 * static_cast<size_t>(n));
    for (int k = 0; k < n; k++) toDouble(pos[list[k]], pts->data() + 3 * k);
    double centroid[3], frame[3][3];
    pntsCalcAxis3D2(n, pts->data(), centroid, frame);
    for (int c = 0; c < 3; c++) nrm[c] = frame[2][c];
}

int polySmoothNormGauss(const MeshData& mesh, Float3* pos, int count, int nring, double sigma,
                        Float3* out) {
    const size_t nv = meshVrtxCount(mesh);
    RingTable rings;
    findRingTable(mesh, nring, &rings);
    std::vector<double> pts;
    runSweeps(nv, pos, count, out, [&]() {
        for (size_t v = 0; v < nv; v++) {
            const int n = rings.size(v);
            if (n == 0) continue;
            double nrm[3], q[3];
            leastSpread(pos, n, rings.begin(v), &pts, nrm);
            if (moveAlongNormal(mesh, pos, static_cast<int>(v), n, rings.begin(v), nrm, sigma,
                                false, 0.0, q))
                out[v] = toFloat(q);
        }
    });
    return 0;
}

int polySmoothNormBilateral(const MeshData& mesh, Float3* pos, int count, int nring, double sigma,
                            double sigmah, Float3* out) {
    const size_t nv = meshVrtxCount(mesh);
    RingTable rings;
    findRingTable(mesh, nring, &rings);
    runSweeps(nv, pos, count, out, [&]() {
        for (size_t v = 0; v < nv; v++) {
            const int n = rings.size(v);
            if (n == 0) continue;
            const int iv = static_cast<int>(v);
            int loops[kStarLimit], edges[kStarLimit], nbrs[kStarLimit], nspoke = 0;
            double area = 0.0, nrm[3], q[3];
            if (polyGetVrtxStar(mesh, iv, kStarLimit, &nspoke, &area, nrm, loops, edges, nbrs) != 0)
                continue;
            if (moveAlongNormal(mesh, pos, iv, n, rings.begin(v), nrm, sigma, true, sigmah, q))
                out[v] = toFloat(q);
        }
    });
    return 0;
}

// The positions of the vertices in use, in single precision; zero for the others.
static std::vector<Float3> floatPositions(const MeshData& mesh) {
    const size_t nv = meshVrtxCount(mesh);
    std::vector<Float3> pos(nv, Float3{0.0f, 0.0f, 0.0f});
    for (size_t v = 0; v < nv; v++) {
        const MeshVrtx& x = mesh.vrtx.list[v];
        if (x.flag == 0) continue;
        const double p[3] = {x.x, x.y, x.z};
        pos[v] = toFloat(p);
    }
    return pos;
}

// The vertex normals of polySmoothNormVec: per vertex in use the least-spread direction of the
// filtered positions of its neigh-ring; zero for the others and for empty rings.
static std::vector<double> fitVrtxNormals(const MeshData& mesh, int neigh, const Float3* vpos) {
    const size_t nv = meshVrtxCount(mesh);
    std::vector<double> vn(3 * nv, 0.0);
    RingTable rings;
    findRingTable(mesh, neigh, &rings);
    std::vector<double> pts;
    for (size_t v = 0; v < nv; v++) {
        const int n = rings.size(v);
        if (n > 0) leastSpread(vpos, n, rings.begin(v), &pts, vn.data() + 3 * v);
    }
    return vn;
}

int polySmoothNormVec(const MeshData& mesh, const SmoothParam& smooth, Float3* vpos,
                      Float3* lnorm) {
    TraceFrame frame(kTraceNormVec, "polySmoothNormVec");
    const int method = smooth.init_smoothing;
    if (method < 2 || method > 5) {
        traceError(kTraceNormVec, 1);
        return 1;
    }
    std::vector<Float3> pos = floatPositions(mesh);
    if (method == 2) {
        polySmoothNormIter(mesh, pos.data(), smooth.numloop, smooth.relax, vpos);
    } else if (method == 3) {
        polySmoothNormAverage(mesh, pos.data(), smooth.numloop, vpos);
    } else if (method == 4) {
        polySmoothNormGauss(mesh, pos.data(), smooth.numloop, smooth.neigh, smooth.frad, vpos);
    } else {
        polySmoothNormBilateral(mesh, pos.data(), smooth.numloop, smooth.neigh, smooth.frad,
                                smooth.grad, vpos);
    }
    const std::vector<double> vn = fitVrtxNormals(mesh, smooth.neigh, vpos);
    int corners[kPolygonEdgeLimit], nbrs[kPolygonEdgeLimit], edges[kPolygonEdgeLimit];
    for (int l = 0; l < mesh.loop.num; l++) {
        lnorm[l] = Float3{0.0f, 0.0f, 0.0f};
        if (l == 0 || mesh.loop.list[static_cast<size_t>(l)].flag == 0) continue;
        int n = 0;
        if (polyGetLoopVrtx(mesh, l, kPolygonEdgeLimit, &n, nbrs, edges, corners) != 0 || n != 3)
            continue;
        bool inside = true;
        for (int k = 0; k < 3; k++)
            inside = inside && corners[k] >= 0 && corners[k] < mesh.vrtx.num;
        if (!inside) continue;
        double s[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 3; c++) s[c] += vn[3 * static_cast<size_t>(corners[k]) + c];
        mathVecNormalize3(s);
        lnorm[l] = toFloat(s);
    }
    return 0;
}

int poly2SmoothPolygon(MeshData* mesh, int type, int count, double relax) {
    TraceFrame frame(kTraceSmoothPolygon, "poly2SmoothPolygon");
    if (type < 1 || type > 5) {
        traceError(kTraceSmoothPolygon, 1);
        return 1;
    }
    std::vector<Float3> pos = floatPositions(*mesh);
    std::vector<Float3> out(pos.size());
    if (type <= 2) {
        polyRelaxVrtxPos(*mesh, pos.data(), count, relax, out.data());
    } else if (type == 3) {
        polySmoothNormAverage(*mesh, pos.data(), count, out.data());
    } else if (type == 4) {
        polySmoothNormGauss(*mesh, pos.data(), count, kPolygonRings, 0.0, out.data());
    } else {
        polySmoothNormBilateral(*mesh, pos.data(), count, kPolygonRings, 0.0, 0.0, out.data());
    }
    for (size_t v = 0; v < pos.size(); v++) {
        MeshVrtx& x = mesh->vrtx.list[v];
        if (x.flag == 0) continue;
        x.x = pos[v][0];
        x.y = pos[v][1];
        x.z = pos[v][2];
    }
    return 0;
}

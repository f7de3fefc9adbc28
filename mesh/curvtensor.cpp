#include "mesh/curvtensor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "mesh/loopgeom.h"
#include "mesh/star.h"
#include "mesh/walk.h"
#include "numerics/eigen.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceVrtxProp = 29119;
// Edges a loop walk follows for loop geometry, edges of the walks and rotations of the
// neighbourhood queries, rings gathered by the ball method, growth passes of the restriction.
static constexpr int kShortWalk = 16;
static constexpr int kLongWalk = 256;
static constexpr int kBallRings = 5;
static constexpr int kNearPasses = 5;
// Status of the tensor builders when the neighbourhood has no area.
static constexpr int kNoAreaFrame = 3;
static constexpr int kNoAreaBall = 4;

// |a|, or 0 when |a|² is at most 1e-100.
static double guardedLength(const double a[3]) {
    const double s = mathVecDot3(a, a);
    return s > 1e-100 ? std::sqrt(s) : 0.0;
}

// a / |a|, or the zero vector when |a|² < 1e-100.
static void unitOrZero(const double a[3], double u[3]) {
    const double s = mathVecDot3(a, a);
    for (int i = 0; i < 3; i++) u[i] = s < 1e-100 ? 0.0 : a[i] / std::sqrt(s);
}

static void zeroTensor(double tensor[3][3]) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) tensor[r][c] = 0.0;
}

// tensor += s · u uᵀ.
static void addOuter(double s, const double u[3], double tensor[3][3]) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) tensor[r][c] += s * u[r] * u[c];
}

// Walks loop `loop` into corners (room for `limit`); a corner outside the vertex table breaks
// the walk there. Returns the walk's status.
static int walkCorners(const MeshData& mesh, int loop, int limit, int* n, int* corners, int* nbrs,
                       int* edges) {
    const int status = polyGetLoopVrtx(mesh, loop, limit, n, nbrs, edges, corners);
    for (int k = 0; k < *n; k++) {
        if (!meshVrtxIn(mesh, corners[k])) {
            *n = k;
            return 2;
        }
    }
    return status;
}

int poly2CalcVrtxNormal(const MeshData& mesh, int loop, double* area, double normal[3]) {
    *area = 0.0;
    normal[0] = normal[1] = normal[2] = 0.0;
    if (meshLoopIn(mesh, loop) && mesh.loop.list[static_cast<size_t>(loop)].flag == 0) return 0;
    int corners[kShortWalk], nbrs[kShortWalk], edges[kShortWalk];
    int n = 0;
    const int status = walkCorners(mesh, loop, kShortWalk, &n, corners, nbrs, edges);
    if (status != 0) return status;
    double c[3] = {0.0, 0.0, 0.0}, p[3], q[3];
    for (int k = 0; k < n; k++) {
        meshVrtxPoint(mesh, corners[k], p);
        for (int i = 0; i < 3; i++) c[i] += p[i];
    }
    for (double& x : c) x /= n;
    double s[3] = {0.0, 0.0, 0.0}, a[3], b[3], t[3];
    for (int k = 0; k < n; k++) {
        meshVrtxPoint(mesh, corners[k == 0 ? n - 1 : k - 1], p);
        meshVrtxPoint(mesh, corners[k], q);
        for (int i = 0; i < 3; i++) {
            a[i] = p[i] - c[i];
            b[i] = q[i] - c[i];
        }
        mathVecCross3(a, b, t);
        for (int i = 0; i < 3; i++) s[i] += t[i];
    }
    *area = 0.5 * guardedLength(s);
    normal[0] = s[0];
    normal[1] = s[1];
    normal[2] = s[2];
    mathVecNormalize3(normal);
    return 0;
}

int poly2CalcVrtxFrame(const MeshData& mesh, int vertex, double normal[3], double tensor[3][3]) {
    normal[0] = normal[1] = normal[2] = 0.0;
    zeroTensor(tensor);
    int loops[kLongWalk], edges[kLongWalk], nbrs[kLongWalk];
    int m = 0;
    double starArea = 0.0, starNormal[3];
    const int status =
        polyGetVrtxStar(mesh, vertex, kLongWalk, &m, &starArea, starNormal, loops, edges, nbrs);
    if (status != 0) return status;

    double areas[kLongWalk];
    double n[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < m; k++) {
        double nk[3];
        poly2CalcVrtxNormal(mesh, loops[k], &areas[k], nk);
        for (int i = 0; i < 3; i++) n[i] += areas[k] * nk[i];
    }
    mathVecNormalize3(n);
    double w = 0.0;
    for (int k = 0; k < m; k++) w += areas[k == 0 ? m - 1 : k - 1] + areas[k];
    // Loops without area give no weights; the tensor would be 0 / 0.
    if (!(w > 0.0)) return kNoAreaFrame;

    double p[3], u[3];
    meshVrtxPoint(mesh, vertex, p);
    for (int k = 0; k < m; k++) {
        const double wk = (areas[k == 0 ? m - 1 : k - 1] + areas[k]) / w;
        meshVrtxPoint(mesh, nbrs[k], u);
        const double d[3] = {u[0] - p[0], u[1] - p[1], u[2] - p[2]};
        double dhat[3];
        unitOrZero(d, dhat);
        const double kappa = 2.0 * mathVecDot3(n, dhat);
        const double nd = mathVecDot3(n, d);
        const double tp[3] = {d[0] - n[0] * nd, d[1] - n[1] * nd, d[2] - n[2] * nd};
        double t[3];
        unitOrZero(tp, t);
        addOuter(wk * kappa, t, tensor);
    }
    for (int i = 0; i < 3; i++) normal[i] = n[i];
    return 0;
}

// The length inside the ball of poly2CalcEdgeDist for an edge of length g whose ends lie at
// distances da and db from the centre.
static double insideLength(double g, double da, double db, double radius) {
    const double h = std::fabs(db - da);
    const bool aIn = da <= radius, bIn = db <= radius;
    if (aIn && bIn) return g;
    if (aIn) return h <= 1e-10 ? g : g * std::fabs(da - radius) / h;
    if (bIn) return h <= 1e-10 ? g : g * std::fabs(db - radius) / h;
    return 0.0;
}

int poly2CalcEdgeDist(const MeshData& mesh, int edge, const double centre[3], double radius,
                      double* length) {
    *length = 0.0;
    if (!meshEdgeIn(mesh, edge)) return 0;
    const MeshEdge& e = mesh.edge.list[static_cast<size_t>(edge)];
    if (!meshVrtxIn(mesh, e.start) || !meshVrtxIn(mesh, e.end)) return 0;
    double a[3], b[3];
    meshVrtxPoint(mesh, e.start, a);
    meshVrtxPoint(mesh, e.end, b);
    *length = insideLength(mathDistPntPnt(a, b), mathDistPntPnt(centre, a),
                           mathDistPntPnt(centre, b), radius);
    return 0;
}

// The corners of loop `loop` for poly2CalcLocalProj: 0 with the three corners of a triangle, else
// the walk's status or 1 when the loop is no triangle.
static int triangleCorners(const MeshData& mesh, int loop, int corners[3]) {
    int walked[kShortWalk], nbrs[kShortWalk], edges[kShortWalk];
    int n = 0;
    const int status = walkCorners(mesh, loop, kShortWalk, &n, walked, nbrs, edges);
    if (status != 0) return status;
    if (n != 3) return 1;
    for (int j = 0; j < 3; j++) corners[j] = walked[j];
    return 0;
}

// The area of the polygon q[0..nq) about the mean of its corners: half the length of the summed
// cross products of consecutive corners taken from the mean; 0 with fewer than three corners.
static double polygonArea(const double q[][3], int nq) {
    if (nq < 3) return 0.0;
    double c[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < nq; k++)
        for (int i = 0; i < 3; i++) c[i] += q[k][i];
    for (double& v : c) v /= nq;
    double s[3] = {0.0, 0.0, 0.0}, u[3], v[3], t[3];
    for (int k = 0; k < nq; k++) {
        const int before = k == 0 ? nq - 1 : k - 1;
        for (int i = 0; i < 3; i++) {
            u[i] = q[before][i] - c[i];
            v[i] = q[k][i] - c[i];
        }
        mathVecCross3(u, v, t);
        for (int i = 0; i < 3; i++) s[i] += t[i];
    }
    return 0.5 * guardedLength(s);
}

// Whether a side of the triangle whose corners lie at distances d from the centre crosses the
// sphere of the given radius (the test of clippedArea).
static bool crossesSphere(const double d[3], double radius) {
    for (int j = 0; j < 3; j++) {
        const int k = (j + 1) % 3;
        const double h = std::fabs(d[k] - d[j]);
        if (!(h > 1e-10)) continue;
        if ((d[j] < radius && radius < d[k]) || (d[j] > radius && radius > d[k])) return true;
    }
    return false;
}

// The area of poly2CalcLocalProj for the triangle of the given corners, at distances d from the
// centre of the ball.
static double clippedArea(const MeshData& mesh, const int corners[3], const double d[3],
                          double radius) {
    double a[3][3];
    for (int j = 0; j < 3; j++) meshVrtxPoint(mesh, corners[j], a[j]);
    bool inside[3] = {true, true, true};
    bool crossed[3] = {false, false, false};
    double x[3][3];
    for (int j = 0; j < 3; j++) {
        const int k = (j + 1) % 3;
        const double h = std::fabs(d[k] - d[j]);
        if (!(h > 1e-10)) continue;
        if (d[j] < radius && radius < d[k]) {
            const double f = std::fabs(d[j] - radius) / h;
            for (int i = 0; i < 3; i++) x[j][i] = a[j][i] + (a[k][i] - a[j][i]) * f;
            crossed[j] = true;
            inside[k] = false;
        } else if (d[j] > radius && radius > d[k]) {
            const double f = std::fabs(d[k] - radius) / h;
            for (int i = 0; i < 3; i++) x[j][i] = a[k][i] + (a[j][i] - a[k][i]) * f;
            crossed[j] = true;
            inside[j] = false;
        }
    }
    // The clipped polygon a0, x0, a1, x1, a2, x2 without the corners outside and the sides
    // without a crossing.
    double q[6][3];
    int nq = 0;
    for (int j = 0; j < 3; j++) {
        if (inside[j]) {
            for (int i = 0; i < 3; i++) q[nq][i] = a[j][i];
            nq++;
        }
        if (crossed[j]) {
            for (int i = 0; i < 3; i++) q[nq][i] = x[j][i];
            nq++;
        }
    }
    return polygonArea(q, nq);
}

// The whole area of the triangle of the given corners: what clippedArea gives when no side
// crosses the sphere (every corner kept, in walk order).
static double triangleArea(const MeshData& mesh, const int corners[3]) {
    double q[3][3];
    for (int j = 0; j < 3; j++) meshVrtxPoint(mesh, corners[j], q[j]);
    return polygonArea(q, 3);
}

// The area of poly2CalcLocalProj for the triangle of the given corners.
static double localProjArea(const MeshData& mesh, const int corners[3], const double centre[3],
                            double radius) {
    double d[3], a[3];
    for (int j = 0; j < 3; j++) {
        meshVrtxPoint(mesh, corners[j], a);
        d[j] = mathDistPntPnt(centre, a);
    }
    return clippedArea(mesh, corners, d, radius);
}

int poly2CalcLocalProj(const MeshData& mesh, int loop, const double centre[3], double radius,
                       double* area) {
    *area = 0.0;
    int corners[3];
    const int status = triangleCorners(mesh, loop, corners);
    if (status != 0) return status;
    *area = localProjArea(mesh, corners, centre, radius);
    return 0;
}

namespace {
// A set of item numbers for the "not yet listed" tests of the neighbourhood lists. By default a
// sorted list; once given a table size n, items 0 to n - 1 are held as stamps in a table (stamp
// == id once held), so that clearing the set costs nothing. Either way the set answers alike.
struct ItemSet {
    std::vector<int> items;  // sorted; in stamp mode only the items outside the table
    std::vector<int> stamp;
    int id = 1;

    void useTable(int n) {
        stamp.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
        id = 1;
    }
    bool inTable(int x) const { return x >= 0 && static_cast<size_t>(x) < stamp.size(); }
    void clear() {
        items.clear();
        if (stamp.empty()) return;
        if (id == std::numeric_limits<int>::max()) {
            std::fill(stamp.begin(), stamp.end(), 0);
            id = 0;
        }
        id++;
    }
    bool contains(int x) const {
        if (inTable(x)) return stamp[static_cast<size_t>(x)] == id;
        return std::binary_search(items.begin(), items.end(), x);
    }
    void insert(int x) {
        if (inTable(x)) {
            stamp[static_cast<size_t>(x)] = id;
            return;
        }
        auto it = std::lower_bound(items.begin(), items.end(), x);
        if (it == items.end() || *it != x) items.insert(it, x);
    }
};

// Area, unit normal and centre of one loop.
struct LoopGeom {
    double area, normal[3], centre[3];
};

// The part of the ball term of one edge that does not depend on the ball: the signed angle
// between the normals of its two loops, the unit vector along it and its length.
struct EdgeTermGeom {
    double beta;
    double ehat[3];
    double length;  // from start to end (mathDistPntPnt)
};

// One spoke of the rotation about a vertex (polyWalkVrtxStar): the loop after it, the edge and
// the other end.
struct Spoke {
    int loop, edge, nbr;
};

// Scratch of the ball method: the three neighbourhood lists, the sets that tell which items
// they hold (gathered loops, edges, vertices; loops of the restricted list), and, when one call
// treats many vertices of a mesh (useMeshTables), stamp tables for the sets and per-mesh tables
// read by every ball in place of walking and measuring the mesh again: the rotation about every
// vertex, the triangle corners and whole area of every loop, the geometry of every loop and the
// ball-free part of the term of every edge met (computed once), and the distances of the vertices
// from the centre of the current ball (computed once per ball).
struct BallScratch {
    std::vector<int> loops, edges, vrtxs, newLoops;
    // Room for one loop walk of the restriction.
    std::vector<int> walkNbrs, walkEdges, walkCorners;
    ItemSet loopSet, edgeSet, vrtxSet, listedSet;
    bool tables = false;
    // Per edge: 0 until edgeGeom holds it, then 1 when the edge gives a term, 2 when it gives
    // none.
    std::vector<unsigned char> edgeState;
    std::vector<EdgeTermGeom> edgeGeom;
    // Per loop: 0 until loopGeoms holds it, then 1 when its geometry was found, 2 when not.
    std::vector<unsigned char> loopState;
    std::vector<LoopGeom> loopGeoms;
    // Per loop, the triangle corners of the projected-area term and the status of finding them
    // (triangleCorners), and the whole area of the triangle (triangleArea) when found.
    std::vector<std::array<int, 3>> tri;
    std::vector<signed char> triStatus;
    std::vector<double> triArea;
    // Per vertex v: the status of its rotation (polyWalkVrtxStar, kLongWalk spokes at most) and
    // the spokes it listed, spokes[starStart[v]..starStart[v + 1]).
    std::vector<signed char> starStatus;
    std::vector<size_t> starStart;
    std::vector<Spoke> spokes;
    // Per vertex, its distance from the centre of the current ball, held when distStamp == distId.
    std::vector<double> dist;
    std::vector<int> distStamp;
    int distId = 0;

    BallScratch()
        : loops(kRingListSize),
          edges(kRingListSize),
          vrtxs(kRingListSize),
          newLoops(kRingListSize),
          walkNbrs(kLongWalk),
          walkEdges(kLongWalk),
          walkCorners(kLongWalk) {}

    void useMeshTables(const MeshData& mesh) {
        tables = true;
        loopSet.useTable(mesh.loop.num);
        listedSet.useTable(mesh.loop.num);
        edgeSet.useTable(mesh.edge.num);
        vrtxSet.useTable(mesh.vrtx.num);
        edgeState.assign(static_cast<size_t>(mesh.edge.num > 0 ? mesh.edge.num : 0), 0);
        edgeGeom.resize(edgeState.size());
        const size_t nloop = static_cast<size_t>(mesh.loop.num > 0 ? mesh.loop.num : 0);
        loopState.assign(nloop, 0);
        loopGeoms.resize(nloop);
        tri.resize(nloop);
        triStatus.resize(nloop);
        triArea.assign(nloop, 0.0);
        for (int l = 0; l < mesh.loop.num; l++) {
            const size_t i = static_cast<size_t>(l);
            triStatus[i] = static_cast<signed char>(triangleCorners(mesh, l, tri[i].data()));
            if (triStatus[i] == 0) triArea[i] = triangleArea(mesh, tri[i].data());
        }
        const size_t nv = static_cast<size_t>(mesh.vrtx.num > 0 ? mesh.vrtx.num : 0);
        starStatus.resize(nv);
        starStart.assign(nv + 1, 0);
        spokes.clear();
        spokes.reserve(2 * static_cast<size_t>(mesh.edge.num > 0 ? mesh.edge.num : 0));
        int sl[kLongWalk], se[kLongWalk], sn[kLongWalk];
        for (size_t v = 0; v < nv; v++) {
            int m = 0;
            starStatus[v] = static_cast<signed char>(
                polyWalkVrtxStar(mesh, static_cast<int>(v), kLongWalk, &m, sl, se, sn));
            for (int k = 0; k < m; k++) spokes.push_back({sl[k], se[k], sn[k]});
            starStart[v + 1] = spokes.size();
        }
        dist.assign(nv, 0.0);
        distStamp.assign(nv, 0);
        distId = 0;
    }

    // Starts a new ball: no vertex distance is held.
    void newBall() {
        if (distStamp.empty()) return;
        if (distId == std::numeric_limits<int>::max()) {
            std::fill(distStamp.begin(), distStamp.end(), 0);
            distId = 0;
        }
        distId++;
    }
};
}  // namespace

// Area, unit normal and centre of loop l; false when poly2CalcVrtxNormal or polyCalcLoopCenter
// fails.
static bool loopGeom(const MeshData& mesh, int l, LoopGeom* g) {
    int n = 0;
    if (poly2CalcVrtxNormal(mesh, l, &g->area, g->normal) != 0) return false;
    return polyCalcLoopCenter(mesh, l, &n, g->centre) == 0;
}

// The ball-free part of the term of edge e. False when the edge gives no term: a side is loop 0,
// the geometry of a loop fails or an end lies outside the vertex table.
// The geometry of loop l (loopGeom), from the per-mesh table when the scratch keeps one: each
// loop is measured once however many edges and balls ask for it. False when loopGeom fails.
static bool keptLoopGeom(const MeshData& mesh, int l, BallScratch* scratch, LoopGeom* local,
                         const LoopGeom** g) {
    if (l < 0 || static_cast<size_t>(l) >= scratch->loopState.size()) {
        *g = local;
        return loopGeom(mesh, l, local);
    }
    const size_t li = static_cast<size_t>(l);
    if (scratch->loopState[li] == 0)
        scratch->loopState[li] = loopGeom(mesh, l, &scratch->loopGeoms[li]) ? 1 : 2;
    *g = &scratch->loopGeoms[li];
    return scratch->loopState[li] == 1;
}

static bool edgeTermGeom(const MeshData& mesh, int e, BallScratch* scratch, EdgeTermGeom* g) {
    const MeshEdge& edge = mesh.edge.list[static_cast<size_t>(e)];
    if (edge.loopA == 0 || edge.loopB == 0) return false;
    LoopGeom la, lb;
    const LoopGeom *pa = nullptr, *pb = nullptr;
    if (!keptLoopGeom(mesh, edge.loopA, scratch, &la, &pa) ||
        !keptLoopGeom(mesh, edge.loopB, scratch, &lb, &pb))
        return false;
    const LoopGeom& a = *pa;
    const LoopGeom& b = *pb;
    const double cosine = mathVecDot3(a.normal, b.normal);
    // A cosine rounded below -1 (opposite normals) is taken as -1.
    double beta = cosine < 1.0 ? std::acos(std::max(cosine, -1.0)) : 0.0;
    double s;
    if (b.area > a.area) {
        const double d[3] = {a.centre[0] - b.centre[0], a.centre[1] - b.centre[1],
                             a.centre[2] - b.centre[2]};
        s = mathVecDot3(d, b.normal);
    } else {
        const double d[3] = {b.centre[0] - a.centre[0], b.centre[1] - a.centre[1],
                             b.centre[2] - a.centre[2]};
        s = mathVecDot3(d, a.normal);
    }
    if (s > 0.0) beta = -beta;
    g->beta = beta;
    if (!meshVrtxIn(mesh, edge.start) || !meshVrtxIn(mesh, edge.end)) return false;
    double x[3], y[3];
    meshVrtxPoint(mesh, edge.start, x);
    meshVrtxPoint(mesh, edge.end, y);
    const double d[3] = {y[0] - x[0], y[1] - x[1], y[2] - x[2]};
    unitOrZero(d, g->ehat);
    g->length = mathDistPntPnt(x, y);
    return true;
}

// The distance of vertex v (in the table) from the centre p of the current ball, from the
// scratch when it keeps vertex distances: each vertex is measured once per ball.
static double ballDistance(const MeshData& mesh, int v, const double p[3], BallScratch* scratch) {
    double w[3];
    if (static_cast<size_t>(v) >= scratch->distStamp.size()) {
        meshVrtxPoint(mesh, v, w);
        return mathDistPntPnt(p, w);
    }
    const size_t vi = static_cast<size_t>(v);
    if (scratch->distStamp[vi] != scratch->distId) {
        meshVrtxPoint(mesh, v, w);
        scratch->dist[vi] = mathDistPntPnt(p, w);
        scratch->distStamp[vi] = scratch->distId;
    }
    return scratch->dist[vi];
}

// Appends x to list (count n, room kRingListSize) unless the set holds it. Returns false when
// the list is full.
static inline bool appendNew(int x, ItemSet* set, int* list, int* n) {
    if (set->inTable(x)) {
        int& stamp = set->stamp[static_cast<size_t>(x)];
        if (stamp == set->id) return true;
        if (*n >= kRingListSize) return false;
        stamp = set->id;
        list[(*n)++] = x;
        return true;
    }
    if (set->contains(x)) return true;
    if (*n >= kRingListSize) return false;
    set->insert(x);
    list[(*n)++] = x;
    return true;
}

// The ring growth of growVrtxRing about the point p of the listed vertex vrtxs[0] from the
// per-mesh rotations and the ball's vertex distances; the lists and sets start as growVrtxRing
// leaves them.
static int growFromTables(const MeshData& mesh, const double p[3], int nring, double radius,
                          int* nloop, int* loops, int* nedge, int* edges, int* nvrtx, int* vrtxs,
                          BallScratch* scratch) {
    int ringStart = 0;
    for (int r = 1; r <= nring; r++) {
        const int ringEnd = *nvrtx;
        for (int i = ringStart; i < ringEnd; i++) {
            const int v = vrtxs[i];
            if (!meshVrtxIn(mesh, v)) continue;
            if (!(ballDistance(mesh, v, p, scratch) <= radius)) continue;
            const size_t vi = static_cast<size_t>(v);
            if (scratch->starStatus[vi] != 0) continue;
            const Spoke* first = scratch->spokes.data() + scratch->starStart[vi];
            const Spoke* last = scratch->spokes.data() + scratch->starStart[vi + 1];
            for (const Spoke* s = first; s != last; s++) {
                if (s->loop == 0) continue;
                if (!appendNew(s->loop, &scratch->loopSet, loops, nloop)) return 1;
            }
            for (const Spoke* s = first; s != last; s++)
                if (!appendNew(s->edge, &scratch->edgeSet, edges, nedge)) return 2;
            for (const Spoke* s = first; s != last; s++)
                if (!appendNew(s->nbr, &scratch->vrtxSet, vrtxs, nvrtx)) return 3;
        }
        ringStart = ringEnd;
    }
    return 0;
}

static int growVrtxRing(const MeshData& mesh, int vertex, int nring, double radius, int* nloop,
                        int* loops, int* nedge, int* edges, int* nvrtx, int* vrtxs,
                        BallScratch* scratch) {
    *nloop = *nedge = 0;
    *nvrtx = 1;
    vrtxs[0] = vertex;
    scratch->loopSet.clear();
    scratch->edgeSet.clear();
    scratch->vrtxSet.clear();
    scratch->vrtxSet.insert(vertex);
    if (!meshVrtxIn(mesh, vertex)) return 0;
    double p[3], w[3];
    meshVrtxPoint(mesh, vertex, p);
    if (scratch->tables)
        return growFromTables(mesh, p, nring, radius, nloop, loops, nedge, edges, nvrtx, vrtxs,
                              scratch);
    int spokeLoops[kLongWalk], spokeEdges[kLongWalk], spokeNbrs[kLongWalk];
    int ringStart = 0;
    for (int r = 1; r <= nring; r++) {
        const int ringEnd = *nvrtx;
        for (int i = ringStart; i < ringEnd; i++) {
            const int v = vrtxs[i];
            if (!meshVrtxIn(mesh, v)) continue;
            meshVrtxPoint(mesh, v, w);
            if (!(mathDistPntPnt(p, w) <= radius)) continue;
            int m = 0;
            if (polyWalkVrtxStar(mesh, v, kLongWalk, &m, spokeLoops, spokeEdges, spokeNbrs) != 0)
                continue;
            for (int k = 0; k < m; k++) {
                if (spokeLoops[k] == 0) continue;
                if (!appendNew(spokeLoops[k], &scratch->loopSet, loops, nloop)) return 1;
            }
            for (int k = 0; k < m; k++)
                if (!appendNew(spokeEdges[k], &scratch->edgeSet, edges, nedge)) return 2;
            for (int k = 0; k < m; k++)
                if (!appendNew(spokeNbrs[k], &scratch->vrtxSet, vrtxs, nvrtx)) return 3;
        }
        ringStart = ringEnd;
    }
    return 0;
}

int poly2GrowVrtxRing(const MeshData& mesh, int vertex, int nring, double radius, int* nloop,
                      int loops[], int* nedge, int edges[], int* nvrtx, int vrtxs[]) {
    BallScratch scratch;
    return growVrtxRing(mesh, vertex, nring, radius, nloop, loops, nedge, edges, nvrtx, vrtxs,
                        &scratch);
}

static bool marked(const unsigned char* emarks, int e) {
    return emarks != nullptr && emarks[e] != 0;
}

// The walk of loop l for the restriction (polyGetLoopVrtx with kLongWalk steps) into the
// scratch's room for one walk: its status, the count in *n and the edges and the loops across
// them in *edges and *nbrs.
static int restrictionWalk(const MeshData& mesh, int l, BallScratch* scratch, int* n,
                           const int** edges, const int** nbrs) {
    *edges = scratch->walkEdges.data();
    *nbrs = scratch->walkNbrs.data();
    return polyGetLoopVrtx(mesh, l, kLongWalk, n, scratch->walkNbrs.data(),
                           scratch->walkEdges.data(), scratch->walkCorners.data());
}

// The restriction of poly2GetNearLoops. The sets of scratch are overwritten: loopSet holds the
// gathered loops, listedSet the loops of the new list, edgeSet the edges of the new list.
static int getNearLoops(const MeshData& mesh, const unsigned char* emarks, int vertex, int* nloop,
                        int* loops, int* nedge, int* edges, BallScratch* scratch) {
    bool anyMarked = false;
    for (int i = 0; i < *nedge && !anyMarked; i++) anyMarked = marked(emarks, edges[i]);
    if (!anyMarked) return 0;

    ItemSet& gathered = scratch->loopSet;
    ItemSet& listed = scratch->listedSet;
    gathered.clear();
    listed.clear();
    for (int i = 0; i < *nloop; i++) gathered.insert(loops[i]);

    int* list = scratch->newLoops.data();
    int count = 0;
    const auto takeAbout = [&](int l) {
        if (!gathered.contains(l) || listed.contains(l)) return true;
        if (count >= kRingListSize) return false;
        listed.insert(l);
        list[count++] = l;
        return true;
    };
    if (scratch->tables) {
        const size_t vi = static_cast<size_t>(vertex);
        if (scratch->starStatus[vi] != 0) return scratch->starStatus[vi];
        for (size_t k = scratch->starStart[vi]; k < scratch->starStart[vi + 1]; k++)
            if (!takeAbout(scratch->spokes[k].loop)) return 1;
    } else {
        int spokeLoops[kLongWalk], spokeEdges[kLongWalk], spokeNbrs[kLongWalk];
        int m = 0;
        const int status =
            polyWalkVrtxStar(mesh, vertex, kLongWalk, &m, spokeLoops, spokeEdges, spokeNbrs);
        if (status != 0) return status;
        for (int k = 0; k < m; k++)
            if (!takeAbout(spokeLoops[k])) return 1;
    }

    const int *walkEdges = nullptr, *nbrs = nullptr;
    int passStart = 0;
    for (int pass = 0; pass < kNearPasses; pass++) {
        const int passEnd = count;
        for (int i = passStart; i < passEnd; i++) {
            int n = 0;
            if (restrictionWalk(mesh, list[i], scratch, &n, &walkEdges, &nbrs) != 0) continue;
            for (int k = 0; k < n; k++) {
                if (marked(emarks, walkEdges[k])) continue;
                const int other = nbrs[k];
                if (!gathered.contains(other) || listed.contains(other)) continue;
                if (count >= kRingListSize) return 1;
                listed.insert(other);
                list[count++] = other;
            }
        }
        if (count == passEnd) break;
        passStart = passEnd;
    }

    for (int i = 0; i < count; i++) loops[i] = list[i];
    *nloop = count;
    ItemSet& edgeSet = scratch->edgeSet;
    edgeSet.clear();
    int ne = 0;
    for (int i = 0; i < count; i++) {
        int n = 0;
        if (restrictionWalk(mesh, list[i], scratch, &n, &walkEdges, &nbrs) != 0) continue;
        for (int k = 0; k < n; k++) {
            const int e = walkEdges[k];
            if (edgeSet.contains(e)) continue;
            if (ne >= kRingListSize) {
                *nedge = ne;
                return 2;
            }
            edgeSet.insert(e);
            edges[ne++] = e;
        }
    }
    *nedge = ne;
    return 0;
}

int poly2GetNearLoops(const MeshData& mesh, const unsigned char* emarks, int vertex, int* nloop,
                      int loops[], int* nedge, int edges[]) {
    BallScratch scratch;
    return getNearLoops(mesh, emarks, vertex, nloop, loops, nedge, edges, &scratch);
}

// Adds the term of edge e to the ball tensor; an edge whose loops fail adds nothing.
static void addEdgeTerm(const MeshData& mesh, int e, const double p[3], double radius,
                        double tensor[3][3], BallScratch* scratch) {
    EdgeTermGeom local;
    if (e >= 0 && static_cast<size_t>(e) < scratch->edgeState.size()) {
        const size_t ei = static_cast<size_t>(e);
        if (scratch->edgeState[ei] == 0)
            scratch->edgeState[ei] = edgeTermGeom(mesh, e, scratch, &scratch->edgeGeom[ei]) ? 1 : 2;
        if (scratch->edgeState[ei] != 1) return;
        // The length inside the ball of poly2CalcEdgeDist from the kept length and distances
        // (an edge that gives a term has both ends in the table).
        const EdgeTermGeom& g = scratch->edgeGeom[ei];
        const MeshEdge& edge = mesh.edge.list[ei];
        addOuter(insideLength(g.length, ballDistance(mesh, edge.start, p, scratch),
                              ballDistance(mesh, edge.end, p, scratch), radius) *
                     g.beta,
                 g.ehat, tensor);
        return;
    }
    if (!edgeTermGeom(mesh, e, scratch, &local)) return;
    double len = 0.0;
    poly2CalcEdgeDist(mesh, e, p, radius, &len);
    addOuter(len * local.beta, local.ehat, tensor);
}

// The area of poly2CalcLocalProj of loop l, a triangle of the per-mesh table, from the ball's
// vertex distances; a triangle that no sphere crossing clips gives its kept whole area.
static double keptProjArea(const MeshData& mesh, int l, const double p[3], double radius,
                           BallScratch* scratch) {
    const int* corners = scratch->tri[static_cast<size_t>(l)].data();
    double d[3];
    for (int j = 0; j < 3; j++) d[j] = ballDistance(mesh, corners[j], p, scratch);
    if (!crossesSphere(d, radius)) return scratch->triArea[static_cast<size_t>(l)];
    return clippedArea(mesh, corners, d, radius);
}

static int calcLocalProp(const MeshData& mesh, const unsigned char* emarks, int vertex,
                         double radius, double tensor[3][3], BallScratch* scratch) {
    zeroTensor(tensor);
    if (!meshVrtxIn(mesh, vertex)) return 1;
    scratch->newBall();
    int nloop = 0, nedge = 0, nvrtx = 0;
    int* loops = scratch->loops.data();
    int* edges = scratch->edges.data();
    int status = growVrtxRing(mesh, vertex, kBallRings, radius, &nloop, loops, &nedge, edges,
                              &nvrtx, scratch->vrtxs.data(), scratch);
    if (status != 0) return status;
    status = getNearLoops(mesh, emarks, vertex, &nloop, loops, &nedge, edges, scratch);
    if (status != 0) return status;

    double p[3];
    meshVrtxPoint(mesh, vertex, p);
    double areaSum = 0.0;
    const size_t ntri = scratch->triStatus.size();
    for (int i = 0; i < nloop; i++) {
        const int l = loops[i];
        if (l >= 0 && static_cast<size_t>(l) < ntri) {
            const size_t li = static_cast<size_t>(l);
            if (scratch->triStatus[li] == 0) areaSum += keptProjArea(mesh, l, p, radius, scratch);
            continue;
        }
        double a = 0.0;
        if (poly2CalcLocalProj(mesh, l, p, radius, &a) == 0) areaSum += a;
    }
    for (int i = 0; i < nedge; i++) addEdgeTerm(mesh, edges[i], p, radius, tensor, scratch);
    // Without area inside the ball the quotient is not a value.
    if (!(areaSum > 0.0)) {
        zeroTensor(tensor);
        return kNoAreaBall;
    }
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) tensor[r][c] /= areaSum;
    return 0;
}

int poly2CalcLocalProp(const MeshData& mesh, const unsigned char* emarks, int vertex, double radius,
                       double tensor[3][3]) {
    BallScratch scratch;
    return calcLocalProp(mesh, emarks, vertex, radius, tensor, &scratch);
}

// det of the 3 x 3 tensor by the full expansion.
static double det3(const double m[3][3]) {
    return m[0][0] * m[1][1] * m[2][2] + m[0][1] * m[1][2] * m[2][0] + m[0][2] * m[1][0] * m[2][1] -
           m[0][2] * m[1][1] * m[2][0] - m[0][0] * m[1][2] * m[2][1] - m[0][1] * m[1][0] * m[2][2];
}

// Every vertex number 0 to num - 1 once, in breadth-first order over the mesh edges from the
// lowest number not yet met. Neighbouring vertices come close together in this order whatever
// their numbers, so that the balls of consecutive vertices share most of their mesh data.
static void neighbourOrder(const MeshData& mesh, const BallScratch& scratch,
                           std::vector<int>* order) {
    const int nv = mesh.vrtx.num > 0 ? mesh.vrtx.num : 0;
    order->clear();
    order->reserve(static_cast<size_t>(nv));
    std::vector<unsigned char> met(static_cast<size_t>(nv), 0);
    int loops[kLongWalk], edges[kLongWalk], nbrs[kLongWalk];
    size_t head = 0;
    for (int seed = 0; seed < nv; seed++) {
        if (met[static_cast<size_t>(seed)]) continue;
        met[static_cast<size_t>(seed)] = 1;
        order->push_back(seed);
        while (head < order->size()) {
            const int v = (*order)[head++];
            int m = 0;
            if (scratch.tables) {
                // The kept rotation: the same spokes, a closed rotation or not.
                const size_t vi = static_cast<size_t>(v);
                m = static_cast<int>(scratch.starStart[vi + 1] - scratch.starStart[vi]);
                for (int k = 0; k < m; k++) nbrs[k] = scratch.spokes[scratch.starStart[vi] + k].nbr;
            } else {
                polyWalkVrtxStar(mesh, v, kLongWalk, &m, loops, edges, nbrs);
            }
            for (int k = 0; k < m; k++) {
                const int u = nbrs[k];
                if (u < 0 || u >= nv || met[static_cast<size_t>(u)]) continue;
                met[static_cast<size_t>(u)] = 1;
                order->push_back(u);
            }
        }
    }
}

int poly2CalcCurvatureVrtxProp(const MeshData& mesh, const unsigned char* emarks, int mode,
                               double radius, unsigned char valid[], std::array<float, 2> k[],
                               std::array<float, 3> dir[]) {
    TraceFrame frame(kTraceVrtxProp, "poly2CalcCurvatureVrtxProp");
    const int nv = mesh.vrtx.num;
    for (int v = 0; v < nv; v++) {
        valid[v] = 0;
        k[v] = {0.0f, 0.0f};
        dir[v] = {0.0f, 0.0f, 0.0f};
    }
    if (mode != 1 && mode != 2) return 0;

    std::vector<unsigned char> excluded(static_cast<size_t>(nv > 0 ? nv : 0), 0);
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& edge = mesh.edge.list[static_cast<size_t>(e)];
        if (edge.flag == 0 || !marked(emarks, e)) continue;
        if (meshVrtxIn(mesh, edge.start)) excluded[static_cast<size_t>(edge.start)] = 1;
        if (meshVrtxIn(mesh, edge.end)) excluded[static_cast<size_t>(edge.end)] = 1;
    }

    BallScratch scratch;
    if (mode == 2) scratch.useMeshTables(mesh);
    // Each vertex's values depend on the mesh alone, so the vertices may be treated in any order:
    // the neighbour order keeps the memory that the balls read close at hand.
    std::vector<int> order;
    neighbourOrder(mesh, scratch, &order);
    for (const int v : order) {
        if (mesh.vrtx.list[static_cast<size_t>(v)].flag == 0 || excluded[static_cast<size_t>(v)])
            continue;
        double tensor[3][3], normal[3];
        const int status = mode == 1 ? poly2CalcVrtxFrame(mesh, v, normal, tensor)
                                     : calcLocalProp(mesh, emarks, v, radius, tensor, &scratch);
        if (status != 0) continue;
        // A determinant that is NaN or infinite never passes as a value.
        const double det = det3(tensor);
        if (!(std::isfinite(det) && std::fabs(det) >= 1e-30)) continue;
        double val[3], vec[3][3];
        if (mathEgnEq3(&tensor[0][0], val, vec) != 0) continue;
        if (mathSortEgn3(val, vec) != 0) continue;
        valid[v] = 1;
        k[v] = {static_cast<float>(val[1]), static_cast<float>(val[0])};
        dir[v] = {static_cast<float>(vec[0][0]), static_cast<float>(vec[0][1]),
                  static_cast<float>(vec[0][2])};
    }
    return 0;
}

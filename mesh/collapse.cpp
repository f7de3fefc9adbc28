#include "mesh/collapse.h"

#include <cstddef>

#include "mesh/vrtxtable.h"
#include "mesh/walk.h"
#include "numerics/geometry.h"
#include "numerics/vector.h"

// Steps of the loop walks of the collapse check.
static constexpr int kCheckWalkLimit = 1024;

int mesh3AlcCollapseWork(CollapseWork* work) {
    const std::size_t n = kCollapseListSize;
    work->points.assign(3 * n, 0.0);
    for (std::vector<int>* list :
         {&work->ringEdges, &work->ringVrtx, &work->keptLoops, &work->keptSpokes, &work->starEdgesA,
          &work->starLoopsA, &work->starEdgesB, &work->starLoopsB, &work->starOpposite})
        list->assign(n, 0);
    return 0;
}

int mesh3CountVrtxEdges(const MeshData& mesh, CollapseWork* work) {
    work->vrtxEdges.assign(meshVrtxCount(mesh), 0);
    for (int i = 0; i < mesh.edge.num; i++) {
        const MeshEdge& e = mesh.edge.list[i];
        if (e.flag == 0) continue;
        if (meshVrtxIn(mesh, e.start)) work->vrtxEdges[e.start]++;
        if (meshVrtxIn(mesh, e.end)) work->vrtxEdges[e.end]++;
    }
    return 0;
}

// Whether the rotations about A and B, which gave a ring of n entries, hold every live edge
// that ends at A or B.
static bool wholeFans(const CollapseWork& work, int A, int B, int n) {
    return work.vrtxEdges[static_cast<std::size_t>(A)] +
               work.vrtxEdges[static_cast<std::size_t>(B)] ==
           n + 4;
}

// Keeps the edge counts after the collapse of e into A: e, cn and bn go, B's edges pass to A.
static void countCollapse(const MeshData& mesh, int e, int A, int B, const CollapseNames& nm,
                          CollapseWork* work) {
    for (int f : {e, nm.cn, nm.bn}) {
        const MeshEdge& g = mesh.edge.list[f];
        work->vrtxEdges[static_cast<std::size_t>(g.start)]--;
        work->vrtxEdges[static_cast<std::size_t>(g.end)]--;
    }
    work->vrtxEdges[static_cast<std::size_t>(A)] += work->vrtxEdges[static_cast<std::size_t>(B)];
    work->vrtxEdges[static_cast<std::size_t>(B)] = 0;
}

int mesh3RotateVrtx(const MeshData& mesh, int v, int* edges, int* loops, int* n) {
    *n = 0;
    if (!meshVrtxIn(mesh, v)) return 1;
    const int first = mesh.vrtx.list[v].edge;
    int f = first;
    for (int k = 0; k < kCollapseListSize; k++) {
        if (!meshEdgeIn(mesh, f)) return 1;
        const MeshEdge& e = mesh.edge.list[f];
        int next;
        if (v == e.start) {
            loops[k] = e.loopB;
            next = e.nextB;
        } else if (v == e.end) {
            loops[k] = e.loopA;
            next = e.nextA;
        } else {
            return 1;
        }
        if (!meshVrtxIn(mesh, e.start) || !meshVrtxIn(mesh, e.end)) return 1;
        edges[k] = f;
        if (next == first) {
            *n = k + 1;
            return 0;
        }
        f = next;
    }
    return 2;
}

static bool holdsExterior(const int* loops, int n) {
    for (int i = 0; i < n; i++)
        if (loops[i] == 0) return true;
    return false;
}

int mesh3GetCollapseStar(const MeshData& mesh, int A, int B, CollapseWork* work) {
    int na = 0, nb = 0;
    int status = mesh3RotateVrtx(mesh, A, work->starEdgesA.data(), work->starLoopsA.data(), &na);
    if (status != 0) return status;
    if (na < 4) return 1;
    if (holdsExterior(work->starLoopsA.data(), na)) return 11;
    status = mesh3RotateVrtx(mesh, B, work->starEdgesB.data(), work->starLoopsB.data(), &nb);
    if (status != 0) return status;
    if (nb < 4) return 2;
    if (holdsExterior(work->starLoopsB.data(), nb)) return 12;
    return 0;
}

// Appends the part of the ring that the star of v (spokes and loops of its rotation, a of each)
// gives: renumbered so that spoke 0 is e, its opposite edges o_(a-1) .. o_2, loops l_(a-2) .. l_1
// and spokes s_(a-1) .. s_2. Returns 0, or 3 when e is not a spoke of v.
static int appendStarPart(const MeshData& mesh, int v, int e, int a, const int* spokes,
                          const int* loops, int* opposite, int* n, int* ringEdges, int* keptLoops,
                          int* keptSpokes) {
    int first = -1;
    for (int i = 0; i < a && first < 0; i++)
        if (spokes[i] == e) first = i;
    if (first < 0) return 3;
    for (int i = 0; i < a; i++) {
        const MeshEdge& s = mesh.edge.list[spokes[i]];
        opposite[i] = (v == s.start) ? s.nextA : s.nextB;
    }
    for (int i = a - 1; i >= 2; i--) {
        const int k = (first + i) % a;
        const int l = (first + i - 1) % a;
        ringEdges[*n] = opposite[k];
        keptLoops[*n] = loops[l];
        keptSpokes[*n] = spokes[k];
        (*n)++;
    }
    return 0;
}

int mesh3GetCollapseRing(const MeshData& mesh, int e, int A, int B, int* n, int* ringEdges,
                         int* ringVrtx, int* keptLoops, int* keptSpokes, CollapseWork* work) {
    *n = 0;
    int na = 0, nb = 0;
    int status = mesh3RotateVrtx(mesh, A, work->starEdgesA.data(), work->starLoopsA.data(), &na);
    if (status == 0)
        status = mesh3RotateVrtx(mesh, B, work->starEdgesB.data(), work->starLoopsB.data(), &nb);
    if (status != 0) return status;
    if (na < 3 || nb < 3) return 3;
    // The ring must fit its lists before any of them is filled.
    if (na + nb - 4 > kCollapseListSize) return 2;
    status = appendStarPart(mesh, A, e, na, work->starEdgesA.data(), work->starLoopsA.data(),
                            work->starOpposite.data(), n, ringEdges, keptLoops, keptSpokes);
    if (status == 0)
        status = appendStarPart(mesh, B, e, nb, work->starEdgesB.data(), work->starLoopsB.data(),
                                work->starOpposite.data(), n, ringEdges, keptLoops, keptSpokes);
    if (status != 0) {
        *n = 0;
        return status;
    }
    for (int k = 0; k < *n; k++) {
        const int p = ringEdges[k == 0 ? *n - 1 : k - 1], q = ringEdges[k];
        if (!meshEdgeIn(mesh, p) || !meshEdgeIn(mesh, q)) {
            *n = 0;
            return 4;
        }
        const MeshEdge &ep = mesh.edge.list[p], &eq = mesh.edge.list[q];
        int shared;
        if (ep.start == eq.start || ep.start == eq.end) {
            shared = ep.start;
        } else if (ep.end == eq.start || ep.end == eq.end) {
            shared = ep.end;
        } else {
            *n = 0;
            return 4;
        }
        if (!meshVrtxIn(mesh, shared)) {
            *n = 0;
            return 4;
        }
        ringVrtx[k] = shared;
    }
    return 0;
}

// Walks loop l (limit kCheckWalkLimit) and finds e in it: *after and *before are the edges after
// and before e, *beyondAfter the loop on the other side of *after. Returns 0; the walk's status;
// 1 when the loop is not a triangle or does not hold e.
static int triangleAround(const MeshData& mesh, int l, int e, int* after, int* before,
                          int* beyondAfter) {
    int nbrs[kCheckWalkLimit], edges[kCheckWalkLimit], vrtx[kCheckWalkLimit];
    int count = 0;
    const int status = polyGetLoopVrtx(mesh, l, kCheckWalkLimit, &count, nbrs, edges, vrtx);
    if (status != 0) return status;
    if (count != 3) return 1;
    for (int i = 0; i < 3; i++) {
        if (edges[i] != e) continue;
        *after = edges[(i + 1) % 3];
        *before = edges[(i + 2) % 3];
        *beyondAfter = nbrs[(i + 1) % 3];
        return 0;
    }
    return 1;
}

int mesh3CheckCollapse(const MeshData& mesh, int e, int A, CollapseNames* names) {
    *names = CollapseNames{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    if (!meshEdgeIn(mesh, e)) return 1;
    const MeshEdge& g = mesh.edge.list[e];
    const bool swapped = (A == g.end);
    names->c = swapped ? g.loopA : g.loopB;
    names->b = swapped ? g.loopB : g.loopA;
    int status = triangleAround(mesh, names->c, e, &names->cn, &names->cp, &names->ca);
    if (status != 0) return status;
    status = triangleAround(mesh, names->b, e, &names->bn, &names->bp, &names->ba);
    if (status != 0) return status;
    int unused1, unused2;
    status = triangleAround(mesh, names->ca, names->cn, &names->cf, &unused1, &unused2);
    if (status != 0) return status;
    return triangleAround(mesh, names->ba, names->bn, &names->bf, &unused1, &unused2);
}

// u = unit(a - b), or zero when its squared length is below 1e-100.
static void unitDiff(const double* a, const double* b, double u[3]) {
    for (int k = 0; k < 3; k++) u[k] = a[k] - b[k];
    mathVecNormalize3(u);
}

int polyChkCollapseRing(const double P[3], int n, const double* ring, double tol, int* verdict) {
    *verdict = 0;
    double centre[3], N[3], area;
    if (pntsCalcPolygonNorm(n, ring, centre, N, &area) != 0) return 0;
    double p[3], w[3], r[3], c[3];
    unitDiff(&ring[3 * (n - 1)], P, p);
    for (int k = 0; k < n; k++) {
        const double* q = &ring[3 * k];
        const double* qp = &ring[3 * (k == 0 ? n - 1 : k - 1)];
        unitDiff(q, P, w);
        unitDiff(q, qp, r);
        mathVecCross3(p, w, c);
        if (mathVecDot3(c, N) < 0) {
            *verdict = 2;
            return 0;
        }
        const double pw = mathVecDot3(p, w), rw = mathVecDot3(r, w);
        if (tol > 1 - (pw < 0 ? -pw : pw) || tol > 1 - (rw < 0 ? -rw : rw)) {
            *verdict = 1;
            return 0;
        }
        for (int i = 0; i < 3; i++) p[i] = w[i];
    }
    return 0;
}

static int replaced(int x, int from, int to) {
    return x == from ? to : x;
}

// Rewrites the links of the collapse of e into A (names nm, ring of n entries in work): removes
// c, b, e, cn and bn, moves B's edges onto A and puts cp and bp in the places of cn and bn.
static void rewriteCollapse(MeshData* mesh, int e, int A, int B, const CollapseNames& nm, int n,
                            const double P[3], const CollapseWork& work) {
    for (int l : {nm.c, nm.b}) mesh->loop.list[l] = MeshLoop{0, 0};
    for (int f : {e, nm.cn, nm.bn}) mesh->edge.list[f] = MeshEdge{0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < n; i++) {
        if (!meshLoopIn(*mesh, work.keptLoops[i])) continue;
        MeshLoop& l = mesh->loop.list[work.keptLoops[i]];
        l.edge = replaced(replaced(l.edge, nm.cn, nm.cp), nm.bn, nm.bp);
    }
    for (const std::vector<int>* list : {&work.ringEdges, &work.keptSpokes}) {
        for (int i = 0; i < n; i++) {
            MeshEdge& f = mesh->edge.list[(*list)[i]];
            f.start = replaced(f.start, B, A);
            f.end = replaced(f.end, B, A);
            f.nextA = replaced(replaced(f.nextA, nm.cn, nm.cp), nm.bn, nm.bp);
            f.nextB = replaced(replaced(f.nextB, nm.cn, nm.cp), nm.bn, nm.bp);
            f.loopA = replaced(replaced(f.loopA, nm.c, nm.ca), nm.b, nm.ba);
            f.loopB = replaced(replaced(f.loopB, nm.c, nm.ca), nm.b, nm.ba);
        }
    }
    MeshEdge& cp = mesh->edge.list[nm.cp];
    cp.nextA = replaced(cp.nextA, e, nm.cf);
    cp.nextB = replaced(cp.nextB, e, nm.cf);
    MeshEdge& bp = mesh->edge.list[nm.bp];
    bp.nextA = replaced(bp.nextA, e, nm.bf);
    bp.nextB = replaced(bp.nextB, e, nm.bf);
    for (int i = 0; i < n; i++) {
        MeshVrtx& v = mesh->vrtx.list[work.ringVrtx[i]];
        v.edge = replaced(replaced(v.edge, nm.cn, nm.cp), nm.bn, nm.bp);
    }
    MeshVrtx& a = mesh->vrtx.list[A];
    a.edge = replaced(a.edge, e, nm.bp);
    a.edge = replaced(a.edge, nm.cn, nm.cp);
    a.edge = replaced(a.edge, nm.bn, nm.bp);
    a.x = P[0];
    a.y = P[1];
    a.z = P[2];
}

int mesh3CollapseEdge(MeshData* mesh, int e, double maxdist, double tol, const double P[3],
                      int* done, int* nspoke, int* spokes, int loopmap[4], CollapseWork* work) {
    for (int i = 0; i < 4; i++) loopmap[i] = 0;
    *done = 0;
    *nspoke = 0;
    if (!meshEdgeIn(*mesh, e)) return 0;
    const int A = mesh->edge.list[e].start, B = mesh->edge.list[e].end;
    if (mesh3GetCollapseStar(*mesh, A, B, work) != 0) return 0;
    if (work->vrtxEdges.size() != static_cast<std::size_t>(mesh->vrtx.num))
        mesh3CountVrtxEdges(*mesh, work);
    int n = 0;
    int status =
        mesh3GetCollapseRing(*mesh, e, A, B, &n, work->ringEdges.data(), work->ringVrtx.data(),
                             work->keptLoops.data(), work->keptSpokes.data(), work);
    if (status != 0) return status;
    // The ring holds spokes(A) + spokes(B) - 4 entries, and each rotation at most the edges of
    // its vertex: fewer means a vertex shared by separate fans, of which moving one would leave
    // the others behind.
    if (!wholeFans(*work, A, B, n)) return 0;
    double* points = work->points.data();
    for (int i = 0; i < n; i++) {
        meshVrtxPoint(*mesh, work->ringVrtx[i], &points[3 * i]);
        const double d[3] = {points[3 * i] - P[0], points[3 * i + 1] - P[1],
                             points[3 * i + 2] - P[2]};
        if (mathVecNorm(3, d) > maxdist) return 0;
    }
    int verdict = 0;
    polyChkCollapseRing(P, n, points, tol, &verdict);
    if (verdict != 0) return 0;
    for (int i = 0; i < n; i++) {
        if (work->ringVrtx[i] == A) return 1;
    }
    for (int i = 0; i < n; i++) {
        if (work->ringVrtx[i] == B) return 2;
    }
    CollapseNames nm;
    status = mesh3CheckCollapse(*mesh, e, A, &nm);
    if (status != 0) return status;
    *done = 1;
    *nspoke = n;
    for (int i = 0; i < n; i++) spokes[i] = work->keptSpokes[i];
    countCollapse(*mesh, e, A, B, nm, work);
    rewriteCollapse(mesh, e, A, B, nm, n, P, *work);
    loopmap[0] = nm.ca;
    loopmap[1] = nm.c;
    loopmap[2] = nm.ba;
    loopmap[3] = nm.b;
    return 0;
}

#include "mesh/refine.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "mesh/build.h"
#include "mesh/walk.h"
#include "numerics/sort.h"
#include "runtime/trace.h"

// Corners a loop may have when its facets are cut (a loop of exactly 16 corners is complete).
static constexpr int kCutWalkLimit = 16;

// Walks polygon loop l for cutting: at most kCutWalkLimit corners. Dead loops and loop 0 are not
// cut. Returns true when the walk closed with at least three corners.
static bool walkCutLoop(const MeshData& mesh, int l, int* edges, int* corners) {
    if (l <= 0 || !meshLoopIn(mesh, l) || mesh.loop.list[l].flag == 0) return false;
    int nbrs[kCutWalkLimit];
    int n = 0;
    if (polyGetLoopVrtx(mesh, l, kCutWalkLimit, &n, nbrs, edges, corners) != 0) return false;
    if (n < 3) return false;
    for (int k = 0; k < 3; k++)
        if (!meshVrtxIn(mesh, corners[k]) || !meshEdgeIn(mesh, edges[k])) return false;
    return true;
}

// Writes the point p as three doubles at out.
static void putPoint(const double p[3], double* out) {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
}

// Writes the facet (p, q, r) as nine doubles at out.
static void putFacet(const double p[3], const double q[3], const double r[3], double* out) {
    putPoint(p, out);
    putPoint(q, out + 3);
    putPoint(r, out + 6);
}

// Length of the segment from p to q.
static double segmentLength(const double* p, const double* q) {
    const double dx = q[0] - p[0];
    const double dy = q[1] - p[1];
    const double dz = q[2] - p[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Mean edge length of the nf facets; 0 when there is none.
static double meanEdgeLength(int nf, const double* facets) {
    if (nf <= 0) return 0.0;
    double sum = 0.0;
    for (int64_t f = 0; f < nf; f++) {
        const double* c = facets + 9 * f;
        sum += segmentLength(c, c + 3);
        sum += segmentLength(c + 3, c + 6);
        sum += segmentLength(c + 6, c);
    }
    return sum / (3.0 * nf);
}

// The corners, in walk order, of every polygon loop of mesh that closes within 16 corners, as
// facets. Returns their count.
static int loopFacets(const MeshData& mesh, std::vector<double>* facets) {
    facets->assign(9 * static_cast<size_t>(mesh.loop.num > 0 ? mesh.loop.num : 0), 0.0);
    int edges[kCutWalkLimit], corners[kCutWalkLimit];
    int n = 0;
    for (int l = 1; l < mesh.loop.num; l++) {
        if (!walkCutLoop(mesh, l, edges, corners)) continue;
        double* out = facets->data() + 9 * static_cast<int64_t>(n);
        for (int k = 0; k < 3; k++) meshVrtxPoint(mesh, corners[k], out + 3 * k);
        n++;
    }
    return n;
}

// ---------------------------------------------------------------------------------------------
// Midpoints

// The stencil points of one side of an edge from a to b: the corner o of polygon loop `side`
// other than a and b, and the wing vertices of its two other neighbour loops (their corners
// outside `side`). `across` is the loop on the edge's other side. Returns false when a piece is
// missing (a walk fails, a neighbour is not a polygon loop, or not exactly two neighbours).
static bool stencilSide(const MeshData& mesh, int side, int across, int a, int b, int* o,
                        int wing[2]) {
    int nbrs[kLoopWalkLimit], edges[kLoopWalkLimit], corners[kLoopWalkLimit];
    int n = 0;
    if (polyGetLoopVrtx(mesh, side, kLoopWalkLimit, &n, nbrs, edges, corners) != 0) return false;
    *o = -1;
    for (int k = 0; k < n; k++)
        if (corners[k] != a && corners[k] != b) *o = corners[k];
    if (*o < 0) return false;
    int others[2];
    int nothers = 0;
    for (int k = 0; k < n; k++) {
        if (nbrs[k] == across) continue;
        if (nothers == 2 || nbrs[k] <= 0) return false;
        others[nothers++] = nbrs[k];
    }
    if (nothers != 2) return false;
    int wnbrs[kLoopWalkLimit], wedges[kLoopWalkLimit], wcorners[kLoopWalkLimit];
    for (int i = 0; i < 2; i++) {
        int wn = 0;
        if (polyGetLoopVrtx(mesh, others[i], kLoopWalkLimit, &wn, wnbrs, wedges, wcorners) != 0)
            return false;
        wing[i] = -1;
        for (int k = 0; k < wn; k++) {
            bool inSide = false;
            for (int j = 0; j < n; j++)
                if (corners[j] == wcorners[k]) inSide = true;
            if (!inSide) wing[i] = wcorners[k];
        }
        if (wing[i] < 0) return false;
    }
    return true;
}

// The butterfly midpoint of edge ed into m; false (m untouched) when the stencil is incomplete.
static bool butterflyPoint(const MeshData& mesh, const MeshEdge& ed, double m[3]) {
    if (ed.loopA <= 0 || ed.loopB <= 0) return false;
    int oA = -1, oB = -1;
    int wA[2], wB[2];
    if (!stencilSide(mesh, ed.loopA, ed.loopB, ed.start, ed.end, &oA, wA)) return false;
    if (!stencilSide(mesh, ed.loopB, ed.loopA, ed.start, ed.end, &oB, wB)) return false;
    const int ids[8] = {ed.start, ed.end, oA, oB, wA[0], wA[1], wB[0], wB[1]};
    double p[8][3];
    for (int i = 0; i < 8; i++) {
        if (!meshVrtxIn(mesh, ids[i])) return false;
        meshVrtxPoint(mesh, ids[i], p[i]);
    }
    for (int k = 0; k < 3; k++)
        m[k] = 0.5 * (p[0][k] + p[1][k]) + 0.125 * (p[2][k] + p[3][k]) -
               0.0625 * (p[4][k] + p[5][k] + p[6][k] + p[7][k]);
    return true;
}

int mesh3MultiCalcMiddlePoint(const MeshData& mesh, const unsigned char* marks, double* midpoints) {
    TraceFrame frame(22181, "mesh3MultiCalcMiddlePoint");
    for (int e = 0; e < mesh.edge.num; e++) {
        if (marks[e] == 0) continue;
        const MeshEdge& ed = mesh.edge.list[static_cast<size_t>(e)];
        if (!meshVrtxIn(mesh, ed.start) || !meshVrtxIn(mesh, ed.end)) continue;
        double a[3], b[3], m[3];
        meshVrtxPoint(mesh, ed.start, a);
        meshVrtxPoint(mesh, ed.end, b);
        for (int k = 0; k < 3; k++) m[k] = (a[k] + b[k]) / 2.0;
        butterflyPoint(mesh, ed, m);
        putPoint(m, midpoints + 3 * static_cast<int64_t>(e));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Cutting triangles

int mesh3MultiCalc2Polygon(const double c[3][3], const double m[3][3], const int split[3],
                           double* out) {
    TraceFrame frame(22142, "mesh3MultiCalc2Polygon");
    for (int k = 0; k < 3; k++) {
        if (split[k] == 0) continue;
        const int k1 = (k + 1) % 3;
        const int k2 = (k + 2) % 3;
        putFacet(c[k], m[k], c[k2], out);
        putFacet(c[k1], c[k2], m[k], out + 9);
        return 2;
    }
    return 0;
}

int mesh3MultiCalc3Polygon(const double c[3][3], const double m[3][3], const int split[3],
                           double* out) {
    TraceFrame frame(22143, "mesh3MultiCalc3Polygon");
    if (split[0] != 0 && split[1] != 0) {
        putFacet(c[0], m[0], m[1], out);
        putFacet(c[1], m[1], m[0], out + 9);
        putFacet(c[2], c[0], m[1], out + 18);
    } else if (split[1] != 0 && split[2] != 0) {
        putFacet(c[0], c[1], m[2], out);
        putFacet(c[1], m[1], m[2], out + 9);
        putFacet(c[2], m[2], m[1], out + 18);
    } else if (split[0] != 0 && split[2] != 0) {
        putFacet(c[0], m[0], m[2], out);
        putFacet(c[1], c[2], m[0], out + 9);
        putFacet(c[2], m[2], m[0], out + 18);
    } else {
        return 0;
    }
    return 3;
}

int mesh3MultiCalc4Polygon(const double c[3][3], const double m[3][3], double* out) {
    TraceFrame frame(22144, "mesh3MultiCalc4Polygon");
    putFacet(c[0], m[0], m[2], out);
    putFacet(c[1], m[1], m[0], out + 9);
    putFacet(c[2], m[2], m[1], out + 18);
    putFacet(m[0], m[1], m[2], out + 27);
    return 4;
}

// The first three corners of a walked loop and the midpoints of its first three edges.
static void loopPoints(const MeshData& mesh, const int* edges, const int* corners,
                       const double* midpoints, double c[3][3], double m[3][3]) {
    for (int k = 0; k < 3; k++) {
        meshVrtxPoint(mesh, corners[k], c[k]);
        const double* p = midpoints + 3 * static_cast<int64_t>(edges[k]);
        m[k][0] = p[0];
        m[k][1] = p[1];
        m[k][2] = p[2];
    }
}

int mesh3MultiDiv4MeshData(const MeshData& mesh, const double* midpoints, int* nf, double* facets) {
    TraceFrame frame(22131, "mesh3MultiDiv4MeshData");
    *nf = 0;
    int edges[kCutWalkLimit], corners[kCutWalkLimit];
    for (int l = 1; l < mesh.loop.num; l++) {
        if (!walkCutLoop(mesh, l, edges, corners)) continue;
        double c[3][3], m[3][3];
        loopPoints(mesh, edges, corners, midpoints, c, m);
        *nf += mesh3MultiCalc4Polygon(c, m, facets + 9 * static_cast<int64_t>(*nf));
    }
    return 0;
}

int mesh3MultiMixMeshData(const MeshData& mesh, const unsigned char* marks, const double* midpoints,
                          int* nf, double* facets) {
    TraceFrame frame(22132, "mesh3MultiMixMeshData");
    *nf = 0;
    int edges[kCutWalkLimit], corners[kCutWalkLimit];
    for (int l = 1; l < mesh.loop.num; l++) {
        if (!walkCutLoop(mesh, l, edges, corners)) continue;
        double c[3][3], m[3][3];
        loopPoints(mesh, edges, corners, midpoints, c, m);
        int split[3];
        int nsplit = 0;
        for (int k = 0; k < 3; k++) {
            split[k] = marks[edges[k]] != 0 ? 1 : 0;
            nsplit += split[k];
        }
        double* out = facets + 9 * static_cast<int64_t>(*nf);
        if (nsplit == 0) {
            putFacet(c[0], c[1], c[2], out);
            *nf += 1;
        } else if (nsplit == 1) {
            *nf += mesh3MultiCalc2Polygon(c, m, split, out);
        } else if (nsplit == 2) {
            *nf += mesh3MultiCalc3Polygon(c, m, split, out);
        } else {
            *nf += mesh3MultiCalc4Polygon(c, m, out);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Refined builds

// Ends a refinement whose scratch could not be allocated: the message and the build's status.
static int noMemory(int id, int nf) {
    std::fprintf(stderr, "Not enough memory to refine the mesh of %d facets\n", nf);
    traceError(id, kMeshBuildNoMemory);
    return kMeshBuildNoMemory;
}

// The number of edges to split among n at the given rate: trunc(n * rate) kept within 0 .. n
// (a rate that is not a number splits nothing).
static int splitCount(int n, double rate) {
    const double k = n * rate;
    if (!(k > 0.0)) return 0;
    if (k >= n) return n;
    return static_cast<int>(k);
}

// Splits the marked edges of the temporary mesh, cutting each loop by the whole set (div4) or by
// its marked edges, logs "numtri=" and builds *mesh from the new facets.
static int cutAndBuild(const MeshData& temp, const std::vector<unsigned char>& marks, bool div4,
                       MeshData* mesh, int id, int nfIn) {
    int nf = 0;
    std::vector<double> facets;
    try {
        std::vector<double> midpoints(3 * static_cast<size_t>(temp.edge.num), 0.0);
        mesh3MultiCalcMiddlePoint(temp, marks.data(), midpoints.data());
        facets.assign(36 * static_cast<size_t>(temp.loop.num), 0.0);
        if (div4)
            mesh3MultiDiv4MeshData(temp, midpoints.data(), &nf, facets.data());
        else
            mesh3MultiMixMeshData(temp, marks.data(), midpoints.data(), &nf, facets.data());
    } catch (const std::bad_alloc&) {
        return noMemory(id, nfIn);
    }
    traceInt("numtri=", nf);
    return mesh3GenMeshData(nf, facets.data(), mesh);
}

int mesh3GenDenseMeshData(int nf, double* facets, double rate, MeshData* mesh) {
    TraceFrame frame(22159, "mesh3GenDenseMeshData");
    MeshData temp;
    int status = mesh3GenMeshData(nf, facets, &temp);
    if (status == 0) {
        try {
            const int n = temp.edge.num;
            std::vector<double> length(static_cast<size_t>(n), 0.0);
            std::vector<int> order(static_cast<size_t>(n), 0);
            for (int e = 0; e < n; e++) {
                const MeshEdge& ed = temp.edge.list[static_cast<size_t>(e)];
                order[e] = e;
                if (ed.flag == 0) continue;
                double a[3], b[3];
                meshVrtxPoint(temp, ed.start, a);
                meshVrtxPoint(temp, ed.end, b);
                length[e] = segmentLength(a, b);
            }
            mathHeapSortRealIndex(n, length.data(), order.data());
            const int k = splitCount(n, rate);
            traceInt("divnum=", k);
            std::vector<unsigned char> marks(static_cast<size_t>(n), 0);
            for (int i = n - k; i < n; i++) marks[order[i]] = 1;
            status = cutAndBuild(temp, marks, false, mesh, 22159, nf);
        } catch (const std::bad_alloc&) {
            status = noMemory(22159, nf);
        }
    }
    mesh3FreMeshData(&temp);
    if (status != 0) traceError(22159, status);
    return status;
}

int mesh3GenDiv4MeshData(int nf, double* facets, MeshData* mesh) {
    TraceFrame frame(22159, "mesh3GenDiv4MeshData");
    MeshData temp;
    int status = mesh3GenMeshData(nf, facets, &temp);
    if (status == 0) {
        try {
            std::vector<unsigned char> marks(static_cast<size_t>(temp.edge.num), 1);
            status = cutAndBuild(temp, marks, true, mesh, 22159, nf);
        } catch (const std::bad_alloc&) {
            status = noMemory(22159, nf);
        }
    }
    mesh3FreMeshData(&temp);
    if (status != 0) traceError(22159, status);
    return status;
}

// Subdivides every facet into 4 `passes` times: each pass but the last builds a temporary mesh
// whose loops become the facets of the next pass; the last builds *mesh.
static int div4Passes(int passes, int nf, double* facets, MeshData* mesh, int id) {
    std::vector<double> current;
    for (int pass = 1; pass < passes; pass++) {
        MeshData temp;
        int status = pass == 1 ? mesh3GenDiv4MeshData(nf, facets, &temp)
                               : mesh3GenDiv4MeshData(nf, current.data(), &temp);
        if (status == 0) {
            try {
                std::vector<double> next;
                nf = loopFacets(temp, &next);
                current.swap(next);
            } catch (const std::bad_alloc&) {
                status = noMemory(id, nf);
            }
        }
        mesh3FreMeshData(&temp);
        if (status != 0) {
            traceError(id, status);
            return status;
        }
    }
    const int status = mesh3GenDiv4MeshData(nf, current.data(), mesh);
    if (status != 0) traceError(id, status);
    return status;
}

int mesh3GenDiv16MeshData(int nf, double* facets, MeshData* mesh) {
    TraceFrame frame(22159, "mesh3GenDiv16MeshData");
    return div4Passes(2, nf, facets, mesh, 22159);
}

int mesh3GenDiv64MeshData(int nf, double* facets, MeshData* mesh) {
    TraceFrame frame(22159, "mesh3GenDiv64MeshData");
    return div4Passes(3, nf, facets, mesh, 22159);
}

int mesh3GenMultiMeshDatah(int nf, double* facets, int type, double maxmeanlen, MeshData* mesh) {
    TraceFrame frame(30101, "mesh3GenMultiMeshDatah");
    const double mean = meanEdgeLength(nf, facets);
    traceReal("edgelen=", mean);
    int status = 0;
    if (type < 0) return 0;
    if (type == 0) {
        status = mesh3GenMeshData(nf, facets, mesh);
    } else if (type == 1) {
        if (mean <= maxmeanlen) {
            status = mesh3GenMeshData(nf, facets, mesh);
        } else if (mean >= 2.0 * maxmeanlen) {
            status = mesh3GenDiv4MeshData(nf, facets, mesh);
        } else {
            double rate = (mean - maxmeanlen) / maxmeanlen;
            if (rate < 0.0) rate = 0.0;
            if (rate > 1.0) rate = 1.0;
            traceReal("denserate=", rate);
            status = mesh3GenDenseMeshData(nf, facets, rate, mesh);
        }
    } else if (type == 2 || type == 3) {
        const double rate = type == 2 ? 1.0 / 3.0 : 2.0 / 3.0;
        traceReal("denserate=", rate);
        status = mesh3GenDenseMeshData(nf, facets, rate, mesh);
    } else if (type == 4) {
        status = mesh3GenDiv4MeshData(nf, facets, mesh);
    } else if (type <= 16) {
        status = mesh3GenDiv16MeshData(nf, facets, mesh);
    } else {
        status = mesh3GenDiv64MeshData(nf, facets, mesh);
    }
    if (status != 0) traceError(30101, status);
    return status;
}

#include "mesh/build.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "mesh/orient.h"
#include "mesh/weld.h"
#include "runtime/trace.h"

// ---------------------------------------------------------------------------------------------
// Edge table

// The corner that follows corner k of a triangle.
static int nextCorner(int k) {
    return k == 2 ? 0 : k + 1;
}

// What the edge table found: ne edges, numbered in order of first use; accepted[t] whether
// triangle t is accepted, na of them.
struct EdgeNumbers {
    int ne = 0;
    int64_t na = 0;
    std::vector<unsigned char> accepted;
};

// The end of side i of the triangles tri (the corner after its start tri[i]).
static int sideEnd(const int* tri, int64_t i) {
    return tri[3 * (i / 3) + nextCorner(static_cast<int>(i % 3))];
}

// Calls put(k, i) for every edge k in order with the side i (3t + c: triangle t's corner c to
// corner c + 1) that uses it first, once the sides hold their edge numbers: the edge runs as
// that side does.
template <class Put>
static void firstUses(int nt, const int* edgeOf, Put put) {
    int next = 0;
    for (int64_t i = 0; i < 3 * static_cast<int64_t>(nt); i++) {
        if (edgeOf[i] != next) continue;
        put(next, i);
        next++;
    }
}

// Numbers the edges of the matched sides of tri in order of first use (triangles in input order,
// corners in order) and accepts the triangles that use every (edge, direction) pair at most once,
// in input order. edgeOf: the sides' matched edges on entry, their edge numbers on return
// (entries of triangles with a repeated corner stay -1).
static void numberEdges(int nt, const int* tri, int edgeCount, int* edgeOf, EdgeNumbers* out) {
    int ne = 0;
    {
        // The first side of each matched edge, which holds its number once given.
        std::vector<int> firstSide(static_cast<size_t>(edgeCount), -1);
        for (int64_t i = 0; i < 3 * static_cast<int64_t>(nt); i++) {
            const int e = edgeOf[i];
            if (e < 0) continue;
            int& f = firstSide[static_cast<size_t>(e)];
            if (f < 0) {
                f = static_cast<int>(i);
                edgeOf[i] = ne++;
            } else {
                edgeOf[i] = edgeOf[f];
            }
        }
    }
    out->ne = ne;

    // Acceptance: each (edge, direction) pair carries at most one triangle. The direction is
    // told against the edge's lower vertex first, which pairs up the same uses as against its
    // direction of first use.
    std::vector<unsigned char> used(static_cast<size_t>(ne), 0);
    out->na = 0;
    out->accepted.assign(static_cast<size_t>(nt), 0);
    for (int64_t t = 0; t < nt; t++) {
        if (edgeOf[3 * t] < 0) continue;
        int e[3], dir[3];
        bool free = true;
        for (int k = 0; k < 3; k++) {
            const int64_t i = 3 * t + k;
            e[k] = edgeOf[i];
            dir[k] = tri[i] < sideEnd(tri, i) ? 0 : 1;
            if (used[static_cast<size_t>(e[k])] & (1 << dir[k])) free = false;
        }
        if (!free) continue;
        for (int k = 0; k < 3; k++)
            used[static_cast<size_t>(e[k])] |= static_cast<unsigned char>(1 << dir[k]);
        out->accepted[static_cast<size_t>(t)] = 1;
        out->na++;
    }
}

// Moves the accepted triangles' corners (to accVrtx, which may be tri itself) and edge numbers
// (within edgeOf) forward, in order.
static void keepAccepted(int nt, const int* tri, const EdgeNumbers& numbers, int* accVrtx,
                         int* edgeOf) {
    int64_t i = 0;
    for (int64_t t = 0; t < nt; t++) {
        if (!numbers.accepted[static_cast<size_t>(t)]) continue;
        for (int k = 0; k < 3; k++) {
            accVrtx[3 * i + k] = tri[3 * t + k];
            edgeOf[3 * i + k] = edgeOf[3 * t + k];
        }
        i++;
    }
}

// The status of a table of ne edges and na accepted triangles against the capacities: 2 more
// edges than edgeCap, 6 more triangles than triCap.
static int capacityStatus(int64_t ne, int64_t na, int edgeCap, int triCap) {
    if (ne > edgeCap) return 2;
    if (na > triCap) return 6;
    return 0;
}

int mesh3GenEdgeTable(int nv, int nt, const int* tri, int edgeCap, int* nedge,
                      std::vector<int>* edgeAB, int triCap, int* nacc, std::vector<int>* accVrtx,
                      std::vector<int>* accEdge) {
    *nedge = 0;
    *nacc = 0;
    edgeAB->clear();
    accEdge->clear();
    accVrtx->clear();
    MeshSideEdges sides;
    int status = meshMatchSides(nv, nt, tri, &sides);
    if (status != 0) return status;
    accEdge->swap(sides.edge);
    EdgeNumbers numbers;
    numberEdges(nt, tri, sides.count, accEdge->data(), &numbers);
    status = capacityStatus(numbers.ne, 0, edgeCap, triCap);
    if (status == 0) {
        *nedge = numbers.ne;
        edgeAB->resize(2 * static_cast<size_t>(numbers.ne));
        firstUses(nt, accEdge->data(), [&](int k, int64_t i) {
            (*edgeAB)[2 * static_cast<size_t>(k)] = tri[i];
            (*edgeAB)[2 * static_cast<size_t>(k) + 1] = sideEnd(tri, i);
        });
        status = capacityStatus(numbers.ne, numbers.na, edgeCap, triCap);
    }
    if (status != 0) {
        accEdge->clear();
        return status;
    }
    accVrtx->resize(3 * static_cast<size_t>(numbers.na));
    keepAccepted(nt, tri, numbers, accVrtx->data(), accEdge->data());
    accEdge->resize(3 * static_cast<size_t>(numbers.na));
    *nacc = static_cast<int>(numbers.na);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Topology

// The statuses of the topology steps; the single-precision path numbers them one higher.
struct TopoCodes {
    int pairing, chainEdge, rotationBroken, rotationLong;
};
static const TopoCodes kDoubleCodes = {1, 2, 3, 4};
static const TopoCodes kSingleCodes = {2, 3, 4, 5};

// Links the accepted triangles: loop i + 1 takes accepted triangle i; each edge gets the loop
// and the following edge on the side where it runs as the triangle does.
static int linkTriangles(int na, const int* accVrtx, const std::vector<int>& accEdge,
                         const TopoCodes& codes, MeshData* mesh) {
    MeshEdge* edges = mesh->edge.list.data();
    for (int i = 0; i < na; i++) {
        for (int k = 0; k < 3; k++) {
            MeshEdge& ek = edges[accEdge[3 * i + k]];
            int following = accEdge[3 * i + nextCorner(k)];
            int from = accVrtx[3 * i + k], to = accVrtx[3 * i + nextCorner(k)];
            if (ek.start == from && ek.end == to) {
                ek.nextA = following;
                ek.loopA = i + 1;
            } else if (ek.start == to && ek.end == from) {
                ek.nextB = following;
                ek.loopB = i + 1;
            } else {
                return codes.pairing;
            }
        }
    }
    return 0;
}

// From boundary edge c, the vertex where its boundary goes on and the first edge of the
// rotation there. False when c has both or neither side missing.
static bool chainStep(const MeshEdge& c, int* d, int* f) {
    if (c.loopB < 0 && c.loopA >= 0) {
        *d = c.end;
        *f = c.nextA;
        return true;
    }
    if (c.loopA < 0 && c.loopB >= 0) {
        *d = c.start;
        *f = c.nextB;
        return true;
    }
    return false;
}

// Rotates about d from edge f until an edge whose side towards the rotation has no loop; that
// edge goes to *found. Returns 0 or a status of codes.
static int rotateToBoundary(const MeshData& mesh, int d, int f, int maxSteps,
                            const TopoCodes& codes, int* found) {
    const MeshEdge* edges = mesh.edge.list.data();
    int ne = mesh.edge.num;
    for (int steps = 0;; steps++) {
        if (f < 0 || f >= ne) return codes.rotationBroken;
        const MeshEdge& g = edges[f];
        int loop, next;
        if (d == g.end) {
            loop = g.loopA;
            next = g.nextA;
        } else if (d == g.start) {
            loop = g.loopB;
            next = g.nextB;
        } else {
            return codes.rotationBroken;
        }
        if (loop < 0) {
            *found = f;
            return 0;
        }
        if (steps >= maxSteps) return codes.rotationLong;
        f = next;
    }
}

// Closes chain (the edges after the start edge, ending with it) through loop 0: each edge's
// missing side gets loop 0 with the chain edge before it as next.
static void linkExterior(const std::vector<int>& chain, MeshData* mesh) {
    MeshEdge* edges = mesh->edge.list.data();
    int p = chain.back();
    for (int e : chain) {
        MeshEdge& g = edges[e];
        if (g.loopA < 0 && g.nextA < 0) {
            g.loopA = 0;
            g.nextA = p;
        } else if (g.loopB < 0 && g.nextB < 0) {
            g.loopB = 0;
            g.nextB = p;
        }
        p = e;
    }
}

// Closes the boundaries: follows the boundary edges (one side missing) in chains, taking the
// lowest edge number left as start; a chain that returns to its start is linked into loop 0,
// one that runs as long as the list without returning is given up. *lastClosed: the start edge
// of the last closed chain, or -1.
static int closeBoundaries(const TopoCodes& codes, MeshData* mesh, int* lastClosed) {
    *lastClosed = -1;
    int ne = mesh->edge.num;
    const MeshEdge* edges = mesh->edge.list.data();
    std::vector<int> list;
    std::vector<unsigned char> inList(static_cast<size_t>(ne), 0);
    for (int e = 0; e < ne; e++) {
        if ((edges[e].loopA < 0) != (edges[e].loopB < 0)) {
            list.push_back(e);
            inList[e] = 1;
        }
    }
    int maxSteps = std::max(1024, ne);
    size_t head = 0;
    int64_t remaining = static_cast<int64_t>(list.size());
    std::vector<int> chain;
    while (remaining > 0) {
        while (!inList[list[head]]) head++;
        int b = list[head];
        chain.clear();
        int c = b;
        bool closed = false;
        for (;;) {
            int d = -1, f = -1, next = -1;
            if (!chainStep(edges[c], &d, &f)) return codes.chainEdge;
            int status = rotateToBoundary(*mesh, d, f, maxSteps, codes, &next);
            if (status != 0) return status;
            chain.push_back(next);
            if (next == b) {
                closed = true;
                break;
            }
            if (static_cast<int64_t>(chain.size()) == remaining) break;
            c = next;
        }
        if (closed) {
            linkExterior(chain, mesh);
            *lastClosed = b;
        }
        // The start edge leaves the list with the chain, so a given-up chain is not retried.
        chain.push_back(b);
        for (int e : chain) {
            if (inList[e]) {
                inList[e] = 0;
                remaining--;
            }
        }
    }
    return 0;
}

// Finishes the mesh: live flags, vertex positions and edges, loop records and counts.
template <class T>
static void finishMesh(int nv, const T* vrtx, int na, const int* accVrtx,
                       const std::vector<int>& accEdge, int lastClosed, MeshData* mesh) {
    MeshEdge* edges = mesh->edge.list.data();
    for (int e = 0; e < mesh->edge.num; e++)
        edges[e].flag = edges[e].loopA >= 0 && edges[e].loopB >= 0 ? 1 : 0;
    MeshVrtx* verts = mesh->vrtx.list.data();
    for (int64_t v = 0; v < nv; v++) {
        verts[v].flag = 0;
        verts[v].edge = -1;
        verts[v].x = static_cast<double>(vrtx[3 * v]);
        verts[v].y = static_cast<double>(vrtx[3 * v + 1]);
        verts[v].z = static_cast<double>(vrtx[3 * v + 2]);
    }
    for (int64_t i = 0; i < 3 * static_cast<int64_t>(na); i++)
        if (edges[accEdge[i]].flag) verts[accVrtx[i]].edge = accEdge[i];
    for (int64_t v = 0; v < nv; v++) verts[v].flag = verts[v].edge >= 0 ? 1 : 0;
    mesh->vrtx.num = nv;
    MeshLoop* loops = mesh->loop.list.data();
    loops[0].flag = 1;
    loops[0].edge = lastClosed >= 0 ? lastClosed : 0;
    for (int i = 0; i < na; i++) {
        bool live = true;
        for (int k = 0; k < 3; k++)
            live = live && verts[accVrtx[3 * i + k]].flag && edges[accEdge[3 * i + k]].flag;
        if (live) loops[i + 1] = MeshLoop{1, accEdge[3 * i + 2]};
    }
    mesh->loop.num = na + 1;
}

// The status of a table of ne edges and na accepted triangles against the capacities of the
// path: one attempt at 10 nv edges and 4 nv triangles (double: 2 or 6 when it fails), or up to
// five attempts from 3 nv and 2 nv growing by a fifth (single: 1 when all five fail).
static int pathCapacityStatus(bool single, int nv, int64_t ne, int64_t na) {
    auto capped = [](int64_t c) { return static_cast<int>(std::min<int64_t>(c, INT_MAX)); };
    if (!single)
        return capacityStatus(ne, na, capped(10 * static_cast<int64_t>(nv)),
                              capped(4 * static_cast<int64_t>(nv)));
    int64_t edgeCap = 3 * static_cast<int64_t>(nv), triCap = 2 * static_cast<int64_t>(nv);
    for (int attempt = 0; attempt < 5; attempt++) {
        if (capacityStatus(ne, na, capped(edgeCap), capped(triCap)) == 0) return 0;
        edgeCap += 3 * static_cast<int64_t>(nv) / 5 + 1;
        triCap += 2 * static_cast<int64_t>(nv) / 5 + 1;
    }
    return 1;
}

// The topology of mesh3GenTopology and smeshGenTopology from the matched sides of tri (taken
// over: their room holds the accepted triangles' edges). owned: null, or tri itself when the
// caller lets the accepted triangles overwrite it (no copy of the corners is then made).
template <class T>
static int genTopology(int nv, const T* vrtx, int nt, const int* tri, int* owned,
                       MeshSideEdges* sides, MeshData* mesh) {
    const bool single = sizeof(T) == sizeof(float);
    const TopoCodes& codes = single ? kSingleCodes : kDoubleCodes;
    std::vector<int> accEdge;
    accEdge.swap(sides->edge);
    EdgeNumbers numbers;
    numberEdges(nt, tri, sides->count, accEdge.data(), &numbers);
    int status = pathCapacityStatus(single, nv, numbers.ne, numbers.na);
    if (status != 0) return status;
    const int ne = numbers.ne, na = static_cast<int>(numbers.na);
    status = mesh3AlcMeshData(na + 1, ne, nv, 0, mesh);
    if (status != 0) return status;
    // The edges run as first used, read before the accepted triangles move over tri.
    MeshEdge* edges = mesh->edge.list.data();
    firstUses(nt, accEdge.data(), [&](int k, int64_t i) {
        edges[k] = MeshEdge{0, -1, -1, tri[i], sideEnd(tri, i), -1, -1};
    });
    mesh->edge.num = ne;
    std::vector<int> copy;
    int* accVrtx = owned;
    if (accVrtx == nullptr) {
        copy.resize(3 * static_cast<size_t>(na));
        accVrtx = copy.data();
    }
    keepAccepted(nt, tri, numbers, accVrtx, accEdge.data());
    std::vector<unsigned char>().swap(numbers.accepted);
    accEdge.resize(3 * static_cast<size_t>(na));
    status = linkTriangles(na, accVrtx, accEdge, codes, mesh);
    if (status != 0) return status;
    int lastClosed = -1;
    status = closeBoundaries(codes, mesh, &lastClosed);
    if (status != 0) return status;
    finishMesh(nv, vrtx, na, accVrtx, accEdge, lastClosed, mesh);
    return 0;
}

// mesh3GenTopology and smeshGenTopology: the sides of tri matched here.
template <class T>
static int matchedTopology(int nv, const T* vrtx, int nt, const int* tri, MeshData* mesh) {
    const bool single = sizeof(T) == sizeof(float);
    MeshSideEdges sides;
    int status = meshMatchSides(nv, nt, tri, &sides);
    if (status != 0) return single ? 1 : status;
    return genTopology(nv, vrtx, nt, tri, nullptr, &sides, mesh);
}

int mesh3GenTopology(int nv, const double* vrtx, int nt, const int* tri, MeshData* mesh) {
    return matchedTopology(nv, vrtx, nt, tri, mesh);
}

int smeshGenTopology(int nv, const float* vrtx, int nt, const int* tri, MeshData* mesh) {
    return matchedTopology(nv, vrtx, nt, tri, mesh);
}

// ---------------------------------------------------------------------------------------------
// Build

// Squared length of the edge from a to b: double differences (double facets) or single
// differences with double squares (float facets).
static double squaredEdge(const double* a, const double* b) {
    double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return dx * dx + dy * dy + dz * dz;
}

static double squaredEdge(const float* a, const float* b) {
    float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return static_cast<double>(dx) * dx + static_cast<double>(dy) * dy +
           static_cast<double>(dz) * dz;
}

static double edgeLength(double s) {
    return s > 1e-100 ? std::sqrt(s) : 0.0;
}

// The weld tolerance of each path from the shortest facet edge.
static double weldTolerance(int nf, const double* facets) {
    double shortest = 1e100;
    for (int64_t f = 0; f < nf; f++) {
        const double* c = facets + 9 * f;
        for (int k = 0; k < 3; k++)
            shortest =
                std::min(shortest, edgeLength(squaredEdge(c + 3 * k, c + 3 * nextCorner(k))));
    }
    return std::max(1e-10, 0.01 * shortest);
}

static float weldTolerance(int nf, const float* facets) {
    float shortest = FLT_MAX;
    for (int64_t f = 0; f < nf; f++) {
        const float* c = facets + 9 * f;
        for (int k = 0; k < 3; k++) {
            float len =
                static_cast<float>(edgeLength(squaredEdge(c + 3 * k, c + 3 * nextCorner(k))));
            shortest = std::min(shortest, len);
        }
    }
    float t = 0.5f * shortest;
    return t < 1e-10f ? 1e-10f : t;
}

static int weld(int nf, const double* facets, double t, int* vnum, int* nv, double* vrtx) {
    return pntsWeldPoints(nf, facets, t, vnum, nv, vrtx);
}

static int weld(int nf, const float* facets, float t, int* vnum, int* nv, float* vrtx) {
    return spntsWeldPoints(nf, facets, t, vnum, nv, vrtx);
}

static int orient(int nv, const double* vrtx, int nt, int* tri, MeshSideEdges* sides,
                  MeshOrientInfo* info) {
    return mesh3OrientMatched(nv, vrtx, nt, tri, sides, info);
}

static int orient(int nv, const float* vrtx, int nt, int* tri, MeshSideEdges* sides,
                  MeshOrientInfo* info) {
    return smeshOrientMatched(nv, vrtx, nt, tri, sides, info);
}

// Builds the mesh of nf facets; soup, when given, holds the facets and is released once they
// are welded. The welded triangles are oriented piece by piece before the topology is built, so
// that only what cannot agree with its piece is left out; *report, when given, gets the counts
// of the orientation.
template <class T>
static int buildMeshData(int nf, const T* facets, std::vector<T>* soup, MeshData* mesh,
                         MeshOrientInfo* report) {
    if (nf < 0) nf = 0;
    auto t = weldTolerance(nf, facets);
    int nv = 0;
    int status;
    try {
        // The weld writes every corner's vertex and each vertex before any is read: the
        // scratch is left uninitialised, so that the pages the weld does not use (most of the
        // vertex room) are never touched.
        std::unique_ptr<int[]> vnum =
            std::make_unique_for_overwrite<int[]>(3 * static_cast<size_t>(nf));
        std::unique_ptr<T[]> vrtx =
            std::make_unique_for_overwrite<T[]>(9 * static_cast<size_t>(nf));
        status = weld(nf, facets, t, vnum.get(), &nv, vrtx.get());
        if (soup != nullptr) std::vector<T>().swap(*soup);
        if (status != 0) return status;
        // The sides are matched once: the orientation keeps the matching in step with the
        // triangles it turns, and the topology numbers the edges from it. The corners' vertex
        // numbers are scratch of the build, so the accepted triangles overwrite them.
        MeshSideEdges sides;
        status = meshMatchSides(nv, nf, vnum.get(), &sides);
        if (status != 0) return status;
        MeshOrientInfo info;
        status = orient(nv, vrtx.get(), nf, vnum.get(), &sides, &info);
        if (status != 0) return status;
        if (report != nullptr) *report = info;
        status = genTopology(nv, vrtx.get(), nf, vnum.get(), vnum.get(), &sides, mesh);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Not enough memory to build the mesh of %d facets\n", nf);
        return kMeshBuildNoMemory;
    }
    return status;
}

int mesh3BuildMeshData(int nf, const double* facets, MeshData* mesh, MeshOrientInfo* report) {
    return buildMeshData<double>(nf, facets, nullptr, mesh, report);
}

int smeshBuildMeshData(int nf, const float* facets, MeshData* mesh, MeshOrientInfo* report) {
    return buildMeshData<float>(nf, facets, nullptr, mesh, report);
}

// Whether the facet's corners are all finite numbers.
template <class T>
static bool finiteFacet(const T* c) {
    for (int k = 0; k < 9; k++)
        if (!std::isfinite(static_cast<double>(c[k]))) return false;
    return true;
}

// Whether a facet is kept: double facets need every edge at least 1e-10 long, float facets
// only distinct corners (squared length not below 1e-100).
static bool keepFacet(const double* c) {
    if (!finiteFacet(c)) return false;
    for (int k = 0; k < 3; k++)
        if (!(std::sqrt(squaredEdge(c + 3 * k, c + 3 * nextCorner(k))) >= 1e-10)) return false;
    return true;
}

static bool keepFacet(const float* c) {
    if (!finiteFacet(c)) return false;
    for (int k = 0; k < 3; k++)
        if (squaredEdge(c + 3 * k, c + 3 * nextCorner(k)) < 1e-100) return false;
    return true;
}

// Moves the kept facets, in order, to the front; returns their count.
template <class T>
static int compactFacets(int nf, T* facets) {
    int kept = 0;
    for (int64_t f = 0; f < nf; f++) {
        const T* c = facets + 9 * f;
        if (!keepFacet(c)) continue;
        if (kept != f) std::copy(c, c + 9, facets + 9 * static_cast<int64_t>(kept));
        kept++;
    }
    return kept;
}

int mesh3GenMeshData(int nf, double* facets, MeshData* mesh, MeshOrientInfo* report) {
    TraceFrame frame(22100, "mesh3GenMeshData");
    int status = mesh3BuildMeshData(compactFacets(nf, facets), facets, mesh, report);
    if (status != 0) traceError(22100, status);
    return status;
}

int smeshGenMeshData(int nf, float* facets, MeshData* mesh, MeshOrientInfo* report) {
    TraceFrame frame(22100, "smeshGenMeshData");
    int status = smeshBuildMeshData(compactFacets(nf, facets), facets, mesh, report);
    if (status != 0) traceError(22100, status);
    return status;
}

// The facets of soup (nf of them, at most what it holds) compacted and built, soup released
// once welded.
template <class T>
static int genMeshDataSoup(int nf, std::vector<T>* soup, MeshData* mesh, MeshOrientInfo* report) {
    int64_t held = static_cast<int64_t>(soup->size() / 9);
    if (nf > held) nf = static_cast<int>(held);
    int kept = compactFacets(nf, soup->data());
    int status = buildMeshData<T>(kept, soup->data(), soup, mesh, report);
    std::vector<T>().swap(*soup);
    return status;
}

int mesh3GenMeshDataSoup(int nf, std::vector<double>* soup, MeshData* mesh,
                         MeshOrientInfo* report) {
    TraceFrame frame(22100, "mesh3GenMeshData");
    int status = genMeshDataSoup(nf, soup, mesh, report);
    if (status != 0) traceError(22100, status);
    return status;
}

int smeshGenMeshDataSoup(int nf, std::vector<float>* soup, MeshData* mesh, MeshOrientInfo* report) {
    TraceFrame frame(22100, "smeshGenMeshData");
    int status = genMeshDataSoup(nf, soup, mesh, report);
    if (status != 0) traceError(22100, status);
    return status;
}

/*
 * Smooths the vertex positions of a mesh and logs how far they moved. mesh3SmoothPolygon and
 * mesh3SmoothNewPolygon open a trace frame and hand off to smoothInto. smoothInto seeds a PointSet
 * with the current positions, runs the feature-aware or general path, and copies back only the
 * positions that path flagged. The feature-aware path fixes the ends of sharp edges, lowers the
 * step weight of nearby free vertices through polySmoothInnerNearBound, and fills a Roller with
 * weights and, for methods 3 and 4, normals before calling the kernel chosen by dampflg and
 * method. Neighbour walks read the rotations either on demand or from VrtxRings, gathered once.
 */
#include "mesh/vrtxsmooth.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "mesh/limits.h"
#include "mesh/polyprop.h"
#include "mesh/sharpedge.h"
#include "mesh/smoothkernel.h"
#include "mesh/star.h"
#include "mesh/vrtxtable.h"
#include "runtime/trace.h"

// Trace codes for each routine's frame and for its traceError reports.
static constexpr int kTraceSmoothPolygon = 28201;
static constexpr int kTraceGlobalPolygon = 28631;
static constexpr int kTraceGeneralPolygon = 28910;
static constexpr int kTraceInnerNearBound = 28374;
static constexpr int kTraceAlcPointSet = 33003;
static constexpr int kTraceFrePointSet = 33001;
static constexpr int kTraceAlcRoller = 34002;
static constexpr int kTraceFreRoller = 33002;

using Float3 = std::array<float, 3>;

int srfitAlcPointSet(int nvrtx, PointSet* ps) {
    TraceFrame frame(kTraceAlcPointSet, "srfitAlcPointSet");
    if (nvrtx < 0) {
        traceError(kTraceAlcPointSet, 1);
        return 1;
    }
    // assign both resizes and zeroes, so a reused PointSet starts with every flag 0, whatever it
    // held before.
    ps->flag.assign(static_cast<size_t>(nvrtx), 0);
    ps->xyz.assign(3 * static_cast<size_t>(nvrtx), 0.0);
    return 0;
}

int srfitFrePointSet(PointSet* ps) {
    TraceFrame frame(kTraceFrePointSet, "srfitFrePointSet");
    ps->flag.clear();
    ps->xyz.clear();
    return 0;
}

int polyAlcRoller(int nvrtx, Roller* roller) {
    TraceFrame frame(kTraceAlcRoller, "polyAlcRoller");
    if (nvrtx < 0) {
        traceError(kTraceAlcRoller, 1);
        return 1;
    }
    // Three floats per vertex for the normal and one for the weight, all zero; vertices the caller
    // never sets keep weight 0 and a zero normal.
    roller->normal.assign(3 * static_cast<size_t>(nvrtx), 0.0f);
    roller->weight.assign(static_cast<size_t>(nvrtx), 0.0f);
    return 0;
}

int polyFreRoller(Roller* roller) {
    TraceFrame frame(kTraceFreRoller, "polyFreRoller");
    roller->normal.clear();
    roller->weight.clear();
    return 0;
}

static double distance(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The neighbours of every vertex by its rotation (polyGetVrtxStar, kVrtxRotationLimit spokes),
// gathered once for the many reach walks of one pass.
struct VrtxRings {
    std::vector<int> first;             // nv + 1 offsets into nbrs
    std::vector<int> nbrs;              // the neighbours, vertex after vertex, in rotation order
    std::vector<unsigned char> broken;  // per vertex: 1 when its rotation fails
};

static void gatherVrtxRings(const MeshData& mesh, VrtxRings* rings) {
    const size_t nv = meshVrtxCount(mesh);
    rings->first.assign(nv + 1, 0);
    rings->nbrs.clear();
    rings->broken.assign(nv, 0);
    int loops[kVrtxRotationLimit], edges[kVrtxRotationLimit], nbrs[kVrtxRotationLimit];
    for (size_t v = 0; v < nv; v++) {
        // The offset is set before the rotation is tried, so a broken vertex gets an empty range.
        // Example: 3 neighbours at vertex 0, vertex 1 broken and 4 at vertex 2 give first = 0, 3,
        // 3, 7.
        rings->first[v] = static_cast<int>(rings->nbrs.size());
        int n = 0;
        double area = 0.0, normal[3];
        if (polyGetVrtxStar(mesh, static_cast<int>(v), kVrtxRotationLimit, &n, &area, normal, loops,
                            edges, nbrs) != 0) {
            rings->broken[v] = 1;
            continue;
        }
        rings->nbrs.insert(rings->nbrs.end(), nbrs, nbrs + n);
    }
    // The closing offset lets first[v + 1] - first[v] give the count for every vertex, the last
    // one included.
    rings->first[nv] = static_cast<int>(rings->nbrs.size());
}

// The marks of one reach walk: vertex w is listed in the walk when mark[w] == stamp; every walk
// takes a new stamp, so the marks need no clearing between walks.
struct ReachMarks {
    std::vector<int> mark;
    int stamp = 0;
};

// The reach walk of polyCalcNearBoundDist. ring(u, &n, &nbrs) gives the neighbours of u, false
// when its rotation fails. Each neighbour is tested once against the marks, so a walk costs in
// proportion to the rings it passes, however many vertices it lists.
template <class Ring>
static int reachWalk(const MeshData& mesh, int v, double radius, int maxcount, Ring ring,
                     ReachMarks* marks, int* count, int* list) {
    *count = 0;
    if (maxcount < 1) return 1;
    // The start is listed even when the walk goes no further, so a successful walk has at least
    // one entry.
    list[0] = v;
    // A search radius that is not above 0 holds no neighbour.
    if (!(radius > 0.0)) {
        *count = 1;
        return 0;
    }
    // A fresh stamp makes marks left by earlier walks count for nothing; marks->mark needs an
    // entry for every vertex the walk can reach.
    const int stamp = ++marks->stamp;
    marks->mark[static_cast<size_t>(v)] = stamp;
    double p[3];
    meshVrtxPoint(mesh, v, p);
    // ringStart..ringEnd is the ring being expanded; vertices added while it is read form the next
    // ring.
    int total = 1, ringStart = 0;
    while (true) {
        const int ringEnd = total;
        for (int i = ringStart; i < ringEnd; i++) {
            int n = 0;
            const int* nbrs = nullptr;
            if (!ring(list[i], &n, &nbrs)) return 1;
            for (int k = 0; k < n; k++) {
                const int w = nbrs[k];
                double q[3];
                meshVrtxPoint(mesh, w, q);
                // Distance is measured from v, the start, not from the vertex whose ring is read.
                // Example with radius 2: a neighbour of v at 1 is listed, one at 3 is not, and a
                // neighbour of the first at 1.5 from v is listed in the next ring.
                if (distance(q, p) > radius) continue;
                // A vertex outside the radius is never marked, so it is measured again each time
                // another ring reaches it.
                if (marks->mark[static_cast<size_t>(w)] == stamp) continue;
                // A full list fails the whole walk; *count stays 0 and the partial list is not
                // reported.
                if (total >= maxcount) return 1;
                marks->mark[static_cast<size_t>(w)] = stamp;
                list[total++] = w;
            }
        }
        // A pass that added no vertex means the reach is complete.
        if (total == ringEnd) break;
        ringStart = ringEnd;
    }
    *count = total;
    return 0;
}

int polyCalcNearBoundDist(const MeshData& mesh, int v, double radius, int maxcount, int* count,
                          int* list) {
    ReachMarks marks;
    marks.mark.assign(meshVrtxCount(mesh), 0);
    int loops[kVrtxRotationLimit], edges[kVrtxRotationLimit], nbrs[kVrtxRotationLimit];
    // Every call writes into the same nbrs buffer, so a returned ring stays valid only until the
    // next call; reachWalk reads each ring fully before asking for another.
    auto ring = [&](int u, int* n, const int** out) {
        double area = 0.0, normal[3];
        *out = nbrs;
        return polyGetVrtxStar(mesh, u, kVrtxRotationLimit, n, &area, normal, loops, edges, nbrs) ==
               0;
    };
    return reachWalk(mesh, v, radius, maxcount, ring, &marks, count, list);
}

int polySmoothInnerNearBound(const MeshData& mesh, const unsigned char* free,
                             const unsigned char* fixed, double radius, unsigned char* near,
                             double* nearness) {
    TraceFrame frame(kTraceInnerNearBound, "polySmoothInnerNearBound");
    const size_t nv = meshVrtxCount(mesh);
    for (size_t v = 0; v < nv; v++) {
        near[v] = 0;
        nearness[v] = 0.0;
    }
    // Without a search radius no vertex is near another.
    if (!(radius > 0.0)) return 0;
    VrtxRings rings;
    gatherVrtxRings(mesh, &rings);
    auto ring = [&](int u, int* n, const int** out) {
        const size_t k = static_cast<size_t>(u);
        *n = rings.first[k + 1] - rings.first[k];
        *out = rings.nbrs.data() + rings.first[k];
        return rings.broken[k] == 0;
    };
    ReachMarks marks;
    marks.mark.assign(nv, 0);
    // A walk lists each vertex at most once, so nv entries hold any walk whose maxcount is the
    // vertex count.
    std::vector<int> list(nv > 0 ? nv : 1);
    std::vector<unsigned char> reached(nv, 0);
    // First pass: walk from every fixed vertex and keep the free vertices it reaches; only these
    // get the second walk.
    for (size_t u = 0; u < nv; u++) {
        if (!fixed[u]) continue;
        int n = 0;
        // A failed walk (broken rotation or full list) is skipped, so nothing is marked from this
        // start.
        if (reachWalk(mesh, static_cast<int>(u), radius, mesh.vrtx.num, ring, &marks, &n,
                      list.data()) != 0)
            continue;
        for (int i = 0; i < n; i++)
            if (free[list[static_cast<size_t>(i)]]) reached[static_cast<size_t>(list[i])] = 1;
    }
    // Second pass: from each reached free vertex, walk again and look for fixed vertices in its
    // own reach; a vertex whose second walk lists no fixed vertex stays at 0.
    for (size_t v = 0; v < nv; v++) {
        if (!reached[v]) continue;
        int n = 0;
        if (reachWalk(mesh, static_cast<int>(v), radius, mesh.vrtx.num, ring, &marks, &n,
                      list.data()) != 0)
            continue;
        double pv[3];
        meshVrtxPoint(mesh, static_cast<int>(v), pv);
        bool found = false;
        double gmax = 0.0;
        for (int i = 0; i < n; i++) {
            const int w = list[static_cast<size_t>(i)];
            if (!fixed[w]) continue;
            double pw[3];
            meshVrtxPoint(mesh, w, pw);
            const double d = distance(pv, pw);
            if (!(d <= radius)) continue;
            const double t = d / radius;
            // g falls smoothly from 1 at d = 0 to 0 at d = radius; t = 0.5 gives 1 - 0.75 + 0.25 =
            // 0.5.
            const double g = 1.0 - 3.0 * t * t + 2.0 * t * t * t;
            // g decreases as t grows from 0 to 1, so the largest g belongs to the nearest fixed
            // vertex in the reach.
            if (!found || g > gmax) gmax = g;
            found = true;
        }
        if (!found) continue;
        near[v] = 1;
        // Capped at 1 so that the weight factor 1 - nearness in mesh3SmoothGlobalPolygon does not
        // go below 0.
        nearness[v] = gmax < 1.0 ? gmax : 1.0;
    }
    return 0;
}

using GlobalKernel = int (*)(const MeshData&, int, double, const unsigned char*, const Roller&, int,
                             double, double, PointSet*);
using GeneralKernel = int (*)(const MeshData&, Float3*, double, int, double, int, double, double,
                              Float3*);

// The kernel for dampflg and method; null when they choose none.
static GlobalKernel globalKernel(int dampflg, int method) {
    // Indexed by method - 1: methods 1 to 4 map to entries 0 to 3.
    static const GlobalKernel plain[4] = {mesh3SmoothGlobalM1, mesh3SmoothGlobalM2,
                                          mesh3SmoothGlobalM3, mesh3SmoothGlobalM4};
    static const GlobalKernel damped[4] = {mesh3SmoothGlobalM1Damp, mesh3SmoothGlobalM2Damp,
                                           mesh3SmoothGlobalM3Damp, mesh3SmoothGlobalM4Damp};
    if (method < 1 || method > 4) return nullptr;
    if (dampflg == 0) return plain[method - 1];
    if (dampflg == 1) return damped[method - 1];
    // A dampflg other than 0 or 1 picks no kernel, and the caller then runs none.
    return nullptr;
}

static GeneralKernel generalKernel(int dampflg, int method) {
    static const GeneralKernel plain[4] = {mesh3SmoothGeneralM1, mesh3SmoothGeneralM2,
                                           mesh3SmoothGeneralM3, mesh3SmoothGeneralM4};
    static const GeneralKernel damped[4] = {mesh3SmoothGeneralM1Damp, mesh3SmoothGeneralM2Damp,
                                            mesh3SmoothGeneralM3Damp, mesh3SmoothGeneralM4Damp};
    if (method < 1 || method > 4) return nullptr;
    if (dampflg == 0) return plain[method - 1];
    if (dampflg == 1) return damped[method - 1];
    return nullptr;
}

int mesh3SmoothGlobalPolygon(const MeshData& mesh, const unsigned char* sharp, const Smoother& s,
                             PointSet* ps) {
    TraceFrame frame(kTraceGlobalPolygon, "mesh3SmoothGlobalPolygon");
    const size_t nv = meshVrtxCount(mesh);
    Roller roller;
    polyAlcRoller(static_cast<int>(nv), &roller);
    double minlen = 0.0, maxlen = 0.0, meanlen = 0.0;
    polyCalcEdgeLength(mesh, &minlen, &maxlen, &meanlen);
    // The near-boundary radius is twice the mean live edge length: a mean of 0.5 gives a radius of
    // 1.
    const double radius = 2.0 * meanlen;

    std::vector<unsigned char> fixed(nv, 0), free(nv, 0), near(nv, 0);
    std::vector<double> nearness(nv, 0.0);
    // Both ends of every sharp edge are fixed; ends outside the vertex table are skipped.
    for (int e = 0; e < mesh.edge.num; e++) {
        if (!sharp[e]) continue;
        const MeshEdge& ed = mesh.edge.list[static_cast<size_t>(e)];
        for (int v : {ed.start, ed.end})
            if (v >= 0 && static_cast<size_t>(v) < nv) fixed[static_cast<size_t>(v)] = 1;
    }
    // Free means live and not fixed, so dead vertices are neither free nor fixed.
    for (size_t v = 0; v < nv; v++) free[v] = meshVrtxLive(mesh, v) && !fixed[v] ? 1 : 0;

    polySmoothInnerNearBound(mesh, free.data(), fixed.data(), radius, near.data(), nearness.data());
    for (size_t v = 0; v < nv; v++) {
        if (!free[v]) continue;
        // Example: relaxval 0.8 and nearness 0.5 give weight 0.4; nearness 1 gives 0. Fixed and
        // dead vertices keep the weight 0 from polyAlcRoller.
        const double w = near[v] ? (1.0 - nearness[v]) * s.relaxval : s.relaxval;
        roller.weight[v] = static_cast<float>(w);
    }
    // Normals are computed only for the methods that read them; a free vertex whose star fails
    // keeps a zero normal.
    if (s.method == 3 || s.method == 4) {
        int loops[kVrtxRotationLimit], edges[kVrtxRotationLimit], nbrs[kVrtxRotationLimit];
        for (size_t v = 0; v < nv; v++) {
            if (!free[v]) continue;
            int n = 0;
            double area = 0.0, normal[3];
            if (polyGetVrtxStar(mesh, static_cast<int>(v), kVrtxRotationLimit, &n, &area, normal,
                                loops, edges, nbrs) != 0)
                continue;
            for (int c = 0; c < 3; c++) roller.normal[3 * v + c] = static_cast<float>(normal[c]);
        }
    }

    int status = 0;
    const GlobalKernel kernel = globalKernel(s.dampflg, s.method);
    // With no kernel, ps keeps every flag at 0 and smoothInto writes nothing back.
    if (kernel != nullptr)
        status =
            kernel(mesh, s.numloop, s.smoothtol, free.data(), roller, s.neigh, s.frad, s.grad, ps);
    polyFreRoller(&roller);
    return status;
}

int mesh3SmoothGeneralPolygon(const MeshData& mesh, const Smoother& s, PointSet* ps) {
    TraceFrame frame(kTraceGeneralPolygon, "mesh3SmoothGeneralPolygon");
    const size_t nv = meshVrtxCount(mesh);
    // Dead vertices keep (0, 0, 0) in the single-precision copy.
    std::vector<Float3> current(nv, Float3{0.0f, 0.0f, 0.0f});
    for (size_t v = 0; v < nv; v++) {
        if (!meshVrtxLive(mesh, v)) continue;
        const MeshVrtx& x = mesh.vrtx.list[v];
        current[v] =
            Float3{static_cast<float>(x.x), static_cast<float>(x.y), static_cast<float>(x.z)};
    }
    // next starts as a copy of current, so without a kernel each live vertex gets its own position
    // back through single precision.
    std::vector<Float3> next = current;
    const GeneralKernel kernel = generalKernel(s.dampflg, s.method);
    if (kernel != nullptr) {
        const int status = kernel(mesh, current.data(), s.smoothtol, s.numloop, s.relaxval, s.neigh,
                                  s.frad, s.grad, next.data());
        // On failure ps is left as smoothInto seeded it, with every flag 0.
        if (status != 0) {
            traceError(kTraceGeneralPolygon, status);
            return status;
        }
    }
    for (size_t v = 0; v < nv; v++) {
        if (!meshVrtxLive(mesh, v)) continue;
        // Every live vertex is flagged, whether or not the kernel moved it.
        ps->flag[v] = 1;
        for (int c = 0; c < 3; c++) ps->xyz[3 * v + c] = next[v][static_cast<size_t>(c)];
    }
    return 0;
}

// Logs the settings, smooths the positions of mesh and writes them into *target (which has the
// same vertex table as mesh). Runs under the caller's frame.
static int smoothInto(const MeshData& mesh, int charflg, double pinangle, const Smoother& s,
                      MeshData* target) {
    traceInt("numed=", mesh.edge.num);
    traceInt("numvx=", mesh.vrtx.num);
    traceInt("charflg=", charflg);
    traceReal("pinangle=", pinangle);
    traceInt("method=", s.method);
    traceInt("numloop=", s.numloop);
    traceInt("neigh=", s.neigh);
    traceReal("relax=", s.relaxval);
    traceReal("frad=", s.frad);
    traceReal("grad=", s.grad);
    traceInt("dampflg=", s.dampflg);
    traceReal("smoothtol=", s.smoothtol);

    const size_t nv = meshVrtxCount(mesh);
    PointSet ps;
    // ps starts with the current positions and all flags 0; each path overwrites and flags the
    // positions it smooths.
    srfitAlcPointSet(static_cast<int>(nv), &ps);
    for (size_t v = 0; v < nv; v++) {
        if (!meshVrtxLive(mesh, v)) continue;
        meshVrtxPoint(mesh, static_cast<int>(v), &ps.xyz[3 * v]);
    }

    int status = 0;
    if (charflg != 0) {
        // At least one byte, so the array is not empty when the edge count is 0 or negative.
        std::vector<unsigned char> sharp(mesh.edge.num > 0 ? static_cast<size_t>(mesh.edge.num) : 1,
                                         0);
        status = srfitTraceSharpEdges(mesh, pinangle, sharp.data());
        // Smoothing runs only after the sharp-edge trace succeeds; a failed trace's status is
        // returned.
        if (status == 0) status = mesh3SmoothGlobalPolygon(mesh, sharp.data(), s, &ps);
    } else {
        status = mesh3SmoothGeneralPolygon(mesh, s, &ps);
    }
    // On failure the target is not written, so an in-place call leaves the mesh unchanged.
    if (status != 0) {
        srfitFrePointSet(&ps);
        traceError(kTraceSmoothPolygon, status);
        return status;
    }

    // Displacement is measured against the input mesh: two moved vertices at 0.1 and 0.3 give
    // errlen 0.2 and errmax 0.3.
    double sum = 0.0, maxd = 0.0;
    int moved = 0;
    for (size_t v = 0; v < nv; v++) {
        if (ps.flag[v] != 1) continue;
        double p[3];
        meshVrtxPoint(mesh, static_cast<int>(v), p);
        const double d = distance(p, &ps.xyz[3 * v]);
        sum += d;
        if (d > maxd) maxd = d;
        moved++;
    }
    // Over no moved vertex the mean is taken as 0.
    traceReal("errlen=", moved > 0 ? sum / moved : 0.0);
    traceReal("errmax=", maxd);

    // Only flagged vertices are written; the others in target keep what they already hold.
    for (size_t v = 0; v < nv; v++) {
        if (ps.flag[v] != 1) continue;
        MeshVrtx& x = target->vrtx.list[v];
        x.x = ps.xyz[3 * v];
        x.y = ps.xyz[3 * v + 1];
        x.z = ps.xyz[3 * v + 2];
    }
    srfitFrePointSet(&ps);
    return 0;
}

int mesh3SmoothPolygon(int charflg, double pinangle, const Smoother& s, MeshData* mesh) {
    TraceFrame frame(kTraceSmoothPolygon, "mesh3SmoothPolygon");
    // smoothInto writes the positions only after it has read all it needs from the input.
    return smoothInto(*mesh, charflg, pinangle, s, mesh);
}

int mesh3SmoothNewPolygon(const MeshData& mesh, int charflg, double pinangle, const Smoother& s,
                          MeshData* out) {
    TraceFrame frame(kTraceSmoothPolygon, "mesh3SmoothNewPolygon");
    // The copy comes first so that vertices the smoothing does not flag keep their input positions
    // in *out.
    const int status = mesh3CopyMeshData(mesh, out);
    if (status != 0) {
        traceError(kTraceSmoothPolygon, status);
        return status;
    }
    // mesh is only read and *out is written, so the input stays unchanged.
    return smoothInto(mesh, charflg, pinangle, s, out);
}

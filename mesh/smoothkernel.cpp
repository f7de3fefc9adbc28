/*
 * Runs the iterative vertex smoothing kernels. Neighbour lists are first packed into one offset
 * list per query: 1-rings from the vertex star for methods 1 and 2, and neigh-rings for methods 3
 * and 4. A shared update rule then runs numloop times against them. The Global kernels rewrite the
 * PointSet coordinates in place and flag each vertex they give a position. The General kernels
 * copy current into a double buffer, write the step into next, and copy next back into current.
 * Both modes read the input mesh positions P0 through inputPosition, for damping and for the
 * mean-distance stop rule.
 */
#include "mesh/smoothkernel.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "mesh/limits.h"
#include "mesh/normsmooth.h"
#include "mesh/star.h"
#include "mesh/vrtxtable.h"

using Float3 = std::array<float, 3>;

// Per vertex a list of vertices, as offsets into one list.
namespace {
struct VrtxLists {
    std::vector<int> first;  // list of v: list[first[v]] .. list[first[v + 1] - 1]
    std::vector<int> list;
    // Valid only after findOneRings or findNeighbourhoods has filled first with nv + 1 entries and
    // v < nv; the last entry closes the final range.
    int size(size_t v) const { return first[v + 1] - first[v]; }
    const int* at(size_t v) const { return list.data() + first[v]; }
};
}  // namespace

// The 1-ring of every vertex in use: the far ends of the spokes of one rotation about it; empty
// when the rotation breaks or does not close within 256 spokes, and for vertices not in use.
static void findOneRings(const MeshData& mesh, VrtxLists* rings) {
    const size_t nv = meshVrtxCount(mesh);
    rings->first.assign(nv + 1, 0);
    rings->list.clear();
    int loops[kVrtxRotationLimit], edges[kVrtxRotationLimit], nbrs[kVrtxRotationLimit];
    for (size_t v = 0; v < nv; v++) {
        // The start is recorded before any skip, so a vertex not in use or a failed star leaves an
        // empty range (first[v] == first[v + 1]).
        rings->first[v] = static_cast<int>(rings->list.size());
        if (!meshVrtxLive(mesh, v)) continue;
        int n = 0;
        double area = 0.0, normal[3];
        // Only the n far ends in nbrs are kept; the area and normal the star also yields are
        // discarded here (starNormals uses them).
        if (polyGetVrtxStar(mesh, static_cast<int>(v), kVrtxRotationLimit, &n, &area, normal, loops,
                            edges, nbrs) != 0)
            continue;
        rings->list.insert(rings->list.end(), nbrs, nbrs + n);
    }
    // The closing sentinel lets size() work for the last vertex too.
    rings->first[nv] = static_cast<int>(rings->list.size());
}

// The neighbourhood of every vertex in use: its neigh-ring (polyGetVrtxRing, the vertex count as
// room) without the vertex itself; empty when the query fails.
static void findNeighbourhoods(const MeshData& mesh, int neigh, VrtxLists* rings) {
    const size_t nv = meshVrtxCount(mesh);
    rings->first.assign(nv + 1, 0);
    rings->list.clear();
    // Sized to the vertex count (at least 1 so data() is valid for an empty mesh), matching the
    // room passed to polyGetVrtxRing.
    std::vector<int> ring(nv > 0 ? nv : 1);
    for (size_t v = 0; v < nv; v++) {
        rings->first[v] = static_cast<int>(rings->list.size());
        if (!meshVrtxLive(mesh, v)) continue;
        int n = 0;
        if (polyGetVrtxRing(mesh, static_cast<int>(v), neigh, mesh.vrtx.num, &n, ring.data()) != 0)
            continue;
        // Entry 0 is the vertex itself and is skipped; with n <= 1 the range stays empty.
        if (n > 1) rings->list.insert(rings->list.end(), ring.begin() + 1, ring.begin() + n);
    }
    rings->first[nv] = static_cast<int>(rings->list.size());
}

// One byte per vertex: 1 for the vertices in use.
static std::vector<unsigned char> liveFlags(const MeshData& mesh) {
    // Serves as both the move and the eligibility mask of the General kernels.
    std::vector<unsigned char> live(meshVrtxCount(mesh), 0);
    for (size_t v = 0; v < live.size(); v++) live[v] = meshVrtxLive(mesh, v) ? 1 : 0;
    return live;
}

static void inputPosition(const MeshData& mesh, size_t v, double p[3]) {
    const MeshVrtx& x = mesh.vrtx.list[v];
    p[0] = x.x;
    p[1] = x.y;
    p[2] = x.z;
}

static double distance(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The damping factor for a distance already travelled; 1 (no damping) for smoothtol <= 0.
static double dampFactor(double smoothtol, double dist) {
    // Example: smoothtol 0.5 and dist 0.2 give (0.5 - 0.2) / 0.5 = 0.6. At dist >= 0.5 the factor
    // is 0, so the vertex stops moving.
    if (smoothtol <= 0.0) return 1.0;
    const double d = (smoothtol - dist) / smoothtol;
    return d > 0.0 ? d : 0.0;
}

// exp(-x² / (2 w²)): 1 for x = 0, 0 for a zero width.
static double gaussFactor(double x, double w) {
    const double num = x * x;
    // Checked before the width, so a point at zero offset keeps full weight even for a zero width.
    // Example: x = 1, w = 1 gives exp(-0.5) ≈ 0.607.
    if (num == 0.0) return 1.0;
    const double den = 2.0 * w * w;
    if (den == 0.0) return 0.0;
    return std::exp(-num / den);
}

// Mean of the eligible vertices of the n listed (pos: three doubles per vertex) into a; returns
// how many were eligible.
static int eligibleMean(const int* ring, int n, const double* pos, const unsigned char* eligible,
                        double a[3]) {
    a[0] = a[1] = a[2] = 0.0;
    int k = 0;
    for (int i = 0; i < n; i++) {
        const size_t j = static_cast<size_t>(ring[i]);
        // Eligibility is indexed by the neighbour's vertex id; ineligible neighbours add nothing
        // and do not count.
        if (!eligible[j]) continue;
        for (int c = 0; c < 3; c++) a[c] += pos[3 * j + c];
        k++;
    }
    // With no eligible neighbour, a stays zero; callers must check the returned count.
    if (k > 0)
        for (int c = 0; c < 3; c++) a[c] = a[c] / k;
    return k;
}

// The height of the neighbourhood above vertex v along the normal n: the Gaussian (and with
// bilateral the height-Gaussian) weighted mean of n·(Pu - Pv) over the eligible neighbours within
// 2 frad; 0 when the weights sum below 1e-10.
static double heightAlongNormal(size_t v, const int* nbhd, int n, const double* pos,
                                const unsigned char* eligible, const double normal[3], double frad,
                                double grad, bool bilateral) {
    const double* p = pos + 3 * v;
    double sumw = 0.0, sumh = 0.0;
    for (int i = 0; i < n; i++) {
        const size_t u = static_cast<size_t>(nbhd[i]);
        if (!eligible[u]) continue;
        const double* q = pos + 3 * u;
        const double d = distance(q, p);
        // The negated test also rejects a NaN distance. Example: frad = 1 keeps d = 2 (weight
        // exp(-2) ≈ 0.135) but skips d = 2.1.
        if (!(d <= 2.0 * frad)) continue;
        const double t =
            normal[0] * (q[0] - p[0]) + normal[1] * (q[1] - p[1]) + normal[2] * (q[2] - p[2]);
        double g = gaussFactor(d, frad);
        // The bilateral case also down-weights neighbours lying far off the tangent plane, which
        // keeps sharp creases from being flattened.
        if (bilateral) g = g * gaussFactor(t, grad);
        sumw += g;
        sumh += g * t;
    }
    if (std::fabs(sumw) < 1e-10) return 0.0;
    return sumh / sumw;
}

// The first stage of method 2 from the positions pos: for every vertex that may move and has an
// eligible 1-ring neighbour, U = mean of those neighbours - P and count = their number; 0 for
// every other vertex.
static void umbrella(const VrtxLists& rings, const double* pos, const unsigned char* moves,
                     const unsigned char* eligible, size_t nv, std::vector<double>* U,
                     std::vector<int>* count) {
    U->assign(3 * nv, 0.0);
    count->assign(nv, 0);
    for (size_t v = 0; v < nv; v++) {
        // moves decides who gets a U; eligible decides whose positions enter the mean. Both
        // callers pass the same mask.
        if (!moves[v]) continue;
        double a[3];
        const int k = eligibleMean(rings.at(v), rings.size(v), pos, eligible, a);
        if (k == 0) continue;
        for (int c = 0; c < 3; c++) (*U)[3 * v + c] = a[c] - pos[3 * v + c];
        (*count)[v] = k;
    }
}

// ---- Feature-aware kernels ----

static void globalLaplace(const MeshData& mesh, int numloop, double smoothtol,
                          const unsigned char* free, const Roller& roller, bool damped,
                          PointSet* ps) {
    const size_t nv = meshVrtxCount(mesh);
    VrtxLists rings;
    findOneRings(mesh, &rings);
    double* pos = ps->xyz.data();
    // Positions change in place, so a vertex later in index order averages neighbours already
    // moved in this iteration; reordering the vertex loop changes the result.
    for (int it = 0; it < numloop; it++) {
        for (size_t v = 0; v < nv; v++) {
            if (!free[v]) continue;
            double a[3];
            if (eligibleMean(rings.at(v), rings.size(v), pos, free, a) > 0) {
                double* p = pos + 3 * v;
                double f = roller.weight[v];
                if (damped) {
                    double p0[3];
                    inputPosition(mesh, v, p0);
                    f = f * dampFactor(smoothtol, distance(p0, p));
                }
                // Example: f = 0.5 moves the vertex halfway to the neighbour mean, and f = 1 puts
                // it on the mean.
                for (int c = 0; c < 3; c++) p[c] += f * (a[c] - p[c]);
            }
            // Every free vertex is flagged, including one with no eligible neighbour that keeps
            // its position.
            ps->flag[v] = 1;
        }
    }
}

static void globalUmbrella(const MeshData& mesh, int numloop, double smoothtol,
                           const unsigned char* free, const Roller& roller, bool damped,
                           PointSet* ps) {
    const size_t nv = meshVrtxCount(mesh);
    VrtxLists rings;
    findOneRings(mesh, &rings);
    double* pos = ps->xyz.data();
    std::vector<double> U;
    std::vector<int> count;
    for (int it = 0; it < numloop; it++) {
        // U and count are taken once from the positions at the start of the iteration. The update
        // below reads only U and count, never pos, so the in-place writes do not affect other
        // vertices in the same pass.
        umbrella(rings, pos, free, free, nv, &U, &count);
        for (size_t v = 0; v < nv; v++) {
            if (!free[v]) continue;
            ps->flag[v] = 1;
            const int k = rings.size(v);
            const int* ring = rings.at(v);
            double b[3] = {0.0, 0.0, 0.0}, inv = 0.0;
            bool stopped = k == 0;
            for (int i = 0; i < k; i++) {
                const size_t j = static_cast<size_t>(ring[i]);
                // The ring here includes non-free vertices, whose count is 0, so a free vertex
                // next to any fixed vertex never moves under this method.
                if (count[j] == 0) {  // c is 0: v keeps its position
                    stopped = true;
                    break;
                }
                inv += 1.0 / count[j];
                for (int c = 0; c < 3; c++) b[c] += U[3 * j + c];
            }
            if (stopped) continue;
            for (int c = 0; c < 3; c++) b[c] = b[c] / k;
            // cv = 1 / (1 + mean of 1 / count_j). Example: 4 neighbours, each with count 4, give
            // inv = 1, inv / k = 0.25 and cv = 0.8.
            const double cv = 1.0 / (1.0 + inv / k);
            double* p = pos + 3 * v;
            double f = roller.weight[v];
            if (damped) {
                double p0[3];
                inputPosition(mesh, v, p0);
                f = f * dampFactor(smoothtol, distance(p0, p));
            }
            // Moves against the difference between the neighbours' mean umbrella vector and the
            // vertex's own.
            for (int c = 0; c < 3; c++) p[c] -= f * cv * (b[c] - U[3 * v + c]);
        }
    }
}

static void globalHeight(const MeshData& mesh, int numloop, double smoothtol,
                         const unsigned char* free, const Roller& roller, int neigh, double frad,
                         double grad, bool bilateral, bool damped, PointSet* ps) {
    const size_t nv = meshVrtxCount(mesh);
    VrtxLists nbhd;
    findNeighbourhoods(mesh, neigh, &nbhd);
    double* pos = ps->xyz.data();
    std::vector<Float3> next(nv);
    for (int it = 0; it < numloop; it++) {
        // Seeding next with every position lets vertices that are skipped below keep theirs.
        // Committed positions pass through float, so they are rounded to single precision.
        for (size_t v = 0; v < nv; v++)
            for (int c = 0; c < 3; c++) next[v][c] = static_cast<float>(pos[3 * v + c]);
        for (size_t v = 0; v < nv; v++) {
            if (!free[v] || nbhd.size(v) == 0) continue;
            const double n[3] = {roller.normal[3 * v], roller.normal[3 * v + 1],
                                 roller.normal[3 * v + 2]};
            const double h =
                heightAlongNormal(v, nbhd.at(v), nbhd.size(v), pos, free, n, frad, grad, bilateral);
            const double* p = pos + 3 * v;
            double f = roller.weight[v];
            if (damped) {
                double p0[3];
                inputPosition(mesh, v, p0);
                f = f * dampFactor(smoothtol, distance(p0, p));
            }
            // Moves the vertex along the roller normal by f times the filtered height.
            for (int c = 0; c < 3; c++) next[v][c] = static_cast<float>(p[c] + f * h * n[c]);
        }
        // Only plain kernels apply the stop rule: the mean distance from P0 to the candidate
        // positions of the free vertices.
        if (!damped) {
            double sum = 0.0;
            int k = 0;
            for (size_t v = 0; v < nv; v++) {
                if (!free[v]) continue;
                double p0[3];
                inputPosition(mesh, v, p0);
                const double q[3] = {next[v][0], next[v][1], next[v][2]};
                sum += distance(p0, q);
                k++;
            }
            const double delta = k > 0 ? sum / k : 0.0;
            // Returning before the commit leaves pos and the flags as the previous iteration set
            // them. Example: smoothtol 0.01 with a mean of 0.012 discards the iteration.
            if (delta > smoothtol) return;  // this iteration goes too far: discard it
        }
        for (size_t v = 0; v < nv; v++) {
            if (!free[v]) continue;
            for (int c = 0; c < 3; c++) pos[3 * v + c] = next[v][c];
            ps->flag[v] = 1;
        }
    }
}

int mesh3SmoothGlobalM1(const MeshData& mesh, int numloop, double smoothtol,
                        const unsigned char* free, const Roller& roller, int, double, double,
                        PointSet* ps) {
    // neigh, frad and grad are unnamed in methods 1 and 2 because only the height filters use
    // them.
    globalLaplace(mesh, numloop, smoothtol, free, roller, false, ps);
    return 0;
}

int mesh3SmoothGlobalM1Damp(const MeshData& mesh, int numloop, double smoothtol,
                            const unsigned char* free, const Roller& roller, int, double, double,
                            PointSet* ps) {
    globalLaplace(mesh, numloop, smoothtol, free, roller, true, ps);
    return 0;
}

int mesh3SmoothGlobalM2(const MeshData& mesh, int numloop, double smoothtol,
                        const unsigned char* free, const Roller& roller, int, double, double,
                        PointSet* ps) {
    globalUmbrella(mesh, numloop, smoothtol, free, roller, false, ps);
    return 0;
}

int mesh3SmoothGlobalM2Damp(const MeshData& mesh, int numloop, double smoothtol,
                            const unsigned char* free, const Roller& roller, int, double, double,
                            PointSet* ps) {
    globalUmbrella(mesh, numloop, smoothtol, free, roller, true, ps);
    return 0;
}

int mesh3SmoothGlobalM3(const MeshData& mesh, int numloop, double smoothtol,
                        const unsigned char* free, const Roller& roller, int neigh, double frad,
                        double grad, PointSet* ps) {
    globalHeight(mesh, numloop, smoothtol, free, roller, neigh, frad, grad, false, false, ps);
    return 0;
}

int mesh3SmoothGlobalM3Damp(const MeshData& mesh, int numloop, double smoothtol,
                            const unsigned char* free, const Roller& roller, int neigh, double frad,
                            double grad, PointSet* ps) {
    globalHeight(mesh, numloop, smoothtol, free, roller, neigh, frad, grad, false, true, ps);
    return 0;
}

int mesh3SmoothGlobalM4(const MeshData& mesh, int numloop, double smoothtol,
                        const unsigned char* free, const Roller& roller, int neigh, double frad,
                        double grad, PointSet* ps) {
    globalHeight(mesh, numloop, smoothtol, free, roller, neigh, frad, grad, true, false, ps);
    return 0;
}

int mesh3SmoothGlobalM4Damp(const MeshData& mesh, int numloop, double smoothtol,
                            const unsigned char* free, const Roller& roller, int neigh, double frad,
                            double grad, PointSet* ps) {
    globalHeight(mesh, numloop, smoothtol, free, roller, neigh, frad, grad, true, true, ps);
    return 0;
}

// ---- General kernels ----

namespace {
// The settings of one general kernel.
struct GeneralRule {
    int method;  // 1 to 4
    bool damped;
    double smoothtol;
    int numloop;
    // Fraction of the computed move applied in each step.
    double relaxval;
    // neigh, frad and grad serve only methods 3 and 4.
    int neigh;
    double frad;
    double grad;
};
}  // namespace

// New positions of method 1 from the current positions cur into next.
static void generalLaplaceStep(const MeshData& mesh, const GeneralRule& r, const VrtxLists& rings,
                               const unsigned char* live, const double* cur, Float3* next) {
    // A skipped vertex leaves next untouched. next starts equal to current and is copied back into
    // it each iteration, so the vertex keeps its position.
    for (size_t v = 0; v < meshVrtxCount(mesh); v++) {
        double a[3];
        if (!live[v] || eligibleMean(rings.at(v), rings.size(v), cur, live, a) == 0) continue;
        double u = r.relaxval;
        if (r.damped) {
            double p0[3];
            inputPosition(mesh, v, p0);
            // Damping here measures the distance from P0 to the neighbour mean a, not to the
            // current position.
            u = r.relaxval * dampFactor(r.smoothtol, distance(p0, a));
        }
        for (int c = 0; c < 3; c++)
            next[v][c] = static_cast<float>((1.0 - u) * cur[3 * v + c] + u * a[c]);
    }
}

// New positions of method 2 from the current positions cur into next.
static void generalUmbrellaStep(const MeshData& mesh, const GeneralRule& r, const VrtxLists& rings,
                                const unsigned char* live, const double* cur, Float3* next) {
    const size_t nv = meshVrtxCount(mesh);
    std::vector<double> U;
    std::vector<int> count;
    // Live serves as both masks, so U exists for every live vertex with a live neighbour.
    umbrella(rings, cur, live, live, nv, &U, &count);
    for (size_t v = 0; v < nv; v++) {
        if (!live[v] || count[v] == 0) continue;
        double m[3] = {0.0, 0.0, 0.0}, inv = 0.0;
        bool stopped = false;
        const int* ring = rings.at(v);
        for (int i = 0; i < rings.size(v); i++) {
            const size_t j = static_cast<size_t>(ring[i]);
            if (!live[j]) continue;
            // Unlike the Global kernel, dead neighbours are skipped, but a live neighbour without
            // a U still blocks the move.
            if (count[j] == 0) {  // v does not move in this iteration
                stopped = true;
                break;
            }
            inv += 1.0 / count[j];
            for (int c = 0; c < 3; c++) m[c] += U[3 * j + c];
        }
        if (stopped) continue;
        // count[v] is the number of live neighbours, the same set that feeds inv and m, so s is
        // the mean of 1 / count_j.
        const double s = inv / count[v];
        double f = r.relaxval;
        if (r.damped) {
            double p0[3];
            inputPosition(mesh, v, p0);
            f = f * dampFactor(r.smoothtol, distance(p0, cur + 3 * v));
        }
        for (int c = 0; c < 3; c++) {
            // The mean of the neighbours' U minus the vertex's own U.
            const double u2 = m[c] / count[v] - U[3 * v + c];
            next[v][c] = static_cast<float>(cur[3 * v + c] - f * s * u2);
        }
    }
}

// New positions of methods 3 and 4 from the current positions cur into next.
static void generalHeightStep(const MeshData& mesh, const GeneralRule& r, const VrtxLists& nbhd,
                              const std::vector<double>& normals, const unsigned char* live,
                              const double* cur, Float3* next) {
    for (size_t v = 0; v < meshVrtxCount(mesh); v++) {
        if (!live[v] || nbhd.size(v) == 0) continue;
        const double* n = normals.data() + 3 * v;
        // Method 4 adds the height Gaussian. A zero normal (star failure) gives a zero height and
        // so no move.
        const double h = heightAlongNormal(v, nbhd.at(v), nbhd.size(v), cur, live, n, r.frad,
                                           r.grad, r.method == 4);
        double f = r.relaxval;
        if (r.damped) {
            double p0[3];
            inputPosition(mesh, v, p0);
            f = f * dampFactor(r.smoothtol, distance(p0, cur + 3 * v));
        }
        // Vertices not in use or with an empty neighbourhood are skipped, so their next entry is
        // left unchanged.
        for (int c = 0; c < 3; c++) next[v][c] = static_cast<float>(cur[3 * v + c] + f * h * n[c]);
    }
}

// The unit normal of every vertex in use by its star in the input mesh (zero when the walk fails).
static std::vector<double> starNormals(const MeshData& mesh) {
    // Every vertex has three slots; vertices not in use stay at zero.
    const size_t nv = meshVrtxCount(mesh);
    std::vector<double> normals(3 * nv, 0.0);
    int loops[kVrtxRotationLimit], edges[kVrtxRotationLimit], nbrs[kVrtxRotationLimit];
    for (size_t v = 0; v < nv; v++) {
        if (!meshVrtxLive(mesh, v)) continue;
        int n = 0;
        double area = 0.0, normal[3];
        // A failed star leaves that vertex's normal at zero, which later stops it from moving.
        if (polyGetVrtxStar(mesh, static_cast<int>(v), kVrtxRotationLimit, &n, &area, normal, loops,
                            edges, nbrs) != 0)
            continue;
        for (int c = 0; c < 3; c++) normals[3 * v + c] = normal[c];
    }
    return normals;
}

static int runGeneral(const MeshData& mesh, const GeneralRule& r, Float3* current, Float3* next) {
    const size_t nv = meshVrtxCount(mesh);
    const std::vector<unsigned char> live = liveFlags(mesh);
    VrtxLists rings;
    std::vector<double> normals;
    // Methods 1 and 2 need only 1-rings. Methods 3 and 4 also take normals once from the input
    // mesh, and these are not refreshed as vertices move.
    if (r.method <= 2) {
        findOneRings(mesh, &rings);
    } else {
        findNeighbourhoods(mesh, r.neigh, &rings);
        normals = starNormals(mesh);
    }
    // cur holds current widened to double for the step; it is refilled from current every
    // iteration.
    std::vector<double> cur(3 * nv);
    for (int it = 0; it < r.numloop; it++) {
        for (size_t v = 0; v < nv; v++)
            for (int c = 0; c < 3; c++) cur[3 * v + c] = current[v][c];
        if (r.method == 1)
            generalLaplaceStep(mesh, r, rings, live.data(), cur.data(), next);
        else if (r.method == 2)
            generalUmbrellaStep(mesh, r, rings, live.data(), cur.data(), next);
        else
            generalHeightStep(mesh, r, rings, normals, live.data(), cur.data(), next);
        // Same stop rule as globalHeight, but over every live vertex and measured on next.
        if (!r.damped) {
            double sum = 0.0;
            int k = 0;
            for (size_t v = 0; v < nv; v++) {
                if (!live[v]) continue;
                double p0[3];
                inputPosition(mesh, v, p0);
                const double q[3] = {next[v][0], next[v][1], next[v][2]};
                sum += distance(p0, q);
                k++;
            }
            const double delta = k > 0 ? sum / k : 0.0;
            // Unlike the Global kernels, next keeps the overshooting iteration while current keeps
            // the previous one.
            if (delta > r.smoothtol) return 0;  // next keeps this iteration
        }
        // Commits the step, so the next iteration starts from it.
        for (size_t v = 0; v < nv; v++) current[v] = next[v];
    }
    return 0;
}

int mesh3SmoothGeneralM1(const MeshData& mesh, Float3* current, double smoothtol, int numloop,
                         double relaxval, int neigh, double frad, double grad, Float3* next) {
    // The braced values follow the GeneralRule field order: method, damped, smoothtol, numloop,
    // relaxval, neigh, frad, grad.
    return runGeneral(mesh, {1, false, smoothtol, numloop, relaxval, neigh, frad, grad}, current,
                      next);
}

int mesh3SmoothGeneralM1Damp(const MeshData& mesh, Float3* current, double smoothtol, int numloop,
                             double relaxval, int neigh, double frad, double grad, Float3* next) {
    return runGeneral(mesh, {1, true, smoothtol, numloop, relaxval, neigh, frad, grad}, current,
                      next);
}

int mesh3SmoothGeneralM2(const MeshData& mesh, Float3* current, double smoothtol, int numloop,
                         double relaxval, int neigh, double frad, double grad, Float3* next) {
    return runGeneral(mesh, {2, false, smoothtol, numloop, relaxval, neigh, frad, grad}, current,
                      next);
}

int mesh3SmoothGeneralM2Damp(const MeshData& mesh, Float3* current, double smoothtol, int numloop,
                             double relaxval, int neigh, double frad, double grad, Float3* next) {
    return runGeneral(mesh, {2, true, smoothtol, numloop, relaxval, neigh, frad, grad}, current,
                      next);
}

int mesh3SmoothGeneralM3(const MeshData& mesh, Float3* current, double smoothtol, int numloop,
                         double relaxval, int neigh, double frad, double grad, Float3* next) {
    return runGeneral(mesh, {3, false, smoothtol, numloop, relaxval, neigh, frad, grad}, current,
                      next);
}

int mesh3SmoothGeneralM3Damp(const MeshData& mesh, Float3* current, double smoothtol, int numloop,
                             double relaxval, int neigh, double frad, double grad, Float3* next) {
    return runGeneral(mesh, {3, true, smoothtol, numloop, relaxval, neigh, frad, grad}, current,
                      next);
}

int mesh3SmoothGeneralM4(const MeshData& mesh, Float3* current, double smoothtol, int numloop,
                         double relaxval, int neigh, double frad, double grad, Float3* next) {
    return runGeneral(mesh, {4, false, smoothtol, numloop, relaxval, neigh, frad, grad}, current,
                      next);
}

int mesh3SmoothGeneralM4Damp(const MeshData& mesh, Float3* current, double smoothtol, int numloop,
                             double relaxval, int neigh, double frad, double grad, Float3* next) {
    return runGeneral(mesh, {4, true, smoothtol, numloop, relaxval, neigh, frad, grad}, current,
                      next);
}

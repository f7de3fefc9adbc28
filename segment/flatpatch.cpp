/*
 * Builds flat fragments of the mesh. srfitInitRegion walks loops in the order from
 * srfitCalcSeedOrder. From each free seed it grows a flat patch of triangles with agreeing
 * normals, refitting the patch plane as corners accumulate, then takes the members' principal-axis
 * normal and grows a wider region from them across unflagged edges by normal distance alone.
 * Regions of at least minsize get the next fragment number in map and fflags. Both growths mark
 * loops in a table that may be shared through FlatPatchMarks, and each clears only its own marks
 * on return, leaving the table clean for the next call.
 */
#include "segment/flatpatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "mesh/loopgeom.h"
#include "mesh/regionmap.h"
#include "mesh/walk.h"
#include "numerics/axes.h"
#include "numerics/geometry.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

// Trace identifiers; the public growth wrappers trace under kTraceZero.
static constexpr int kTraceInitRegion = 26112;
static constexpr int kTraceZero = 0;

// Growth steps of a flat patch and of the single-region growth.
static constexpr int kGrowSteps = 256;
// Patch corners after which the plane is no longer refitted.
static constexpr int kPatchPoints = 64;

// order starts as the identity and is changed only by swaps, so it stays a permutation of 0..n−1.
// With n = 4, the first pass (stride 1) swaps neighbours in turn and gives 1, 2, 3, 0. i carries
// over between the strides of one pass, n ≤ 0 writes nothing, and the result is always 0.
int srfitCalcSeedOrder(int n, int* order) {
    for (int i = 0; i < n; i++) order[i] = i;
    // u and v scale the strides with n: n = 512 gives u = 32 and v = 2, so the five passes start
    // at strides 32, 34, 36, 38 and 40.
    const int u = std::max(1, n / 16);
    const int v = std::max(1, u / 16);
    for (int pass = 0; pass < 5; pass++) {
        int i = 0;
        int s = u + pass * v;
        do {
            int d = i + s;
            while (d < n) {
                std::swap(order[i], order[d]);
                i++;
                d += s;
            }
            s--;
        } while (s > 1 && i < n);
    }
    return 0;
}

namespace {

// The marks of one growth, kept in a table that may be shared (FlatPatchMarks): the growth
// routines clear what they marked before they return.
struct GrowMarks {
    // own is used only when table cannot be; table points at whichever one holds the marks.
    FlatPatchMarks own;
    FlatPatchMarks* table;

    // Marks in `shared` when it has one entry per loop, else in a table of its own.
    GrowMarks(int nloop, FlatPatchMarks* shared) : table(shared) {
        // A shared table of the wrong size is ignored rather than resized, so a caller's table
        // never changes length here.
        if (table == nullptr || table->mark.size() != static_cast<size_t>(nloop)) {
            own.mark.assign(static_cast<size_t>(nloop), 0);
            table = &own;
        }
    }
    explicit GrowMarks(int nloop) : GrowMarks(nloop, nullptr) {}
    unsigned char at(int l) const { return table->mark[static_cast<size_t>(l)]; }
    // Each mark is also recorded in marked, so clear costs the number of marks rather than nloop.
    void put(int l) {
        table->mark[static_cast<size_t>(l)] = 1;
        table->marked.push_back(l);
    }
    void clear() {
        for (int l : table->marked) table->mark[static_cast<size_t>(l)] = 0;
        table->marked.clear();
    }
};

// Clears the marks when the growth returns, on every path.
struct ClearMarks {
    GrowMarks* marks;
    ~ClearMarks() { marks->clear(); }
};

// The corner points of a flat patch: distinct vertices with their coordinates, at most 64.
struct PatchPoints {
    int n = 0;
    // Once full, corner collection stops, and growFlatPatch stops refitting the plane.
    bool full = false;
    int vrtx[kPatchPoints];
    double xyz[3 * kPatchPoints];

    // Appends the corners of the walked polygon that are not held yet, unless the list is full;
    // a corner met while 64 points are held marks it full.
    void addCorners(const MeshData& mesh, const PolygonWalk& w) {
        for (int k = 0; k < w.count && !full; k++) {
            // full is set by any corner met at 64 points, even one already held.
            if (n >= kPatchPoints) {
                full = true;
                break;
            }
            const int v = w.vrtx[k];
            bool held = false;
            // Linear duplicate search over at most 64 held points.
            for (int i = 0; i < n && !held; i++) held = vrtx[i] == v;
            if (held) continue;
            const MeshVrtx& p = mesh.vrtx.list[v];
            vrtx[n] = v;
            xyz[3 * n] = p.x;
            xyz[3 * n + 1] = p.y;
            xyz[3 * n + 2] = p.z;
            n++;
        }
    }
};

}  // namespace

// The stored normal of loop l turned to the side of ref.
static void sideNormal(const std::array<float, 3>* normals, int l, const double ref[3],
                       double m[3]) {
    m[0] = normals[l][0];
    m[1] = normals[l][1];
    m[2] = normals[l][2];
    if (mathVecDot3(m, ref) < 0.0) {
        m[0] = -m[0];
        m[1] = -m[1];
        m[2] = -m[2];
    }
}

static double dist2(const double a[3], const double b[3]) {
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Fits the patch plane to the corner points: the polygon normal of exactly three, the principal
// axes of more.
static int fitPatchPlane(const PatchPoints& pts, double centre[3], double normal[3]) {
    // Fewer than three points cannot fix a plane and return 1. For more than three, the third
    // frame row is taken and normalised.
    if (pts.n < 3) return 1;
    if (pts.n == 3) {
        double area = 0.0;
        return pntsCalcPolygonNorm(3, pts.xyz, centre, normal, &area);
    }
    double frame[3][3];
    const int status = pntsCalcAxis3D(pts.n, pts.xyz, centre, frame);
    if (status != 0) return status;
    normal[0] = frame[2][0];
    normal[1] = frame[2][1];
    normal[2] = frame[2][2];
    mathVecNormalize3(normal);
    return 0;
}

// srfitInitFlatProxy on shared marks.
static int growFlatPatch(const MeshData& mesh, const std::array<float, 3>* normals, const int* map,
                         int seed, double t, double c, int capacity, int* nmember, int* members,
                         double centre[3], double normal[3], double nearest[3], GrowMarks* marks) {
    // The guard clears every mark this growth placed, both on success and on each error return, so
    // a shared table is left clean.
    ClearMarks guard{marks};
    *nmember = 0;
    const int nloop = mesh.loop.num;
    PolygonWalk w;
    int status = srfitWalkPolygon(mesh, seed, &w);
    if (status != 0) return status;
    // The seed must walk as a triangle (status 1 otherwise), and capacity must hold at least the
    // seed (status 2).
    if (w.count != 3) return 1;
    if (capacity < 1) return 2;
    members[0] = seed;
    *nmember = 1;
    marks->put(seed);
    PatchPoints pts;
    pts.addCorners(mesh, w);

    // Points are only ever appended, so a step that added no corner would fit the same points in
    // the same order again: the plane of the last fit stands.
    int fitted = -1;
    // members doubles as the queue: positions first..last−1 are the ring added by the previous
    // step, and members appended during a step form the next ring.
    int first = 0;
    for (int step = 0; step < kGrowSteps; step++) {
        if (!pts.full && pts.n != fitted) {
            status = fitPatchPlane(pts, centre, normal);
            if (status != 0) return status;
            fitted = pts.n;
        }
        const int last = *nmember;
        for (int f = first; f < last; f++) {
            const int p = members[f];
            status = srfitWalkPolygon(mesh, p, &w);
            if (status != 0) return status;
            if (w.count != 3) return 1;
            int ncorner = 0;
            double area = 0.0, np[3];
            // np is the member's own computed normal; the plane test below uses stored normals
            // instead.
            status = polyCalcLoopNormal(mesh, p, kPolygonWalkLimit, &ncorner, &area, np);
            if (status != 0) return status;
            // The walk is copied because w is reused below for each accepted neighbour's corners,
            // which would otherwise overwrite the neighbour list being read.
            const PolygonWalk pw = w;
            for (int k = 0; k < pw.count; k++) {
                const int v = pw.nbr[k];
                // Any nonzero map value blocks a loop, so an earlier fragment is never absorbed
                // into the patch.
                if (v <= 0 || v >= nloop || mesh.loop.list[v].flag == 0 || map[v] != 0 ||
                    marks->at(v))
                    continue;
                double nv[3];
                status = polyCalcLoopNormal(mesh, v, kPolygonWalkLimit, &ncorner, &area, nv);
                if (status != 0) return status;
                if (ncorner != 3) return 1;
                // c bounds the cosine between adjacent triangle normals in either orientation: c =
                // 0.9 admits angles up to about 25.8°, or within 25.8° of 180°.
                if (std::fabs(mathVecDot3(np, nv)) < c) continue;
                double m[3];
                sideNormal(normals, v, normal, m);
                // Here t bounds the squared distance between the stored normal, turned to the
                // patch side, and the patch normal. For unit normals, t = 0.1 allows about 18.2°.
                if (dist2(m, normal) > t) continue;
                if (*nmember >= capacity) return 2;
                members[(*nmember)++] = v;
                marks->put(v);
                if (!pts.full) {
                    status = srfitWalkPolygon(mesh, v, &w);
                    if (status != 0) return status;
                    pts.addCorners(mesh, w);
                }
            }
        }
        // A step that adds no member ends the growth; otherwise the next step expands only the
        // members just added.
        if (*nmember == last) break;
        first = last;
    }

    // pts.n is at least 3 here, because the first step's fit fails below three corners, so the
    // mean is defined. nearest is the corner closest to that mean, the first on ties.
    double mean[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < pts.n; i++)
        for (int d = 0; d < 3; d++) mean[d] += pts.xyz[3 * i + d];
    for (int d = 0; d < 3; d++) mean[d] /= pts.n;
    int best = 0;
    double bestd = 1e100;
    for (int i = 0; i < pts.n; i++) {
        const double d = dist2(pts.xyz + 3 * i, mean);
        if (d < bestd) {
            bestd = d;
            best = i;
        }
    }
    for (int d = 0; d < 3; d++) nearest[d] = pts.xyz[3 * best + d];
    return 0;
}

int srfitInitFlatProxy(const MeshData& mesh, const std::array<float, 3>* normals, const int* map,
                       int seed, double t, double c, int capacity, int* nmember, int* members,
                       double centre[3], double normal[3], double nearest[3],
                       FlatPatchMarks* shared) {
    TraceFrame frame(kTraceZero, "srfitInitFlatProxy");
    GrowMarks marks(mesh.loop.num, shared);
    const int status = growFlatPatch(mesh, normals, map, seed, t, c, capacity, nmember, members,
                                     centre, normal, nearest, &marks);
    if (status != 0) traceError(kTraceZero, status);
    return status;
}

void srfitAlcFlatPatchMarks(int nloop, FlatPatchMarks* marks) {
    // Sized exactly to nloop so GrowMarks uses this table instead of its own; negative counts give
    // an empty table.
    marks->mark.assign(static_cast<size_t>(nloop > 0 ? nloop : 0), 0);
    marks->marked.clear();
}

int srfitCalcRegionNorm(const MeshData& mesh, int nmember, const int* members, double normal[3]) {
    // Room for three vertices per member; an empty member list gives zero room.
    const int capacity = 3 * std::max(0, nmember);
    std::vector<int> vrtx(static_cast<size_t>(capacity), 0);
    int count = 0;
    int status = polyGetLoopSetVrtx(mesh, nmember, members, capacity, &count, vrtx.data());
    if (status != 0) return status;
    std::vector<double> xyz(3 * static_cast<size_t>(count), 0.0);
    for (int i = 0; i < count; i++) {
        const MeshVrtx& p = mesh.vrtx.list[vrtx[i]];
        xyz[3 * i] = p.x;
        xyz[3 * i + 1] = p.y;
        xyz[3 * i + 2] = p.z;
    }
    double centre[3], frame[3][3];
    status = pntsCalcAxis3D(count, xyz.data(), centre, frame);
    if (status != 0) return status;
    // The normal is the third frame row as returned, without the normalisation fitPatchPlane
    // applies.
    normal[0] = frame[2][0];
    normal[1] = frame[2][1];
    normal[2] = frame[2][2];
    return 0;
}

// srfitDefSingleRegionCond on shared marks.
static int growSingleRegion(const MeshData& mesh, const unsigned char* eflags,
                            const std::array<float, 3>* normals, const int* map, double t,
                            const double ref[3], int capacity, int* nmember, int* members,
                            GrowMarks* marks) {
    ClearMarks guard{marks};
    const int nloop = mesh.loop.num;
    // Out-of-range loops, loops with a positive map value and marked loops all count as visited;
    // loops with map ≤ 0 stay open.
    auto visited = [&](int l) { return l <= 0 || l >= nloop || map[l] > 0 || marks->at(l); };
    // The starting members are marked so acceptance never re-adds them.
    for (int i = 0; i < *nmember; i++)
        if (!visited(members[i])) marks->put(members[i]);

    std::vector<int> front, next;
    front.reserve(64);
    next.reserve(64);
    PolygonWalk w;
    // Accepts the unvisited loops across the unflagged edges of polygon p into *out.
    auto acceptAround = [&](int p, std::vector<int>* out) {
        const int status = srfitWalkPolygon(mesh, p, &w);
        if (status != 0) return status;
        for (int k = 0; k < w.count; k++) {
            const int v = w.nbr[k];
            // A flagged edge blocks the crossing before any normal is read.
            if (eflags[w.edge[k]] != 0 || visited(v)) continue;
            double m[3];
            sideNormal(normals, v, ref, m);
            // Here t bounds the distance itself, not its square as in growFlatPatch. For unit
            // normals, t = 0.3 allows about 17.3°.
            if (std::sqrt(dist2(ref, m)) > t) continue;
            // A neighbour is marked as soon as it is accepted, so each loop enters the fronts
            // once; the front size cap of nloop returns 1.
            if (static_cast<int>(out->size()) >= nloop) return 1;
            marks->put(v);
            out->push_back(v);
        }
        return 0;
    };

    // The first front is every open neighbour of all starting members; the starting members stay
    // at the head of members.
    for (int i = 0; i < *nmember; i++) {
        const int status = acceptAround(members[i], &front);
        if (status != 0) return status;
    }
    int count = *nmember;
    // Each step appends the current front to members and then expands it. A front left after 256
    // steps is marked but not appended, and overflowing capacity returns 2.
    for (int step = 0; step < kGrowSteps && !front.empty(); step++) {
        next.clear();
        for (int p : front) {
            if (count >= capacity) return 2;
            members[count++] = p;
            const int status = acceptAround(p, &next);
            if (status != 0) return status;
        }
        std::swap(front, next);
    }
    *nmember = count;
    return 0;
}

int srfitDefSingleRegionCond(const MeshData& mesh, const unsigned char* eflags,
                             const std::array<float, 3>* normals, const int* map, double t,
                             const double ref[3], int capacity, int* nmember, int* members,
                             FlatPatchMarks* shared) {
    TraceFrame frame(kTraceZero, "srfitDefSingleRegionCond");
    GrowMarks marks(mesh.loop.num, shared);
    const int status =
        growSingleRegion(mesh, eflags, normals, map, t, ref, capacity, nmember, members, &marks);
    if (status != 0) traceError(kTraceZero, status);
    return status;
}

int srfitInitRegion(const MeshData& mesh, const PolygonProp& prop, const unsigned char* eflags,
                    double c, int minsize, double t, int stride, int maxfragsize, int* nfrag,
                    unsigned char* fflags, int* map) {
    TraceFrame frame(kTraceInitRegion, "srfitInitRegion");
    *nfrag = 0;
    // fflags is cleared over maxfragsize bytes, and fragment numbers stop at maxfragsize − 1, so
    // fflags[count] stays inside them.
    if (maxfragsize > 0) std::memset(fflags, 0, static_cast<size_t>(maxfragsize));
    const int nloop = mesh.loop.num;
    const int step = std::max(1, stride);
    std::vector<int> order(static_cast<size_t>(nloop), 0);
    srfitCalcSeedOrder(nloop, order.data());
    std::vector<int> members(static_cast<size_t>(nloop), 0);
    GrowMarks marks(nloop);
    const std::array<float, 3>* normals = prop.normal.data();

    int taken = 0;  // loops 1..n-1 that have a fragment
    for (int l = 1; l < nloop; l++)
        if (map[l] != 0) taken++;
    int visited = 0, delcnt = 0, lpnum = 0, count = 0;
    bool made = false;
    // The order is walked with the given stride: nloop = 10 and stride 3 visit positions 0, 3, 6
    // and 9, and "ic=" traces 3 × 4 = 12.
    for (int j = 0; j < nloop && count < maxfragsize - 1; j += step) {
        visited++;
        const int s = order[j];
        // Order entry 0 and loops already in a fragment are not used as seeds.
        if (s == 0 || map[s] != 0) continue;
        int nmember = 0;
        double centre[3], normal[3], nearest[3];
        // Both growths share marks. Each clears its own on return, so the region growth starts
        // from a clean table and re-marks the patch members itself.
        if (growFlatPatch(mesh, normals, map, s, t, c, nloop, &nmember, members.data(), centre,
                          normal, nearest, &marks) != 0)
            continue;
        // patch keeps the flat patch size for the trace; the region normal then replaces the patch
        // normal as the reference for the region growth.
        const int patch = nmember;
        if (srfitCalcRegionNorm(mesh, nmember, members.data(), normal) != 0) continue;
        if (growSingleRegion(mesh, eflags, normals, map, t, normal, nloop, &nmember, members.data(),
                             &marks) != 0)
            continue;
        // Regions below minsize are discarded and counted in delcnt, and their loops stay free for
        // later seeds.
        if (nmember < minsize) {
            delcnt++;
            continue;
        }
        count++;
        // exlp traces the fragment number, order position, patch size, region size and the loops
        // still free before this fragment.
        const int exlp[5] = {count, j, patch, nmember, nloop - taken};
        // lpnum keeps the taken count from before the last fragment made; the final "lpnum=" and
        // "numblk=" traces report it.
        lpnum = taken;
        made = true;
        for (int i = 0; i < nmember; i++) {
            const int l = members[i];
            // taken counts only loops newly entering a fragment.
            if (l > 0 && map[l] == 0) taken++;
            map[l] = count;
        }
        fflags[count] = 1;
        traceIntArray("numexlp=", exlp, 5);
    }
    traceInt("ic=", step * visited);
    traceInt("numlp=", nloop);
    traceInt("lpnum=", made ? lpnum : 0);
    traceInt("numblk=", made ? nloop - lpnum : 0);
    traceInt("delcnt=", delcnt);
    *nfrag = count;
    return 0;
}

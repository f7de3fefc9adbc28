#include "mesh/simplify.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "mesh/collapse.h"
#include "mesh/compact.h"
#include "mesh/quadric.h"
#include "mesh/star.h"
#include "mesh/vrtxsmooth.h"
#include "numerics/vector.h"
#include "runtime/trace.h"

static constexpr int kTraceSuperSimple = 30112;
static constexpr int kTraceSimpleMesh = 22101;
static constexpr int kTraceInitForm = 22112;
// Spokes of the star walk behind the initial form's vertex normals.
static constexpr int kFormStarLimit = 256;
// Sweeps of one pass at most.
static constexpr int kMaxSweeps = 256;
// Sliver tolerance of the collapse fans, about 1 - cos 2 degrees.
static constexpr double kSliverTol = 0.0006092;
// Looks along a chain of the collapse map at most.
static constexpr int kMaxChainLooks = 1024;
// Key of an edge that is no candidate of pass 2.
static constexpr double kNoCost = 1e100;

static size_t count(int n) {
    return static_cast<size_t>(n > 0 ? n : 0);
}

static bool edgeLive(const MeshData& mesh, int e) {
    return meshEdgeIn(mesh, e) && mesh.edge.list[e].flag != 0;
}

static bool edgeFlagged(const unsigned char* edgeflags, int e) {
    return edgeflags != nullptr && edgeflags[e] != 0;
}

// The length of edge e (0 when its square is not above 1e-100).
static double edgeLength(const MeshData& mesh, int e) {
    const MeshEdge& ed = mesh.edge.list[e];
    double a[3], b[3];
    meshVrtxPoint(mesh, ed.start, a);
    meshVrtxPoint(mesh, ed.end, b);
    return mathDistPntPnt(a, b);
}

// The mean length of the live edges and the share of them shorter than half that mean (both 0
// without live edges).
static void meanValues(const MeshData& mesh, double* meanlen, double* minirate) {
    double minlen, maxlen;
    mesh3CalcEdgeLength(mesh, &minlen, &maxlen, meanlen);
    int live = 0, shortEdges = 0;
    for (int e = 0; e < mesh.edge.num; e++) {
        if (mesh.edge.list[e].flag == 0) continue;
        live++;
        if (edgeLength(mesh, e) < 0.5 * *meanlen) shortEdges++;
    }
    *minirate = live > 0 ? static_cast<double>(shortEdges) / live : 0.0;
}

static void logMeanValues(const MeshData& mesh) {
    double meanlen, minirate;
    meanValues(mesh, &meanlen, &minirate);
    traceReal("init_meanlen=", meanlen);
    traceReal("minirate=", minirate);
}

static void logLastMeanlen(const MeshData& out) {
    double minlen, maxlen, meanlen;
    mesh3CalcEdgeLength(out, &minlen, &maxlen, &meanlen);
    traceReal("last_meanlen=", meanlen);
}

int mesh3GenInitForm(const MeshData& mesh, float* form) {
    TraceFrame frame(kTraceInitForm, "mesh3GenInitForm");
    const size_t nv = count(mesh.vrtx.num);
    for (size_t i = 0; i < 6 * nv; i++) form[i] = 0.0f;
    int loops[kFormStarLimit], edges[kFormStarLimit], nbrs[kFormStarLimit];
    for (int v = 0; v < mesh.vrtx.num; v++) {
        const MeshVrtx& x = mesh.vrtx.list[v];
        if (x.flag == 0) continue;
        float* f = form + 6 * static_cast<size_t>(v);
        f[0] = static_cast<float>(x.x);
        f[1] = static_cast<float>(x.y);
        f[2] = static_cast<float>(x.z);
        int nspoke;
        double area, normal[3];
        if (polyGetVrtxStar(mesh, v, kFormStarLimit, &nspoke, &area, normal, loops, edges, nbrs) ==
            0) {
            f[3] = static_cast<float>(normal[0]);
            f[4] = static_cast<float>(normal[1]);
            f[5] = static_cast<float>(normal[2]);
        }
    }
    return 0;
}

// An edge with its sort key; keys and edge numbers sort together in one array.
struct KeyedEdge {
    double key;
    int edge;
};

// Sorts n keyed edges by increasing key with the heap sort of numerics/sort.h
// (mathHeapSortRealIndex): the same moves on pairs instead of two arrays, so that equal keys
// end in the same order.
static void heapSortKeyed(int n, KeyedEdge* a) {
    if (n < 2) return;
    KeyedEdge* key = a - 1;  // key[k] is position k
    int l = n / 2 + 1;
    int r = n;
    for (;;) {
        KeyedEdge t;
        if (l > 1) {
            l = l - 1;
            t = key[l];
        } else {
            t = key[r];
            key[r] = key[1];
            r = r - 1;
            if (r == 1) {
                key[1] = t;
                return;
            }
        }
        int i = l;
        int j = 2 * l;
        while (j <= r) {
            if (j < r && key[j].key < key[j + 1].key) j = j + 1;
            if (!(t.key < key[j].key)) break;
            key[i] = key[j];
            i = j;
            j = 2 * j;
        }
        key[i] = t;
    }
}

// The per-edge scratch of one pass, sized 1.05 x the edge count once at its start.
struct PassScratch {
    std::vector<double> key;         // per edge: length (pass 1) or cost (pass 2)
    std::vector<KeyedEdge> ordered;  // the listed edges with their keys, sorted by key
    std::vector<int> open;           // per edge: 1 while it may still be collapsed in this sweep
    std::vector<double> target;      // pass 2: 3 per edge, the point of least error
    CollapseWork work;
    std::vector<int> spokes;           // the kept spokes of a collapse
    std::vector<unsigned char> fixed;  // per vertex: 1 at an end of a flagged live edge
    // Refused collapses that need not be tried again: collapses are counted through the pass;
    // changed[v] is the count after the last collapse that moved v or changed the edges and
    // loops about it, refused[e] the count when e's collapse was last refused (-1: never).
    std::vector<int> changed;
    std::vector<int> refused;
    int collapses = 0;
};

static void alcPassScratch(const MeshData& mesh, bool targets, PassScratch* s) {
    const size_t n = static_cast<size_t>(1.05 * static_cast<double>(count(mesh.edge.num)));
    s->key.assign(n, 0.0);
    s->ordered.assign(n, KeyedEdge{0.0, 0});
    s->open.assign(n, 0);
    if (targets) s->target.assign(3 * n, 0.0);
    mesh3AlcCollapseWork(&s->work);
    s->spokes.assign(kCollapseListSize, 0);
    s->fixed.assign(count(mesh.vrtx.num), 0);
    s->changed.assign(count(mesh.vrtx.num), 0);
    s->refused.assign(n, -1);
    s->collapses = 0;
}

// Whether the collapse of e (ends A and B) was refused before and nothing it depends on has
// changed since. A collapse test reads only the rotations about A and B, the positions of A, B
// and their neighbours, the collapse point and the pass's constants; a collapse changes the
// position and rotation of its kept vertex and the rotations of that vertex's new neighbours
// (and, in pass 2, the collapse points of its spokes only), and marks all of them changed. So
// when neither A nor B has changed since the refusal, the test would refuse again.
static bool stillRefused(const PassScratch& s, int e, int A, int B) {
    const int r = s.refused[count(e)];
    return r >= 0 && s.changed[count(A)] <= r && s.changed[count(B)] <= r;
}

// Records a collapse into A with the kept spokes: A and the far ends of the spokes changed.
static void markChanged(const MeshData& mesh, int A, int nspoke, const int* spokes,
                        PassScratch* s) {
    s->collapses++;
    s->changed[count(A)] = s->collapses;
    for (int i = 0; i < nspoke; i++) {
        const MeshEdge& g = mesh.edge.list[spokes[i]];
        const int far = g.start == A ? g.end : g.start;
        if (meshVrtxIn(mesh, far)) s->changed[count(far)] = s->collapses;
    }
}

// Marks the ends of the flagged live edges as fixed. A collapse removes its edge's two side
// edges and moves both its ends, so refusing only the flagged edge itself would still let a
// neighbouring collapse remove a flagged edge or drag its end off the ridge; a collapse that
// touches a fixed vertex is refused instead, which keeps every flagged edge, in place. Flagged
// edges therefore keep their ends for the whole pass and the marks stay valid.
static void markFixedVertices(const MeshData& mesh, const unsigned char* edgeflags,
                              PassScratch* s) {
    if (edgeflags == nullptr) return;
    for (int e = 0; e < mesh.edge.num; e++) {
        const MeshEdge& ed = mesh.edge.list[e];
        if (ed.flag == 0 || edgeflags[e] == 0) continue;
        if (meshVrtxIn(mesh, ed.start)) s->fixed[count(ed.start)] = 1;
        if (meshVrtxIn(mesh, ed.end)) s->fixed[count(ed.end)] = 1;
    }
}

// Lists the live edges in edge-number order with their keys, opens them (every other edge is
// closed) and sorts the list by key. Returns the number listed.
static int listLiveEdges(const MeshData& mesh, PassScratch* s) {
    int listed = 0;
    for (int e = 0; e < mesh.edge.num; e++) {
        if (mesh.edge.list[e].flag == 0) {
            s->open[e] = 0;
            continue;
        }
        s->open[e] = 1;
        s->ordered[listed] = KeyedEdge{s->key[e], e};
        listed++;
    }
    heapSortKeyed(listed, s->ordered.data());
    return listed;
}

// Whether the collapse point P lies within optmztol of the tangent plane of vertex a in the
// initial form.
static bool nearInitialForm(const float* form, int a, const double P[3], double optmztol) {
    const float* f = form + 6 * static_cast<size_t>(a);
    const double d = static_cast<double>(f[3]) * (P[0] - static_cast<double>(f[0])) +
                     static_cast<double>(f[4]) * (P[1] - static_cast<double>(f[1])) +
                     static_cast<double>(f[5]) * (P[2] - static_cast<double>(f[2]));
    return std::fabs(d) <= optmztol;
}

// The sweeps shared by both passes: smallest key first, until rate x the live edges at entry
// remain, a sweep makes no collapse, or kMaxSweeps sweeps have run. The rule gives the point an
// edge collapses to (collapsePoint) and prices the merged vertex's spokes (afterCollapse).
// Returns the number of sweeps that listed edges.
template <class Rule>
static int runSweeps(MeshData* mesh, const unsigned char* edgeflags, const float* form, double rate,
                     double optmztol, double maxdist, int* collapsemap, PassScratch* s,
                     Rule* rule) {
    markFixedVertices(*mesh, edgeflags, s);
    int liveAtEntry = 0;
    for (int e = 0; e < mesh->edge.num; e++)
        if (mesh->edge.list[e].flag != 0) liveAtEntry++;
    // The target count in double, clamped to 0 .. liveAtEntry before it becomes an int.
    const double wanted = liveAtEntry * rate;
    const int target = !(wanted > 0.0)        ? 0
                       : wanted < liveAtEntry ? static_cast<int>(wanted)
                                              : liveAtEntry;
    const int minstep = (liveAtEntry - target) / 10;
    int sweep = 0;
    while (sweep < kMaxSweeps) {
        const int listed = listLiveEdges(*mesh, s);
        sweep++;
        int n = (listed - target) / 4;
        if (n < minstep) n = minstep;
        if (n < 1) return sweep;
        if (n > listed) n = listed;
        int collapses = 0;
        for (int pos = 0; pos < n; pos++) {
            const int e = s->ordered[pos].edge;
            if (!edgeLive(*mesh, e) || s->open[e] == 0 || edgeFlagged(edgeflags, e)) continue;
            double P[3];
            rule->collapsePoint(*mesh, e, P);
            const int A = mesh->edge.list[e].start;
            const int B = mesh->edge.list[e].end;
            if (s->fixed[count(A)] != 0 || s->fixed[count(B)] != 0) continue;
            if (!nearInitialForm(form, A, P, optmztol)) continue;
            if (stillRefused(*s, e, A, B)) continue;
            int done = 0, nspoke = 0, absorbed[4];
            mesh3CollapseEdge(mesh, e, maxdist, kSliverTol, P, &done, &nspoke, s->spokes.data(),
                              absorbed, &s->work);
            if (done == 0) {
                s->refused[count(e)] = s->collapses;
                continue;
            }
            collapses++;
            markChanged(*mesh, A, nspoke, s->spokes.data(), s);
            rule->afterCollapse(*mesh, A, B, nspoke, s->spokes.data());
            for (int i = 0; i < nspoke; i++) s->open[s->spokes[i]] = 0;
            collapsemap[absorbed[1]] = absorbed[0];
            collapsemap[absorbed[3]] = absorbed[2];
        }
        if (collapses == 0 || listed - 3 * collapses < target) return sweep;
    }
    return sweep;
}

// Pass 1: keys are edge lengths, an edge collapses to its midpoint.
struct LengthRule {
    std::vector<double>* key;
    explicit LengthRule(std::vector<double>* k) : key(k) {}
    void collapsePoint(const MeshData& mesh, int e, double P[3]) {
        double a[3], b[3];
        meshVrtxPoint(mesh, mesh.edge.list[e].start, a);
        meshVrtxPoint(mesh, mesh.edge.list[e].end, b);
        for (int i = 0; i < 3; i++) P[i] = (a[i] + b[i]) / 2.0;
    }
    void afterCollapse(const MeshData& mesh, int, int, int nspoke, const int* spokes) {
        for (int i = 0; i < nspoke; i++) (*key)[spokes[i]] = edgeLength(mesh, spokes[i]);
    }
};

int mesh3SimpleMeshOpt1(MeshData* mesh, const unsigned char* edgeflags, const float* form,
                        double rate, double optmztol, int* collapsemap) {
    int sweeps = 0;
    return mesh3SimpleMeshOpt1Sweeps(mesh, edgeflags, form, rate, optmztol, collapsemap, &sweeps);
}

int mesh3SimpleMeshOpt1Sweeps(MeshData* mesh, const unsigned char* edgeflags, const float* form,
                              double rate, double optmztol, int* collapsemap, int* sweeps) {
    PassScratch s;
    alcPassScratch(*mesh, false, &s);
    double minlen, maxlen, meanlen;
    mesh3CalcEdgeLength(*mesh, &minlen, &maxlen, &meanlen);
    for (int e = 0; e < mesh->edge.num; e++)
        if (mesh->edge.list[e].flag != 0) s.key[e] = edgeLength(*mesh, e);
    LengthRule rule(&s.key);
    *sweeps =
        runSweeps(mesh, edgeflags, form, rate, optmztol, 10.0 * meanlen, collapsemap, &s, &rule);
    return 0;
}

// Pass 2: keys are quadric costs, an edge collapses to its point of least error; a merged
// vertex carries the sum of both quadrics.
struct QuadricRule {
    PassScratch* s;
    std::vector<double> Q, g, k;  // vertex quadrics: 6, 3 and 1 per vertex
    explicit QuadricRule(PassScratch* scratch) : s(scratch) {}
    void price(const MeshData& mesh, int e) {
        double* x = &s->target[3 * static_cast<size_t>(e)];
        mesh3CalcCollapseCost(mesh, e, Q.data(), g.data(), k.data(), kSliverTol, &s->key[e], x,
                              &s->work);
    }
    void collapsePoint(const MeshData&, int e, double P[3]) {
        for (int i = 0; i < 3; i++) P[i] = s->target[3 * static_cast<size_t>(e) + i];
    }
    void afterCollapse(const MeshData& mesh, int A, int B, int nspoke, const int* spokes) {
        const size_t a = static_cast<size_t>(A), b = static_cast<size_t>(B);
        for (size_t i = 0; i < 6; i++) Q[6 * a + i] += Q[6 * b + i];
        for (size_t i = 0; i < 3; i++) g[3 * a + i] += g[3 * b + i];
        k[a] += k[b];
        for (int i = 0; i < nspoke; i++) price(mesh, spokes[i]);
    }
};

int mesh3SimpleMeshOpt2(MeshData* mesh, const unsigned char* edgeflags, const float* form,
                        double rate, double optmztol, int* collapsemap) {
    int sweeps = 0;
    return mesh3SimpleMeshOpt2Sweeps(mesh, edgeflags, form, rate, optmztol, collapsemap, &sweeps);
}

int mesh3SimpleMeshOpt2Sweeps(MeshData* mesh, const unsigned char* edgeflags, const float* form,
                              double rate, double optmztol, int* collapsemap, int* sweeps) {
    PassScratch s;
    alcPassScratch(*mesh, true, &s);
    double minlen, maxlen, meanlen;
    mesh3CalcEdgeLength(*mesh, &minlen, &maxlen, &meanlen);
    QuadricRule rule(&s);
    const size_t nv = count(mesh->vrtx.num);
    rule.Q.assign(6 * nv, 0.0);
    rule.g.assign(3 * nv, 0.0);
    rule.k.assign(nv, 0.0);
    for (int v = 0; v < mesh->vrtx.num; v++)
        if (mesh->vrtx.list[v].flag != 0)
            mesh3CalcVrtxQuadric(*mesh, v, rule.Q.data(), rule.g.data(), rule.k.data(), &s.work);
    for (int e = 0; e < mesh->edge.num; e++) {
        s.key[e] = kNoCost;
        if (mesh->edge.list[e].flag != 0) rule.price(*mesh, e);
    }
    *sweeps =
        runSweeps(mesh, edgeflags, form, rate, optmztol, 2.5 * meanlen, collapsemap, &s, &rule);
    return 0;
}

// The loop of the compacted mesh that covers input loop i: the first loop along i's chain in
// the collapse map that the compaction kept; 0 when none is found within kMaxChainLooks looks.
static int mappedLoop(int i, int nloop, const int* collapsemap, const int* compactmap) {
    int j = collapsemap[i];
    for (int look = 0; look < kMaxChainLooks; look++) {
        if (j < 0 || j >= nloop) return 0;
        if (compactmap[j] > 0) return compactmap[j];
        j = collapsemap[j];
    }
    return 0;
}

// The steps after the input check: passes on *work (the working mesh), compaction into *out,
// check of the result, loop map. On a non-zero status *out is released.
static int simplifyWorking(MeshData* work, const unsigned char* edgeflags, const float* form,
                           int opt1flg, double opt1rate, int opt2flg, double opt2rate,
                           double optmztol, std::vector<int>* collapsemap, MeshData* out,
                           int* loopmap) {
    if (opt1flg != 0)
        mesh3SimpleMeshOpt1(work, edgeflags, form, opt1rate, optmztol, collapsemap->data());
    if (opt2flg != 0)
        mesh3SimpleMeshOpt2(work, edgeflags, form, opt2rate, optmztol, collapsemap->data());
    std::vector<int> loopnew(count(work->loop.num)), edgenew(count(work->edge.num)),
        vrtxnew(count(work->vrtx.num));
    int status = mesh3GenCompactObj(*work, loopnew.data(), edgenew.data(), vrtxnew.data(), out);
    if (status == 0) status = mesh3CheckMeshData(*out);
    if (status != 0) {
        mesh3FreMeshData(out);
        return status;
    }
    const int nloop = work->loop.num;
    if (nloop > 0) loopmap[0] = 0;
    for (int i = 1; i < nloop; i++)
        loopmap[i] = mappedLoop(i, nloop, collapsemap->data(), loopnew.data());
    return 0;
}

// The shared body of mesh3SimpleMeshData and mesh3SimpleMeshDataCom: the passes work on
// inPlace when it is given (it is the input itself), otherwise on a copy of mesh.
static int simpleMesh(const MeshData& mesh, MeshData* inPlace, const unsigned char* edgeflags,
                      const float* form, int opt1flg, double opt1rate, int opt2flg, double opt2rate,
                      double optmztol, MeshData* out, int* loopmap) {
    traceInt("opt1flg=", opt1flg);
    traceReal("opt1rate=", opt1rate);
    traceInt("opt2flg=", opt2flg);
    traceReal("opt2rate=", opt2rate);
    *out = MeshData{};
    std::vector<int> collapsemap(count(mesh.loop.num));
    int status = mesh3CheckMeshData(mesh);
    if (status != 0) {
        traceError(kTraceSimpleMesh, status);
        return status;
    }
    for (size_t i = 0; i < collapsemap.size(); i++) collapsemap[i] = static_cast<int>(i);
    MeshData working;
    MeshData* work = inPlace;
    if (work == nullptr) {
        status = mesh3CopyMeshData(mesh, &working);
        if (status != 0) {
            mesh3FreMeshData(&working);
            traceError(kTraceSimpleMesh, status);
            return status;
        }
        work = &working;
    }
    status = simplifyWorking(work, edgeflags, form, opt1flg, opt1rate, opt2flg, opt2rate, optmztol,
                             &collapsemap, out, loopmap);
    mesh3FreMeshData(&working);
    if (status != 0) traceError(kTraceSimpleMesh, status);
    return status;
}

int mesh3SimpleMeshData(const MeshData& mesh, const unsigned char* edgeflags, const float* form,
                        int opt1flg, double opt1rate, int opt2flg, double opt2rate, double optmztol,
                        MeshData* out, int* loopmap) {
    TraceFrame frame(kTraceSimpleMesh, "mesh3SimpleMeshData");
    return simpleMesh(mesh, nullptr, edgeflags, form, opt1flg, opt1rate, opt2flg, opt2rate,
                      optmztol, out, loopmap);
}

int mesh3SimpleMeshDataCom(MeshData* mesh, const unsigned char* edgeflags, const float* form,
                           int opt1flg, double opt1rate, int opt2flg, double opt2rate,
                           double optmztol, MeshData* out, int* loopmap) {
    TraceFrame frame(kTraceSimpleMesh, "mesh3SimpleMeshDataCom");
    return simpleMesh(*mesh, mesh, edgeflags, form, opt1flg, opt1rate, opt2flg, opt2rate, optmztol,
                      out, loopmap);
}

// The initial simplification of superGenSimpleMesh and superGenSimpleMeshCom: through
// mesh3SimpleMeshDataCom on inPlace when it is given (it is the input itself), otherwise through
// mesh3SimpleMeshData.
static int genSimpleMesh(const MeshData& mesh, MeshData* inPlace, const unsigned char* edgeflags,
                         const SuperParam& super, MeshData* out, int* loopmap) {
    *out = MeshData{};
    std::vector<float> form(6 * count(mesh.vrtx.num));
    logMeanValues(mesh);
    traceInt("initopt1flg=", super.initopt1flg);
    traceReal("initopt1rate=", super.initopt1rate);
    traceInt("initopt2flg=", super.initopt2flg);
    traceReal("initopt2rate=", super.initopt2rate);
    traceReal("initsimplerate=", super.initopt2rate * super.initopt1rate);
    mesh3GenInitForm(mesh, form.data());
    int status;
    if (inPlace == nullptr)
        status = mesh3SimpleMeshData(mesh, edgeflags, form.data(), super.initopt1flg,
                                     super.initopt1rate, super.initopt2flg, super.initopt2rate,
                                     super.optmztol, out, loopmap);
    else
        status = mesh3SimpleMeshDataCom(inPlace, edgeflags, form.data(), super.initopt1flg,
                                        super.initopt1rate, super.initopt2flg, super.initopt2rate,
                                        super.optmztol, out, loopmap);
    logLastMeanlen(*out);
    if (status != 0) traceError(kTraceSuperSimple, status);
    return status;
}

int superGenSimpleMesh(const MeshData& mesh, const unsigned char* edgeflags,
                       const SuperParam& super, MeshData* out, int* loopmap) {
    TraceFrame frame(kTraceSuperSimple, "superGenSimpleMesh");
    return genSimpleMesh(mesh, nullptr, edgeflags, super, out, loopmap);
}

int superGenSimpleMeshCom(MeshData* mesh, const unsigned char* edgeflags, const SuperParam& super,
                          MeshData* out, int* loopmap) {
    TraceFrame frame(kTraceSuperSimple, "superGenSimpleMeshCom");
    return genSimpleMesh(*mesh, mesh, edgeflags, super, out, loopmap);
}

// A route switch read as given, or as 0 with one warning when it is negative (no route exists
// for a negative value).
static int routeSwitch(const char* key, int value) {
    if (value >= 0) return value;
    std::fprintf(stderr, "%s%d is negative; treated as 0\n", key, value);
    return 0;
}

// The pass settings of the working-mesh preparation.
struct PassSettings {
    int opt1flg = 0, opt2flg = 0;
    double opt1rate = 1.0, opt2rate = 1.0;
};

// Strength and rates from the input's mean edge length m, then the pass settings that
// super.optmzflg chooses (optmzflg already made non-negative); logs them.
static PassSettings passSettings(const SuperParam& super, int optmzflg, double m) {
    int flag;
    double val;
    if (m <= super.maxmeanlen) {
        flag = 1;
        // m <= maxmeanlen <= 0 only for a mesh without edges (m = 0): no strength.
        val = super.maxmeanlen > 0.0 ? m / super.maxmeanlen : 0.0;
        if (super.quickflg != 0) val *= super.quickval;
    } else if (super.quickflg != 0) {
        flag = 1;
        val = super.quickval;
    } else {
        flag = 0;
        val = 1.0;
    }
    traceInt("optmzflg=", flag);
    traceReal("optmzval=", val);
    double even = 1.0, uneven = 1.0;
    if (flag == 1) {
        if (val > 0.4) {
            even = 1.0;
            uneven = val * val;
        } else {
            even = val * val / 0.4;
            uneven = 0.4;
        }
        traceReal("evenval=", even);
        traceReal("unevenrate=", uneven);
    }
    PassSettings p;
    if (optmzflg == 1) {
        p.opt1flg = p.opt2flg = flag;
        if (flag == 1) {
            p.opt1rate = even;
            p.opt2rate = uneven;
        }
        traceInt("opt1flg=", p.opt1flg);
        traceReal("opt1rate=", p.opt1rate);
        traceInt("opt2flg=", p.opt2flg);
        traceReal("opt2rate=", p.opt2rate);
    } else if (optmzflg == 2) {
        p.opt1flg = super.opt1flg;
        p.opt1rate = super.opt1rate;
        p.opt2flg = super.opt2flg;
        p.opt2rate = super.opt2rate;
    }
    traceReal("simplerate=", p.opt1rate * p.opt2rate);
    return p;
}

static void identityLoopMap(const MeshData& mesh, int* loopmap) {
    for (int i = 0; i < mesh.loop.num; i++) loopmap[i] = i;
}

// Simplification of mesh with the pass settings p into *out.
static int simplifyWithForm(const MeshData& mesh, const unsigned char* edgeflags,
                            const PassSettings& p, double optmztol, MeshData* out, int* loopmap) {
    std::vector<float> form(6 * count(mesh.vrtx.num));
    mesh3GenInitForm(mesh, form.data());
    return mesh3SimpleMeshData(mesh, edgeflags, form.data(), p.opt1flg, p.opt1rate, p.opt2flg,
                               p.opt2rate, optmztol, out, loopmap);
}

int superSimpleMeshData(const MeshData& mesh, const unsigned char* edgeflags, const SysParam& sys,
                        const SegParam& segpara, const SuperParam& super, MeshData* out,
                        int* loopmap) {
    TraceFrame frame(kTraceSuperSimple, "superSimpleMeshData");
    traceInt("super.optmzflg=", super.optmzflg);
    traceInt("super.smoothflg=", super.smoothflg);
    traceInt("super.quickflg=", super.quickflg);
    traceReal("super.quickval=", super.quickval);
    double m, minirate;
    meanValues(mesh, &m, &minirate);
    traceReal("init_meanlen=", m);
    traceReal("minirate=", minirate);
    const int optmzflg = routeSwitch("super.optmzflg=", super.optmzflg);
    const int smoothflg = routeSwitch("super.smoothflg=", super.smoothflg);
    const PassSettings p = passSettings(super, optmzflg, m);

    int status = 0;
    if (optmzflg == 0) {
        if (smoothflg == 0)
            status = mesh3CopyMeshData(mesh, out);
        else
            status =
                mesh3SmoothNewPolygon(mesh, sys.character, segpara.pinangle, super.smoother, out);
        identityLoopMap(mesh, loopmap);
    } else if (smoothflg == 0) {
        status = simplifyWithForm(mesh, edgeflags, p, super.optmztol, out, loopmap);
    } else {
        MeshData middle;
        status = simplifyWithForm(mesh, edgeflags, p, super.optmztol, &middle, loopmap);
        if (status == 0)
            status =
                mesh3SmoothNewPolygon(middle, sys.character, segpara.pinangle, super.smoother, out);
        mesh3FreMeshData(&middle);
    }
    logLastMeanlen(*out);
    if (status != 0) traceError(kTraceSuperSimple, status);
    return status;
}

#include "mesh/generator.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "mesh/build.h"
#include "mesh/limits.h"
#include "mesh/loopgeom.h"
#include "mesh/refine.h"
#include "mesh/simplify.h"
#include "mesh/vrtxsmooth.h"
#include "runtime/trace.h"

// Status of a negative refinement type: there is no such refinement, and building nothing would
// leave the run without a mesh.
static constexpr int kNegativeDenseLevel = 1;

// Whether every coordinate of the live vertices is at most kMaxCoordinate in size (NaN is not);
// *bad gets the first vertex that is not.
static bool meshFits(const MeshData& mesh, int* bad) {
    for (int v = 0; v < mesh.vrtx.num; v++) {
        const MeshVrtx& x = mesh.vrtx.list[static_cast<std::size_t>(v)];
        if (x.flag == 0) continue;
        if (std::fabs(x.x) <= kMaxCoordinate && std::fabs(x.y) <= kMaxCoordinate &&
            std::fabs(x.z) <= kMaxCoordinate)
            continue;
        *bad = v;
        return false;
    }
    return true;
}

// The mesh as built (and scaled) must fit the single-precision stages before any of them runs.
static int checkMeshFits(const MeshData& mesh) {
    int v = 0;
    if (meshFits(mesh, &v)) return 0;
    const MeshVrtx& x = mesh.vrtx.list[static_cast<std::size_t>(v)];
    std::fprintf(stderr,
                 "The mesh has a vertex at (%g, %g, %g), beyond %g in size: the mesh stages "
                 "cannot hold it\n",
                 x.x, x.y, x.z, kMaxCoordinate);
    return kMeshOutOfRange;
}

// No stage may leave a vertex that is not finite: the finished mesh is checked.
static int checkMeshFinite(const MeshData& mesh) {
    for (int v = 0; v < mesh.vrtx.num; v++) {
        const MeshVrtx& x = mesh.vrtx.list[static_cast<std::size_t>(v)];
        if (x.flag == 0 || (std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z)))
            continue;
        std::fprintf(stderr, "The mesh generator left vertex %d at (%g, %g, %g), not finite\n", v,
                     x.x, x.y, x.z);
        return kMeshNotFinite;
    }
    return 0;
}

// Multiplies x, y and z of every live vertex by scale; dead vertices keep their positions.
static void scaleMesh(double scale, MeshData* mesh) {
    TraceFrame frame(22159, "mesh3ScalingMeshData");
    for (int v = 0; v < mesh->vrtx.num; v++) {
        MeshVrtx& x = mesh->vrtx.list[static_cast<std::size_t>(v)];
        if (x.flag == 0) continue;
        x.x *= scale;
        x.y *= scale;
        x.z *= scale;
    }
}

// Whether the build drops the facet before welding (the rule of mesh3GenMeshData and
// smeshGenMeshData): a coordinate that is not finite, or in double precision an edge shorter
// than 1e-10, in single precision two coincident corners.
static bool degenerateFacet(const double* c) {
    for (int k = 0; k < 9; k++)
        if (!std::isfinite(c[k])) return true;
    for (int k = 0; k < 3; k++) {
        const double* a = c + 3 * k;
        const double* b = c + 3 * ((k + 1) % 3);
        const double d2 = (b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                          (b[2] - a[2]) * (b[2] - a[2]);
        if (!(std::sqrt(d2) >= 1e-10)) return true;
    }
    return false;
}

static bool degenerateFacet(const float* c) {
    for (int k = 0; k < 9; k++)
        if (!std::isfinite(c[k])) return true;
    for (int k = 0; k < 3; k++) {
        const float* a = c + 3 * k;
        const float* b = c + 3 * ((k + 1) % 3);
        const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
        const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy +
                          static_cast<double>(dz) * dz;
        if (d2 < 1e-100) return true;
    }
    return false;
}

// Counts the degenerate facets before the build compacts them away.
template <class T>
static int countDegenerate(int nf, const T* facets) {
    int n = 0;
    for (int64_t f = 0; f < nf; f++)
        if (degenerateFacet(facets + 9 * f)) n++;
    return n;
}

// The facets the build left out: nf read, degenerate ones counted before, loops built after;
// the facets it turned and whether the welded facets close, from its orientation.
static void countDrops(int nf, int degenerate, const MeshData& built, const MeshOrientInfo& orient,
                       MeshBuildDrops* drops) {
    if (drops == nullptr) return;
    drops->degenerate = degenerate;
    drops->conflicting = nf - degenerate - (built.loop.num > 0 ? built.loop.num - 1 : 0);
    drops->flipped = orient.flipped;
    drops->closedAsRead = orient.closed ? 1 : 0;
    drops->copies = orient.copies;
    drops->collapsed = orient.collapsed;
    drops->voids = orient.voids;
}

// The simplification routine of one precision: the double route simplifies a copy of the mesh
// into the output, the single route lets the collapses change the copy's own tables.
using SimplifyRoutine = int (*)(MeshData* copy, const unsigned char* edgeflags,
                                const SuperParam& super, MeshData* out, int* loopmap);

static int simplifyCopy(MeshData* copy, const unsigned char* edgeflags, const SuperParam& super,
                        MeshData* out, int* loopmap) {
    return superGenSimpleMesh(*copy, edgeflags, super, out, loopmap);
}

static int simplifyCopyInPlace(MeshData* copy, const unsigned char* edgeflags,
                               const SuperParam& super, MeshData* out, int* loopmap) {
    return superGenSimpleMeshCom(copy, edgeflags, super, out, loopmap);
}

// The steps after the build, shared by both precisions: counts, ridge marks, the initial
// simplification and the initial smoothing of *mesh.
static int finishMesh(const SysParam& sys, const SegParam& segpara, const SuperParam& super,
                      SimplifyRoutine simplify, MeshData* mesh) {
    traceInt("initlp=", mesh->loop.num);
    traceInt("inited=", mesh->edge.num);
    traceInt("initvx=", mesh->vrtx.num);

    std::vector<int> loopmap(static_cast<std::size_t>(mesh->loop.num), 0);
    std::vector<unsigned char> ridge(static_cast<std::size_t>(mesh->edge.num), 0);
    std::vector<unsigned char> marks(static_cast<std::size_t>(mesh->edge.num), 0);
    if (sys.character != 0) {
        int count = 0;
        polyMarkRidgeEdge(*mesh, segpara.pinangle, &count, ridge.data());
        for (std::size_t e = 0; e < ridge.size(); e++)
            if (ridge[e] != 0) marks[e] |= 0x01;
    }

    int status = checkMeshFits(*mesh);
    if (status != 0) return status;
    if (super.initoptmzflg != 0) {
        MeshData copy;
        status = mesh3CopyMeshData(*mesh, &copy);
        if (status != 0) {
            mesh3FreMeshData(&copy);
            return status;
        }
        mesh3FreMeshData(mesh);
        *mesh = MeshData{};
        status = simplify(&copy, marks.data(), super, mesh, loopmap.data());
        mesh3FreMeshData(&copy);
        if (status != 0) return status;
    }
    if (super.initsmoothflg != 0)
        status = mesh3SmoothPolygon(sys.character, segpara.pinangle, super.initsmoother, mesh);
    if (status != 0) return status;
    return checkMeshFinite(*mesh);
}

// The double-precision generator after its opening lines; soup, when given, holds the facets
// and is released once they are welded (after the refinement when there is one).
static int generateMesh(int nf, double* facets, std::vector<double>* soup, const SysParam& sys,
                        const SegParam& segpara, const SuperParam& super, MeshData* mesh,
                        MeshBuildDrops* drops) {
    if (super.denselevel < 0) {
        std::fprintf(stderr, "super.denselevel=%d: a refinement type cannot be negative\n",
                     super.denselevel);
        return kNegativeDenseLevel;
    }
    const int degenerate = drops != nullptr ? countDegenerate(nf, facets) : 0;
    MeshOrientInfo orient;
    int status = super.denselevel != 0
                     ? mesh3GenMultiMeshDatah(nf, facets, super.denselevel, super.maxmeanlen, mesh)
                 : soup != nullptr ? mesh3GenMeshDataSoup(nf, soup, mesh, &orient)
                                   : mesh3GenMeshData(nf, facets, mesh, &orient);
    if (soup != nullptr) std::vector<double>().swap(*soup);
    if (status != 0) return status;
    countDrops(nf, degenerate, *mesh, orient, drops);
    if (drops != nullptr && super.denselevel != 0) {
        drops->conflicting = -1;
        drops->flipped = -1;
        drops->closedAsRead = -1;
        drops->copies = -1;
        drops->collapsed = -1;
        drops->voids = 0;
    }

    if (super.scaling != 0) {
        traceReal("scale=", super.scale);
        scaleMesh(super.scale, mesh);
    }
    return finishMesh(sys, segpara, super, simplifyCopy, mesh);
}

int superMainMeshGenerator(int nf, double* facets, const SysParam& sys, const SegParam& segpara,
                           const SuperParam& super, MeshData* mesh, MeshBuildDrops* drops) {
    TraceFrame frame(30101, "superMainMeshGenerator");
    traceInt("numfac=", nf);
    traceInt("numridge=", 0);
    *mesh = MeshData{};
    int status = generateMesh(nf, facets, nullptr, sys, segpara, super, mesh, drops);
    if (status != 0) traceError(30101, status);
    return status;
}

int superMainMeshGeneratorSoup(int nf, std::vector<double>* soup, const SysParam& sys,
                               const SegParam& segpara, const SuperParam& super, MeshData* mesh,
                               MeshBuildDrops* drops) {
    TraceFrame frame(30101, "superMainMeshGenerator");
    traceInt("numfac=", nf);
    traceInt("numridge=", 0);
    *mesh = MeshData{};
    if (static_cast<int64_t>(soup->size() / 9) < nf) nf = static_cast<int>(soup->size() / 9);
    int status = generateMesh(nf, soup->data(), soup, sys, segpara, super, mesh, drops);
    std::vector<double>().swap(*soup);
    if (status != 0) traceError(30101, status);
    return status;
}

int superMainMeshGeneratorS(int nf, float* facets, const SysParam& sys, const SegParam& segpara,
                            const SuperParam& super, MeshData* mesh, MeshBuildDrops* drops) {
    TraceFrame frame(30101, "superMainMeshGeneratorS");
    traceInt("numfac=", nf);
    traceInt("numridge=", 0);
    *mesh = MeshData{};
    const int degenerate = drops != nullptr ? countDegenerate(nf, facets) : 0;
    MeshOrientInfo orient;
    int status = smeshGenMeshData(nf, facets, mesh, &orient);
    if (status == 0) countDrops(nf, degenerate, *mesh, orient, drops);
    if (status == 0) status = finishMesh(sys, segpara, super, simplifyCopyInPlace, mesh);
    if (status != 0) traceError(30101, status);
    return status;
}

int superMainMeshGeneratorSSoup(int nf, std::vector<float>* soup, const SysParam& sys,
                                const SegParam& segpara, const SuperParam& super, MeshData* mesh,
                                MeshBuildDrops* drops) {
    TraceFrame frame(30101, "superMainMeshGeneratorS");
    traceInt("numfac=", nf);
    traceInt("numridge=", 0);
    *mesh = MeshData{};
    if (static_cast<int64_t>(soup->size() / 9) < nf) nf = static_cast<int>(soup->size() / 9);
    const int degenerate = drops != nullptr ? countDegenerate(nf, soup->data()) : 0;
    MeshOrientInfo orient;
    int status = smeshGenMeshDataSoup(nf, soup, mesh, &orient);
    if (status == 0) countDrops(nf, degenerate, *mesh, orient, drops);
    if (status == 0) status = finishMesh(sys, segpara, super, simplifyCopyInPlace, mesh);
    if (status != 0) traceError(30101, status);
    return status;
}

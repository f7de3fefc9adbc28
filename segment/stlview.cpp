#include "segment/stlview.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mesh/walk.h"
#include "numerics/geometry.h"
#include "runtime/trace.h"

static constexpr int kTraceSegFile = 26999;

// Edges a facet walk follows at most.
static constexpr int kFacetWalkLimit = 16;

static constexpr int kHeadBytes = 84;
static constexpr int kFacetBytes = 50;

// One facet ready to be written.
namespace {
struct Facet {
    float normal[3];
    float corner[3][3];
    uint16_t attribute;
};
}  // namespace

// Walks loop l (at most 16 edges) into its corners. A corner outside the vertex table counts as
// a broken ring. Returns the walk's status: 0, 1, 2 or 3.
static int walkFacet(const MeshData& mesh, int l, int* n, int corners[kFacetWalkLimit]) {
    int nbrs[kFacetWalkLimit], edges[kFacetWalkLimit];
    const int status = polyGetLoopVrtx(mesh, l, kFacetWalkLimit, n, nbrs, edges, corners);
    for (int k = 0; k < *n; k++)
        if (!meshVrtxIn(mesh, corners[k])) return 2;
    return status;
}

// The facet of the triangle with the given corners. Returns false when its normal cannot be
// computed.
static bool makeFacet(const MeshData& mesh, const int corners[3], uint16_t attribute,
                      Facet* facet) {
    double pts[9];
    for (int k = 0; k < 3; k++) meshVrtxPoint(mesh, corners[k], pts + 3 * k);
    double centre[3], normal[3], area = 0.0;
    if (pntsCalcPolygonNorm(3, pts, centre, normal, &area) != 0) return false;
    for (int i = 0; i < 3; i++) facet->normal[i] = static_cast<float>(normal[i]);
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 3; i++) facet->corner[k][i] = static_cast<float>(pts[3 * k + i]);
    facet->attribute = attribute;
    return true;
}

static void putU32(uint32_t v, unsigned char* out) {
    for (int i = 0; i < 4; i++) out[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xffu);
}

static void putFloat(float f, unsigned char* out) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    putU32(bits, out);
}

// Writes the whole file. Returns 0; openStatus when it cannot be opened; writeStatus when a
// write or the close fails.
static int writeStl(const char* name, const std::vector<Facet>& facets, int openStatus,
                    int writeStatus) {
    FILE* file = name != nullptr ? std::fopen(name, "wb") : nullptr;
    if (file == nullptr) return openStatus;
    unsigned char head[kHeadBytes] = {};
    putU32(static_cast<uint32_t>(facets.size()), head + 80);
    bool ok = std::fwrite(head, 1, sizeof head, file) == sizeof head;
    for (std::size_t i = 0; ok && i < facets.size(); i++) {
        const Facet& f = facets[i];
        unsigned char rec[kFacetBytes] = {};
        for (int k = 0; k < 3; k++) putFloat(f.normal[k], rec + 4 * k);
        for (int c = 0; c < 3; c++)
            for (int k = 0; k < 3; k++) putFloat(f.corner[c][k], rec + 12 + 12 * c + 4 * k);
        rec[48] = static_cast<unsigned char>(f.attribute & 0xffu);
        rec[49] = static_cast<unsigned char>((f.attribute >> 8) & 0xffu);
        ok = std::fwrite(rec, 1, sizeof rec, file) == sizeof rec;
    }
    const bool closed = std::fclose(file) == 0;
    return ok && closed ? 0 : writeStatus;
}

// Whether loop l (1 and up) is selected by the segment flags.
static bool selected(const MeshData& mesh, int l, int maxseg, const unsigned char* flags,
                     const int* map) {
    if (mesh.loop.list[static_cast<std::size_t>(l)].flag == 0) return false;
    const int s = map[l];
    return s >= 1 && s <= maxseg && flags[s] != 0;
}

// The facets of the selected loops; *nselect counts the selected loops. Returns 0 or the status
// of the first selected loop that is not a triangle (*bad is that loop).
static int gatherSegFacets(const MeshData& mesh, int maxseg, const unsigned char* flags,
                           const int* map, std::vector<Facet>* facets, int* nselect, int* bad) {
    *nselect = 0;
    int corners[kFacetWalkLimit];
    for (int l = 1; l < mesh.loop.num; l++) {
        if (!selected(mesh, l, maxseg, flags, map)) continue;
        (*nselect)++;
        int n = 0;
        int status = walkFacet(mesh, l, &n, corners);
        if (status == 0 && n != 3) status = 3;
        if (status != 0) {
            *bad = l;
            return status;
        }
        Facet f;
        const uint16_t attribute = static_cast<uint16_t>(static_cast<uint32_t>(map[l]) & 0xffffu);
        if (makeFacet(mesh, corners, attribute, &f)) facets->push_back(f);
    }
    return 0;
}

int srfitWriteSegFile(const MeshData& mesh, int maxseg, const unsigned char* flags, const int* map,
                      const char* filename) {
    TraceFrame frame(kTraceSegFile, "srfitWriteSegFile");
    std::vector<Facet> facets;
    int nselect = 0, bad = 0;
    int status = gatherSegFacets(mesh, maxseg, flags, map, &facets, &nselect, &bad);
    if (status != 0) {
        // The failing loop tells a broken mesh apart from an empty selection.
        traceError(kTraceSegFile, status);
        traceInt("badloop=", bad);
        return status;
    }
    if (nselect == 0) {
        traceError(kTraceSegFile, 1);
        traceInt("numselect=", 0);
        return 1;
    }
    status = writeStl(filename, facets, 2, 2);
    if (status != 0) traceError(kTraceSegFile, status);
    return status;
}

int polyWriteStlFile(const MeshData& mesh) {
    std::vector<Facet> facets;
    int corners[kFacetWalkLimit];
    for (int l = 1; l < mesh.loop.num; l++) {
        if (mesh.loop.list[static_cast<std::size_t>(l)].flag == 0) continue;
        int n = 0;
        const int status = walkFacet(mesh, l, &n, corners);
        if (status != 0) return status;
        if (n != 3) return 11;
        Facet f;
        if (!makeFacet(mesh, corners, 0, &f)) return 12;
        facets.push_back(f);
    }
    return writeStl(kWholeMeshStlName, facets, 1, 2);
}

#include "mesh/smoothfile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/limits.h"
#include "mesh/walk.h"
#include "platform/files.h"

using Float3 = std::array<float, 3>;

// The folder of the smoothed mesh files: set once per run, before any stage writes them.
static std::string& smoothFileFolder() {
    static std::string folder;
    return folder;
}

void poly2SetSmoothFileFolder(const std::string& folder) {
    smoothFileFolder() = folder;
}

std::string poly2SmoothFilePath(const char* name) {
    return platformJoinPath(smoothFileFolder(), name);
}

// Opens a smoothed mesh file for writing in the folder set, making the folder when needed.
static FILE* openSmoothFile(const char* name, const char* mode) {
    const std::string& folder = smoothFileFolder();
    if (!folder.empty() && platformCreateFolder(folder) != 0) return nullptr;
    return std::fopen(poly2SmoothFilePath(name).c_str(), mode);
}

// Walks loop `loop` for at most `limit` (<= kLoopWalkLimit) edges into corners (room for
// `limit`). A corner outside the vertex table breaks the walk there. Returns the walk's status.
static int walkCorners(const MeshData& mesh, int loop, int limit, int* n, int* corners) {
    int nbrs[kLoopWalkLimit], edges[kLoopWalkLimit];
    const int status = polyGetLoopVrtx(mesh, loop, limit, n, nbrs, edges, corners);
    for (int k = 0; k < *n; k++) {
        if (corners[k] < 0 || corners[k] >= mesh.vrtx.num) {
            *n = k;
            return 2;
        }
    }
    return status;
}

// Whether loop l (1 and up) is an STL facet: in use and closing with exactly three corners.
static bool stlFacet(const MeshData& mesh, int l, int corners[kPolygonEdgeLimit]) {
    if (mesh.loop.list[static_cast<size_t>(l)].flag == 0) return false;
    int n = 0;
    return walkCorners(mesh, l, kPolygonEdgeLimit, &n, corners) == 0 && n == 3;
}

// Writes the four little-endian bytes of v at out.
static void putU32(uint32_t v, unsigned char* out) {
    for (int i = 0; i < 4; i++) out[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xffu);
}

static void putFloat3(const Float3& f, unsigned char* out) {
    for (int i = 0; i < 3; i++) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f[static_cast<size_t>(i)], sizeof bits);
        putU32(bits, out + 4 * i);
    }
}

int poly2WriteSmoothStlFile(const MeshData& mesh, const Float3* vpos, const Float3* lnorm) {
    int corners[kPolygonEdgeLimit];
    uint32_t nfacet = 0;
    for (int l = 1; l < mesh.loop.num; l++)
        if (stlFacet(mesh, l, corners)) nfacet++;

    FILE* file = openSmoothFile("smoothed.stl", "wb");
    if (file == nullptr) return 1;
    unsigned char head[84] = {};
    putU32(nfacet, head + 80);
    bool ok = std::fwrite(head, 1, sizeof head, file) == sizeof head;
    for (int l = 1; ok && l < mesh.loop.num; l++) {
        if (!stlFacet(mesh, l, corners)) continue;
        unsigned char rec[50] = {};
        putFloat3(lnorm[l], rec);
        for (int k = 0; k < 3; k++) putFloat3(vpos[corners[k]], rec + 12 + 12 * k);
        ok = std::fwrite(rec, 1, sizeof rec, file) == sizeof rec;
    }
    const bool closed = std::fclose(file) == 0;
    return ok && closed ? 0 : kSmoothFileWriteError;
}

// Drops the trailing zeros of the fraction of the number text s (which holds a point), keeping
// the point.
static void dropTrailingZeros(char* s) {
    char* point = std::strchr(s, '.');
    if (point == nullptr) return;
    char* end = s + std::strlen(s);
    while (end > point + 1 && end[-1] == '0') end--;
    *end = '\0';
}

void poly2FormatObjCoord(double x, char* buf, int size) {
    if (!std::isfinite(x)) {
        std::snprintf(buf, static_cast<size_t>(size), "%.14e", x);
        return;
    }
    char sci[48];
    std::snprintf(sci, sizeof sci, "%#.14e", x);
    char* e = std::strchr(sci, 'e');
    const int exponent = std::atoi(e + 1);
    if (exponent >= -1 && exponent <= 14) {
        std::snprintf(buf, static_cast<size_t>(size), "%#.*f", 14 - exponent, x);
        dropTrailingZeros(buf);
        return;
    }
    char expo[16];
    std::snprintf(expo, sizeof expo, "%s", e);
    *e = '\0';
    dropTrailingZeros(sci);
    std::snprintf(buf, static_cast<size_t>(size), "%s%s", sci, expo);
}

// Writes the vertex lines. Returns false when a write fails.
static bool writeObjVertices(const MeshData& mesh, FILE* file) {
    char cx[48], cy[48], cz[48];
    for (int v = 0; v < mesh.vrtx.num; v++) {
        const MeshVrtx& p = mesh.vrtx.list[static_cast<size_t>(v)];
        poly2FormatObjCoord(p.x, cx, sizeof cx);
        poly2FormatObjCoord(p.y, cy, sizeof cy);
        poly2FormatObjCoord(p.z, cz, sizeof cz);
        if (std::fprintf(file, "v %s %s %s\n", cx, cy, cz) < 0) return false;
    }
    return true;
}

// Writes the face lines of the loops in use. *walkStatus gets the status of the first loop whose
// walk failed (0 when none). Returns false when a write fails.
static bool writeObjFaces(const MeshData& mesh, FILE* file, int* walkStatus) {
    *walkStatus = 0;
    int corners[kLoopWalkLimit];
    for (int l = 1; l < mesh.loop.num; l++) {
        if (mesh.loop.list[static_cast<size_t>(l)].flag == 0) continue;
        int n = 0;
        const int status = walkCorners(mesh, l, kLoopWalkLimit, &n, corners);
        if (status != 0) {
            if (*walkStatus == 0) *walkStatus = status;
            continue;
        }
        if (std::fprintf(file, "f") < 0) return false;
        for (int k = 0; k < n; k++)
            if (std::fprintf(file, " %d//", corners[k] + 1) < 0) return false;
        if (std::fprintf(file, "\n") < 0) return false;
    }
    return true;
}

int poly2WriteSmoothObjFile(const MeshData& mesh) {
    FILE* file = openSmoothFile("smoothed.obj", "w");
    if (file == nullptr) return 3;
    int walkStatus = 0;
    bool ok = std::fprintf(file, "g object\n") >= 0;
    ok = ok && writeObjVertices(mesh, file);
    ok = ok && writeObjFaces(mesh, file, &walkStatus);
    const bool closed = std::fclose(file) == 0;
    if (walkStatus != 0) return walkStatus;
    return ok && closed ? 0 : kSmoothFileWriteError;
}

/*
 * Shared helpers for the fuzz targets: default parameter records, switches decoded from input
 * bytes, a generator run followed by checks on its mesh, and scratch files. A target takes
 * defaults from fuzzDefaultParams, lets fuzzTakeSwitches overwrite some fields, and passes its
 * facets to fuzzGenerate. Scratch file names carry the process id, so parallel fuzzing processes
 * do not share them.
 */
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "mesh/compact.h"
#include "mesh/generator.h"
#include "mesh/mesh.h"

FuzzParams fuzzDefaultParams() {
    FuzzParams p;
    GenParam gen{};
    GenShapeParam genshape{};
    SmoothParam smooth{};
    SubParam sub{};
    PropParam prop{};
    OutParam out{};
    // Only the system, segmentation and super records are kept. The other records are filled and
    // then dropped.
    zmainSetDefaultParam(8, 0, 0, 0, &p.sys, &gen, &genshape, &p.seg, &smooth, &p.super, &sub,
                         &prop, &out);
    return p;
}

size_t fuzzTakeSwitches(const uint8_t* data, size_t size, FuzzParams* p) {
    uint8_t b[4] = {0, 0, 0, 0};
    // Bytes past the end of the input stay 0, so a short input still sets every switch.
    const size_t used = size < 4 ? size : 4;
    for (size_t i = 0; i < used; i++) b[i] = data[i];
    static const int kDense[8] = {0, 0, 0, 1, 2, 3, 4, 16};
    static const double kRates[8] = {1.0, 0.9, 0.75, 0.5, 0.3, 0.1, 0.0, 2.0};
    static const double kRelax[4] = {0.2, 0.5, 1.0, 0.0};
    static const double kScales[4] = {1.0, 1e-3, 25.4, 1e6};
    // For example, b[0] = 0x0B sets character to 1 and denselevel to kDense[5] = 3, and leaves
    // bits 4 to 6 at zero.
    p->sys.character = b[0] & 1;
    p->super.denselevel = kDense[(b[0] >> 1) & 7];
    p->super.initoptmzflg = (b[0] >> 4) & 1;
    p->super.initsmoothflg = (b[0] >> 5) & 1;
    p->super.scaling = (b[0] >> 6) & 1;
    p->super.initopt1rate = kRates[b[1] & 7];
    p->super.initopt2rate = kRates[(b[1] >> 3) & 7];
    p->super.initopt1flg = (b[1] >> 6) & 1;
    // This flag is inverted: a clear bit 7 turns the second simplification on.
    p->super.initopt2flg = (b[1] >> 7) & 1 ? 0 : 1;
    p->super.initsmoother.method = 1 + (b[2] & 3);
    p->super.initsmoother.dampflg = (b[2] >> 2) & 1;
    p->super.initsmoother.numloop = (b[2] >> 3) & 15;
    // The step-factor index takes its low bit from the top bit of b[2] and its high bit from the
    // low bit of b[3].
    p->super.initsmoother.relaxval = kRelax[(b[2] >> 7) | ((b[3] & 1) << 1)];
    p->super.scale = kScales[(b[3] >> 1) & 3];
    p->seg.pinangle = (b[3] >> 3) & 1 ? 60.0 : 30.0;
    return used;
}

static void fail(const char* what, int code) {
    std::fprintf(stderr, "fuzz check failed: %s (%d)\n", what, code);
    std::abort();
}

int fuzzGenerate(const FuzzParams& p, bool single, std::vector<double> facets) {
    // Trailing coordinates that do not fill a whole facet are ignored.
    const int nf = static_cast<int>(facets.size() / 9);
    MeshData mesh;
    int status;
    if (single) {
        std::vector<float> f(facets.begin(), facets.end());
        status = superMainMeshGeneratorS(nf, f.data(), p.sys, p.seg, p.super, &mesh);
    } else {
        status = superMainMeshGenerator(nf, facets.data(), p.sys, p.seg, p.super, &mesh);
    }
    if (status == 0) {
        const int check = mesh3CheckMeshData(mesh);
        if (check != 0) fail("mesh3CheckMeshData", check);
        // Vertices whose flag is 0 are skipped; only the flagged ones must be finite.
        for (int v = 0; v < mesh.vrtx.num; v++) {
            const MeshVrtx& x = mesh.vrtx.list[static_cast<size_t>(v)];
            if (x.flag != 0 && !(std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z)))
                fail("vertex not finite", v);
        }
    }
    // The mesh is freed whatever the status, after the checks.
    mesh3FreMeshData(&mesh);
    return status;
}

std::string fuzzScratchFile(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    return folder + "/quillon-fuzz-" + std::to_string(static_cast<long>(getpid())) + "-" + name;
}

void fuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) fail("cannot write the scratch file", 0);
    // An empty input still leaves an empty file, since fopen with "wb" truncates it.
    if (size > 0 && std::fwrite(data, 1, size, f) != size) fail("cannot write the scratch file", 1);
    std::fclose(f);
}

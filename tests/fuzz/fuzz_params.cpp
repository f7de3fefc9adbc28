// Fuzz target: the parameter readers, the parameter dump and the settings check, then the mesh
// generator on a small cube with the settings read. The input is the parameter file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/paramfile.h"
#include "app/runpaths.h"
#include "runtime/params.h"
#include "runtime/trace.h"
#include "tests/fuzz/fuzz_support.h"

// A cube of side 2 about the origin, each face split into 2 x 2 squares of two triangles, faces
// facing out.
static std::vector<double> smallCube() {
    std::vector<double> f;
    auto quad = [&f](const double* a, const double* b, const double* c, const double* d) {
        for (const double* t : {a, b, c, a, c, d})
            for (int k = 0; k < 3; k++) f.push_back(t[k]);
    };
    // For each axis and side: the face's corners at grid steps, in counter-clockwise order seen
    // from outside.
    for (int axis = 0; axis < 3; axis++) {
        for (int side = -1; side <= 1; side += 2) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int i = 0; i < 2; i++) {
                for (int j = 0; j < 2; j++) {
                    double p[4][3];
                    const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
                    for (int c = 0; c < 4; c++) {
                        p[c][axis] = side;
                        p[c][u] = -1.0 + i + du[c];
                        p[c][v] = -1.0 + j + dv[c];
                    }
                    if (side > 0)
                        quad(p[0], p[1], p[2], p[3]);
                    else
                        quad(p[0], p[3], p[2], p[1]);
                }
            }
        }
    }
    return f;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzScratchFile("params.txt");
    fuzzWriteFile(path, data, size);
    // The log goes nowhere, but every line of the dump and of the generator's frame is
    // formatted.
    traceReset();
    traceOpen("", "/dev/null");
    std::string pathname, meshpath, filetype, igesfile, stepfile;
    if (zmainReadPathParam(path, &pathname, &meshpath, &filetype, &igesfile, &stepfile) != 0) {
        traceReset();
        return 0;
    }
    int syslevel = 0, modeltype = 0, noiselevel = 0, qualitylevel = 0;
    if (zmainReadLevelParam(path, &syslevel, &modeltype, &noiselevel, &qualitylevel) != 0) {
        traceReset();
        return 0;
    }
    SysParam sys{};
    GenParam gen{};
    GenShapeParam genshape{};
    SegParam seg{};
    SmoothParam smooth{};
    SuperParam super{};
    SubParam sub{};
    PropParam prop{};
    OutParam out{};
    zmainSetDefaultParam(syslevel, modeltype, noiselevel, qualitylevel, &sys, &gen, &genshape, &seg,
                         &smooth, &super, &sub, &prop, &out);
    if (zmainReadSysParam(path, &sys, &gen, &genshape, &seg, &super, &sub, &prop, &out) != 0) {
        traceReset();
        return 0;
    }
    traceOn(26101);
    traceOn(30101);
    zmainSnapSysParam(pathname.c_str(), "fuzz", meshpath.c_str(), igesfile.c_str(),
                      stepfile.c_str(), syslevel, modeltype, noiselevel, qualitylevel, sys, gen,
                      genshape, seg, smooth, super, sub, prop, out);
    if (zmainCheckSysParam(gen, seg, super, prop) != 0) {
        traceReset();
        return 0;
    }
    FuzzParams p;
    p.sys = sys;
    p.seg = seg;
    p.super = super;
    // The settings check accepts refinement into 64, neighbourhoods of hundreds of rings and up to
    // 1000 smoothing rounds; together they are legitimately slow (minutes under the sanitizers).
    // The harness bounds that work, so every input runs well inside the per-input timeout while
    // each code path stays reachable.
    p.super.denselevel = std::min(p.super.denselevel, 16);
    for (Smoother* s : {&p.super.initsmoother, &p.super.smoother}) {
        s->neigh = std::min(s->neigh, 16);
        s->numloop = std::min(s->numloop, 50);
    }
    fuzzGenerate(p, sys.precision == 1, smallCube());
    traceReset();
    return 0;
}

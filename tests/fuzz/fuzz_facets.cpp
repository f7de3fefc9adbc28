// Fuzz target: facets built from a small table of coordinates, special values among them (NaN,
// infinities, 1e308, denormals, values a hair apart), into the mesh generator. The first byte
// chooses the precision, the next four the generator's switches; then every byte is one
// coordinate, nine to a facet.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

// The coordinate of a byte: the low 64 codes a lattice of quarter steps (so that corners meet
// and facets share edges), the rest special values.
static double coordinate(uint8_t code) {
    if (code < 64) return 0.25 * (code % 16) - 1.0;
    static const double kSpecial[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        1e308,
        -1e308,
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        2.2250738585072014e-308,
        1e-300,
        1e-100,
        1e-10,
        1e-11,
        1e30,
        1e31,
        3.4e38,
        1e39,
        1.0 + 1e-15,
        1.0 - 1e-15,
        1.0 + 1e-9,
        0.25 + 1e-12,
        std::nextafter(0.5, 1.0),
        1e15,
        -1e15,
        0.0,
        -0.0,
    };
    const size_t n = sizeof kSpecial / sizeof kSpecial[0];
    if (code < 64 + n) return kSpecial[code - 64];
    return 0.25 * (code % 16) - 1.0 + 0.125 * ((code >> 4) & 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool single = (data[0] & 1) != 0;
    FuzzParams p = fuzzDefaultParams();
    const size_t used = 1 + fuzzTakeSwitches(data + 1, size - 1, &p);
    const size_t nf = (size - used) / 9;
    std::vector<double> facets(9 * nf);
    for (size_t i = 0; i < 9 * nf; i++) facets[i] = coordinate(data[used + i]);
    fuzzGenerate(p, single, facets);
    return 0;
}

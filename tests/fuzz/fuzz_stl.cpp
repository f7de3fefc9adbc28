// Fuzz target: the STL readers into the mesh generator. The first byte chooses the file type
// (binary or ASCII) and the precision, the next four the generator's switches; the rest is the
// mesh file.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/meshfile.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool ascii = (data[0] & 1) != 0;
    const int precision = (data[0] & 2) != 0 ? 1 : 2;
    FuzzParams p = fuzzDefaultParams();
    const size_t used = 1 + fuzzTakeSwitches(data + 1, size - 1, &p);
    p.sys.precision = precision;
    const std::string path = fuzzScratchFile("mesh.stl");
    fuzzWriteFile(path, data + used, size - used);
    FacetSoup soup;
    if (zmainReadFacetSoup(path.c_str(), ascii ? "ascii" : "binary", precision, &soup) != 0)
        return 0;
    std::vector<double> facets;
    if (precision == 1)
        facets.assign(soup.sfacets.begin(), soup.sfacets.end());
    else
        facets = soup.facets;
    zmainFreFacetSoup(&soup);
    fuzzGenerate(p, precision == 1, facets);
    return 0;
}

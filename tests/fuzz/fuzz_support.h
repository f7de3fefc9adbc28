#pragma once
// What the fuzz targets share: stage switches taken from the first bytes of an input, the run of
// the mesh generator in either precision, and the checks of what it gives back. A check that
// fails aborts, so the fuzzer keeps the input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/params.h"

// The parameter records the mesh generator reads.
struct FuzzParams {
    SysParam sys{};
    SegParam seg{};
    SuperParam super{};
};

// The default records of syslevel 8.
FuzzParams fuzzDefaultParams();

// Sets the generator's switches from `count` bytes (fewer when the input is shorter): sharp
// edges, refinement type, initial simplification with its rates, initial smoothing with its
// method, damping, loop count and step factor, scaling. Returns the number of bytes used.
size_t fuzzTakeSwitches(const uint8_t* data, size_t size, FuzzParams* p);

// Runs the mesh generator on nf facets (9 coordinates each) in double precision, or in single
// precision when single is set (the facets narrowed to float first). When it returns 0, checks
// that the mesh passes mesh3CheckMeshData and that every live vertex is finite; aborts when
// not. Returns the generator's status.
int fuzzGenerate(const FuzzParams& p, bool single, std::vector<double> facets);

// A file for one input under the temporary folder, unique to this process and this name.
std::string fuzzScratchFile(const char* name);

// Writes size bytes to path, replacing it; aborts when it cannot.
void fuzzWriteFile(const std::string& path, const uint8_t* data, size_t size);

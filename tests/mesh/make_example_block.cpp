// Writes the bundled sample part as binary STL: make_example_block [path]
// (default examples/block.stl, run from the repository root).
#include <cstdio>

#include "tests/mesh/example_block.h"
#include "tests/support/stl_writer.h"

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "examples/block.stl";
    Soup block = makeExampleBlock();
    if (!writeBinaryStl(path, block)) {
        std::fprintf(stderr, "Cannot write %s\n", path);
        return 1;
    }
    std::printf("%s: %d facets\n", path, block.facetCount());
    return 0;
}

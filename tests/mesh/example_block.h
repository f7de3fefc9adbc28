#pragma once
// The bundled sample part examples/block.stl: a 100 x 60 x 30 block with rounded vertical edges
// (radius 10), filleted top and bottom rims (radius 3) and a through hole of radius 12.

#include "tests/support/shapes.h"

inline Soup makeExampleBlock() {
    return makeFilletedBlockWithHole(50, 30, 30, 10, 3, 12, 8);
}

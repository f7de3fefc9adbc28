#pragma once
// STL writers for test fixtures.

#include <string>

#include "tests/support/shapes.h"

// Writes a binary STL: 80-byte header, 32-bit facet count, 50 bytes per facet (normal, three
// corners as floats, 2-byte attribute 0). Returns true on success.
bool writeBinaryStl(const std::string& path, const Soup& soup);

// Writes an ASCII STL ("solid name" ... "endsolid name"). Returns true on success.
bool writeAsciiStl(const std::string& path, const Soup& soup, const std::string& name = "part");

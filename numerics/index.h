#pragma once
// Index conversion for the std::vector tables: entity numbers and counts are int throughout the
// system, vectors are indexed by size_t.

#include <cstddef>

// The vector index of entity number or count i (i >= 0).
inline std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

#pragma once
// Small questions about the vertex table of a mesh, shared by the passes that sweep it.

#include <cstddef>

#include "mesh/mesh.h"

// The number of entries of the vertex table (0 for a negative count), as a size.
inline std::size_t meshVrtxCount(const MeshData& mesh) {
    return static_cast<std::size_t>(mesh.vrtx.num > 0 ? mesh.vrtx.num : 0);
}

// Whether v names an entry of the vertex table that is in use (live).
inline bool meshVrtxLive(const MeshData& mesh, std::size_t v) {
    return v < meshVrtxCount(mesh) && mesh.vrtx.list[v].flag != 0;
}
inline bool meshVrtxLive(const MeshData& mesh, int v) {
    return v >= 0 && meshVrtxLive(mesh, static_cast<std::size_t>(v));
}

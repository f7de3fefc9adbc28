#pragma once
// Checks of the winged-edge invariants, written from the mesh model's rules (loop walk and
// rotation about a vertex), independently of the code that builds meshes.

#include <string>
#include <vector>

#include "mesh/mesh.h"

// The vertices of loop L in walk order; empty when the walk breaks or runs past maxSteps.
std::vector<int> walkLoop(const MeshData& m, int L, int maxSteps = 100000);

// The edges met rotating about live vertex v from its edge; empty when the rotation breaks.
std::vector<int> rotateVertex(const MeshData& m, int v);

// "" when every invariant holds, else the first one broken.
std::string checkMesh(const MeshData& m);

struct MeshCounts {
    int loops = 0, edges = 0, vertices = 0;  // live items (loop 0 not counted)
    int boundaryEdges = 0;                   // live edges with loop 0 on one side
};
MeshCounts countLive(const MeshData& m);

// Signed volume enclosed by the live loops (divergence theorem).
double meshVolume(const MeshData& m);

#pragma once
// Vertex-position filters of a mesh and the normal smoothing built on them. The filters work on
// single-precision positions, one std::array<float, 3> per vertex of the mesh (vertices not in
// use hold 0), and compute in double precision. Each runs `count` sweeps; a sweep reads the
// current positions in pos and writes the new ones into out, which is then copied over pos, so
// within a sweep every vertex sees only the positions of the sweep before. A vertex that gets no
// new position in a sweep (not in use, its rotation about it breaks or passes 256 edges, no
// neighbour in use, an empty ring) keeps its position. On return pos and out both hold the
// filtered positions (the input positions when count <= 0). Neighbours are taken only among
// vertices in use.

#include <array>

#include "mesh/mesh.h"
#include "runtime/params.h"

// The vertices within nring rings of `vertex`: list[0] = vertex, then ring by ring the far ends
// of the edges met rotating about each vertex in use added by the ring before (at most 256 edges),
// each once. A ring that adds nothing ends the growth. list has room for maxcount entries. Returns
// 0 with *count the number listed (1 for nring <= 0); 0 with *count 0 when a rotation breaks or
// does not close within 256 edges; 1 when the list is full (count 0).
int polyGetVrtxRing(const MeshData& mesh, int vertex, int nring, int maxcount, int* count,
                    int* list);

// Laplacian relaxation: new p = (1 - relax) p + relax m, m the mean of the neighbours of p by one
// rotation about it. Returns 0.
int polySmoothNormIter(const MeshData& mesh, std::array<float, 3>* pos, int count, double relax,
                       std::array<float, 3>* out);
// The same filter under its second name. Returns 0.
int polyRelaxVrtxPos(const MeshData& mesh, std::array<float, 3>* pos, int count, double relax,
                     std::array<float, 3>* out);

// Umbrella of the umbrella: U(p) = mean of the neighbours - p, U2(p) = mean of U over the
// neighbours - U(p), new p = p - c U2(p) with c = (Σ 1 / n(j)) / n over the n neighbours j (n(j)
// their neighbour counts; a neighbour without any adds 0). Returns 0.
int polySmoothNormAverage(const MeshData& mesh, std::array<float, 3>* pos, int count,
                          std::array<float, 3>* out);

// Gaussian filter along the normal: for every vertex p in use, n is the direction of least spread
// of its nring-ring (polyGetVrtxRing, p included) and p moves by n S / W, with S and W the sums of
// ((q - p)·n) w and w, w = exp(-d²/(2 sigma²)), over the ring's other vertices q in use at a
// distance d <= 2 sigma (a neighbour at distance 0 weighs 1); no move when |W| < 1e-10. Returns 0.
int polySmoothNormGauss(const MeshData& mesh, std::array<float, 3>* pos, int count, int nring,
                        double sigma, std::array<float, 3>* out);

// Bilateral filter along the normal: as polySmoothNormGauss with n the area-weighted unit normal
// of p in the mesh (polyGetVrtxStar, 64 spokes; no move when that fails), h = (q - p)·n and
// w = exp(-d²/(2 sigma²)) exp(-h²/(2 sigmah²)), S the sum of h w (a factor whose numerator is 0
// is 1; one with a positive numerator over a zero width is 0). Returns 0.
int polySmoothNormBilateral(const MeshData& mesh, std::array<float, 3>* pos, int count, int nring,
                            double sigma, double sigmah, std::array<float, 3>* out);

// Smoothed loop normals from filtered vertex positions; the mesh does not move. The positions of
// the vertices in use are filtered by smooth.init_smoothing for smooth.numloop sweeps into vpos
// (one entry per vertex): 2 polySmoothNormIter with relax, 3 polySmoothNormAverage, 4
// polySmoothNormGauss with neigh rings and sigma frad, 5 polySmoothNormBilateral with neigh rings,
// sigma frad and sigmah grad. Every vertex in use then gets the direction of least spread of the
// filtered positions of its neigh-ring (zero when the ring is empty), and lnorm (one entry per
// loop) gets, for every loop 1 and up in use that closes with three corners within 16 edges, the
// normalised sum of its corners' vertex normals, senses unaligned; every other entry is zero.
// Trace 26912. Returns 0; 1 for a method outside 2 to 5 (vpos and lnorm untouched).
int polySmoothNormVec(const MeshData& mesh, const SmoothParam& smooth, std::array<float, 3>* vpos,
                      std::array<float, 3>* lnorm);

// Filters the positions of the vertices in use of *mesh for count sweeps and writes them back
// (through single precision): type 1 or 2 polyRelaxVrtxPos with relax, 3 polySmoothNormAverage,
// 4 polySmoothNormGauss and 5 polySmoothNormBilateral with 4 rings and zero widths (which leave
// every position as it was). Trace 27210. Returns 0; 1 for a type outside 1 to 5 (mesh unchanged).
int poly2SmoothPolygon(MeshData* mesh, int type, int count, double relax);

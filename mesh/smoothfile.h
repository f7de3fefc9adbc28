#pragma once
// The two files of a smoothed mesh, written in the folder set by poly2SetSmoothFileFolder (the
// run's output folder; the current folder until one is set; an existing file is replaced):
// "smoothed.stl", a binary STL of the triangles with their smoothed normals and filtered
// corners, and "smoothed.obj", a text view of the mesh's vertices and loops.

#include <array>
#include <string>

#include "mesh/mesh.h"

// Sets the folder the two files go in; the writers create it when it does not exist (its
// parent must). Empty: the current folder.
void poly2SetSmoothFileFolder(const std::string& folder);

// The path of a smoothed mesh file: name in the folder set by poly2SetSmoothFileFolder.
std::string poly2SmoothFilePath(const char* name);

// Status of the two writers when a write or the closing of the file fails.
constexpr int kSmoothFileWriteError = 4;

// Writes "smoothed.stl" (in the folder set): 80 zero bytes, the little-endian int32 facet count F,
// then per loop 1 and up in use whose walk closes with exactly three corners within 16 edges, in
// loop order, the normal lnorm[loop] and the corners vpos[corner] in walk order as float32 and a
// zero 2-byte attribute. Loops whose walk fails are left out. vpos: one entry per vertex, lnorm one
// per loop. Returns 0; 1 when the file (or its folder) cannot be made; kSmoothFileWriteError when a
// write or the close fails.
int poly2WriteSmoothStlFile(const MeshData& mesh, const std::array<float, 3>* vpos,
                            const std::array<float, 3>* lnorm);

// Writes "smoothed.obj" (in the folder set): the line "g object", one "v x y z" line per entry of
// the vertex table (in use or not, so OBJ vertex k is mesh vertex k - 1), then one "f a// b// c//"
// line per loop 1 and up in use, corners in walk order (at most 256 edges), numbered from 1.
// Coordinates carry 15 significant digits, in fixed notation for decimal exponents -1 to 14 and
// otherwise as a mantissa with 14 decimals and a signed exponent of at least two digits; trailing
// zeros of the fraction are dropped, the point stays ("1.", "5.e-02", "0."). A loop whose walk
// fails gets no line. Returns 0; 3 when the file (or its folder) cannot be made;
// kSmoothFileWriteError when a write or the close fails; otherwise the status (1, 2 or 3) of the
// first loop whose walk failed.
int poly2WriteSmoothObjFile(const MeshData& mesh);

// The OBJ text of coordinate x as described above, into buf (room for size bytes, at least 32).
void poly2FormatObjCoord(double x, char* buf, int size);

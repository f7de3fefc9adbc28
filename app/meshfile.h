#pragma once
// Mesh file input: reads an STL mesh, binary or ASCII, into a facet soup (nine coordinates per
// triangle, no shared vertices). Every reader passes over the file twice: the first pass finds
// the facet count, the second reads at most that many facets. Bad input gets a message on
// standard error and a non-zero status, never garbage facets.
//
// Binary STL: 80-byte header, uint32 facet count, then per facet 50 bytes (normal, three
// corners as 32-bit floats, 2-byte attribute), little-endian; the file must hold all the
// facets its count announces.
// ASCII STL as read: the first line is skipped whole; then per facet two words and three
// numbers (facet normal n n n; the normal is not kept), two words (outer loop), three times one
// word and three numbers (vertex x y z), two words (endloop endfacet); a first word "endsolid"
// or the end of the file ends the reading. A facet cut off by the end of the file behind
// complete ones is an error (status 3), so no facet is lost in silence; a file without one
// complete facet is one too (status 5). Words are not compared; but when a coordinate turns out
// to be a word, the message names the first word of the facet (or of the end of the facet
// before) that is not the one expected, such as a missing "endloop". Coordinates are numbers
// in the "C" locale, finite and at most 1e30 in size (binary ones too), so that the stages
// working in single precision can hold them and what they compute from them; a number too
// small to be held at all (1e-5000) is out of range too.

#include <vector>

// The triangles read from the mesh file: n facets, 9 coordinates each (x, y, z of corners 0, 1
// and 2), in facets when read in double precision or in sfacets when read in single precision
// (sys.precision 1); the other array stays empty.
struct FacetSoup {
    int n{};                     // facet count
    std::vector<double> facets;  // 9 * n coordinates, double precision
    std::vector<float> sfacets;  // 9 * n coordinates, single precision
};

// Counts the facets of the ASCII STL file at path into *count. Returns 0 (also when the file
// holds no complete facet); 1 when the file cannot be opened (*count 0); 3 when a corner
// coordinate is not a finite number, is out of range, or the file ends inside a facet behind
// complete ones.
int zmainCountStlAscii(const char* path, int* count);

// Reads the facets of the ASCII STL file at path into facets. *count: on entry the room of
// facets in facets (9 * *count doubles), on return the number read, never more than the room.
// Returns 0; 1 when the file cannot be opened (*count 0); 3 when a corner coordinate is not a
// finite number, is out of range, or the file ends inside a facet behind complete ones.
int zmainReadStlAscii(const char* path, int* count, double* facets);

// Reads the mesh file at meshPath, of file type fileType, into *soup: in single precision
// (sys.precision 1) into soup->sfacets, else in double precision into soup->facets. The type
// is matched on its first characters, without case: "binary" (six) reads binary STL, "ascii" (five)
// and "obj" (three) read ASCII STL. Opens trace frame 26101 "superSnapMeshData" with "filename=",
// "filetype=" and "npoly=" (the count of the first pass). Returns 0 (also for a binary file
// with count 0: an empty soup); 1 when the file cannot be opened or the file type is unknown; 2
// when a binary file is shorter than its header or than its facet count requires, or its count
// grew between the passes (the message adds "set filetype=ascii" when the file starts with
// "solid" and holds the word "facet"); 3 when a coordinate is not a finite number or out of range
// (or an ASCII coordinate not a number), or an ASCII file ends inside a facet behind complete ones
// (the message names the facet); 4 when the facets cannot be held in memory; 5 when an ASCII file
// holds no complete facet.
int zmainReadFacetSoup(const char* meshPath, const char* fileType, int precision, FacetSoup* soup);

// Releases the soup's coordinates and sets its count to 0.
void zmainFreFacetSoup(FacetSoup* soup);

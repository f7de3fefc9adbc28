#pragma once
// Debug views of segmentations as Wavefront OBJ files with companion MTL colour files, written
// into the current folder (existing files are replaced).
//
// Every view has the same layout: the line "#Obj File : Exported From QUILLON (Ostvale)", the
// material line "mtllib <colour file>", an empty line, one "v x y z" line per vertex slot of the
// mesh (free slots included, so vertex slot k is OBJ vertex k + 1; coordinates as
// poly2FormatObjCoord writes them), an empty line, then groups: "g segment%d", "usemtl color%d"
// and one face line "f a// b// ..." per polygon, corners in the order of the loop walk from the
// polygon's first edge (at most 256 corners). The exterior loop 0, loops whose live flag is 0 and
// polygons whose walk fails get no face line.
//
// A colour file holds per colour five lines: "newmtl color%d", "Ka 0.500000 0.500000 0.500000",
// "Kd r g b" with the colour's values, "Ks 0.000000 0.000000 0.000000" and an empty line.
//
// Maps hold one int per loop slot; a map value outside 0..n counts as 0 (no number). Flag arrays
// hold one byte per number 0..n, nonzero when the number takes part.
//
// Statuses: 0; 3 when the OBJ file cannot be opened, written or closed (no colour file is then
// written); 4 when the colour file cannot be opened, written or closed (after the OBJ file was
// written). The shape and class-map views return 0 whatever happens to "shape.mtl".

#include "mesh/mesh.h"
#include "numerics/polyset.h"
#include "segment/classes.h"
#include "topology/brep.h"  // read sideways by the brep-map view

// The segment map `map` (segments 1..n, flags[n + 1]) as the OBJ file objname with "quillon.mtl"
// (64 colours). Segment m starts with colour P[(m - 1) mod 64] of a fixed 64-colour order; up to
// five repair passes then give each flagged segment whose colour a touching segment uses the
// smallest colour 1..64 that none of its neighbours uses (it keeps its colour when all are
// used). Every flagged segment gets a group "g segment<m>" with its colour, its polygons and an
// empty line. Trace 21101. Returns 0, 3 or 4.
int polyWriteSegObjFile(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                        const char* objname);

// As polyWriteSegObjFile into "face_region.obj", with a line "# node %d" (the OBJ vertex number)
// for every vertex slot whose byte in vflags (one per vertex slot) is nonzero, then an empty
// line, between the vertex lines and the groups. Trace 21101. Returns 0, 3 or 4.
int polyWriteSegNodObjFile(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                           const unsigned char* vflags);

// The region map `map` (regions 1..n) as the OBJ file objname with "domain.mtl" (color0 and 36
// colours). First group 0 with colour 0: every polygon without region. Then every region that
// has polygons, in order, with a colour chosen as in polyWriteSegObjFile from a 36-colour order,
// each group followed by an empty line. Trace 21152. Returns 0, 3 or 4.
int poly2WriteDomainObjFile(const MeshData& mesh, int n, const int* map, const char* objname);

// The same view of fragments with a region each: every loop of fragment i (1..nfrag, from the
// polygon set frags) takes the region fragregion[i] (0 = none; nfrag + 1 entries); every other
// loop has none. Trace 21152. Returns 0, 3 or 4.
int poly2WriteDomainObjFile(const MeshData& mesh, int nfrag, const PolygonSet& frags, int n,
                            const int* fragregion, const char* objname);

// Fragments (1..nfrag, from the polygon set frags) grouped by the shape code of their
// FragmentClass entry (nfrag + 1 entries) as the OBJ file objname with "shape.mtl". Groups, in
// this order, each only when it has polygons and without empty lines between them: 1, 2, 3, 4,
// 17, 19, 11 (each its own code), 6 (stream, 26), 7 (fillet, 20), 9 (simple, 31), 10 (sweep,
// 32), 33 (base 33 and general 34); then group 0 (loops without a code) always. Loops with any
// other code are in no group. Trace 21152. Returns 0 or 3.
int poly2WriteShapeObjFile(const MeshData& mesh, int nfrag, const PolygonSet& frags,
                           const FragmentClass* fclass, const char* objname);

// The polygons grouped by the class of their chart (chartmap: one chart number per loop;
// classmap: the ChartClass of charts 0..nchart) as "classmap.obj" with "shape.mtl". Logs the
// loop counts "numplane=", "numsphere=", "numcylinder=", "numcone=", "numtorus=", "numstream=",
// "numfillet=", "numrotation=", "numsimple=", "numsweep=", "numsemirot=". Groups 1, 2, 3, 4, 17,
// 19, 7, 6, 9, 10 (class minus 100), each only when it has loops, then group 0 (any other class
// or chart number) always, without empty lines between them; torus loops (105) are in no group.
// Trace 21152. Returns 0 or 3.
int poly2WriteClassMapObjFile(const MeshData& mesh, int nchart, const int* chartmap,
                              const int* classmap);

// Fragments (map, 1..n, flags[n + 1]) grouped by the shape code of their FragPattern entry
// (n + 1 entries) as "pattern.obj" with "pattern.mtl". For each code 1, 2, 3, 5, 6, 7, 9, 10 that
// some fragment 1..n carries (flagged or not): its group, then the polygons of every flagged
// fragment of that code, each fragment followed by an empty line. Then group 0 always, with every
// flagged fragment not yet written. Trace 21152. Returns 0, 3 or 4.
int poly2WriteFragPatternObjFile(const MeshData& mesh, int n, const unsigned char* flags,
                                 const int* map, const FragPattern* pattern);

// The polygons of the mesh grouped by their role in the mesh-level B-rep model as "brepmap.obj"
// with "brep.mtl", each polygon in one group only. Group 3 (red): for every node in order, the
// polygons about its mesh vertex, found by rotating from the vertex's edge (at an edge that starts
// at the vertex its loop B and on with its loop-B successor, at an edge that ends there its loop
// A and on with its loop-A successor); a node whose rotation meets an edge not at the vertex or
// does not return to its first edge within 256 steps adds none. Group 2 (blue): line by line, its
// edges walked from its start node, for each edge the polygon on the line's left face side
// (the loop that runs the edge in the line's direction), then the one on the other side. Group 1
// (grey): every other polygon in loop order. An empty line follows each group. Trace 21155.
// Returns 0, 3 or 4.
int poly2WriteBrepMapObjFile(const MeshData& mesh, const BrepModel& model);

// Writes "shape.mtl", the 16 colours 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 10, 16, 17, 18, 19, 33 of the
// shape and class-map views. Trace 21152. Returns 0; 4 when the file cannot be opened, written or
// closed.
int poly2WriteShapeColorFile();

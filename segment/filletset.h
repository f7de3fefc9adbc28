#pragma once
// Fragment sets of fillets: from the candidate fragments of one fillet group, the strip-like
// fragments of one fillet line and the sphere-like fragments of one fillet node, each grown from
// a seed fragment over the near-fragment map (mesh/regionmap.h); the frame and extents of a
// set of fragments; and the cutting of a fillet line's polygons into consecutive cylinder pieces
// by growing all pieces at once with a distance measured along the line, each seed moved to the
// centre of its piece between passes.
//
// Conventions: the fragment map holds one fragment number per loop (0 = none); label arrays have
// the same layout. Fragment flags hold one byte per fragment 0..n (nonzero = taking part); a map
// value outside 1..n counts as no flagged fragment. FragShapeProp arrays hold n + 1 records
// (entry 0 unused). Edge flags are one byte per edge slot: a nonzero byte blocks the growth
// across that edge. Polygons are walked by the polygon walk (room for 16 edges, statuses 1, 2,
// 3 of mesh/regionmap.h) unless said otherwise.

#include <array>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/localaxis.h"
#include "runtime/params.h"
#include "segment/fragprop.h"

// Status of the cylinder set and of the growth for a region count outside its range, or a seed or
// list entry that is not a listed polygon of the mesh.
constexpr int kFilletBadInput = 5;

// The fragments of one fillet line. Seed: the candidate (cand, n + 1 bytes, only read) of least
// ratio (the first on ties; none: *count 0). Grows front by front through the near-fragment map
// (rowlen, bits): a neighbour g of front fragment f that is a candidate and not yet selected
// joins when |u_f - u_g|^2 <= 2 (1 - cos(genshape.udirang)), u the axis0 of each fragment, u_g
// turned to u_f's side; so a line may bend gradually. At most n fronts. selected (n + 1 bytes)
// is cleared and marks the set; *count its size. Trace 26405. Returns 0; 1 when a front would
// exceed n + 2 entries.
int srfizExtraFlineFragment(const GenShapeParam& genshape, int n, const FragShapeProp* fp,
                            int rowlen, const unsigned char* bits, const unsigned char* cand,
                            int* count, unsigned char* selected);

// The fragments of one fillet node. Seed: among the candidates whose ratio is at least
// genshape.noderate and at which at least two fillet lines meet, the one of largest ratio (the
// first on ties; it must exceed 0). The lines meeting at fragment f are counted from lineno
// (n + 1 entries, 0 = on no line): f's own line, plus every other distinct line number among its
// neighbours. Grows front by front: a neighbour g of front fragment f joins when it is a
// candidate not yet selected, its ratio is at least noderate and its width lies in
// [0.5 w, 2 w] (ends included), w the width of f. At most n fronts. Trace 26405. Returns 0; 1
// when a front would exceed n + 1 entries.
int srfizExtraFnodeFragment(const GenShapeParam& genshape, int n, const FragShapeProp* fp,
                            int rowlen, const unsigned char* bits, const unsigned char* cand,
                            const int* lineno, int* count, unsigned char* selected);

// The frame of the polygons of the flagged fragments 1..n of map: their distinct vertices
// (polyGetLoopSetVrtx, room for three per loop; logs "nvrtx="), origin and frame from their
// principal axes (pntsCalcAxis3D), range[a] the minimum and maximum of (v - origin) . axis a.
// Trace 27529. Returns 0, or the status of the vertex gathering (1 when the vertices exceed
// three per loop or there are none), of the axis fit or of pntsCalcMinMax.
int srfitLocalFragmentSet(const MeshData& mesh, int n, const unsigned char* fflags, const int* map,
                          double origin[3], LocalAxis* axis, double range[3][2]);

// Cuts the p polygons of the flagged fragments 1..n of map (loops 1..nloop-1, ascending) into m
// consecutive pieces along the line (O, D unit): each polygon's centre and its fragment's axis0
// (turned to D's side) projected into the polygon's plane feed srfitMultiRegionGrowIndexDist
// from m evenly spaced seeds (list positions s / 2 + k s, s = p / m). labels (one per loop) is
// cleared and gets the piece numbers 1..m, numbered in order of their mean centre's position
// along D. Trace 27529. Returns 0; kFilletBadInput when m < 1 or m > p; 1 when more than
// trunc(0.1 p) listed polygons stay unlabelled (the labels stay); or the status of a loop centre
// or of the growth.
int srfitDefCylinderSet(const MeshData& mesh, const unsigned char* eflags, const PolygonProp& prop,
                        int n, const unsigned char* fflags, const FragShapeProp* fp, const int* map,
                        const double O[3], const double D[3], int m, int* labels);

// Grows m pieces at once over the p listed loops (list, with a centre and a unit direction per
// list position) from the seed polygons seeds[0..m-1], which must be listed. Ten passes; in each,
// every piece k starts from its seed (label k + 1) and a free listed polygon across an unblocked
// edge is queued with the key |(centre - C_k) . D_k| of the piece that reaches it (C_k, D_k its
// seed's centre and direction); the entry of least key is taken first (lazy deletion). After each
// pass the labels of the listed loops are copied into labels (the caller clears it; other entries
// are not written) and every seed moves to the centre of its piece (srfitFindSeedCenter). Logs
// "chknum=" per pass, "nsum=" and "chksum=" at the end; *nfree is the number of listed polygons
// left unlabelled. The queue holds one entry per edge of the listed polygons, enough for any
// polygon size. Trace 26819. Returns 0; 1, 2 or 3 when a ring walk fails; kFilletBadInput when
// m < 1, or a list entry or a seed is not a listed polygon; or the status of srfitFindSeedCenter.
int srfitMultiRegionGrowIndexDist(const MeshData& mesh, const unsigned char* eflags, int p,
                                  const int* list, const std::array<float, 3>* centres,
                                  const std::array<float, 3>* dirs, int m, int* seeds, int* labels,
                                  int* nfree);

// The loop deepest inside piece `region` of labels: the live loops 1..nloop-1 so labelled
// ("npoly="), peeled front by front from those that touch the exterior or another label (walks of
// up to 32 edges; "numfront=", "last="); *seed is the last loop of the last non-empty front (0 on
// failure). Trace 26329. Returns 0; 1 when no loop carries the label; 3 when none of them touches
// the exterior or another label; 1, 2 or 3 when a ring walk fails; 4 when a front would exceed
// the piece's loop count.
int srfitFindSeedCenter(const MeshData& mesh, const int* labels, int region, int* seed);

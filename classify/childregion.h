#pragma once
// Repair of a region map after the region stages have rewritten it: regions whose polygons fell
// apart into several edge-connected pieces hand every detached piece to the neighbouring region
// it touches most; region flags are refreshed from the polygon counts; child regions (regions
// with exactly one neighbouring region) are merged into their parent when the parent's proxy
// surface also carries the child.
//
// Region map: one region number per loop (loop 0, the exterior, is never counted), 1..n, 0 for
// none. Region flags: one byte per number 0..n, 1 = in use. The region polygon set groups the
// loops by region number (numerics/polyset.h). All routines work in place; a region emptied by a
// remap or a merge keeps its number until the next srfit2ResetRegionFlag clears its flag.
//
// Sideways calls: the floods and the region adjacency come from segment/ (regionmap), the
// proxies from segment/ (proxy).

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"

// Rebuilds the flags 0..n from the polygon counts of map over loops 1..nloop-1 (values outside
// 0..n not counted): a region of more than 7 polygons gets 1 (logging "revival=" when its old flag
// was 0); one of 1 to 7 polygons keeps 1 only when its old flag was 1 (logging "mini_region=");
// an empty one gets 0. Trace 29104. Returns 0.
int srfit2ResetRegionFlag(const MeshData& mesh, int n, unsigned char* flags, const int* map);

// Finds the flagged regions 1..n whose polygons fall apart: a region whose first polygon in set
// still carries its number is flooded from there (srfitGetRegionSize); when the flood succeeds
// and reaches a number of polygons other than the set's count, split[r] = 1. split holds n + 1
// bytes and is zeroed first; *count is the number marked. Trace 21999. Returns 0.
int srfit2ChkRegionMap(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                       const PolygonSet& set, int* count, unsigned char* split);

// For every region r in 1..n with split[r] set ("tobi_region=", "npoly="): cuts its polygons of
// set into pieces (srfit3RemapLocalRegion; a non-zero status leaves the region untouched), logs
// "numtobi=", hands every detached piece in the order found to srfit3RemapTobiRegion and sets
// changed[r] = 1 (changed holds n + 1 bytes; other entries are not written). Trace 29104.
// Returns 0.
int srfit3RemapExRegion(const MeshData& mesh, const PolygonSet& set, int n,
                        const unsigned char* split, unsigned char* changed, int* map);

// Cuts the npoly listed polygons of region `region` into edge-connected pieces: the pieces get
// the labels n + 1, n + 2, ... in the order found (each flooded from the first listed polygon
// still unlabelled; "zregion=", "zpoly="), written into label (one int per loop, zeroed first).
// The largest piece (the first of equal largest) stays ("xregion="); the labels of all other
// pieces, in the order found, go to tobi (room for 256), *ntobi their number. Trace 29104.
// Returns 0; 1 when a listed polygon does not carry the region number; 2 when there are more
// than 257 pieces.
int srfit3RemapLocalRegion(const MeshData& mesh, int npoly, const int* list, int region, int n,
                           const int* map, int* ntobi, int* tobi, int* label);

// Gives the npoly listed polygons of one piece to the region 1..n that meets them across most
// edges (counted once per edge, over polygons whose ring walk closes within 16 edges; ties to
// the lower number; "numii=", "maxnum="). A piece without a neighbouring region keeps its number.
// Trace 29104. Returns 0.
int srfit3RemapTobiRegion(const MeshData& mesh, int npoly, const int* list, int n, int* map);

// Finds the child regions: a flagged region 1..n whose only neighbouring region (the exterior
// not counted) is p gets child[r] = 1 and parent[r] = p. child and parent hold n + 1 entries and
// are zeroed first; *count is the number of children. The adjacency is the sparse near-region map
// (srfitNearRegionMap), so the cost follows the edges and not n squared. Trace 24225. Returns 0,
// or the status of the adjacency builder (kStatusNearMapAlloc).
int srfit3CheckChildRegion(const MeshData& mesh, int n, const unsigned char* flags, const int* map,
                           int* count, unsigned char* child, int* parent);

// Merges the child region `kregion` (its nk polygons klist) into its parent `mregion` (nm polygons
// mlist) when the parent's flex proxy (kind 2 biquadratic, 3 bicubic, fitted in the frame of the
// parent's quadric) carries it: with dp, ap the parent's mean distance and angle against its proxy
// and dk, ak the child's, the merge needs dk <= max(distol, 2 dp) and ak <= max(angtol, 2 ap)
// ("xdisttol=", "xangltol=", "kdist=", "kangl="). A merge gives the child's polygons the parent's
// number and clears the child's flag ("*merge=" "child_region", "mregion=", "kregion="). Another
// kind, an empty list or a fit without surface merges nothing. Trace 29104. Returns 0, or the
// status of the quadric, flex or error routine (map and flags untouched).
int srfit3MergeChildRegion(const MeshData& mesh, const PolygonProp& prop, int nm, const int* mlist,
                           int nk, const int* klist, int mregion, int kregion, int kind,
                           double distol, double angtol, unsigned char* flags, int* map);

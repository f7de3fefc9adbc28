#pragma once
// Region maps of classification: the shape regions that the shape definition leaves (every
// fragment names its shape region in its FragmentClass entry, every shape region has a RegionType
// in its RegionInfo entry) become a fragment-to-region map, one region number per fragment
// (entries 1..nfrag, entry 0 stays 0), each region being numbered after one of its own fragments
// (its representative); 0 means none. The fragments of a sphere, cylinder or cone region (types 2,
// 3, 4) and of a stream region (type 26) are regrouped breadth-first over the fragment adjacency,
// a fragment joining a group only while one base surface (classify/groupcheck.h) still carries
// the group within the segmentation tolerances; regions whose polygons fall apart are finally
// dissolved into their fragments.
//
// Shared inputs: the fragment polygon set (one group per fragment 0..nfrag), the fragment
// adjacency (row length and packed bit matrix of srfitNearFragmentMap, mesh/regionmap.h), the
// selection (one byte per fragment 0..nfrag, 1 for the fragments of the shape region being
// regrouped). RegionParam supplies mindistol, minangtol, unitang, errorcalc and shapeval (the
// fewest polygons a base-surface fit takes); ErrorInfo (classify/errorinfo.h) supplies
// flatangtol. Angles are in degrees. Every comparison accepts equality; a check that fails or
// makes no surface rejects the candidate for that attempt only (it may be tried again from a later
// member). The regrouping routines overwrite only the map entries of the selection.
//
// Sideways calls: the fragment adjacency and the connectivity check come from segment/
// (regionmap).

#include <vector>

#include "classify/errorinfo.h"
#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

// The plain map: for every region number r in 0..nregion the lowest-numbered fragment whose
// FragmentClass region is r is its representative; every fragment of a region r >= 1 gets that
// representative, fragments of region 0 (and, as a safe form, fragments naming a region outside
// 0..nregion) keep 0. map holds nfrag + 1 entries and is zeroed first; fclass holds at least
// nfrag + 1 entries. Trace number 22691. Returns 0; 1 for nfrag or nregion negative, a null map or
// a short fclass (map untouched).
int srfit2CalcRegionMap1(int nfrag, int nregion, const std::vector<FragmentClass>& fclass,
                         int* map);

// Regrouping under the two-measure base-surface test. Seeds in ascending fragment number (the
// lowest selected fragment without a group; at most nfrag groups); the group grows breadth-first
// from its member list (at most nfrag entries processed): every neighbour of an entry
// (srfitRefNearFragment, ascending) that is selected, without group and not yet in the group is
// placed after the k members and the k + 1 fragments are checked (srfit2ChkBaseSurf2Val with
// shapeval); it joins when a surface was made with mean distance <= mindistol and mean angle <=
// minangtol. Logs "num=" (members) per group; every member gets map = the seed. Made surfaces are
// released. Trace number 29120. Returns 0; 1 for nfrag < 0, null arrays or a polygon set with
// fewer than nfrag + 1 groups (map untouched).
int srfit2CalcRegionMap2(const MeshData& mesh, const PolygonProp& prop, const RegionParam& param,
                         int nfrag, const PolygonSet& set, int rowlen, const unsigned char* bits,
                         const unsigned char* sel, int* map);

// Regrouping under the three-measure test: the units (selected fragments with a polygon, by the
// sum of their polygon areas) are logged as "numunit=" and sorted ascending
// (mathHeapSortRealIndex); each seed is the largest-area unit still without group (at most
// numunit groups), which numbers the region. Before every check the group with the candidate is
// logged as "island="; the check is srfit2ChkBaseSurf3Val, its made flag logged as "genchk=" and,
// when made, the three means as "errmean="; the candidate joins when distance <= mindistol,
// angle <= minangtol and direction angle <= unitang. After a group: "num=" and, when it has
// members, "*surfid=" (group number) and "island=" (all members). Trace number 29120. Returns 0;
// 1 as srfit2CalcRegionMap2; or the status of srfitRefNearFragment (ends the call; groups made so
// far stay written).
int srfit2CalcRegionMap4(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                         const RegionParam& param, int nfrag, const PolygonSet& set, int rowlen,
                         const unsigned char* bits, const unsigned char* sel, int* map);

// Level 4: as srfit2CalcRegionMap2 without the distance test, accepting mean angle <= minangtol +
// info.flatangtol. With errorcalc 1 the check is srfit2ChkAddSurf2Val (the surface fitted to the
// k members alone, the candidate's polygons measured); otherwise "island=" (the k + 1 fragments)
// is logged and srfit2ChkBaseSurf2Val checks all k + 1. Trace number 29120. Returns as
// srfit2CalcRegionMap2.
int srfit4CalcRegionMap2(const MeshData& mesh, const PolygonProp& prop, const RegionParam& param,
                         const ErrorInfo& info, int nfrag, const PolygonSet& set, int rowlen,
                         const unsigned char* bits, const unsigned char* sel, int* map);

// Level 4: as srfit4CalcRegionMap2 with the three-measure checks (srfit2ChkAddSurf3Val when
// errorcalc is 1, else srfit2ChkBaseSurf3Val), accepting mean angle <= minangtol +
// info.flatangtol and direction angle <= unitang. Seeds in ascending fragment number. Trace number
// 29120. Returns as srfit2CalcRegionMap2.
int srfit4CalcRegionMap3(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                         const RegionParam& param, const ErrorInfo& info, int nfrag,
                         const PolygonSet& set, int rowlen, const unsigned char* bits,
                         const unsigned char* sel, int* map);

// The fragment-to-region map of levels 2 and 3: map (nfrag + 1 entries) from
// srfit2CalcRegionMap1; then for every shape region i in 1..nregion by its RegionInfo type: 2, 3
// or 4 regroups its fragments with srfit2CalcRegionMap2, 26 with srfit2CalcRegionMap4 (their
// statuses are not examined), every other type keeps the plain numbering. Then every polygon of
// every flagged fragment f gets map[f] in a polygon region map, the connectivity check runs over
// the numbers 1..nfrag marked for those fragments (srfitChkRegionMap), its count of disconnected
// regions is logged as "eregnum=", and for every disconnected number i, ascending, "ifrag=" i is
// logged and every fragment f with map[f] = i gets map[f] = f. info holds nregion + 1 entries,
// fclass nfrag + 1. Trace number 26140. Returns 0; 1 for bad sizes or null arrays (as
// srfit2CalcRegionMap1; nothing regrouped); or the status of the connectivity check.
int srfit2GenRegionMap(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                       const RegionParam& param, int nfrag, const unsigned char* fflags,
                       const PolygonSet& set, int rowlen, const unsigned char* bits, int nregion,
                       const std::vector<RegionInfo>& info,
                       const std::vector<FragmentClass>& fclass, int* map);

// Level 4: as srfit2GenRegionMap with srfit4CalcRegionMap2 for types 2, 3, 4 and
// srfit4CalcRegionMap3 for type 26. Trace number 26140. Returns as srfit2GenRegionMap.
int srfit4GenRegionMap(const MeshData& mesh, const PolygonProp& prop, const GeomProp& geom,
                       const RegionParam& param, const ErrorInfo& errinfo, int nfrag,
                       const unsigned char* fflags, const PolygonSet& set, int rowlen,
                       const unsigned char* bits, int nregion, const std::vector<RegionInfo>& info,
                       const std::vector<FragmentClass>& fclass, int* map);

#pragma once
// The pair-merge drivers (flex and sweep families, three variants each) and their greedy
// pair-merge loops: one pass takes the region frames, the pairs of touching regions, their
// must-not-merge marks and relation values, then merges pairs greedily by relation value.
//
// Regions 1..n of a region map (one region per loop, 0 for none); flags one byte per region
// (1 = in use); the region PolygonSet groups the loops by region. Angles in degrees.
//
// Sideways calls: region frames, flatness, pair lists, relation values and proxies come from
// segment/ (proxymerge, regionpair, proxy); the sweep drivers read the fragment classes of
// segment/classes.h.

#include <functional>
#include <vector>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "segment/classes.h"
#include "segment/proxy.h"
#include "segment/regionpair.h"
#include "segment/regionprop.h"

// Status of the greedy loops and the pair-merge drivers when a working table cannot be allocated.
constexpr int kPairMergeAlloc = 2;

// The steps in which the forms of the greedy pair-merge loop differ (the six loops below and the
// simple-surface loop of merge/simplemerge.h); everything else is the shared body mergeLoopRun.
struct PairLoopSteps {
    // Whether the merge of a taken pair is rejected. list: the union, J's L loops first, then
    // S's; dist and angle: per list entry its distance and angle (degrees) against J's surface,
    // negative when unmeasured; pair: the taken pair's index; J: the surviving region.
    std::function<bool(const std::vector<int>& list, int L, const std::vector<double>& dist,
                       const std::vector<double>& angle, int pair, int J)>
        rejects;
    // Whether a merge releases the surface of the region merged away.
    bool releaseMerged = true;
    // Whether J's proxies are refitted over the union after a merge.
    std::function<bool(int J)> refits;
    // Fits J's new surface over the union list on the union's quadric proxy q into *fresh (empty
    // on entry); *made tells whether a surface was made. Returns 0 or the fitter's status.
    std::function<int(int J, const std::vector<int>& list, const PolyProxy& q, int* made,
                      Bsf* fresh)>
        fit;
};

// The shared body of the greedy loops; writes into the frame of the loop that calls it. Takes the
// open pairs in ascending order of relation value (ties by ascending pair index) while the value
// is at most maxangtol, closing each pair it takes; a pair whose regions (through their
// representatives) are one region or not in use is passed over for good. The larger region J of
// a taken pair (by area; on equal areas the b side) keeps its number, the other is S. A pair
// whose sides do not touch ("numtouch=", "not_touch_region=" J and S), or whose J has no
// surface, is closed without a merge. The union is measured against J's surface
// (srfitCalcErrorFlexSurf) and steps.rejects decides. A merge gives the union J's number in map
// and flags, rewrites the weighted errors (area times angle squared; unmeasured 0) of the union,
// releases S's surface when steps.releaseMerged ("snum=", "relation=", "errorsum="). When
// steps.refits(J), the union's quadric (srfitCalcPolySetSrf2) and steps.fit's surface are
// measured; when they lower the weighted error of the polygons measured both times, J's proxy
// and surface are replaced (the new surface built before the old one is released) and the
// weighted errors rewritten. Logs "**maxloop=" npair and "**loop=" the pairs taken. Returns 0; 1
// when a region in use still points to a region merged away (traceError 26667);
// kPairMergeAlloc when a working table cannot be allocated.
int mergeLoopRun(const MeshData& mesh, const PolygonProp& prop, int npair, const RegionPair* pairs,
                 unsigned char* open, const double* relation, double maxangtol, int n,
                 const RegionProp* rprop, const PolygonSet& set, unsigned char* flags,
                 PolyProxy* proxies, Bsf* surfaces, int* map, double* weight,
                 const PairLoopSteps& steps);

// The greedy pair-merge loops. Each takes the open pairs in ascending order of relation value
// (degrees; ties by ascending pair index) while the value is at most maxangtol, and closes every
// pair it takes. A pair whose regions (through their representatives) are one region or not in
// use is passed over for good. A taken pair whose regions touch is measured against the flex
// surface of its larger region J (equal areas: the b side), the smaller being S; the merge is
// rejected by the angle tests of the mode (1, 2, 3; any other mode: no test) with the tolerances
// of the variant:
//   flex 1:  mode 1: RJ > t or RS > t;        modes 2, 3: RJ > t or RU > t
//   flex 2:  mode 1: RJ > t or RS > t + e;    mode 2: RJ > t or RU > t + e;
//            mode 3: RJ > t + e or RU > t + e
//   flex 3:  as flex 2 with e[J]
//   sweep v: as flex v with f[pair] t in place of t in the second test
// RJ, RS, RU: area-weighted RMS angles of J's, S's and all polygons; a polygon the error routine
// leaves unmeasured enters no sum, and an RMS over no measured polygon fails its test. A J
// without a surface closes the pair without a merge. On a merge S joins J in map, flags and
// weighted errors (unmeasured polygons weigh 0), S's surface is released, and J's proxies are
// refitted (kind 2 biquadratic, 3 bicubic, other: no refit) and replaced when the refit lowers
// the weighted error of the polygons measured both times; the new surface is built before J's
// old one is released. Logs "numtouch=", "not_touch_region=", "snum=", "relation=",
// "errorsum=", "**maxloop=", "**loop=". Trace 26667. Returns 0; 1 when a region in use still
// points to a region merged away; kPairMergeAlloc when a working table cannot be allocated.
int srfit4MergePairRegionFlexSurf1(const MeshData& mesh, const PolygonProp& prop, int npair,
                                   const RegionPair* pairs, unsigned char* open,
                                   const double* relation, int kind, int mode, double angtol,
                                   double maxangtol, int n, const RegionProp* rprop,
                                   const PolygonSet& set, unsigned char* flags, PolyProxy* proxies,
                                   FlexProxy* surfaces, int* map, double* weight);
int srfit4MergePairRegionFlexSurf2(const MeshData& mesh, const PolygonProp& prop, int npair,
                                   const RegionPair* pairs, unsigned char* open,
                                   const double* relation, int kind, int mode, double angtol,
                                   double maxangtol, double allowance, int n,
                                   const RegionProp* rprop, const PolygonSet& set,
                                   unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                                   int* map, double* weight);
int srfit4MergePairRegionFlexSurf3(const MeshData& mesh, const PolygonProp& prop, int npair,
                                   const RegionPair* pairs, unsigned char* open,
                                   const double* relation, int kind, int mode, double angtol,
                                   double maxangtol, const double* allowance, int n,
                                   const RegionProp* rprop, const PolygonSet& set,
                                   unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                                   int* map, double* weight);
int srfit4MergePairRegionSweepSurf1(const MeshData& mesh, const PolygonProp& prop, int npair,
                                    const RegionPair* pairs, unsigned char* open,
                                    const double* relation, const double* factor, int kind,
                                    int mode, double angtol, double maxangtol, int n,
                                    const RegionProp* rprop, const PolygonSet& set,
                                    unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                                    int* map, double* weight);
int srfit4MergePairRegionSweepSurf2(const MeshData& mesh, const PolygonProp& prop, int npair,
                                    const RegionPair* pairs, unsigned char* open,
                                    const double* relation, const double* factor, int kind,
                                    int mode, double angtol, double maxangtol, double allowance,
                                    int n, const RegionProp* rprop, const PolygonSet& set,
                                    unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                                    int* map, double* weight);
int srfit4MergePairRegionSweepSurf3(const MeshData& mesh, const PolygonProp& prop, int npair,
                                    const RegionPair* pairs, unsigned char* open,
                                    const double* relation, const double* factor, int kind,
                                    int mode, double angtol, double maxangtol,
                                    const double* allowance, int n, const RegionProp* rprop,
                                    const PolygonSet& set, unsigned char* flags, PolyProxy* proxies,
                                    FlexProxy* surfaces, int* map, double* weight);

// The pair-merge drivers: one pass of a level-4 merge worker. Logs "basetol=", "baseang=",
// "maxangtol="; takes the region frames, flatness, the pairs of touching flagged regions (room
// 16 n + 1), their must-not-merge marks and relation values; the sweep drivers give every open
// pair the tolerance factor bindrate when the FragmentClass entries of its two region numbers
// name one classification region, 1.0 otherwise. Logs "start_region=", runs the loop of the same
// family and variant under its own name and frame (allowance: one double for variant 2, one per
// region for variant 3), and on success rebuilds flags from map (a region without polygons loses
// its flag) and logs "end_region=". distol is logged only. Trace 26235. Returns 0 or the first
// non-zero status of a step (1 for more pairs than room; kPairMergeAlloc when a table cannot be
// allocated).
int srfit4MergePairFlexSurf1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int kind, int mode, double distol, double angtol, double maxangtol,
                             double realrate, int n, unsigned char* flags, PolyProxy* proxies,
                             FlexProxy* surfaces, int* map, double* weight);
int srfit4MergePairFlexSurf2(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int kind, int mode, double distol, double angtol, double maxangtol,
                             double realrate, double allowance, int n, unsigned char* flags,
                             PolyProxy* proxies, FlexProxy* surfaces, int* map, double* weight);
int srfit4MergePairFlexSurf3(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                             int kind, int mode, double distol, double angtol, double maxangtol,
                             double realrate, const double* allowance, int n, unsigned char* flags,
                             PolyProxy* proxies, FlexProxy* surfaces, int* map, double* weight);
int srfit4MergePairSweepSurf1(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                              int kind, int mode, double distol, double angtol, double maxangtol,
                              double bindrate, double realrate, int n, unsigned char* flags,
                              PolyProxy* proxies, FlexProxy* surfaces, const FragmentClass* fclass,
                              int* map, double* weight);
int srfit4MergePairSweepSurf2(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                              int kind, int mode, double distol, double angtol, double maxangtol,
                              double bindrate, double realrate, double allowance, int n,
                              unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                              const FragmentClass* fclass, int* map, double* weight);
int srfit4MergePairSweepSurf3(const MeshData& mesh, const PolygonProp& prop, const int* emarks,
                              int kind, int mode, double distol, double angtol, double maxangtol,
                              double bindrate, double realrate, const double* allowance, int n,
                              unsigned char* flags, PolyProxy* proxies, FlexProxy* surfaces,
                              const FragmentClass* fclass, int* map, double* weight);

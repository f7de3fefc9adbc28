#pragma once
// The level-2 classification pipeline: turns the charts and fragments into the initial groups of
// the level-2 and level-3 segmentation. In order: the class map of the charts, its debug view,
// fragment patterns from the charts, the direct rating of fragments in unclassified charts, plane
// patterns (with sys.plnflg), the pattern debug view, base patterns, and the initial groups. Each
// pattern step fills only entries that are still unset, so the order decides a fragment's class.
// The flat test and the base step serve the level-4 pipeline too.
//
// d is the mean of the signed larger-magnitude principal curvature over the valid polygons of a
// chart or fragment (0 when none is valid). A fragment's polygon count n is its count in the
// fragment polygon set; the minimum polygon count is param.shapeval. Every rate is compared
// strictly ("below" the tolerance), so a rate that is not a number is never accepted; a
// non-zero evaluator status leaves the chart or fragment unclassified and stops its tests.

#include <vector>

#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

// The level-2 pipeline (trace number 26158). Arguments: the mesh, polygon and curvature
// properties, the region parameters; nfrag, the live-fragment flags (nfrag + 1 bytes) and the
// fragment map (one fragment per mesh loop); the adjacency row length and bits; the fragment
// polygon set; the FragProp table; nchart, the chart map and the chart polygon set; the InitGroup
// to fill (allocated for nfrag). With param.extraout the views "classmap.obj" and "pattern.obj"
// are written. Returns 0, or the first non-zero status of a view or of srfit2DefInitGroup.
int srfit2GenInitGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                       const RegionParam& param, int nfrag, const unsigned char* fragflag,
                       const int* fragmap, int adjrow, const unsigned char* adjbits,
                       const PolygonSet& frags, const FragProp* prop, int nchart,
                       const int* chartmap, const PolygonSet& charts, InitGroup* group);

// The level-2 class map (trace number 26148): classmap[0..nchart] is zeroed; with lo = 0.5
// param.flatval and hi = 10 param.flatval, every chart c ("ichart=") with at least shapeval
// polygons and |d| >= lo is rated: |d| >= hi: with sys.primflg the sphere rate ("sphrate=") below
// extratol1 gives 102, else the cylinder rate ("cylrate=") below extratol1 gives 103; with
// sys.fltflg the level-2 fillet rate ("fltrate=", "openang=") below extratol1 with an opening
// below 180 gives 107; failing these the sweep test follows. lo <= |d| < hi: the simple rate
// ("simplerate=") below extratol2 gives 109, else the sweep test. Sweep test: the sweep rate
// ("sweeprate=") below extratol2 gives 110; otherwise 0. Returns 0.
int srfit2DefClassMap2(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                       const RegionParam& param, int nchart, const PolygonSet& charts,
                       int* classmap);

// Patterns from the charts, level 2 (trace number 26129): for each fragment with zone 0 and at
// least shapeval polygons, t = int(n extrarate); every chart c = 1..nchart holding at least
// max(t, 1) of its polygons writes, in increasing order of c, the pattern of its class (0: 11/0,
// 102: 1/2, 103: 1/3, 106: 1/6, 107: 2/7, 109: 1/9, 110: 1/11; any other class writes nothing)
// with chart = c, so the highest-numbered such chart decides. Returns 0.
int srfit2InitCurveShapes1(const RegionParam& param, int nfrag, const PolygonSet& frags, int nchart,
                           const int* chartmap, const int* classmap, FragPattern* pattern);

// The rating of fragments in unclassified charts, level 2 (trace number 26552): each fragment of
// zone 11 with at least 32 polygons, with lo = 2.5 flatval and hi = 50 flatval: |d| < lo is
// skipped; |d| >= hi: with sys.primflg sphere ("sphrate=") then cylinder ("cylrate=") below
// extratol1 give 1/2 and 1/3, with sys.fltflg the level-2 fillet ("fltrate=", "openang=") below
// extratol1 with an opening below 180 gives 2/7, else the fragment stays 11/0; lo <= |d| < hi:
// simple ("simplerate=") below extratol2 gives 1/9, else sweep ("generalrate=") below extratol2
// gives 1/11. Only zone and shape are written. Returns 0.
int srfit2InitCurveShapes2(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                           const RegionParam& param, int nfrag, const PolygonSet& frags,
                           FragPattern* pattern);

// Plane patterns (trace number 26158): each fragment of zone 0 with at least shapeval
// polygons whose share of polygons with a normal within 1.5 degrees of its FragProp normal
// (acos |dot| below 1.5; 0 when |dot| >= 1) is at least extrarate gets 1/1 and chart 0. Returns
// 0.
int srfit2InitFlatShapes(const PolygonProp& pprop, const RegionParam& param, int nfrag,
                         const PolygonSet& frags, const FragProp* prop, FragPattern* pattern);

// Base patterns (trace number 26559): each fragment whose shape is still 0 with at least
// shapeval polygons gets 1/19; its chart is left. Returns 0.
int srfit2InitBaseShapes(const RegionParam& param, int nfrag, const PolygonSet& frags,
                         FragPattern* pattern);

// --- Shared with the level-4 pipeline ---

// The number of polygons of fragment (or chart) f in the set; 0 when the set does not hold it.
int srfitSetCount(const PolygonSet& set, int f);

// The first member of group f in the set's list and the member count (0 when not held).
const int* srfitSetMembers(const PolygonSet& set, int f, int* count);

// Writes zone and shape into pattern p (the chart is left as it is).
void srfitSetPattern(FragPattern* p, int zone, int shape);

// Counts the n listed polygons by their number 1..nmax in map: tally (nmax + 1 entries, zeroed on
// entry) receives the counts, touched the numbers met in order of first meeting. Polygons below
// 0, and (when nloop >= 0) those at or above nloop, are passed over; so are numbers outside
// 1..nmax. The caller zeroes tally at the touched numbers afterwards.
void srfitTallyMap(int n, const int* list, int nloop, const int* map, int nmax,
                   std::vector<int>* tally, std::vector<int>* touched);

// The mean signed larger-magnitude principal curvature over the n listed polygons with a valid
// curvature (0 when none).
double srfitMeanCurvature(const GeomProp& geom, int n, const int* list);

// The pattern of a chart class: *zone and *shape, with streamZone the zone of a stream chart.
// Returns false for a class that has no pattern.
bool srfitClassPattern(int chartclass, int streamZone, int* zone, int* shape);

// The curved tests of the n listed polygons: with sys.primflg the sphere rate ("sphrate=") then
// the cylinder rate ("cylrate=") below extratol1 give kChartSphere and kChartCylinder; with
// sys.fltflg the fillet rate of filletLevel (2: srfit2EvalFilletDomain2; 3:
// srfit2EvalFilletDomain3, whose radius must also be below maxradius) is logged ("fltrate=", with
// traceRadius "radius=", then "openang=") and below extratol1 with an opening below 180 gives
// kChartFillet. *cls is kChartNone when no test accepts. Returns 0, or the first non-zero
// evaluator status (the tests stop there and *cls stays kChartNone).
int srfitRateCurved(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                    const RegionParam& param, int filletLevel, bool traceRadius, int n,
                    const int* list, int* cls);
// The smooth tests of the n listed polygons: with simple the simple rate ("simplerate=") below
// extratol2 gives kChartSimple; otherwise the sweep rate, logged under sweepLabel, below
// extratol2 gives kChartSweep. *cls is kChartNone when no test accepts. Returns 0, or the first
// non-zero evaluator status (the tests stop there and *cls stays kChartNone).
int srfitRateSmooth(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                    const RegionParam& param, bool simple, const char* sweepLabel, int n,
                    const int* list, int* cls);
// The rating of fragments in unclassified charts for both levels: each fragment of zone 11 with
// at least 32 polygons and |d| >= lo; |d| >= hi: srfitRateCurved with filletLevel (the radius
// logged at level 3); a fragment no curved test accepts stays 11/0 at level 2 and goes on to the
// smooth tests at level 3. Then srfitRateSmooth with the simple test ("generalrate=" for the
// sweep). An accepted class writes only its zone and shape (srfitClassPattern). Returns 0.
int srfitRateLooseFragments(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                            const RegionParam& param, double lo, double hi, int filletLevel,
                            int nfrag, const PolygonSet& frags, FragPattern* pattern);
// The class of one chart of n listed polygons with mean curvature d (0 when no test accepts it).
using SrfitChartClassifier = int (*)(const MeshData& mesh, const PolygonProp& pprop,
                                     const GeomProp& geom, const RegionParam& param, double d,
                                     int n, const int* list);
// The class-map walk of both levels: classmap[0..nchart] is zeroed; every chart c ("ichart=")
// with at least shapeval polygons and |d| >= lo gets the class of classify. Returns 0.
int srfitFillClassMap(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                      const RegionParam& param, double lo, SrfitChartClassifier classify,
                      int nchart, const PolygonSet& charts, int* classmap);

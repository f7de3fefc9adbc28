#pragma once
// The level-4 classification pipeline (the default): stricter curvature bands, stream charts,
// and flow domains that split stream charts along their principal directions. The pipeline runs:
// patterns from the charts (progress step 19), the direct rating of fragments in unclassified
// charts, plane patterns with sys.plnflg (progress step 20), the pattern debug view, base
// patterns, with sys.streamflg the flow map, its debug view and the flow pattern, then
// progress step 21 and the initial groups. Progress is reported under "srfit4GenInitGroup" with
// the items 1, 2 and 3.
//
// d, the polygon counts and the comparisons are as in classify/pipeline2.h. Bands: lo = 0.05
// param.flatval, hi = param.flatval, for the class map and the rating alike.

#include "classify/errorinfo.h"
#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

// A flow domain stands when it has at least this many polygons; a chart with no more unvisited
// polygons than this seeds no further domain.
constexpr int kFlowMinPolygons = 32;

// The level-4 pipeline (trace number 26158). Arguments as srfit2GenInitGroup, with errinfo after
// the region parameters and the class map (srfit3DefClassMap3, nchart + 1 entries) before the
// InitGroup. With param.extraout the views "pattern.obj" and (with sys.streamflg) "flowmap.obj"
// are written. Returns 0; 110 when the flow map cannot be had; or the first non-zero status of the
// flow map, a view or srfit3DefInitGroup.
int srfit4GenInitGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                       const RegionParam& param, const ErrorInfo& errinfo, int nfrag,
                       const unsigned char* fragflag, const int* fragmap, int adjrow,
                       const unsigned char* adjbits, const PolygonSet& frags, const FragProp* prop,
                       int nchart, const int* chartmap, const PolygonSet& charts,
                       const int* classmap, InitGroup* group);

// The level-4 class map (trace number 26148): classmap[0..nchart] is zeroed; every chart c
// ("ichart=") with at least shapeval polygons and |d| >= lo is rated: |d| >= hi: with
// sys.primflg the sphere rate ("sphrate=") then the cylinder rate ("cylrate=") below extratol1
// give 102 and 103; with sys.fltflg the level-4 fillet ("fltrate=", "openang=") with rate below
// extratol1, radius below maxradius and opening below 180 gives 107. Every chart still without a
// class: with sys.streamflg the stream rate ("xrossang=") below streamang gives 106, otherwise 0;
// without, the simple rate ("simplerate=") then the sweep rate ("sweeprate=") below extratol2 give
// 109 and 110. Returns 0.
int srfit3DefClassMap3(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                       const RegionParam& param, int nchart, const PolygonSet& charts,
                       int* classmap);

// Patterns from the charts, level 4 (trace number 26129): for each fragment with zone 0 and at
// least shapeval polygons, the chart 1..nchart holding most of its polygons (the lowest number
// among equals; chart 0 does not count) decides when it holds at least one and at least
// int(n 0.5) of them: 0: 11/0, 102: 1/2, 103: 1/3, 106: 3/6, 107: 2/7, 109: 1/9, 110: 1/11 (any
// other class writes nothing), with chart = c. Returns 0.
int srfit3InitFragPattern1(const RegionParam& param, int nfrag, const PolygonSet& frags, int nchart,
                           const int* chartmap, const int* classmap, FragPattern* pattern);

// The rating of fragments in unclassified charts, level 4 (trace number 26552): each fragment of
// zone 11 with at least 32 polygons and |d| >= lo: |d| >= hi: with sys.primflg sphere ("sphrate=")
// then cylinder ("cylrate=") below extratol1 give 1/2 and 1/3; with sys.fltflg the level-4 fillet
// ("fltrate=", "radius=", "openang=") with rate below extratol1, radius below maxradius and
// opening below 180 gives 2/7. Every fragment still unclassified: simple ("simplerate=") below
// extratol2 gives 1/9, else sweep ("generalrate=") below extratol2 gives 1/11. Only zone and shape
// are written. Returns 0.
int srfit3InitFragPattern2(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                           const RegionParam& param, int nfrag, const PolygonSet& frags,
                           FragPattern* pattern);

// The flow map (trace number 26158): logs "streamang="; flowmap (one int per mesh loop) is zeroed
// and *nflow set to 0. In every chart of class 106, with visited bytes cleared for the chart:
// while more than kFlowMinPolygons of its polygons are unvisited, the unvisited one of largest
// |k| (the first in chart order among equals) seeds a domain: D = its GeomProp direction; ring by
// ring ("numnext=" the number added) each unvisited ring neighbour in the chart is marked visited
// and joins when acos(|D . dir|) <= streamang degrees, D becoming normalise(m D + dir) (m the
// member count before it joins; zero when that is below 1e-100 in squared length); a ring that
// adds nothing ends the growth. A domain of at least kFlowMinPolygons members gets the next
// number. Returns 0; 1, 2 or 3 for a broken polygon ring.
int srfit2GenFlowMap(const MeshData& mesh, const GeomProp& geom, const RegionParam& param,
                     int nchart, const int* chartmap, const PolygonSet& charts, const int* classmap,
                     int* nflow, int* flowmap);

// The flow pattern (trace number 26129): for each live fragment with at least shapeval
// polygons, whatever its pattern, the flow domain holding most of its polygons (the lowest number
// among equals) becomes its flow when it holds at least one and at least int(n 0.2) of them.
// flowmap: one domain 0..nflow per mesh loop (nloop entries). Returns 0.
int srfit3InitFragFlowPattern(const RegionParam& param, int nfrag, const unsigned char* fragflag,
                              const PolygonSet& frags, int nloop, int nflow, const int* flowmap,
                              FragPattern* pattern);

#pragma once
// Group growth and the primitive group finders: gathering the fragments of one shape class into
// initial groups. Seeds are the candidate fragments taken by decreasing FragProp area (heap sort
// of the areas, the order of equal areas as the sort leaves it); a seed already in a group is
// passed over; every other seed starts a group and grows breadth-first over the fragment
// adjacency (srfitRefNearFragment), admitting a neighbour of the same pattern when the finder's
// member test accepts the pair made of the fragment grown from and the neighbour. A neighbour
// that fails stays unvisited and may be admitted later from another member.
//
// Arguments shared by the finders, in this order: the mesh, polygon and curvature properties,
// the region parameters; nfrag and the fragment polygon set (group f = fragment f); the FragProp
// table (nfrag + 1 entries, area is the sort key); the adjacency row length (nfrag + 1) and the
// packed adjacency bits; the FragPattern table (nfrag + 1 entries); the in-chart flags (one byte
// per mesh loop, 1 when the loop lies in the chart whose class its fragment took); out: the group
// count; out: the group map (nfrag + 1 ints: for each fragment its group 1..count, or 0), zeroed
// first. A pair's polygon list is the polygons of the grown-from fragment, then those of the
// neighbour, each in polygon-set order, keeping those whose in-chart flag is 1.

#include <functional>
#include <vector>

#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

// Which pattern values a neighbour must share with the fragment it is reached from.
enum class GroupMatch {
    kShapeChart,      // the same shape and chart (plane)
    kZoneShapeChart,  // the same zone, shape and chart (sphere, cylinder, simple, sweep)
    kZoneChart,       // the same zone and chart, shape not compared (fillet; growth then needs a
                      // non-zero zone where the others need a non-zero shape)
};

// How one finder grows its groups.
struct GroupGrowthRule {
    int trace;          // the finder's trace number (for traceError)
    int zone;           // candidate zone; 0 = any zone
    int shape;          // candidate shape
    GroupMatch match;   // the pattern values a neighbour shares with the fragment grown from
    const char* label;  // the group label logged with the group number, e.g. "*sphid="
    bool listLog;  // "numpattern=" (candidates, before sorting), "mfrag=" per grown fragment and
                   // the members under "island=" per group in place of the second "num="
};

// The member test: takes the fragment f grown from, the neighbour g, the member count m and the
// growth queue (members queue[0..m-1]; entry m may be overwritten by the test); true admits g.
using GroupMemberTest = std::function<bool(int f, int g, int m, int* queue)>;

// The growth shared by the finders (logs under the caller's trace frame): zeroes count and map;
// per group logs "num=" m, then the label with the group number and "num=" m again (or the
// members under "island="). map needs nfrag + 1 entries. Returns 0; 1 when nfrag is negative,
// a table is missing or adjrow is not nfrag + 1 (count and map then 0 as far as they exist); or
// the status of srfitRefNearFragment (count unwritten, map numbered as far as it got).
int srfitGrowFragmentGroups(const GroupGrowthRule& rule, int nfrag, const FragProp* prop,
                            int adjrow, const unsigned char* adjbits, const FragPattern* pattern,
                            const GroupMemberTest& test, int* count, int* map);

// The polygon list of the pair (f, g): the polygons of f, then those of g (polygon-set order),
// keeping those whose in-chart flag is 1 (polygon numbers outside 0..nloop - 1 are left out).
void srfitPairPolygonList(const PolygonSet& frags, int nfrag, int nloop,
                          const unsigned char* inchart, int f, int g, std::vector<int>* list);

// Plane groups (trace number 29120): candidates of pattern shape 1, no member test, label
// "*planeid=". Plane fragments carry chart 0, so in practice each is a group of its own,
// numbered by decreasing area. Returns as srfitGrowFragmentGroups.
int srfit2FindPlaneGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                         const RegionParam& param, int nfrag, const PolygonSet& frags,
                         const FragProp* prop, int adjrow, const unsigned char* adjbits,
                         const FragPattern* pattern, const unsigned char* inchart, int* count,
                         int* map);

// Sphere groups (trace number 29120): candidates of shape 2; a pair is admitted when the sphere
// rate of its polygon list (srfit2EvalSphereDomain) has status 0 and is at most
// param.extratol1. Label "*sphid=". Returns as srfitGrowFragmentGroups.
int srfit2FindSphereGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          const RegionParam& param, int nfrag, const PolygonSet& frags,
                          const FragProp* prop, int adjrow, const unsigned char* adjbits,
                          const FragPattern* pattern, const unsigned char* inchart, int* count,
                          int* map);

// Cylinder groups (trace number 29160): as the sphere finder with shape 3 and the cylinder rate
// (srfit2EvalCylinderDomain). Label "*cylid=".
int srfit2FindCylinderGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                            const RegionParam& param, int nfrag, const PolygonSet& frags,
                            const FragProp* prop, int adjrow, const unsigned char* adjbits,
                            const FragPattern* pattern, const unsigned char* inchart, int* count,
                            int* map);

// Fillet groups (trace number 29150): candidates of zone 2 and shape 7; neighbours share zone and
// chart (shape not compared); a pair is admitted when srfit2EvalFilletDomain1 of its polygon list
// has status 0 and a rate of at most param.extratol2. Label "*filletid=".
int srfit2FindFilletGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          const RegionParam& param, int nfrag, const PolygonSet& frags,
                          const FragProp* prop, int adjrow, const unsigned char* adjbits,
                          const FragPattern* pattern, const unsigned char* inchart, int* count,
                          int* map);

// The fillet rate of the n listed polygons (trace number 26745): how far their curvature centres
// lie from one fair spine curve, relative to their mean radius. The polygons taken are those with
// a valid curvature whose larger-magnitude value k has |k| >= 1e-10 (a smaller one would put the
// centre at infinity) and that the property arrays cover; over these m: centre = centroid -
// normal / k, R = the mean of 1 / |k|. With m = 0 the rate is 0. The spine is cagd2LsqFairBcv
// through the centres in list order (unit weights, cubic, 2 spans, continuity 2, fairing weight
// 1.0); rate = sqrt(sum of the squared distances / m) / R. Returns 0, or the status of the spine
// fit (2 below 2 centres, 1 below 5), the rate then 0.
int srfit2EvalFilletDomain1(const PolygonProp& pprop, const GeomProp& geom, int n, const int* list,
                            double* rate);

#pragma once
// Proxies: simple surfaces that stand for a set of mesh polygons (a region, a fragment, a k-means
// label or the union of two regions weighed for a merge), with the per-triangle errors of a set
// against one. A flat proxy is a plane; a quadric proxy is the height field
// z = a·x² + b·x·y + c·y² + d·x + e·y + f over the principal frame of the set.
//
// A polygon set is a list of loop numbers of the mesh (never loop 0). Its vertex set is the
// ascending list of the distinct corners of its loops (polyGetLoopSetVrtx with room for three
// corners per loop). A proxy frame is a centre c and a LocalAxis: a model point p has the local
// coordinates x = (p - c)·axis0, y = (p - c)·axis1, z = (p - c)·axis2; axis2 is the proxy's
// normal direction.
//
// Errors are measured per triangle at the mean of its three corners: a distance in model units
// and the angle in degrees (0 to 90) between the polygon's stored unit normal and the proxy's
// normal there, as lines. Polygons that are not triangles get no value: their entries keep what
// the caller's arrays hold. Per-set error arrays are indexed by position in the list; per-region
// arrays by loop number.

#include <array>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/localaxis.h"
#include "numerics/polysrf.h"

// The flat proxy of a set: the plane through centre with unit normal axis.axis2. The centre is
// the corner mean of the polygon of the set whose normal is nearest the plane normal.
struct FlatProxy {
    double centre[3];  // a point of the plane (model units)
    LocalAxis axis;    // the frame; axis2 is the plane normal
};

// The quadric proxy of a set: a height surface over a frame. The fits write degree type 2 and
// six coefficients (a, b, c, d, e, f); readers accept types 0 to 4, type 0 being the plane z = 0
// of the frame. Arrays of quadric proxies are numbered by region or label from 1 (entry 0
// empty); an all-zero record stands for a region without a proxy.
struct PolyProxy {
    double centre[3];  // origin of the frame (model units)
    LocalAxis axis;    // the frame; axis2 is the normal direction
    PolySrf surf;      // the height surface in local coordinates
    int present;       // set and read by the region stages; the routines here only zero it
};

// The quadric proxy of the n listed loops in their own frame: centre and axes from
// pntsCalcAxis3D of the vertex set (used whatever its status), then the least-squares quadric
// (pntsGenPolySrf2) of the vertices in local coordinates. surf gets type 2 and the six
// coefficients (other slots 0); *resid the mean absolute height residual of the vertices (0
// until the fit succeeds). Trace 27139. Returns 0; the status of the vertex gathering or of the
// quadric solve (surf then untouched).
int srfitCalcPolySetSrf2(const MeshData& mesh, int n, const int* loops, double centre[3],
                         LocalAxis* axis, PolySrf* surf, double* resid);

// As srfitCalcPolySetSrf2 over the vertex set the caller gives: nv distinct vertex numbers in
// ascending order, as the vertex set of a polygon set lists them (a union's vertex set is the
// ordered merge of its parts' sets). Trace 27139. Returns 0 or the status of the quadric solve.
int srfitCalcVrtxSetSrf2(const MeshData& mesh, int nv, const int* vrtx, double centre[3],
                         LocalAxis* axis, PolySrf* surf, double* resid);

// As srfitCalcPolySetSrf2 in the frame (centre, axis) that the caller gives. Trace 27139.
int srfitCalcPolySetSrf1(const MeshData& mesh, int n, const int* loops, const double centre[3],
                         const LocalAxis& axis, PolySrf* surf, double* resid);

// srfitCalcPolySetSrf1 once the polygons' corners have been gathered without overflow: the nv
// vertices vrtx are their distinct corners in ascending number (polyGetLoopSetVrtx or
// polyGatherLoopSetVrtx), so that the steps of one fit share one gathering. Same trace frame and
// results as srfitCalcPolySetSrf1.
int srfitCalcPolySetSrf1OfCorners(const MeshData& mesh, int nv, const int* vrtx,
                                  const double centre[3], const LocalAxis& axis, PolySrf* surf,
                                  double* resid);

// As srfitCalcPolySetSrf1 over the vertex set the caller gives (as in srfitCalcVrtxSetSrf2).
// Trace 27139. Returns 0 or the status of the quadric solve.
int srfitCalcVrtxSetSrf1(const MeshData& mesh, int nv, const int* vrtx, const double centre[3],
                         const LocalAxis& axis, PolySrf* surf, double* resid);

// The flat proxy of the n listed loops: the frame of pntsCalcAxis3D of the vertex set (axis,
// written when that fit succeeds); the centre is the corner mean (polyCalcLoopCenter) of the
// listed loop whose unit normal (polyCalcLoopNormal, 16 corners), turned to axis2's side, lies
// nearest axis2 (the first in list order on equal distances; loops whose normal fails are passed
// over). Trace 27139. Returns 0; the status of the vertex gathering, of the axis fit or of the
// chosen loop's centre; 1 when no loop has a normal.
int srfitCalcFlatSrf(const MeshData& mesh, int n, const int* loops, double centre[3],
                     LocalAxis* axis);

// Errors of the n listed loops against the flat proxy (centre, axis): for each triangle at list
// position j, with m the mean of its corners and nP its stored normal, dist[j] = |(m - centre)·
// axis2| and angle[j] = acos(|nP·axis2|) in degrees (0 when the cosine reaches 1). Trace 27450.
// Returns 0; 1, 2 or 3 (the polygon walk, room for 16 edges) at the first loop that cannot be
// walked, the values written before staying.
int srfitCalcErrorFlatSrf(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops,
                          const double centre[3], const LocalAxis& axis, double* dist,
                          double* angle);

// Errors of the n listed loops against the quadric proxy (centre, axis, surf): dist[j] = |z -
// h(x, y)| for the local coordinates of the triangle's corner mean, angle[j] the angle between
// the stored normal (taken into the frame) and the surface normal there. Type 0 has the normal
// (0, 0, 1); an all-zero proxy therefore gives distance 0 and angle 90. Trace 27450. Returns 0;
// 1, 2 or 3 as srfitCalcErrorFlatSrf; 1 for a degree type outside 0 to 4.
int srfitCalcErrorPolySetSrf(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops,
                             const double centre[3], const LocalAxis& axis, const PolySrf& surf,
                             double* dist, double* angle);

// The quadric proxy of every flagged region 1..nregion of regionOf (one region number 0..nregion
// per loop): zeroes dist and angle (one entry per loop) and proxies (nregion + 1 records); for
// each flagged region with polygons ("iregion=") stores the fit of srfitCalcPolySetSrf2 in
// proxies[i] and, when it succeeds, the region's triangle errors against it at their loop
// numbers. A region whose fit or measurement fails keeps zeros and does not stop the others.
// Trace 26501. Returns 0, or the status of the grouping (srfitGenPolygonSet: 2 for a region
// number outside 0..nregion).
int srfitGenSecondPolySurf(const MeshData& mesh, const PolygonProp& prop, int nregion,
                           const unsigned char* flags, const int* regionOf, PolyProxy* proxies,
                           double* dist, double* angle);

// Zone widths of labels: for each list entry j, with L = labelOf[loops[j]] and d = centroid[j] -
// proxies[L].centre, adds |d·axis0| to zone0[L] and |d·axis1| to zone1[L]; then each flagged
// label 1..nlabel with entries gets twice its mean (zone0, zone1 hold nlabel + 1 entries, zeroed
// first; labels without entries keep 0). Entries whose label lies outside 0..nlabel are passed
// over. Trace 26828. Returns 0.
int srfitMultiRegionGrowGenProxyZone1(int n, const int* loops, const std::array<float, 3>* centroid,
                                      int nlabel, const unsigned char* flags,
                                      const PolyProxy* proxies, const int* labelOf, double* zone0,
                                      double* zone1);

// A flex proxy: a B-spline surface in model coordinates built in the frame of a quadric proxy and
// from its quadric, parametrised by the local (x, y) of that frame. Degree 2 x 2 or 3 x 3 with one
// span each way, or 1 x 1 (a plane, told apart by mu == 1 && mv == 1) for fewer than 8 vertices.
// Arrays of flex proxies run parallel to the PolyProxy arrays (entry 0 empty) and own their
// surfaces: whoever replaces one releases the old surface with cagdFreBsf. All-zero means none.
using FlexProxy = Bsf;

// The biquadratic flex proxy of the n listed loops in the frame (centre, axis) of the quadric
// surf. *made is 0 at entry and 1 once the surface is built; *surface is released and rebuilt.
// With nv the size of the vertex set and [xmin, xmax] x [ymin, ymax] its local extents:
// nv < 8 gives the plane over the extents widened by half their span on each side (trace line
// "**few_polygon_pntnum="); 8 <= nv < 24 the fair B-spline of the quadric over the extents;
// nv >= 24 the least-squares surface of the vertices guided by the quadric, unless its mean
// control-polygon length along u or v exceeds three times that of the fair surface, which is
// then taken. Finally the domain grows by 0.2 of its length at both ends of each direction.
// Trace 26732. Returns 0; the status of polyGetLoopSetVrtx; 1 when the set has no vertex (nothing
// made); 2 (4) when the x (y) extent is at most 1e-10 (nothing made); else the status of the
// plane, the fair surface, the least-squares fit, the copy or the domain extension.
int srfitCalcSecondFlexSurf(const MeshData& mesh, int n, const int* loops, const double centre[3],
                            const LocalAxis& axis, const PolySrf& surf, int* made,
                            FlexProxy* surface);

// srfitCalcSecondFlexSurf once the polygons' corners have been gathered without overflow (as in
// srfitCalcPolySetSrf1OfCorners). Same trace frame and results as srfitCalcSecondFlexSurf.
int srfitCalcSecondFlexSurfOfCorners(const MeshData& mesh, int nv, const int* vrtx,
                                     const double centre[3], const LocalAxis& axis,
                                     const PolySrf& surf, int* made, FlexProxy* surface);

// As srfitCalcSecondFlexSurf over the vertex set the caller gives (as in srfitCalcVrtxSetSrf2).
// Trace 26732. Returns as srfitCalcSecondFlexSurf, without the gathering's status.
int srfitCalcVrtxSetSecondFlexSurf(const MeshData& mesh, int nv, const int* vrtx,
                                   const double centre[3], const LocalAxis& axis,
                                   const PolySrf& surf, int* made, FlexProxy* surface);

// The bicubic flex proxy: as srfitCalcSecondFlexSurf with degree 3. Trace 26732.
int srfitCalcThirdFlexSurf(const MeshData& mesh, int n, const int* loops, const double centre[3],
                           const LocalAxis& axis, const PolySrf& surf, int* made,
                           FlexProxy* surface);

// The corner means of a mesh's triangles, found on first use and kept by loop number, so that
// measures repeated over the same polygons walk each one once. It serves one mesh while its loops
// stay as they are; an empty record is ready for use.
struct TriangleMeans {
    std::vector<std::array<double, 3>> mean;  // by loop: the mean of a triangle's three corners
    std::vector<signed char> state;  // by loop: -1 not walked yet; 0 a triangle; 1, 2 or 3 the
                                     // status of its walk; 4 walked, not a triangle
};

// Errors of the n listed loops against a flex proxy: dist[j] = |m - foot| for the corner mean m
// of the triangle and its foot point on the surface (0 when its square is at most 1e-100),
// angle[j] the angle between the stored normal and the unit surface normal at the foot. A
// triangle whose foot point cannot be found gets no values; one whose surface normal cannot be
// computed gets no angle. means, when given, keeps the corner means (and walk statuses) of the
// loops measured for later calls on the same mesh; the results are the same. Trace 27450. Returns
// 0; 1, 2 or 3 as srfitCalcErrorFlatSrf.
int srfitCalcErrorFlexSurf(const MeshData& mesh, const PolygonProp& prop, int n, const int* loops,
                           const FlexProxy& surface, double* dist, double* angle,
                           TriangleMeans* means = nullptr);

// As srfitCalcErrorFlexSurf, but measures only until a mean angle above angleCap is certain. Every
// loop is walked first, in list order (a loop that cannot be walked is reported as there, the
// triangles before it measured in list order while the angles so far, divided by n, are not above
// angleCap). Then the triangles are measured from the last to the first; once the angles measured
// so far exceed n * angleCap by a relative margin of 1e-9 + n * 2^-50, which no change in the
// order of a sum of n angles can make up, the others are not measured and keep no values, and
// *cut is 1 (else 0). The angles are not negative, so the mean angle over all n is then above
// angleCap too, and so is the mean of the values written, summed in any order (the others counted
// as 0). Without a cut every value is that of srfitCalcErrorFlexSurf. A rational surface is
// measured in full, in list order. means as in srfitCalcErrorFlexSurf. Trace 27450. Returns as
// srfitCalcErrorFlexSurf.
int srfitCalcErrorFlexSurfCapped(const MeshData& mesh, const PolygonProp& prop, int n,
                                 const int* loops, const FlexProxy& surface, double angleCap,
                                 double* dist, double* angle, int* cut,
                                 TriangleMeans* means = nullptr);

// The quadric and biquadratic flex proxies of every flagged region 1..nregion of regionOf:
// releases and zeroes surfaces (nregion + 1 records), zeroes proxies, dist and angle; for each
// flagged region with polygons ("iregion=") stores the fit of srfitCalcPolySetSrf2 in
// proxies[i], builds surfaces[i] from it with srfitCalcSecondFlexSurf and, when that returns 0
// with made set, writes the region's triangle errors against it at their loop numbers. A region
// whose fit or measurement fails keeps zeros (and what its flex fit left) and does not stop the
// others. Trace 26501. Returns 0, or the status of srfitGenPolygonSet (nothing fitted).
int srfitGenSecondFlexSurf(const MeshData& mesh, const PolygonProp& prop, int nregion,
                           const unsigned char* flags, const int* regionOf, PolyProxy* proxies,
                           FlexProxy* surfaces, double* dist, double* angle);

// As srfitGenSecondFlexSurf with the bicubic flex proxies of srfitCalcThirdFlexSurf.
int srfitGenThirdFlexSurf(const MeshData& mesh, const PolygonProp& prop, int nregion,
                          const unsigned char* flags, const int* regionOf, PolyProxy* proxies,
                          FlexProxy* surfaces, double* dist, double* angle);

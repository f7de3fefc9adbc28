#pragma once
// Refitters of the simple surfaces: each region's free-form surface is its simple surface refitted
// to the region's mesh vertices by an iterative least-squares fit that starts from it, in the
// region's frame. Besides the surface, a refit leaves the mean and largest distance of the fit
// (SurfFitErr) and sensor points of the fitted surface with their parameters (LocalPntSet), which
// the deformation uses. Three variants, chosen by sys.genflg:
// - srfit2GenPureSurf4 (4, 5, 6): the simple surface widened in place by a tenth of its range at
//   each end, the vertices' frame coordinates as their parameters, fairing weights 0.1;
// - srfit2GenPureSurf5 (7): the simple surface re-approximated with the segment counts of the
//   region's SurfFitCtrl, parameters by projection, the SurfFitCtrl's fairing weights, and the
//   re-approximated simple surface instead of a fit whose form values exceed 1.5 times the
//   SurfFitCtrl's;
// - srfit2GenPureSurf6 (8): as variant 5 with the base-point vertices only and guide points of
//   weight 0.1.
//
// Common rules. Tables are numbered from 1 (n + 1 entries, entry 0 unused). A region is refitted
// when its region flag and its simple-surface flag are set and made[i] is still 0: made is not
// cleared, so a surface made before (a primitive patch) keeps its place. Guide points sample the
// working surface on an su x sv grid (8 per segment each way, both grown by 1 while the vertex
// count reaches su sv, at most 16 times) and keep the fit in shape where the region has no
// vertices. meanerr and maxerr are taken over the vertices that received parameters (guide
// points never count); a region without such vertices gets 0 and 0 and no sensor points. Sensor
// points, with N those vertices: sense level 0 takes step e = N / numsensor + 1 and count
// d = min(numsensor, N / e); level 1 takes e = numinterval, d = N / e, and when d < numsensor
// e = N / numsensor + 1 and d = N / e; sensor k is the fitted surface (region frame) at the
// final parameters of vertex k e. made[i] is set only once surf[i] holds the stored surface; a
// region whose step fails is skipped (made 0, surf empty; a failed store is logged as
// "nostore="). *count is 0 at the start and n at every return. Trace number 26268.
//
// Each returns 0; 3 when genpara.senselevel is neither 0 nor 1, genpara.numsensor is not
// positive, or genpara.numinterval is not positive at level 1 (before any region); the status of
// srfitGenPolygonSet (1, 2: a region number of the map outside 0..n); 1 when a region's vertices
// cannot be gathered (regions done so far keep their results).

#include <cstdint>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "runtime/params.h"
#include "runtime/surffitctrl.h"
#include "segment/regionprop.h"
#include "surface/fitrecords.h"

// Variant 4. Clears every SurfFitCtrl record and SurfFitErr first; widens the simple surface of
// each refitted polynomial region in place in simple[] (a rational or unwidenable one skips the
// region); logs "iregion=" for every flagged region and "aveval="; sets fairu = fairv = 0.1
// of every stored surface.
int srfit2GenPureSurf4(const MeshData& mesh, int n, const uint8_t* regflg, const RegionProp* rprop,
                       const int* map, const uint8_t* sflags, Bsf* simple, const GenParam& gen,
                       int* count, int* made, SurfFitCtrl* ctrl, SurfFitErr* err,
                       LocalPntSet* sense, Bsf* surf);

// Variant 5. Clears SurfFitErr first; reads nsegu, nsegv, fairu, fairv, meanform and maxform
// of ctrl[i]; logs "iregion=", "aveval=", "maxval=" and, on the fallback, "****simpleflg=" 1
// (SurfFitErr and the sensors then keep the discarded fit's values).
int srfit2GenPureSurf5(const MeshData& mesh, int n, const uint8_t* regflg, const RegionProp* rprop,
                       const int* map, const uint8_t* sflags, const Bsf* simple,
                       const SurfFitCtrl* ctrl, const GenParam& gen, int* count, int* made,
                       SurfFitErr* err, LocalPntSet* sense, Bsf* surf);

// Variant 6: variant 5 over the vertices whose basepnt byte (one per mesh vertex) is set.
int srfit2GenPureSurf6(const MeshData& mesh, int n, const uint8_t* regflg, const RegionProp* rprop,
                       const int* map, const uint8_t* sflags, const Bsf* simple,
                       const SurfFitCtrl* ctrl, const uint8_t* basepnt, const GenParam& gen,
                       int* count, int* made, SurfFitErr* err, LocalPntSet* sense, Bsf* surf);

#pragma once
// The last stage of the surface generator: repairs the boundary loops of the trimmed surfaces,
// removes self-crossings of the trim curves, binds the trimmed surfaces along their shared
// boundary lines (into a ModelData at binding level 5), refits the trim curves on their base
// surfaces, optionally measures the final model and rebuilds the parameter-space loops, and
// reports the boundary lines that the curve reform removed.
//
// Arrays numbered from 1 (entry 0 unused): the surface flags and the TrimSurface array belong to
// the run; the trimmed surfaces are changed in place.

#include <vector>

#include "brep/model.h"
#include "bspline/records.h"
#include "runtime/params.h"
#include "surface/simplesurf.h"
#include "topology/brep.h"

// The optimisation and binding driver (trace number 30101, "superMainOptmzTrimSurface"). Clears
// *out, logs the steering values ("uvflg=", "trimlevel=", "trimtol=", "minicrv=", "unitcrv=",
// "reformflg=", "reformlevel=", "bloplevel=", "crosslevel=", "bindlevel=", "bloptol="), then
// runs the steps of sys.reformflg:
//   2: superReformTrimCurve1, superBindTrimSurface, trim refit;
//   3: loop step, cross step, binding by subpara.bindlevel (1 superBindTrimSurface,
//      2 superBrepTrimSurface2, other superBrepTrimSurface3), trim refit;
//   4: cross step, binding by subpara.bindlevel (4 superBrepTrimSurface4, 5 level 5, other none),
//      trim refit;
//   5: superRefitTrimCurve when subpara.reformlevel is 3; then by subpara.bindlevel 4
//      superBrepTrimSurface4, 5 or 6 level 5, each followed by the trim refit and the cross
//      step; other levels nothing more;
//   other values: no step.
// Loop step by subpara.bloplevel (1 superReformBlop1; 2 superReformBlop1, superReformBlop2);
// cross step by subpara.crosslevel (1, 2, 3 superReformTrimCurve1, 2, 3; 4 curve passes 1 and 4;
// 5 passes 1, 4 and 5); level 5 binding: srfit3AlcModelData then superBrepTrimSurface5 into
// *out; trim refit by genpara.trimlevel (1 srfit3RefitTrimSurface1, 2 srfit3RefitTrimSurface2)
// on every flagged surface whose base has non-zero degrees ("isurf="), statuses ignored.
// Then: with sys.doctorflg "doc.blopcheck=" "lastmodel" and the model measure (released on every
// path); with sys.uvflg the parameter-space loops of the same surfaces released and rebuilt
// (statuses ignored); with subpara.bindlevel 5 or more and a level-5 model built in this call
// srfit3Set2dBlopModel; finally "deleted_line=" per removed line and "numxline=" their count.
// Returns 0, or the status of the first failing loop, cross, binding, superRefitTrimCurve,
// srfit3AlcModelData, measure or srfit3Set2dBlopModel step, unchanged (the driver stops there;
// *out holds whatever the level-5 binding left in it).
int superMainOptmzTrimSurface(const BrepModel& topo, const SysParam& sys, const GenParam& gen,
                              const SubParam& sub, const SimpleSurface& simple, int numsurf,
                              const std::vector<unsigned char>& surfflags,
                              std::vector<TrimSurface>* tbsf, ModelData* out);

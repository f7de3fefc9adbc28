#pragma once
// The deformation stage of the automatic surface stage: moves the fitted surfaces into their
// region frames, fills the constraint record of the boundary lines and its target points, runs
// the deformation methods that sys.genflg selects, brings the surfaces back to model coordinates
// widened by 0.02 of their parameter spans at both ends, makes the boundary curves and logs the
// gap statistics before and after ("<chkcnt_before>=" .. "<maxlen_before>=", "<chkcnt_after>="
// .. "<maxlen_after>="; an error rate without counted points is 0).
//
// Settings that would leave the surfaces in their region frames (sys.genflg outside 1..8 with
// sys.conflg not 0, sys.genflg 8 with genpara.deformlevel outside 1..3) run the sys.conflg 0
// route instead and log "deformroute=" with sys.genflg.
//
// Tables of n + 1 entries (entry 0 unused): made, rprop, fclass, ctrl, err, sense, surf; map
// holds one region per mesh polygon; con was allocated empty by the caller and is left filled.
// A non-zero status of a called step ends a driver at once with that status (the surfaces may
// then still lie in their region frames).

#include <cstdint>
#include <vector>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "runtime/params.h"
#include "runtime/surffitctrl.h"
#include "segment/classes.h"
#include "segment/regionprop.h"
#include "surface/deformctrl.h"
#include "surface/fitrecords.h"
#include "surftools/consurf.h"
#include "topology/brep.h"

// The driver for sys.genflg up to 7 (1: base-surface deformation; 2: flex-surface deformation;
// 3, 4: height-field deformation and its boundary-curve passes; 5, 6: bound-surface deformation,
// boundary curves and grid-point passes; 7: the bound-surface pass, then the grid-point passes).
// With the SysParam fairing switch 1 it ends with the fairing pass
// ("srfchk1=", "quality=", "srfchk2="). Trace number 26225. Returns 0 or the first non-zero
// status of a step.
int superAutoDeformSurface(const MeshData& mesh, const SysParam& sys, const GenParam& gen, int n,
                           int* made, const RegionProp* rprop, const int* map,
                           const FragmentClass* fclass, SurfFitCtrl* ctrl, const SurfFitErr* err,
                           LocalPntSet* sense, Bsf* surf, const double tol2[2], BrepModel* topo,
                           ConSurf* con);

// The driver for sys.genflg 8 and above: the arguments of superAutoDeformSurface with the
// simple-curve flags and curves and the curve fitting controls (topo->lines.num + 1 entries each)
// after surf. Logs "meandeformtol=", "maxdeformtol=", "deformlevel=", "reformrate=". On the
// default route: regular boundary curves, progress step 82, srfit3DeformBaseSurface1 on every
// made surface, progress step 83, srfit3DeformBaseSurfaceGx with mode 2 then mode 1,
// progress step 84. genpara.deformlevel 2 and 3 run the bound-surface pass first (G form with
// genpara.genlevel 0, else M form; 1 x 4 or 2 x 8 passes). Trace number 26225. Returns 0 or the
// first non-zero status of a step.
int superAutoDeformSurface2(const MeshData& mesh, const SysParam& sys, const GenParam& gen, int n,
                            int* made, const RegionProp* rprop, const int* map,
                            const FragmentClass* fclass, SurfFitCtrl* ctrl, const SurfFitErr* err,
                            LocalPntSet* sense, Bsf* surf, uint8_t* curveflg, Bcv* curves,
                            CurveFitCtrl* lctrl, const double tol2[2], BrepModel* topo,
                            ConSurf* con);

// Moves the control net of every made surface i (1..n) into the frame of rprop[i]
// (cagdTranLcBsf). Trace number 29226. Returns 0 or the first non-zero status of the move.
int srfit2TranLcBaseSurf(int n, const int* made, const RegionProp* rprop, Bsf* surf);

// Moves the control net of every made surface i (1..n) from the frame of rprop[i] back to model
// coordinates (cagdTranGlBsf). Trace number 29225. Returns 0 or the first non-zero status.
int srfit2TranGlBaseSurf(int n, const int* made, const RegionProp* rprop, Bsf* surf);

// The flatness rate of the made surfaces: per surface with target points (sense, region frame),
// v = |mean of the mean curvature H = (L G - 2 F M + N E) / (2 (E G - F^2))| over the targets
// whose parameters lie inside the surface's parameter box (H = 0 where |E G - F^2| <= 1e-30; a
// point whose forms fail is skipped); with q25, q75 the values at indices int(0.25 k) and
// int(0.75 k) of the k values sorted ascending, and q75 - q25 >= 1e-5: fixrate = 1 for v <= q25,
// 0 for v >= q75, else 1 - (v - q25) / (q75 - q25). Otherwise no rate is written. dctrl has n + 1
// entries. Trace number 26288. Returns 0.
int srfit3CalcFixRate(int n, const int* made, const LocalPntSet* sense, const Bsf* surf,
                      DeformCtrl* dctrl);

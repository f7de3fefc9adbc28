#pragma once
// The deformation stage of the automatic surface stage: bends the fitted surfaces onto the
// vertices of the boundary lines they share and onto the curves of those lines. Both drivers
// currently leave the surfaces, the constraint record and the topology as they are and return 0.

#include <cstdint>
#include <vector>

#include "bspline/records.h"
#include "classify/classes.h"
#include "mesh/mesh.h"
#include "runtime/params.h"
#include "runtime/surffitctrl.h"
#include "segment/regionprop.h"
#include "surface/fitrecords.h"
#include "surftools/consurf.h"
#include "topology/brep.h"

// The driver for sys.genflg up to 7. Tables of n + 1 entries (entry 0 unused): made, rprop,
// fclass, ctrl, err, sense, surf; map holds one region per mesh polygon; con was allocated empty
// by the caller. Trace number 26225. Returns 0.
int superAutoDeformSurface(const MeshData& mesh, const SysParam& sys, const GenParam& gen, int n,
                           int* made, const RegionProp* rprop, const int* map,
                           const FragmentClass* fclass, SurfFitCtrl* ctrl, const SurfFitErr* err,
                           LocalPntSet* sense, Bsf* surf, const double tol2[2], BrepModel* topo,
                           ConSurf* con);

// The driver for sys.genflg 8 and above: the arguments of superAutoDeformSurface with the
// simple-curve flags and curves and the curve fitting controls (topo->lines.num + 1 entries each)
// after surf. Trace number 26225. Returns 0.
int superAutoDeformSurface2(const MeshData& mesh, const SysParam& sys, const GenParam& gen, int n,
                            int* made, const RegionProp* rprop, const int* map,
                            const FragmentClass* fclass, SurfFitCtrl* ctrl, const SurfFitErr* err,
                            LocalPntSet* sense, Bsf* surf, uint8_t* curveflg, Bcv* curves,
                            CurveFitCtrl* lctrl, const double tol2[2], BrepModel* topo,
                            ConSurf* con);

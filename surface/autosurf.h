#pragma once
// The automatic surface stage: gives every region that is to receive a surface its final B-spline
// surface in model coordinates, once per run, after the mesh-level B-rep model and the simple
// curves of its lines exist. Primitive patches first, then the free-form fitter that sys.genflg
// chooses, form values, fixed flags and hardness weights in each surface's SurfFitCtrl, the
// deformation stage, the reform of the boundary curves and the fairing pass. The caller then
// copies each made surface into its B-rep face.
//
// Sideways: calls the primitive patches, the base-surface fitter, the constraint record and the
// fairing of surftools/, and reads region classification's records (segment/classes.h).
//
// Tables are numbered from 1 (n + 1 entries, entry 0 unused); the curve tables hold
// topo->lines.num + 1 entries, the node tables topo->nodes.num + 1 (points 3 per node).

#include <cstdint>
#include <vector>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "runtime/surffitctrl.h"
#include "segment/classes.h"
#include "segment/regionprop.h"
#include "surface/fitrecords.h"
#include "surftools/consurf.h"
#include "topology/brep.h"

// The stage on the routes that keep the regions of the region stage. Inputs: the mesh and its
// polygon properties; emarks (one flag word per mesh edge, for the fitters of sys.genflg 1 to 3);
// n regions with their flags regflg (1: to receive a surface) and the region map (one region per
// polygon); info and fclass (fclass[i].region names surface i's RegionInfo entry); the simple-
// surface flags, frames and surfaces (sys.genflg 4 to 6 widen the surfaces in place); ctrl, of
// which the stage writes meanform, maxform (the fitted surface's form values), fixflg (planes
// with sys.plnflg 2; spheres, cylinders, cones with sys.primflg 2) and weight (r hardness + 1 - r,
// r the region's area over the largest made region's; 1 when every made region has area 0);
// basepnt (one byte per mesh vertex); the simple curves and their controls, the simple nodes.
// Outputs: made[i] = 1 and surf[i] for every surface made; both zeroed first.
// Fitters by sys.genflg: 1 srfitGenBaseSurf; 2 srfit2GenFlexSurf; 3 srfit2GenPureSurf3 (both
// surface/extfit.h); 4 to 6 srfit2GenPureSurf4; 7 srfit2GenPureSurf5;
// 8 srfit2GenPureSurf6; any other value none (the primitive patches are the only surfaces).
// Logs "numbase=", "base_lost=" (regions with a simple surface and no made surface), "gensurf="
// and "isurf=". Trace number 30235. Returns 0; 1 when the mesh has a negative loop, edge or
// vertex count or n is negative (nothing allocated); else the first failing step's status
// (surfaces made until then stay in made and surf).
int superAutoSurface(const MeshData& mesh, const PolygonProp& prop, const int* emarks, int n,
                     const uint8_t* regflg, const int* map, const std::vector<RegionInfo>& info,
                     const FragmentClass* fclass, const uint8_t* sflags, const RegionProp* rprop,
                     Bsf* simple, SurfFitCtrl* ctrl, const uint8_t* basepnt, uint8_t* curveflg,
                     Bcv* curves, CurveFitCtrl* lctrl, const uint8_t* nodeflg,
                     const double* nodepnt, const SysParam& sys, const GenParam& gen,
                     const double tol2[2], BrepModel* topo, int* made, Bsf* surf);

// The stage on the new-region route: as superAutoSurface, with map the previous region map (read,
// as srfit2CoreRegionMap(map, map2), by the fitters and the deformation) and map2 the new region
// map, by which every made surface's parameter box is widened over its region
// (srfit2ExpandBaseSurface) after the fitter; writes progress step 81 after the fitter. Trace
// number 30235. Returns as superAutoSurface, and the status of the widening.
int superAutoNewSurface(const MeshData& mesh, const PolygonProp& prop, const int* emarks, int n,
                        const uint8_t* regflg, const int* map, const int* map2,
                        const std::vector<RegionInfo>& info, const FragmentClass* fclass,
                        const uint8_t* sflags, const RegionProp* rprop, Bsf* simple,
                        SurfFitCtrl* ctrl, const uint8_t* basepnt, uint8_t* curveflg, Bcv* curves,
                        CurveFitCtrl* lctrl, const uint8_t* nodeflg, const double* nodepnt,
                        const SysParam& sys, const GenParam& gen, const double tol2[2],
                        BrepModel* topo, int* made, Bsf* surf);

// The region map that the fitters of the new-region route read (nloop entries): map, the
// regions as the region stage left them, whose polygons are the core that each region's surface
// is fitted to before it is widened over its region of map2. A region of map2 that has no polygon
// in map (a piece split off after the new-region stage) has no core there: the polygons it holds
// in map2 become its core, so its surface is fitted to its own vertices and they no longer count
// for the region they came from. Returns the map; empty when nloop is not positive or n negative.
std::vector<int> srfit2CoreRegionMap(int nloop, int n, const int* map, const int* map2);

// Widens the parameter box of every made, polynomial surface i (regflg[i] set) whose region has
// polygons in map2 over the region's vertices: with x, y their frame coordinates, L = min(first
// u breakpoint, min x), U = max(last u breakpoint, max x), the u range becomes
// [min(L, 1.1 L), max(U, 1.1 U)] and v likewise (cagdExpandBsf; a failure leaves the surface). A
// range never shrinks and always covers the vertices. A surface whose vertices cannot be listed
// is left. Trace number 30246. Returns 0 or the status of srfitGenPolygonSet (2: a region number
// of map2 outside 0..n).
int srfit2ExpandBaseSurface(const MeshData& mesh, int n, const uint8_t* regflg,
                            const RegionProp* rprop, const int* map2, const int* made, Bsf* surf);

// Checks the curve of every line j of topo that has one (flag set, degree non-zero) against its
// simple curve (curveflg[j], non-zero degree) when both end nodes have their node flag set: with
// lenbcv and lencrv the control-polygon lengths of the line's curve and of the simple curve, the
// line's curve is rebuilt as the simple curve moved onto the old curve's first and last control
// points (cagd2SimilarBcv) when minicrv2 > lencrv, or else when lenbcv / lencrv > formrate
// (logging "lineid=", "rateval=", "lenbcv=", "lencrv=", "left=", "right=", "snode=", "enode=",
// "slen=", "elen="); a rebuild that fails leaves the old curve. Logs "minicrv2=", "formrate=",
// "numline=", then "avelenp=" and "maxlenp=" (mean and largest distance of the curves' end points
// from their nodes). Trace number 26225. Returns 0.
int srfit3ReformBoundCurve2(const uint8_t* nodeflg, const double* nodepnt, const uint8_t* curveflg,
                            const Bcv* curves, double minicrv2, double formrate, BrepModel* topo);

// The fairing pass, run only when sys.fairflg is not 0: the quality of the made surfaces
// ("srfchk1="), srfitGenFairSurface with the allowances {allowance, 0.5 allowance} ("quality="),
// the quality again ("srfchk2="). Trace number 26225. Returns 0 or the first failing step's
// status.
int superAutoFairingSurface(const MeshData& mesh, const ConSurf& con, const SysParam& sys,
                            const GenParam& gen, const double tol2[2], int n, const int* made,
                            Bsf* surf, const RegionProp* rprop, const FragmentClass* fclass,
                            const int* map);

// The continuation step between the deformation and the boundary-curve reform: its trace frame
// (number 26225) only. Returns 0.
int superAutoContinualSurface();

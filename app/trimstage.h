#pragma once
// The trimmed-surface drivers of the surface generator: after every region has its surface, one
// trimmed surface per region is cut to the region's boundary loops, the initial model is
// measured, and the base surface of every trimmed surface is checked and repaired step by step.
// sys.reformflg chooses the variant of each step. The quality measures go to the trace log only.
//
// Arrays numbered from 1 (entry 0 unused): the surface flags and the TrimSurface array belong to
// the run; these drivers fill and change them in place. Trimmed surface i belongs to region i.

#include <vector>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "runtime/params.h"
#include "surface/simplesurf.h"
#include "topology/brep.h"

// Builds the trimmed surfaces (trace number 26225, "minicrv="): by sys.reformflg, 2 or less
// superGenTrimSurface2, 3 superGenTrimSurface3, 4 or 5 superGenTrimSurface4 (with
// subpara.bloptol and genpara.minnumcrv), 6 or more no builder (the count and the flags stay as
// given). The builder sets *numsurf, the flags and the trimmed surfaces. After a successful build
// (or none) "doc.blopcheck=" "initmodel" is logged and the model measured (srfit3EvalGeomData
// with *numsurf); the measures are released on every path. nregion: the region count (the
// builder's per-region scratch holds nregion + 1 entries).
// Returns 0; 2 when the model has more faces than surfflags or tbsf can number (checked before a
// builder runs; nothing built); otherwise the first failing status of the builder, of
// srfit3AlcGeomInfoData or of srfit3EvalGeomData, unchanged (the measure is skipped after a
// failed build).
int superMainGenTrimSurface(const BrepModel& model, const SysParam& sys, const GenParam& gen,
                            const SubParam& sub, int nregion, int* numsurf,
                            std::vector<unsigned char>* surfflags, std::vector<TrimSurface>* tbsf);

// Checks and repairs the base surfaces (trace number 26337): by sys.reformflg, 1
// superReformTrimSurface2, 2 to 4 superReformTrimSurface3, 5 superReformTrimSurface5, any other
// value no repair. After a successful repair (or none), when sys.doctorflg is not 0,
// "doc.blopcheck=" "reformmodel" is logged and the repaired model measured; the measures are
// released on every path. mesh, regionmap (one region per mesh loop), simple and marks (one byte
// per mesh vertex) are the data the repair judges the surfaces by.
// Returns 0, or the first failing status of the repair, srfit3AlcGeomInfoData or
// srfit3EvalGeomData, unchanged.
int superMainReformTrimSurface(const MeshData& mesh, int nregion, const std::vector<int>& regionmap,
                               const SysParam& sys, const GenParam& gen, const SubParam& sub,
                               const SimpleSurface& simple, const std::vector<unsigned char>& marks,
                               int numsurf, const std::vector<unsigned char>& surfflags,
                               std::vector<TrimSurface>* tbsf);

#pragma once
// The simple-surface stage: every flagged region of the segmented mesh gets its frame, a
// polynomial height surface in that frame and a simple B-spline surface fitted to its mesh
// vertices; the stage marks the base points and, when asked, gives every region a projector and
// re-parameterises its simple surface through it. genpara.simplelevel chooses the polynomial
// step and the fitter (0: srfit3GenPolySurface1, srfit3GenSimpleSurface1, every vertex a base
// point; 1 and 2: srfit3GenPolySurface2, srfit3GenBasePoint on the polynomial surfaces,
// srfit3GenSimpleSurface2 or 3; other: nothing); genpara.genlevel the projector and the
// re-parameterisation (1 to 3: srfit3CalcProjector to srfit3CalcProjector3 with
// srfit3OptmzSimpleSurface; 4 and 5: srfit3CalcProjector4 or 5 with srfit3OptmzSimpleSurface4;
// other: none).

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "segment/classes.h"
#include "surface/simplesurf.h"
#include "surftools/projector.h"

// Runs the stage for the regions 1..n (flags[n + 1], regionmap one region number 0..n per mesh
// loop; info and fclass indexed by region number, ctrl[n + 1]). Logs "simplelevel=",
// "genlevel=", "extraang=" and "maxtol=" (gen.maxtol2, the tolerance of the fitters). Zeroes
// stat[0..n] and basepnt (one byte per mesh vertex), computes the frames (srfitCalcRegionProp)
// into table->frames, then runs the steps of the two levels into table (flags, polysrf,
// simplesrf), stat and basepnt. Scratch (polygon set, polynomial surfaces, projectors) is
// released before the return. With n = 0 (no region) it logs its values and returns 0 at once,
// reading and changing nothing. Trace number 26112. Returns 0; 1 when table or stat hold fewer
// than n + 1 entries or n is negative (nothing changed); else the status of the first failing
// step (the steps after it are skipped).
int srfit3GenSimpleSurface(const MeshData& mesh, const PolygonProp& poly, int n,
                           const uint8_t* flags, const int* regionmap,
                           const std::vector<RegionInfo>& info,
                           const std::vector<FragmentClass>& fclass, const SimpleFitCtrl* ctrl,
                           const GenParam& gen, SimpleSurface* table,
                           std::vector<SimpleSurfProp>* stat, uint8_t* basepnt);

// Releases the projectors of the flagged regions 1..n (srfit3FreProjector of each), then zeroes
// all n + 1 records. Returns 0.
int srfit3FreProjector(int n, const uint8_t* flags, Projector* proj);

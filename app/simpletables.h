#pragma once
// The simple-surface stage driver of the surface generator: prepares the fitting control of the
// regions in use and runs the simple-surface builder (surface/simplestage.h) into the tables
// that the surface generator owns (surface/simplesurf.h: allocation with srfit3AlcSimpleSurface,
// srfit3AlcSimpleNode and srfit3AlcSimpleCurve, release with srfit3FreSimpleTables).

#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "segment/classes.h"
#include "surface/simplesurf.h"

// Gives the regions 1..n their simple surfaces. Takes the input mesh with its polygon properties,
// genpara, the region count n, the region flags (n + 1 bytes, 1 = in use), the region map (one
// region number per mesh loop), the RegionInfo and FragmentClass arrays (indexed by region), the
// table sized for n regions, the SimpleSurfProp array (n + 1 entries) and the base-point marks
// (one byte per mesh vertex). Clears props[0..n] and the marks, builds the control records
// (srfit3SetSimpleFitCtrl: (3, 3, 2, 2, 2, 2, 1.0, 20.0, 20.0) for a flagged region, zero
// otherwise), calls srfit3GenSimpleSurface and releases the control records on every path.
// Trace number 29105; no value lines of its own. Returns 0; 1 when n is negative or props holds
// fewer than n + 1 entries (nothing changed); 2 when the control records cannot be allocated;
// else the builder's status unchanged.
int superMainGenSimpleSurface(const MeshData& mesh, const PolygonProp& poly, const GenParam& gen,
                              int n, const uint8_t* rflags, const int* regionmap,
                              const std::vector<RegionInfo>& info,
                              const std::vector<FragmentClass>& fclass, SimpleSurface* table,
                              std::vector<SimpleSurfProp>* props, uint8_t* basepnt);

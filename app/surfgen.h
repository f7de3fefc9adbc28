#pragma once
// The surface generator: the second stage of a run. From the welded input mesh it computes the
// polygon properties, derives the simplified and smoothed working mesh, marks sharp edges,
// computes the curvature properties, segments the working mesh into regions, carries the
// regions back to the input mesh, gives every region a simple surface, and then, by the route of
// super.simpleflg, refines the regions, builds the mesh-level B-rep model, fits the surfaces,
// trims and repairs them and binds them into the run's ModelData.
//
// The generator owns every intermediate record (SurfGenWork) for the duration of its call and
// releases it on every path. The region stages (the region generation, and the optimised, new
// and refined region variants of the routes) are reached through SurfRegionStages, so that the
// rest of the sequence can run from any region map.
//
// Tables numbered from 1 (entry 0 unused): region flags, surface flags, trimmed surfaces,
// RegionInfo and FragmentClass arrays hold maxsurf entries, that is room for maxsurf - 1 items.

#include <vector>

#include "brep/model.h"
#include "bspline/records.h"
#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "segment/classes.h"
#include "surface/simplesurf.h"
#include "topology/brep.h"

// The eight parameter records the generator reads.
struct SurfGenParams {
    const SysParam& sys;
    const GenParam& gen;
    const SegParam& seg;
    const GenShapeParam& genshape;
    const SuperParam& super;
    const SubParam& sub;
    const PropParam& prop;
};

// The caller's records that the generator fills.
struct SurfGenOut {
    int maxsurf = 0;                                  // entries of surfflags, tbsf
    int* numsurf = nullptr;                           // trimmed surfaces made
    std::vector<unsigned char>* surfflags = nullptr;  // 1 for a trimmed surface
    std::vector<TrimSurface>* tbsf = nullptr;         // trimmed surface i of region i
    ModelData* model = nullptr;                       // the bound model
    int maxshapes = 0;                                // entries of info
    int* nshape = nullptr;                            // RegionInfo entries defined
    std::vector<RegionInfo>* info = nullptr;          // per region: type and primitive
    std::vector<FragmentClass>* fclass = nullptr;     // per fragment or surface
    std::vector<int>* regionmap = nullptr;  // when set: per input loop its final region (surface)
    const char** failedStage = nullptr;     // when set: the stage that failed, else nullptr
};

// The surface tables of a run, entries numbered from 1 (entry 0 unused), maxsurf entries each,
// and what the generator counts in them. The owner releases model with srfit3FreModelData.
struct SurfTables {
    int maxsurf = 0;                    // entries of each table
    int numsurf = 0;                    // trimmed surfaces made
    int nshape = 0;                     // RegionInfo entries defined
    std::vector<unsigned char> flags;   // 1 for a trimmed surface
    std::vector<TrimSurface> tbsf;      // trimmed surface i of region i
    std::vector<RegionInfo> info;       // per region: type and primitive
    std::vector<FragmentClass> fclass;  // per fragment or surface
    ModelData model;                    // the bound model
    std::vector<int> regionmap;         // per input loop: its final region, the surface number
    const char* failedStage = nullptr;  // the stage that ended the generator, else nullptr
};

// The entries of each surface table for a mesh of `facets` polygons (the polygons of the mesh the
// generator works on, which the refinement of super.denselevel multiplies): room for surfaces 1 to
// 2 x facets / minpoly, at least one: max(2 facets / minpoly, 1) + 1 (a minpoly below 1 counts as
// 1). Returns 0 when that count exceeds 0x3fffffff.
int superSurfTableEntries(int facets, int minpoly);

// Gives each of t's tables `entries` zeroed entries (t->maxsurf = entries) and clears the counts.
// Returns 0; 1 for entries below 1; 2 when memory runs out.
int superAlcSurfTables(int entries, SurfTables* t);

// The generator's out record over t: maxsurf and maxshapes are t->maxsurf.
SurfGenOut superSurfGenOut(SurfTables* t);

// The records that the generator owns during its call. "Input" items belong to the welded input
// mesh, "working" items to the simplified working mesh.
struct SurfGenWork {
    SmoothParam smooth{};                  // the generator's own copy of spara
    std::vector<int> loopmap;              // per input loop: the working loop covering it
    std::vector<unsigned char> ridge;      // per input edge: 1 for a ridge
    std::vector<unsigned char> inflags;    // per input edge: bit 0x01 for a ridge
    PolygonProp inprop{};                  // polygon properties of the input mesh
    MeshData work;                         // the working mesh
    std::vector<unsigned char> sharp;      // per working edge: 1 for a sharp edge
    std::vector<unsigned char> wflags;     // per working edge: bit 0x01 for a sharp edge
    PolygonProp wprop{};                   // polygon properties of the working mesh
    GeomProp geom;                         // curvature properties of the working loops
    int nregion = 0;                       // region count
    std::vector<unsigned char> regflags;   // maxsurf entries: 1 for a region in use
    std::vector<int> wregionmap;           // per working loop: its region
    std::vector<int> regionmap;            // per input loop: its region
    SimpleSurface simple;                  // the simple surfaces of the regions
    std::vector<SimpleSurfProp> sprops;    // nregion + 1 entries
    std::vector<unsigned char> basepnt;    // per input vertex: base-point mark
    std::vector<unsigned char> nodemarks;  // per input vertex: 1 for a node of the model
    BrepModel topo;                        // the mesh-level B-rep model
    SimpleNode nodes;                      // node table of the model
    SimpleCurve curves;                    // curve table of the model
    bool route2 = false;                   // the three route-2 arrays exist
    std::vector<unsigned char> newflags;   // route 2: nregion + 1 new region flags
    std::vector<int> newwmap;              // route 2: per working loop: its new region
    std::vector<int> newmap;               // route 2: per input loop: its new region
};

// A region stage of the generator: reads the records of w and p it needs and rewrites the region
// records of w (and, for the region generation, the shape count, RegionInfo and FragmentClass
// arrays of out). Returns 0 or the stage's status.
using SurfRegionStage = int (*)(const MeshData& mesh, const SurfGenParams& p, SurfGenWork* w,
                                SurfGenOut* out);

// The region stages in the order the generator calls them.
struct SurfRegionStages {
    // Segments the working mesh: sets w->nregion, w->regflags (maxsurf entries, cleared by the
    // generator), w->wregionmap (cleared by the generator) and out's shape records.
    SurfRegionStage genRegion;
    // Route 1: rewrites w->regflags and w->wregionmap on the working mesh.
    SurfRegionStage genOptmzRegion;
    // Route 2: fills w->newflags and w->newwmap (allocated and cleared by the generator).
    SurfRegionStage genNewRegion;
    // Routes 0, 1 and 10: refines w->regflags, w->regionmap and the simple surfaces in place.
    SurfRegionStage refineRegion;
    // Route 2: refines w->newflags and w->newmap in place.
    SurfRegionStage refineNewRegion;
};

// The region stages of the run.
SurfRegionStages superRunRegionStages();

// The surface generator (trace number 30101, "superMainSurfGenerator"; progress lines under that
// name). Takes the input mesh and the parameter records; maxsurf: the entries of surfflags, tbsf
// and the region flags; maxshapes: the entries of info; sets *numsurf (0 at entry), fills the
// flags and trimmed surfaces, clears and fills *model, sets *nshape and fills info and fclass
// through the region stage. Logs "maxsurf=", "maxshapes=", the super values, the input and the
// working counts, "Curvature=" and, at the end, "stat1=" to "stat7=" with the status returned.
// Every record of its own is released on every path. Returns 0, or the first non-zero status of
// a stage or debug writer, unchanged; 1 when a region stage leaves a region count outside
// 0..maxsurf - 1 (or maxshapes - 1), or maxsurf is below 2 or above a table's size; 2 when memory
// runs out.
int superMainSurfGenerator(const MeshData& mesh, const SysParam& sys, const GenParam& gen,
                           const SegParam& seg, const GenShapeParam& genshape,
                           const SuperParam& super, const SmoothParam& smooth, const SubParam& sub,
                           const PropParam& prop, int maxsurf, int* numsurf,
                           std::vector<unsigned char>* surfflags, std::vector<TrimSurface>* tbsf,
                           ModelData* model, int maxshapes, int* nshape,
                           std::vector<RegionInfo>* info, std::vector<FragmentClass>* fclass);

// The same generator with the given region stages in place of the run's (superRunRegionStages).
int superSurfGenerate(const MeshData& mesh, const SurfGenParams& p, const SmoothParam& smooth,
                      const SurfRegionStages& stages, SurfGenOut* out);

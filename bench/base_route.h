#pragma once
// The default run up to the refinement of its regions, for the benchmarks of the stages after
// it. A shared mesh is read and built by the mesh generator as a run does it, and the surface
// generator runs with the run's own region stages under the default keys (levels 8, 0, 0, 0):
// working mesh, region stage (super4GenInitRegion, the level-4 merge, superRemapRegion), simple
// surfaces, the new regions of the default route (superGenNewRegion with its repair and reform).
// The refinement stage of the generator is replaced by a hook that keeps the records it is
// given (the base map) and, when asked, those the run's refinement driver leaves; the generator
// then stops.

#include <filesystem>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "segment/classes.h"
#include "surface/simplesurf.h"

// The region records of the new-region route at one point of the run.
struct RouteRegions {
    std::vector<unsigned char> flags;    // nregion + 1 region flags
    std::vector<int> map;                // per input loop: its region
    SimpleSurface simple;                // the simple surfaces
    std::vector<SimpleSurfProp> props;   // nregion + 1 entries
    std::vector<unsigned char> basepnt;  // per input vertex: base-point mark
    std::vector<FragmentClass> fclass;   // per region
};

// One mesh after the stages before the refinement.
struct RoutePart {
    bool ok = false;
    std::string why;  // why ok is false
    ParamRecords p;   // the records of a run with the default keys
    int facets = 0;
    MeshData mesh;                         // the input mesh as the mesh generator built it
    PolygonProp prop{};                    // its polygon properties
    std::vector<unsigned char> edgeflags;  // per input edge: 0x01 for a ridge
    int nregion = 0;
    std::vector<int> prevmap;      // per input loop: its region of the region stage
    std::vector<RegionInfo> info;  // the region stage's shape records
    int nshape = 0;
    RouteRegions base;  // the base map the refinement starts from
    bool refined = false;
    RouteRegions after;    // what the refinement driver left (when refined)
    double seconds = 0.0;  // the generator up to the hook
};

// Runs the default route on the shared mesh `name` up to the refinement; with refine the run's
// refinement driver (superMainRefineNewRegion) runs in the hook too. Fills *part; part->ok false
// with part->why when the mesh is absent or a stage fails.
void benchRunBaseRoute(const std::string& name, bool refine, RoutePart* part);

// Live regions among 1..n of flags.
int benchCountLive(const std::vector<unsigned char>& flags);

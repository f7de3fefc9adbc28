#pragma once
// Checks and runs shared by the topology builder and driver tests.

#include <string>
#include <vector>

#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "tests/topology/region_maps.h"
#include "topology/brep.h"

// The polygon areas and unit normals of the fixture's mesh.
PolygonProp polygonProp(const RegionMapFixture& fx);

// The topology keys at their defaults: extranode 1, node_curve_smooth 1, node_curve_dist 1,
// node_curve_ang 30, innerloop 1, minradius 2.5.
GenParam topologyDefaults();

// One driver run on a fixture.
struct DriverRun {
    int status = -1;
    std::vector<unsigned char> marks;
    BrepModel model;
};
// topo4BrepModel (netflg above 4) or topo2BrepModel; marks start at `fill`.
DriverRun runDriver(const RegionMapFixture& fx, const GenParam& gen, int netflg = 5,
                    unsigned char fill = 0);

// Every invariant of a built model that can be checked against the mesh and the map: table
// sizes, node numbering by vertex, loops closing line to line with their senses, line edges
// between lface and rface, no node strictly inside a line, lnext/rnext consistent with the loops.
// Returns "" or a description of the first violation.
std::string modelViolation(const RegionMapFixture& fx, const std::vector<unsigned char>& marks,
                           const BrepModel& model);

// The edge counts of the lines of loop number l.
std::vector<int> loopEdgeCounts(const BrepModel& model, int l);

// The lines that loops of both their faces should use (lface and rface both have loops) but
// that are not used by exactly two loops: the surface of one face would be left open along them.
std::vector<int> halfUsedLines(const BrepModel& model);

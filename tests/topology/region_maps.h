#pragma once
// Hand-made region maps over small meshes for the topology tests. Facet f of each soup becomes
// loop f + 1; map[0] (the exterior) is 0.

#include <vector>

#include "numerics/polyset.h"
#include "tests/support/named_meshes.h"

struct RegionMapFixture {
    NamedMesh nm;
    int nregion = 0;
    std::vector<int> map;              // one region per loop
    std::vector<unsigned char> flags;  // nregion + 1 bytes, 1 for regions 1..nregion

    const MeshData& mesh() const { return nm.mesh; }
    // The loops of region r in ascending order.
    std::vector<int> polygons(int r) const;
    // The polygon set of the map (one group per region number).
    PolygonSet polygonSet() const;
};

// The box [0,4]^3, each face split into 4 x 4 squares of two triangles; one region per face:
// 1 z = 0, 2 z = 4, 3 x = 0, 4 x = 4, 5 y = 0, 6 y = 4.
RegionMapFixture cube4();

// The open plate [0,20]^2 in z = 0 of unit squares (two triangles each, facing +z): region 2 is
// the island [8,12]^2, region 1 the rest (its outer border meets the exterior).
RegionMapFixture island20();

// The open plate [0,size]^2 in z = 0 of unit squares (two triangles each, facing +z): region 2
// is the island [lo,hi]^2, region 1 the rest. island20() is islandPlate(20, 8, 12).
RegionMapFixture islandPlate(int size, int lo, int hi);

// The open plate [0,20]^2 of islandPlate with region 2 the quadrant [0,10]^2 and region 1 the
// rest: the line between them runs from (10,0) up to (10,10) and on to (0,10), a right angle at
// (10,10) where only the two regions meet.
RegionMapFixture cornerPlate();
// The same plate with region 2 the rectangle [0,w]x[0,h] in its corner (w, h below 20).
RegionMapFixture cornerPlate(int w, int h);
// The open plate [0,10]^2 as islandPlate, with the island (region 2) made of the square
// [4,5]^2 and the upper left triangle of the square [5,6] x [4,5]: its boundary has 5 edges.
RegionMapFixture island5();

// The box [0,4]^3 of cube4 without its top face: region 1 z = 0, 2 x = 0, 3 x = 4, 4 y = 0,
// 5 y = 4; the rim at z = 4 is the open border.
RegionMapFixture openBox4();

// The box [0,100] x [0,60] x [0,20] pierced along z by the hole of radius 10 about (50,30),
// the hole's rim a 64-gon with a vertex at angle 0: region 1 x = 0, 2 x = 100, 3 y = 0,
// 4 y = 60, 5 z = 0, 6 z = 20, 7 the hole wall. The pierced faces are fans between the rim and
// the points where the rim's rays meet the rectangle (with its corners); the side faces and the
// hole wall are one row of quads. Closed.
RegionMapFixture boxWithHole();

// The open strip [0,202] x [0,2] of unit squares: region 3 the column x < 1, region 4 the column
// x > 201, between them region 1 the row y < 1 and region 2 the row y > 1. Regions 1 and 2 each
// have a straight border line of 200 edges in a loop of 4 lines.
RegionMapFixture borderStrip();

// The plate [0,6]^2 x [0,1] pierced by the square hole [2,4]^2, unit squares on every face:
// region 1 the top, 2 the bottom, 3 the outer wall, 4 the hole wall. Closed.
RegionMapFixture plateWithHole();

// The open block [0,4]^2 in z = 0 of unit squares cut into four 2 x 2 quadrants: region 1 the
// lower left and upper right quadrants (meeting at the vertex (2,2)), region 2 the lower right,
// region 3 the upper left.
RegionMapFixture selfTouching();

// selfTouching with the facet (2,2) (3,2) (3,3) of the upper right quadrant given to region 4:
// about the centre region 1's lower left part lies between regions 3 and 2 and its upper right
// part between regions 4 and 3, so no edge leaving the centre shares the neighbour of an edge of
// the other part arriving there.
RegionMapFixture selfTouchingThree();

// The quadrant regions' centre: the vertex (2,2,0) of selfTouching.
inline Point3 selfTouchingCentre() {
    return {2, 2, 0};
}

// The outputs of one closed-loop call, sized generously.
struct LoopResult {
    int status = -1;
    int nloop = 0;
    std::vector<int> loopcount;
    int nline = 0;
    std::vector<int> nbr, snode, ecount, edges;
    // The edges of line i and the position of its first edge.
    int firstEdge(int i) const;
};

// topo3GetCloseLoop on the polygons of region r.
LoopResult closeLoop(const RegionMapFixture& fx, int r, int maxloop = 16, int maxline = 2048);
// topo3GetCloseLoopOnNode on the polygons of region r with the given node marks.
LoopResult closeLoopOnNode(const RegionMapFixture& fx, int r,
                           const std::vector<unsigned char>& marks, int maxloop = 16);
// topoGetCloseLoop on region r with the given node marks.
LoopResult closeLoopAllEdges(const RegionMapFixture& fx, int r,
                             const std::vector<unsigned char>& marks, int maxloop = 16);

// Walks n edges from vertex v; returns the vertex reached, or -1 when an edge does not touch the
// current vertex.
int walkEdges(const MeshData& mesh, int v, const int* edges, int n);

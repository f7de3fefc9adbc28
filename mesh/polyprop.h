#pragma once
// Per-polygon basic properties of a mesh: edge-length statistics of the whole mesh, and the area,
// centroid and unit normal of every loop. Every array holds one entry per loop of the mesh, entry
// 0 (the exterior loop) included, and is indexed by loop number; the owner sizes them for the
// mesh's loop count. Areas, centroids and normals are single precision. Distances are in model
// units.

#include <array>
#include <vector>

struct PolygonProp {
    double minedge;                            // length of the shortest edge in use
    double maxedge;                            // length of the longest edge in use
    double aveedge;                            // mean length of the edges in use
    double avearea;                            // mean area of the polygon loops in use
    int areaflg;                               // 1 once area is filled, else 0
    std::vector<float> area;                   // area of each loop
    int centerflg;                             // 1 once center is filled, else 0
    std::vector<std::array<float, 3>> center;  // centroid of each loop's corner vertices
    int normalflg;                             // 1 once normal is filled, else 0
    std::vector<std::array<float, 3>> normal;  // unit normal of each loop (possibly smoothed)
    int loopdataflg;                           // 0; reserved
    std::vector<int> loopdata;                 // one 32-bit value per loop; reserved
    int simplflg;  // 1 when more than 1 % of the polygon loops in use are larger than four times
                   // avearea, else 0
};

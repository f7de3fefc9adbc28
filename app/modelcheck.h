#pragma once
// How far the written model can be trusted: the distance of every written face from the mesh
// polygons of its region, the share of the mesh area that no face covers, the shells the faces
// form, and the size of the part (a run expects millimetres).
//
// Surface i of the run is the face of region i. The distances are measured both ways.
//
// From the mesh to the model: a mesh point is projected onto the base surface of its region's
// face; when the foot lies inside the face's trim loops (an even-odd test against the
// parameter-space loops sampled at 8 points per span; a face whose loops have model-space curves
// only, as the files then hold them, gets its loops' samples projected onto the base surface
// instead) the distance is the distance to that foot; otherwise it is the distance to the nearest
// point of the face's model-space loop curves, found on the curves themselves (a segment between
// two samples only narrows down where to look), or to a nearer point inside the trim: a surface
// that folds back or waves has more than one foot, and when the foot found lies outside the trim
// (or farther than the settling distance below and a point of the face's even grid of seeds lies
// nearer than it), the point is projected again from the seed nearest to it, and the seed and that
// foot, when inside the trim, count too; when that foot lies outside the trim as well, the
// distance is walked down inside the trim from every seed that lies within the nearest seed's
// distance plus half a seed cell's diagonal (the projection's undamped steps may leap over a foot
// inside the trim to one beyond it where the surface bends sharply past its trim line). A face
// without loops counts every foot inside the parameter range of its base surface as inside. Unless
// the point's foot lies inside its own face's trim and nearer than a hundredth of the cover limit,
// the faces of the regions next to its region are measured too (a trim line may run inside the
// region's border, and the faces meet along lines the mesh rounds off), and the nearest counts; a
// mesh vertex on a region border takes the least distance found for any of the regions around it.
// So the figure is the point's distance from the model near it, as a CAD kernel measures it, not a
// bound above it.
//
// From the model to the mesh: points spread over every trimmed face by area (see
// zmainMeasureModelFit) and the samples of its loops are measured to the nearest live polygon
// (exact point-triangle distances through a grid over the polygons built once per call).

#include <array>
#include <string>
#include <vector>

#include "brep/shell.h"
#include "bspline/records.h"
#include "mesh/mesh.h"

// The figures of one written face: the vertices of its region's polygons and their distances.
struct FaceFit {
    int face = 0;           // surface number
    int nvrtx = 0;          // mesh vertices of the region measured
    double maxdist = 0.0;   // largest distance of those vertices from the model near them
    double meandist = 0.0;  // mean distance
    int nsample = 0;        // points of the trimmed face measured against the mesh
    double awayMax = 0.0;   // largest distance of those points from the mesh's facets
    double awayMean = 0.0;  // mean distance
    double reach = 0.0;     // how far the trimmed face reaches beyond the mesh's bounding box
};

// The shells of the written model as the files hold them.
struct ShellCount {
    bool grouped = false;  // false when the run groups no shells (sys.shellflg 0)
    int closed = 0;        // closed shells (each one solid in the STEP file)
    int open = 0;          // open shells
};

// The figures of a written model against its mesh.
struct ModelFit {
    int faces = 0;                 // faces written
    ShellCount shells;             // what the faces form
    bool closedMesh = false;       // the mesh has no boundary edge
    int nvrtx = 0;                 // (face, vertex) pairs measured
    double vertexMax = 0.0;        // largest distance of a pair's vertex from the model near it
    double vertexMean = 0.0;       // mean over the pairs
    int nsample = 0;               // face points measured against the mesh
    double awayMax = 0.0;          // largest distance of a face point from the mesh
    double awayMean = 0.0;         // mean over the face points
    double maxdist = 0.0;          // both ways: the larger of vertexMax and awayMax
    double meandist = 0.0;         // both ways: the mean of vertexMean and awayMean (of the one
                                   // measured when the other has no point)
    double meshArea = 0.0;         // area of the live polygons
    double uncoveredArea = 0.0;    // area of the polygons no face covers
    double uncoveredShare = 0.0;   // uncoveredArea / meshArea in percent (100 without area)
    std::vector<FaceFit> perFace;  // one entry per written face, by face number
};

// How the measure is taken; the defaults are the run's.
struct ModelFitOptions {
    // Skip a neighbouring face whose bounding box lies no nearer than the distance found (it
    // cannot give a nearer one); false measures every neighbouring face, for tests.
    bool boxBound = true;
    // Points per polygon of a face's region spread over the trimmed face for the distance from
    // the face to the mesh; 0 measures one way only.
    double samplesPerPolygon = 2.0;
    // When set, gets one entry per measured (face, vertex) pair in the order measured: the
    // vertex's x, y, z and its distance; for tests that check the distances one by one.
    std::vector<std::array<double, 4>>* vertexDistances = nullptr;
};

// Measures the written faces against the mesh in one pass over its edges (for the vertices of
// every region and the centroid, corners and area of every polygon), one projection per (face,
// region vertex) pair and per polygon (more near region borders), and, the other way, the points
// of every face measured to the polygons: about options.samplesPerPolygon points per polygon of
// the face's region, spread by area over the part of the face inside its trim, and its loops'
// samples (these count for the largest distance only). regionmap: per mesh loop its region
// (surface) number; numsurf, flags and tbsf: the run's trimmed surfaces (flags[i] != 0 for a
// written face); coverLimit: a polygon counts as covered when its centroid lies within coverLimit
// of the model near it (its region's face, or a neighbouring region's). Each face's reach is taken
// over its loop samples and a 16 x 16 parameter grid inside its trim. fit->shells is left as it
// is. Returns 0; 1 when regionmap does not cover the mesh's loops or the surface tables are
// shorter than numsurf + 1; 2 when the memory for the measure cannot be had (the figures in *fit
// are then incomplete).
int zmainMeasureModelFit(const MeshData& mesh, const std::vector<int>& regionmap, int numsurf,
                         const std::vector<unsigned char>& flags,
                         const std::vector<TrimSurface>& tbsf, double coverLimit, ModelFit* fit,
                         const ModelFitOptions& options = ModelFitOptions{});

// The shells that the written files hold: none grouped when the shell pass is off; the shell
// map's closed and open shells when the shell pass reached a geometric level above 0 and the map
// holds shells (the second export writes them); otherwise every face on its own open shell (the
// export without shells).
ShellCount zmainCountShells(bool shellPass, const ShellData& shells, int faces);

// The phrase of the summary line for the shells: "one closed solid", "N closed solids",
// "N open shells", "N closed solids and M open shells", "no shell" or "shells not grouped".
std::string zmainShellPhrase(const ShellCount& s);

// The largest side of the bounding box of the mesh's live vertices (0 for none).
double zmainMeshExtent(const MeshData& mesh);

// The number of live polygons of the mesh (loop 0, the exterior, aside).
int zmainLivePolygons(const MeshData& mesh);

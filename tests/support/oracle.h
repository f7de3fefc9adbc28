#pragma once
// The independent readers of CAD files in tests/oracle: OpenCASCADE DRAW (occt-draw, run on the
// folder's check.tcl) and the text-level checker filecheck.py. A test that needs one of them
// fails with the reason when its tool is not installed (scripts/deps.sh test installs both).

#include <string>
#include <vector>

// What occt-draw reports on a file.
struct OcctReport {
    bool loaded = false;  // the file loaded and gave a shape
    int vertices = -1;    // nbshapes counts
    int edges = -1;
    int faces = -1;
    int shells = -1;
    int solids = -1;
    bool valid = false;  // checkshape: "This shape seems to be valid"
    int freeEdges = -1;  // sewing at the first tolerance: free edges
    // Read with points only (occtCheckFileWithPoints):
    double volume = 0.0;            // vprops of the shape (mm3)
    double area = 0.0;              // sprops of the shape (mm2)
    std::vector<double> distances;  // per point given: its distance from the nearest face (mm)
    double maxDistance = -1.0;      // the largest of them
    double meanDistance = -1.0;     // their mean
    std::string output;             // the whole output, for messages
};

// Why the oracle cannot run here ("" when it can): occt-draw is not installed.
std::string occtUnavailableReason();
// Why the text checker cannot run here ("" when it can).
std::string fileCheckUnavailableReason();

// Reads path (format "step" or "iges") with occt-draw and fills *report. Returns false when the
// tool could not be run at all.
bool occtCheckFile(const std::string& path, const char* format, OcctReport* report);

// occtCheckFile, and also (in the same reader run) the shape's volume and area and the distance
// of each point (points: x, y, z each) from the shape's faces. Returns false when the tool could
// not be run, or when the shape loaded but its volume, its area or a point's distance is missing.
bool occtCheckFileWithPoints(const std::string& path, const char* format,
                             const std::vector<double>& points, OcctReport* report);

// Up to count distinct corners of a triangle soup (9 doubles per facet; equal coordinates are one
// vertex), picked evenly by order of first appearance: x, y, z each.
std::vector<double> soupSamplePoints(const std::vector<double>& corners, int count);

// The volume a closed, outward oriented triangle soup encloses (negative when it faces inward).
double soupEnclosedVolume(const std::vector<double>& corners);

// How a shape read back with points misses the geometry it should hold: "" when every point lies
// within maxDistance of the faces (mm), their mean distance is at most meanDistance and, with
// volume != 0, the shape's volume lies within volumeShare x |volume| of volume, sign included (a
// shape read back inside out misses); otherwise one line per miss.
std::string occtShapeMisses(const OcctReport& report, double maxDistance, double meanDistance,
                            double volume, double volumeShare);

// Points to measure a read-back of a known shape with: an n x n grid (n >= 2) over the
// parallelogram o + s a + t b, s and t in [0, 1], without the points strictly inside the square
// hole h0 < s, t < h1 (no hole when h0 >= h1). x, y, z each.
std::vector<double> parallelogramPoints(const double o[3], const double a[3], const double b[3],
                                        int n, double h0 = 0.0, double h1 = 0.0);

// The same grids on the six faces of the box [x0,x1] x [y0,y1] x [z0,z1].
std::vector<double> boxPoints(double x0, double y0, double z0, double x1, double y1, double z1,
                              int n);

// How far a mesh lies from the shape of a STEP file, as occt-draw measures it (distance.tcl).
struct OcctDistances {
    bool loaded = false;       // the file loaded and gave a shape
    int faces = -1;            // the shape's face count
    int vertexCount = 0;       // mesh vertices measured
    int centroidCount = 0;     // facet centroids measured
    double maxVertex = -1.0;   // largest distance of a measured vertex from the shape (mm)
    double meanVertex = -1.0;  // mean distance of the measured vertices (mm)
    double covered = 0.0;      // share (0..1) of the measured centroids within `near` of the shape
    std::string output;        // the whole output, for messages
};

// The most points one distance call measures: vertices and centroids each get half. 300 points
// take about 4 s on a model of 22 faces, so one call stays within about 6 s.
constexpr int kOcctDistancePointCap = 400;

// Measures a triangle soup (corners: 9 doubles per facet) against the shape of the STEP file at
// path: up to maxPoints / 2 distinct vertices and as many facet centroids, each picked evenly by
// index (maxPoints is capped at kOcctDistancePointCap), are measured from the shape; a centroid
// counts as covered within near (mm). Returns false when the tool could not be run, the file gave
// no shape or a point got no distance (*report->output says why).
bool occtMeshDistances(const std::string& path, const std::vector<double>& corners, int maxPoints,
                       double near, OcctDistances* report);

// Runs filecheck.py on path: *issues gets the number of issues it names and *json its whole
// report. Returns false when the checker could not be run.
bool fileCheckFile(const std::string& path, int* issues, std::string* json);

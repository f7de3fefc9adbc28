#pragma once
// The set-up steps shared by the deformation methods (flexdeform, heightdeform, bounddeform):
// the record tests of the constraint lines, the frame conversions, the point counts and gaps of
// the made surfaces, the order of the surfaces by gap, the vertex targets and centres, and the
// segment doubling between rounds. None writes a trace frame; only the gap logs write log lines.
//
// Tables are numbered 1..n (entry 0 unused): made flags, frames. The constraint record holds
// model coordinates; the gap of a constraint point is the distance from its vertex to its foot.

#include <vector>

#include <functional>

#include "bspline/records.h"
#include "segment/regionprop.h"
#include "surftools/consurf.h"

// The largest number of points walked around a vertex's ring.
constexpr int kDeformRingMax = 32;

// Whether point j and its vertex lie within the record's entries in use.
bool deformPointInRecord(const ConSurf& con, int j);

// Whether line k belongs to surface s, has points and lies with all of them inside the record.
bool deformLineOf(const ConSurf& con, int k, int s);

// The axes of frame f as rows: axis[0] its x axis, axis[1] y, axis[2] z.
void deformFrameAxes(const RegionProp& f, double axis[3][3]);

// Model point p into frame f (q: coordinates along its axes from its origin), and back.
void deformToLocal(const RegionProp& f, const double* p, double* q);
void deformToModel(const RegionProp& f, const double* q, double* p);

// The ring of vertex v from its first point along the point links, at most kDeformRingMax points
// (fromSuccessor false: the first point first; true: the first point's successor first, the first
// point last). A link leaving the record ends the walk. Returns the number of ring points.
int deformWalkRing(const ConSurf& con, int v, bool fromSuccessor, int ring[kDeformRingMax]);

// Moves every vertex with a ring (deformWalkRing with fromSuccessor) to the mean of its ring's
// feet and gives it vrtxFlag 1. ringSize (null: not written; else nvrtxUsed entries) gets each
// moved vertex's ring length.
void deformCentreVertices(bool fromSuccessor, ConSurf* con, std::vector<int>* ringSize);

// The constraint point count of every made surface over its lines inside the record: points gets
// max(n, 0) + 1 entries, 0 for the others.
void deformCountPoints(const ConSurf& con, int n, const int* made, std::vector<int>* points);

// The gaps of the made surfaces' points, over their lines inside the record.
struct DeformGaps {
    int npnt = 0;       // points
    int nerr = 0;       // points whose gap exceeds tol
    double sum = 0.0;   // sum of the gaps
    double maxg = 0.0;  // largest gap (0 without points)
    int cid = -1;       // vertex of the largest gap, the first on ties (-1 without points)
};

// The gap totals of the made surfaces 1..n as the stages log them (srfitEvalGapSurf with the
// tolerance tol per surface): a surface whose largest gap exceeds limit(i) is left out (an empty
// limit leaves none out). errate is the share of points beyond tol in percent, avelen the mean
// gap (both 0 without points), maxlen the largest gap of a counted surface with points.
struct GapTotals {
    int chkcnt = 0;
    int errcnt = 0;
    double errate = 0.0;
    double avelen = 0.0;
    double maxlen = 0.0;
};
GapTotals deformGapTotals(int n, const int* made, const ConSurf& con, double tol,
                          const std::function<double(int)>& limit);

// Logs the totals under the five labels given, in the order chkcnt, errcnt, errate, avelen,
// maxlen.
void deformLogGapTotals(const GapTotals& g, const char* const labels[5]);

// Fills gap (max(n, 0) + 1 entries) with the largest gap of every made surface (0 for the
// others) and *stats over all of them.
void deformCalcGaps(const ConSurf& con, int n, const int* made, double tol,
                    std::vector<double>* gap, DeformGaps* stats);

// Logs the gaps before the first round: "avelen=" (mean gap, 0 without points), "maxlen=",
// "init_numpntb=", "init_numerrb=", "init_errrate=" (nerr / npnt, 0 without points).
void deformLogInitialGaps(const DeformGaps& g);

// Logs the gaps of a sweep: "numpntb=", "numerrb=", "errrate=" (nerr / npnt, 0 without points).
void deformLogSweepGaps(const DeformGaps& g);

// The surfaces 0..max(n, 0) in ascending order of gap (mathHeapSortRealIndex): sorted the gaps,
// order the surface numbers; the largest gap last.
void deformGapOrder(const std::vector<double>& gap, int n, std::vector<double>* sorted,
                    std::vector<int>* order);

// The target of point j of surface K by the method: 1 the vertex; 2 (1 - rate) foot + rate
// vertex; otherwise the mean of the feet on the other surfaces of the vertex's ring
// (deformWalkRing from the first point), the vertex when there is none. Model coordinates.
void deformTarget(const ConSurf& con, int method, double rate, int K, int j, double x[3]);

// Doubles the segments of f both ways: one knot at the middle of every segment (cagdAddKnotBsf;
// its status is not read).
void deformSplitSegments(Bsf* f);

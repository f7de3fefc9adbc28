#pragma once
// Region separation by lines: a boundary line between two regions m and k, each carrying a fitted
// surface, is replaced by a better line through the same two end vertices. A new line either
// follows a fair target curve through the old line's vertices or is the shortest edge path
// between the ends; the polygons of a band around the old line are re-divided between m and k
// along it, and the line is accepted when both sides keep a minimum number of polygons and,
// weighted by its length, it lies closer to the two surfaces than the old line.
//
// Shared inputs: the per-region surfaces (indexed by region number); elen, the length of every
// mesh edge rounded to single precision; the old line as an EdgeChain; the band, N polygons of m
// and k near the old line; vmarks and emarks, one byte per mesh vertex and edge, 1 for those of
// the band polygons (a new line uses only marked vertices and edges); emean, the old line's mean
// surface distance, and linelen, its length. A separation writes its labels of the band polygons
// into map and leaves them there, accepted or not; the caller keeps or restores them.

#include <vector>
#include "bspline/records.h"

#include "mesh/loopsplit.h"
#include "mesh/mesh.h"
#include "mesh/walk.h"

// The least number of polygons each side of a re-divided band of N polygons keeps:
// p = N / 10 (truncated); when p is at most 32, p is 32 if N / 2 (truncated) is above 32, else 8.
int srfit2CalcMinPartSize(int N);

// Sums over the vertices of line's vertex chain the distance from the vertex to its foot on
// surface (cagdProjPntBsfInit, then cagdProjPntBsf); a vertex whose projection fails adds
// nothing. Trace 29012. Returns 0.
int srfit2ErrorMetricBoundLine(const MeshData& mesh, const Bsf& surface, const EdgeChain& line,
                               double* sum);

// A fair curve of the given degree and one segment through the positions of line's vertex chain
// (cagdFairPolyBcv, relative smoothing tolerance 0.1; ends closer than *mindist give the straight
// segment). *flag is 1 once a curve was made (0 and status 0 when the fit fails). stat gets the
// mean and largest distance of every s-th chain vertex (s = max(1, n / 16)) from the curve
// (cagdProjPntBcv from the parameter at the vertex's share of the range). The caller frees
// *curve. Trace 28140. Returns 0, or the status of a failed projection (*flag stays 1).
int srfitGenTargetCurve(const MeshData& mesh, const EdgeChain& line, int degree, double* mindist,
                        int* flag, Bcv* curve, double stat[2]);

// An edge path from vertex ends[0] to ends[1] over marked vertices and edges that follows curve:
// from the current vertex (parameter t, starting at the curve's first breakpoint) the unused
// marked edge to an unvisited vertex is taken that leads to ends[1], else the one whose far
// vertex is nearest to the curve point at min(t1, t + 3 meanlen); the far vertex is then
// projected onto the curve (cagdProjPntBcv) for the next t. edges (room for capacity) receives
// the path, *count its length. Trace 27512. Returns 0 once ends[1] is reached; 1 when no edge
// qualifies or a one-ring is inconsistent; 2 when an end is not marked or a one-ring has more
// than 256 edges; 3 when the path fills its capacity before reaching ends[1]; or the status of a
// failed projection.
int polyExtraPolylineOnCurve(const MeshData& mesh, const int ends[2], const unsigned char* vmarks,
                             const unsigned char* emarks, const Bcv& curve, double meanlen,
                             int capacity, int* count, int* edges);

// Tries target curves of degree 2, 3 and 5 in turn (srfitGenTargetCurve, minimum distance 0.01),
// each traced into an edge path (polyExtraPolylineOnCurve, capacity 3 x the old edge count) and
// the band re-divided along it (polySeparatePolySet, labels m and k), from the band's values on
// entry each time. A degree whose curve, path, chain or separation fails, or which leaves either
// side with fewer polygons than srfit2CalcMinPartSize(N), is passed over. *L is the length of
// the last traced path. The first line with (L / linelen) Y <= emean, where Y is the summed
// surface distance of its vertices to m's and k's surfaces over twice its vertex count, is
// accepted: *flag = 1, *Y, *L, the counts and *degree are set. Otherwise *flag = 0, *Y = 1e100,
// counts and degree 0. *weight is always 1. Trace 26170. Returns 0.
int srfit2SeparateByCurveLine(const MeshData& mesh, const Bsf* surfaces, const double* elen,
                              const EdgeChain& line, int N, const int* band,
                              const unsigned char* vmarks, const unsigned char* emarks, int m,
                              int k, double emean, double linelen, int* flag, double* Y, double* L,
                              int* countm, int* countk, int* degree, double* weight, int* map);

// The shortest marked edge path between the old line's ends (polyExtraShortPath weighted by elen,
// capacity 3 x the old edge count), its vertex chain, and the band re-divided along it. When both
// sides keep at least srfit2CalcMinPartSize(N) polygons and the acceptance test of
// srfit2SeparateByCurveLine passes, *flag = 1 with *Y, *L and the counts; otherwise *flag = 0,
// *Y = *L = 1e100 and both counts 0. Trace 26161. Returns 0, or the status of
// the path, chain or separation step (*flag 0).
int srfit2SeparateByShortLine(const MeshData& mesh, const Bsf* surfaces, const double* elen,
                              const EdgeChain& line, int N, const int* band,
                              const unsigned char* vmarks, const unsigned char* emarks, int m,
                              int k, double emean, double linelen, int* flag, double* Y, double* L,
                              int* countm, int* countk, int* map);

// Scratch of the separations of one line, sized once for a mesh by srfit2InitLineSeparateWork.
// verts and edges are filled by the caller: the band's marked vertices and edges, each list
// ascending and exactly the items vmarks and emarks allow. The kept distances hold each vertex's
// surface distance to the line's surfaces of m (side 0) and k (side 1) once measured, so a vertex
// shared by the old line and its candidates is projected once; srfit2ForgetLineMetric drops them
// whenever m or k or their surfaces change.
struct LineSeparateWork {
    LoopSplitWork split;
    std::vector<int> verts, edges;
    std::vector<unsigned char> state[2];  // per vertex: 0 not measured, 1 measured, 2 failed
    std::vector<double> dist[2];          // per vertex: the measured distance
    std::vector<int> measured;            // vertices with a state on either side
};
void srfit2InitLineSeparateWork(const MeshData& mesh, LineSeparateWork* work);
void srfit2ForgetLineMetric(LineSeparateWork* work);

// srfit2ErrorMetricBoundLine against the surface of side (0 for m, 1 for k), each vertex's
// distance measured once while kept: the same sum, added in the same order.
int srfit2ErrorMetricBoundLineKept(const MeshData& mesh, const Bsf& surface, const EdgeChain& line,
                                   int side, LineSeparateWork* work, double* sum);

// srfit2SeparateByCurveLine and srfit2SeparateByShortLine on the scratch of
// srfit2InitLineSeparateWork (band lists filled, kept distances those of surfaces[m] and
// surfaces[k]): the same results.
int srfit2SeparateByCurveLineWork(const MeshData& mesh, const Bsf* surfaces, const double* elen,
                                  const EdgeChain& line, int N, const int* band,
                                  const unsigned char* vmarks, const unsigned char* emarks, int m,
                                  int k, double emean, double linelen, int* flag, double* Y,
                                  double* L, int* countm, int* countk, int* degree, double* weight,
                                  int* map, LineSeparateWork* work);
int srfit2SeparateByShortLineWork(const MeshData& mesh, const Bsf* surfaces, const double* elen,
                                  const EdgeChain& line, int N, const int* band,
                                  const unsigned char* vmarks, const unsigned char* emarks, int m,
                                  int k, double emean, double linelen, int* flag, double* Y,
                                  double* L, int* countm, int* countk, int* map,
                                  LineSeparateWork* work);

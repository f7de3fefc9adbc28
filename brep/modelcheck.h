#pragma once
// Judging the result of binding: the geometric and topological checks of a bound model (every
// thing a loop list names exists; the loop lists chain through the line ends) with their error
// counts, and the quality measures of the run's trimmed surfaces (how far the loops reach beyond
// the control net, how far the loop curves lie from the surface), with the loop-closure test
// that the loop exchange uses too.
//
// Tables numbered from 1 (entry 0 unused). The checks read the model and write only the
// ModelInfo arrays (resized to the model's counts + 1 and cleared first); the measures read the
// trimmed surfaces (surface flags and trimmed surfaces hold numsurf + 1 entries) and write only
// the GeomInfoData arrays. A list entry with sign >= 1 starts at the start node of its line
// (linenode first entry) and ends at its end node; an entry with sign < 1 runs the other way.
// Of each tolerance pair only tol[0] (genpara.mintol) is read. Entries naming lines, nodes or
// surfaces outside the model's tables count as missing.
#include <vector>

#include "brep/model.h"
#include "bspline/records.h"

// Geometric check (trace number 26337): per flagged surface, an empty outer list ("lost_blop=",
// surface flagged, inner lists not read); per entry of the outer list and of every inner list a
// line without lineflag ("lost_newflg="), a line curve of degree 0 ("lost_newcurve="), a start
// node without nodeflag ("lost_nodflg=") and a partner surface that is not in the model
// ("lost_ksurf="), each line preceded by "isurf=" (and "ic=" for inner lists) and "icurve=";
// an empty inner list logs "lost_blop=" and "ic=". Per flagged line: no bound ("lost_lineid="),
// a start or end node 0 or without nodeflag ("lineid=", "lost_snode=" / "lost_enode="). The
// bound flags stay clear. Returns 0.
int srfit3BrepCheckRealModel(const ModelData& model, ModelInfo* info);

// Topological check (trace number 26337): per flagged surface with an outer list, every entry
// of its lists whose line has no lineflag flags the surface and the line, whose start node has
// no nodeflag flags the surface and the node; a list whose entries do not all start where the
// previous entry ends (the last entry before the first) flags the surface. Returns 0.
int srfit3BrepCheckTopoModel(const ModelData& model, ModelInfo* info);

// Runs the check and logs "errsurf=", "errline=", "errnode=" (and, geometric form only,
// "errbound=") with the number of every flagged item, then "errnum=" with their total, which
// is *nerr (trace number 26337). Returns the check's status (0).
int srfit3EvalGeomModelData(const ModelData& model, ModelInfo* info, int* nerr);
int srfit3EvalTopoModelData(const ModelData& model, ModelInfo* info, int* nerr);

// Centroid of the control net of s (the plain mean of its ncpu x ncpv points) and the largest
// distance from it to a control point (trace number 26881). A surface without points gives 0
// and the origin. Returns 0.
int srfit3CalcQrate1(const Bsf& s, double* radius, double centroid[3]);

// The largest distance from the centroid to a control point of the loop's model-space curves;
// 0 for a loop without curves (trace number 26882). Returns 0.
int srfit3CalcQrate2(const Blop& loop, const double centroid[3], double* reach);

// Closure of the loop of the n curves (trace number 26293): the gap between the last control
// point of each curve (the last curve's before the first) and the first control point of the
// next curve that has points; *open = 1 when a gap exceeds tol[0]; *maxgap the largest gap.
// Both 0 for n = 0 or when the last curve has no points. Returns 0.
int srfit3CheckCloseBlop2(int n, const Bcv* curves, const double tol[2], int* open, double* maxgap);

// Distance of the n curves from the base surface s (trace number 26388): each curve of s spans
// sampled at 8 s + 1 evenly spread parameters over its breakpoint range, each sample projected
// onto s (cagdProjPntBsfInit, then cagdProjPntBsf); samples whose evaluation or projection fails
// are left out. *mean and *maxdist over all measured samples (0 when none). Returns 0.
int srfit3CheckClosedBoundCurve(const Bsf& s, int n, const Bcv* curves, double* mean,
                                double* maxdist);

// Loop measure (trace number 26818): ave and maxd (resized to numsurf + 1, cleared) get per
// flagged surface ("isurf=") whose outer loop holds at least minnumcrv curves the mean and
// largest distance of its outer loop's curves from its base surface ("bpxerror=", "openflg="
// when the loop is open), raised by those of every inner loop ("ic=") of at least minnumcrv
// curves ("numcv=", "openflg=", "bpxerror="). Returns 0.
int srfit3EvalBlopSurface(int numsurf, const std::vector<unsigned char>& surfflags,
                          const std::vector<TrimSurface>& tbsf, int minnumcrv, const double tol[2],
                          std::vector<double>* ave, std::vector<double>* maxd);

// Quality record (trace number 26246): geom's three arrays resized to numsurf + 1 and cleared;
// qrate per flagged surface = (largest reach of its loops) / (control-net radius) when the radius
// exceeds 1e-5, else 0 ("qrate=" the whole array); the loop measure into avebperr and maxbperr
// and, when it returns 0, "avebperr=", "maxbperr=" and "sorted_maxbperr=" (maxbperr with entry 0
// sorted ascending). Returns the loop measure's status (0).
int srfit3EvalGeomData(int numsurf, const std::vector<unsigned char>& surfflags,
                       const std::vector<TrimSurface>& tbsf, int minnumcrv, const double tol[2],
                       GeomInfoData* geom);

#pragma once
// Geometric binding of the bounds that topological binding left unbound (binding levels 3 to 5):
// the one-sided comparison of two curves by samples, the mean gap of paired bounds, flex pairing
// of unbound bounds by mutual best match, loop joins of whole loops with the bounds of
// neighbouring surfaces, and the mean curve of two opposite curves of one line.
//
// Tables numbered from 1 (entry 0 unused): bound records, curve flags, bound curves and bound
// status hold numbound + 1 entries. tol is subpara.jointol, unitlen subpara.unitlen (the
// sampling length: a value of 0 or less, or not finite, is read as 1.0, its default, with one
// trace line "unitlen=" giving the value used).
#include <vector>

#include "brep/bindrec.h"
#include "bspline/records.h"
#include "topology/brep.h"

// Capacity of the items and of the joins of one loop in srfit3BrepBindGeomBlop.
constexpr int kBindBlopCap = 2048;

// Compares C1 with C2 (trace number 26555): int(L / unitlen) + 2 samples on each curve at equal
// parameter steps over its breakpoint range (L its control-polygon length); each sample of C1
// is bound when its smallest distance d to C2's samples is below tol. Outputs the mean of d and
// the share of bound samples over C1's samples; both 0 when either curve has degree 0 or no
// control points. Returns 0.
int srfit3BrepEvalPairCurve(const Bcv& c1, const Bcv& c2, double tol, double unitlen, double* gap,
                            double* rate);

// Mean gap of every paired bound (trace number 26246): for a bound with a curve, sides 2 and a
// partner with a curve, the mean gap of its curve against the partner's. Output sized
// numbound + 1, zeroed first. Returns 0.
int srfit3BrepEvalGeomBound(int numbound, const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, double tol, double unitlen,
                            const std::vector<BoundRecord>& recs, std::vector<double>* gaps);

// Flex pairing (trace number 26560) of the n listed bounds: each listed bound of sides other
// than 1 with a curve chooses, among the other such listed bounds, the one with a bound rate of
// at least 0.5 and the smallest mean gap (the first of equal gaps in list order wins); mutual
// choices become pairs (surface, bound, partner surface, partner bound) with their gaps.
// Candidates whose control-point boxes, each grown by tol, do not overlap lie nowhere within
// tol of each other (bound rate 0) and are not compared; prune = false compares them anyway
// (same result; kept for tests). Logs "numflex=", per bound "*msurf=", "*mbound=", "xsurf=",
// "xbound=" and its choice "msurf=", "mbound=", "ksurf=", "kbound=", "bindgap=", then
// "numbind=", "pair_mbound=", "pair_kbound=", "numpair=". Returns 0.
int srfit3BrepBindFlexBound(int n, const int* list, const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, const std::vector<BoundRecord>& recs,
                            double tol, double unitlen, int* npair, std::vector<BoundPair>* pairs,
                            std::vector<double>* gaps, bool prune = true);

// Loop joins of one loop (trace number 26560): the bounds of surface surf and loop loop (items)
// in ascending chord length (a bound without curve: chord 0) each take, when not done and of
// sides other than 1 with a curve, the nearest bound (bound rate at least 0.5, smallest mean
// gap) of a surface marked in nbrmarks (numsurf + 1 bytes) that is not done and of sides other
// than 1 with a curve; the first item without a candidate ends the search. Outputs the item
// count, the join count, the joins and their gaps. Logs "*msurf=", "*mblop=", "jointol=",
// "unitlen=", "numcv=", per item "mbound=", per join "ksurf=", "kbound=", "bindgap=",
// "bindrate=", then "numjoin=". Returns 0; 1 when the loop has more than kBindBlopCap bounds;
// 2 when a join beyond kBindBlopCap would be added.
int srfit3BrepBindGeomBlop(int surf, int loop, const std::vector<unsigned char>& nbrmarks,
                           double tol, double unitlen, int numbound,
                           const std::vector<unsigned char>& cflags, const std::vector<Bcv>& curves,
                           const std::vector<BoundRecord>& recs, int* ncrv, int* njoin,
                           std::vector<BoundPair>* joins, std::vector<double>* gaps);

// Geometric binding (trace number 26560) of the bounds of negative status: flex pairs within tol
// become partners (status 0; logs "numflex=", "**numpair=", "pairlen=", "numonly="); then each
// loop of a bound still unbound is joined as a whole with the bounds of its neighbouring
// surfaces when every bound of the loop found a join within tol (logs "*ibound=", "**numjoin=",
// "numcrv=", "bnum="). A loop whose join search fails (status 1 or 2) is left unchanged.
// Returns the status of the flex pairing (0).
int srfit3BrepBindGeomBound(const BrepModel& model, int numsurf, double tol, double unitlen,
                            int numbound, const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, std::vector<int>* status,
                            std::vector<BoundRecord>* recs);

// The mean curve of C1 and C2 (curves[0], curves[1]; C2 runs opposite to C1) (trace number
// 26234); tol[0] (genpara.mintol) is the end tolerance. kind 0 and no output when the ends
// are farther apart than tol[0]; kind 2 and copies when the control points coincide in
// reverse order; otherwise kind 1: out[0] the faired curve (larger degree, larger segment
// count s) through the 8 s + 1 midpoints of C1 and reversed C2 ("errlen=" the largest sample
// distance), out[1] the same curve flipped. out is released first. Returns 0; 1 when a curve
// has no control points or breakpoints (kind 0); or the status of cagdFairBcv, cagdCopyBcv or
// cagdFlipBcv (kind 0, out empty).
int srfit3CreMean2Curves(const Bcv curves[2], const double tol[2], int* kind, Bcv out[2]);

#pragma once
// Binding levels 3 and 4: the flagged trimmed surfaces are bound along the lines of the region
// topology (topological binding, node merges, geometric binding of what is left), the bound
// curves are moved onto the mean points of their nodes, one curve is made per line (the mean of
// a bound pair), and every surface whose bounds all found a fitting line curve gets its loops
// rebuilt from the line curves, so that neighbouring surfaces meet along identical curves.
// Level 3 maps each loop's curves onto its topology loop's lines, level 4 takes each curve's line
// and sign from the loop's attribute arrays. Neither builds a bound model.
//
// A line curve runs along its region-topology line: one made from a bound that runs against
// its line is turned round when stored. Tables numbered from 1 as in brep/bindrec.h.

#include <functional>
#include <vector>

#include "brep/bindrec.h"
#include "bspline/records.h"
#include "runtime/params.h"
#include "topology/brep.h"

// Binding level 3 / 4 (trace number 26560) of the run's numsurf trimmed surfaces (surfflags and
// tbsf numbered from 1). Logs, among others, "jointol=", "numbound=", "numzblop=", "numnode=",
// "unbind_surf=", "**numunnode=", per unbound bound "error_boundid=", "error_code=", "isurf=",
// "left=", "right=", "len=", "doc.unbind=", "error2_boundid=", "error2_code=", "doc.unbind2=",
// "slen_bound=", "elen_bound=", "slen2_bound=", "elen2_bound=", per failing surface
// "unform_surf=" with "lost_curve=", "slen_newcurve=" or "elen_newcurve=", "errr_surf=",
// "**numerrsurf=". Surfaces change only in the final exchange. Returns 0; 1 when the bound
// table overflows (nothing changed).
int superBrepTrimSurface3(const BrepModel& model, const GenParam& gen, const SubParam& sub,
                          int numsurf, const std::vector<unsigned char>& surfflags,
                          std::vector<TrimSurface>* tbsf);
int superBrepTrimSurface4(const BrepModel& model, const GenParam& gen, const SubParam& sub,
                          int numsurf, const std::vector<unsigned char>& surfflags,
                          std::vector<TrimSurface>* tbsf);

// The node passes of the drivers: countFailing() runs the node test and returns the number of
// failing surfaces (logged as "**numunnode="); while it falls and is not 0, merge() runs, at most
// 16 times. Returns the number of merges run.
int srfit3BrepRunNodePasses(int numsurf, const std::function<int()>& countFailing,
                            const std::function<void()>& merge);

// New node points (trace number 26560): the mean of the first control points of the bounds with
// a curve starting at a node and the last control points of those ending there; a node no curve
// end reaches keeps its point of nodepnt. *newpnt gets 3 (numnode + 1) doubles. Returns 0.
int srfit3BrepNewNodePoint4(int numnode, const std::vector<double>& nodepnt, int numbound,
                            const std::vector<BoundRecord>& recs,
                            const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, std::vector<double>* newpnt);

// Moves every bound curve onto the new points of its nodes (trace number 26560) with
// cagd2SimilarBcv. A bound whose nodes lie outside the table, or whose reshaping fails, keeps its
// curve (the failure logs "keep_boundid="). Returns 0.
int srfit3BrepNewCurve4(const std::vector<double>& newpnt, int numbound,
                        const std::vector<BoundRecord>& recs,
                        const std::vector<unsigned char>& cflags, std::vector<Bcv>* curves);

// One curve per line (trace number 26560): for each bound in record order not yet done with a
// curve, the mean curve with its partner (srfit3CreMean2Curves with tol; a copy of the bound's
// curve when their ends lie too far apart; nothing when the mean fails), or a copy of its curve
// when it has no partner with a curve; turned round when the bound runs against its line. A line
// reached by several unpaired bounds keeps the last one's curve; a line curve of degree below 1
// loses its flag. Outputs sized numline + 1 and cleared first. Returns 0.
int srfit3BrepBindNewCurve4(int numbound, const std::vector<BoundRecord>& recs,
                            const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, const double tol[2], int numline,
                            std::vector<unsigned char>* lflags, std::vector<Bcv>* lcurves);

// Rebuilds the loops of every flagged surface with error 0 whose outer loop has curves from its
// bounds' line curves (trace number 26560): along the line for a bound of sign +1, turned round
// otherwise, in record order per loop (records of loop 1 the outer loop, loop k + 2 the inner
// loop at position k). Returns 0.
int srfit3BrepExchangeTrimSurface4(int numbound, const std::vector<BoundRecord>& recs,
                                   const std::vector<unsigned char>& lflags,
                                   const std::vector<Bcv>& lcurves, int numsurf,
                                   const std::vector<unsigned char>& surfflags,
                                   const std::vector<int>& errors, std::vector<TrimSurface>* tbsf);

// The records 1..n of each surface 1..numsurf in record order, surfOf(i) giving record i's
// surface (records of other surfaces are left out). One pass over the table.
std::vector<std::vector<int>> srfit3BrepRecordsBySurf(int n, int numsurf,
                                                      const std::function<int(int)>& surfOf);

// The loop exchange shared by binding levels 2 to 4: every flagged surface with error 0 whose
// outer loop has curves is rebuilt (srfit3BrepRebuildTrimSurface) from the curves that
// collect(surface, loop, list) gathers for loop 1 (the outer loop) and for each inner loop with
// curves: loop k + 2 for the inner loop at position k, or, with countInner, 2, 3, ... counting
// only the inner loops with curves. A surface whose outer loop gathers fewer than two curves is
// left as it was. Returns 0.
int srfit3BrepExchangeLoops(int numsurf, const std::vector<unsigned char>& surfflags,
                            const std::vector<int>& errors, bool countInner,
                            const std::function<void(int, int, std::vector<Bcv>*)>& collect,
                            std::vector<TrimSurface>* tbsf);

// The rebuild shared by binding levels 2 to 4: a new outer loop from the curves in `outer` and a
// new inner loop from every list of `inner` with two curves or more (lists with fewer are
// neither built nor counted), each closed with cagdGenCloseBlop (zeroed attribute arrays), the
// base copied and oriented with srfitGenOrientTrimSurf into a new record that replaces *t only
// on success. The curves are consumed. Returns 0 when *t was replaced; 1 when outer holds fewer
// than two curves; otherwise the failing step's status (*t unchanged, logged as "keep_surf=").
int srfit3BrepRebuildTrimSurface(int surf, std::vector<Bcv>* outer,
                                 std::vector<std::vector<Bcv>>* inner, TrimSurface* t);

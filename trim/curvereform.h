#pragma once
// Reform passes over the trim loops: the cross step of the trim-loop optimisation removes
// self-crossings from the boundary loops of the trimmed surfaces. A pass walks every flagged
// trimmed surface, its outer loop and then its inner loops; for each loop it closes a working
// copy, tests it for crossings (trim/crossing.h), hands the confirmed crossing pairs to a reform
// method (trim/crossreform.h), compacts and closes the reworked curves, writes them back and
// records the outcome in a per-loop mark. Passes 1 to 4 use methods 31 to 34; pass 5 repeats
// method 34 on the loops still crossing, at most three times; the trim-loop optimisation stage
// chooses the passes by subpara.crosslevel (app/optmzstage.h). The passes read the region frames
// of the simple-surface table (surface/simplesurf.h), a sideways read of the surface stage's
// table that the polygon test needs.
//
// Common arguments:
// - nsurf, flags (nsurf + 1 entries), tbsf (nsurf + 1 trimmed surfaces, changed in place): only
//   flagged surfaces within all three bounds are handled.
// - simple: surface isurf takes the origin and first two axes of region isurf's frame for the
//   polygon test; a surface without a frame there fails its loops' polygon test.
// - tol: the tolerance pair, tol[0] = genpara.mintol (loop closing, crossing tests, methods).
// - lineflags: one entry per topology line 1 .. numline (entry 0 unused), zeroed by the caller;
//   the line of every curve a reform deletes gets -1. A line id outside 1 .. numline is not
//   written; the trace line "lineflags_outside=" names it.
// - xblops: the mark of every loop by its running number (entry 0 unused), zeroed once by the
//   caller and shared by the passes of one stage. Running numbers count the loops of the flagged
//   surfaces from 1: per surface its outer loop (when it has one), then its inner loops, whether
//   a loop is processed or not. A number outside the array is not written ("xblops_outside=")
//   and reads as mark 0.
// Marks: 0 not examined or no crossing of the control polygons; 1 the control polygons cross but
// the confirmed test found nothing; 2 crossings reformed and the loop no longer crosses; 3
// confirmed crossings remain.
//
// A loop the pass writes back holds only its kept curves, closed, each with para = its curve's
// first and last breakpoint; its present attribute arrays hold the kept curves' entries in order
// (absent ones stay absent), n3d is the kept count, the surplus slots are released, and its
// parameter-space curves are released (nuv 0) for the stage to rebuild. A loop with fewer than
// three curves is not processed (passes 1 to 4 then pass over the whole surface when it is the
// outer loop); a failure on the outer loop passes over the rest of the surface, on an inner loop
// that loop only; a reform that would leave no curve counts as a failure. Loops not written keep
// their state. Trace number 26337; every pass returns 0.
#include <vector>

#include "bspline/records.h"
#include "surface/simplesurf.h"

// Pass 1: method 31 (smoothing, then target fitting). Trace lines per loop "openflg=",
// "*xross_surf=", "outer_loop=" or "inner_loop=", "numxrs=", "*reform_surf=", "numxrs4=",
// "numreform=", "**compact=", "numcv=", "numnewcrv="; summary "isurf=", "outer=" or "inner=",
// "xblops=" per marked loop and "*cnum=" (marks above 0), "*znum=" (2 or 3), "*xnum=" (3).
int superReformTrimCurve1(int nsurf, const std::vector<unsigned char>& flags,
                          std::vector<TrimSurface>* tbsf, const SimpleSurface& simple,
                          const double tol[2], std::vector<int>* lineflags,
                          std::vector<int>* xblops);

// Pass 2: as pass 1 with method 32 (cutting at the crossing, length tolerance 1.0).
int superReformTrimCurve2(int nsurf, const std::vector<unsigned char>& flags,
                          std::vector<TrimSurface>* tbsf, const SimpleSurface& simple,
                          const double tol[2], std::vector<int>* lineflags,
                          std::vector<int>* xblops);

// Pass 3: as pass 1 with method 33 (deleting an end curve, then the whole run).
int superReformTrimCurve3(int nsurf, const std::vector<unsigned char>& flags,
                          std::vector<TrimSurface>* tbsf, const SimpleSurface& simple,
                          const double tol[2], std::vector<int>* lineflags,
                          std::vector<int>* xblops);

// Pass 4: as pass 1 with method 34 (smoothing a self-crossing curve, deleting the run).
int superReformTrimCurve4(int nsurf, const std::vector<unsigned char>& flags,
                          std::vector<TrimSurface>* tbsf, const SimpleSurface& simple,
                          const double tol[2], std::vector<int>* lineflags,
                          std::vector<int>* xblops);

// Pass 5: when some loop is marked 3, up to three runs of srfit3ReformTrimCurve5 ("loop=" the
// run, then "*cnum=", "*znum=", "*xnum="), stopping once no loop is marked 3. Writes nothing when
// no loop is marked 3.
int superReformTrimCurve5(int nsurf, const std::vector<unsigned char>& flags,
                          std::vector<TrimSurface>* tbsf, const double tol[2],
                          std::vector<int>* lineflags, std::vector<int>* xblops);

// One run of pass 5: every loop marked 3 with at least three curves is closed, tested by the
// confirmed test only ("*xross_surf=", "outer_loop=" or "inner_loop=") and reformed by method
// 34; a clean re-check marks it 2. A surface whose outer loop is not taken still has its inner
// loops examined. No summary.
int srfit3ReformTrimCurve5(int nsurf, const std::vector<unsigned char>& flags,
                           std::vector<TrimSurface>* tbsf, const double tol[2],
                           std::vector<int>* lineflags, std::vector<int>* xblops);

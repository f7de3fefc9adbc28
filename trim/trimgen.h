#pragma once
// The trimmed-surface stage: turns the region topology into the run's trimmed surfaces. For every
// face that carries a surface it builds the outer and inner loops from the curves of the face's
// boundary lines and creates the face's TrimSurface (srfitGenOrientTrimSurf, trim/orient.h).
// Very short boundary lines are removed first: the end nodes of a group of them are pulled to one
// common point, the short lines leave every loop, and the neighbouring curves are stretched onto
// the common point.
//
// Three variants, chosen by the stage driver from sys.reformflg:
//   superGenTrimSurface2 (below 3): loops without attribute arrays (all zero), empty slots
//     compacted away, model-space curves only;
//   superGenTrimSurface3 (3): loops with their attribute arrays, collapsed curves dropped;
//   superGenTrimSurface4 (4, 5): as 3, and loops with fewer than minnumcrv curves dropped, the
//     others faired (short detours removed) under bloptol.
//
// Arrays numbered from 1 (entry 0 unused): surface flags, codes and trimmed surfaces hold at least
// face count + 1 entries. Tolerance pair tol: tol[0] genpara.mintol, tol[1] genpara.minang.
// The region topology is read, never changed.
#include <vector>

#include "bspline/records.h"
#include "topology/brep.h"

// Per-face result codes of the generators; a later code overwrites an earlier one.
enum TrimErrorCode : int {
    kTrimFaceOk = 0,
    kTrimOuterNotClosed = 3,  // the outer loop could not be closed (the face is given up)
    kTrimOuterBadLoop = 4,    // the outer loop failed the loop check
    kTrimOuterTooSmall = 5,   // the outer loop encloses less than mintol squared
    kTrimInnerNotClosed = 8,  // an inner loop could not be closed (it is left out)
    kTrimInnerBadLoop = 9,    // an inner loop failed the loop check (it is left out)
};

// The generators (trace number 26225). model: the region topology; minicrv: the short-curve
// length; tol: the tolerance pair; bloptol, minnumcrv (variant 4): the fairing tolerance and the
// least curve count of a loop. Outputs: *numsurf = the face count; codes and surfflags zeroed
// over entries 0 .. face count, then code and flag 1 per face that got its trimmed surface in
// tbsf (entries of other faces are not touched, or hold a failed creation's partial record).
// Trace lines "minicrv=", "minnumcrv=" (4), "nummini=", per face "isurf=", "numblop=",
// "tlopid=", "numlinz=", "numline=", "retn_2dcrv=" (2), "numcrv=" (2, 4), "***outerrflg=",
// "errflg_3=" .. "errflg_9=", "numinlop=" (4), "gen_isurf="; "errnum=", "numgap=" (2, 3).
// Returns 0; 1 when a group of short lines exceeds 257 nodes or lines (nothing built);
// 2 when an array holds fewer than face count + 1 entries (nothing written).
int superGenTrimSurface2(const BrepModel& model, double minicrv, const double tol[2], int* numsurf,
                         std::vector<int>* codes, std::vector<unsigned char>* surfflags,
                         std::vector<TrimSurface>* tbsf);
int superGenTrimSurface3(const BrepModel& model, double minicrv, const double tol[2], int* numsurf,
                         std::vector<int>* codes, std::vector<unsigned char>* surfflags,
                         std::vector<TrimSurface>* tbsf);
int superGenTrimSurface4(const BrepModel& model, double minicrv, const double tol[2],
                         double bloptol, int minnumcrv, int* numsurf, std::vector<int>* codes,
                         std::vector<unsigned char>* surfflags, std::vector<TrimSurface>* tbsf);

// Groups the short lines (trace number 26225). A line is short when its curve is missing, of
// degree 0, or its control polygon is at most minicrv long; a line without a usable curve is
// marked at once. The end nodes of short lines are grouped through short lines (the lowest marked
// node seeds the next group); a group of at least two nodes and one line whose node points
// (the curve ends, the highest-numbered line winning) all lie within minicrv of their mean is
// accepted: its lines are marked, its nodes marked and moved to the mean. Outputs, sized and
// zeroed here: linemarks (line count + 1), nodemarks (node count + 1), nodepoints (3 per node,
// node count + 1). Trace lines "numxnod=", "groupid=", "numxnode=". Returns 0; 1 when a group
// would grow beyond 257 nodes or 257 lines.
int superExtraMiniTrimCurve(const BrepModel& model, double minicrv,
                            std::vector<unsigned char>* linemarks,
                            std::vector<unsigned char>* nodemarks, std::vector<double>* nodepoints);

// Moves the model-space curves whose flag is set, in order, to the front of curves; a
// parameter-space curve moves along to the same new place when its own flag is set (its place
// stays empty otherwise). Every other entry is released. *nnew = the number kept; the flags are
// not rewritten (trace number 26298). Returns 0.
int srfit3CompactCloseBlop1(int n, int* nnew, const unsigned char* uvflag, Bcv* uvcurves,
                            const unsigned char* flag, Bcv* curves);

// The parameter-space curves on s of the n model-space curves whose flag is set and whose first
// control point lies at least tol[0] from their control point at index nsgm
// (cagd2OnSrfProjUVbcv with tolerance tol[0]); uvflag and uvcurves (n entries each) are cleared
// and receive the curves made. Consecutive slots that both hold a parameter-space curve then
// share their joint, moved to its midpoint (the last slot followed by the first). Trace number
// 26291. Returns 0.
int srfit3GenUVlop(const Bsf& s, int n, const unsigned char* flag, const Bcv* curves,
                   const double tol[2], unsigned char* uvflag, Bcv* uvcurves);

// Fairs a new loop (trace number 26337): gathers the slots whose flag is set with their five
// attributes, takes the curves that the flat-joint selection (srfit3FairBlop3 with bloptol)
// keeps, and writes them in order with their attributes into the n-entry output arrays; *nnew =
// the number kept. Returns the status of srfit3FairBlop3 (0).
int srfit3FairNewBlop(int n, const unsigned char* flag, const int* sense, const int* line,
                      const int* node, const int* bound, const int* partner, const Bcv* curves,
                      double bloptol, int* nnew, int* nsense, int* nline, int* nnode, int* nbound,
                      int* npartner, Bcv* ncurves);

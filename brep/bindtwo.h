#pragma once
// Binding level 2: binds the flagged trimmed surfaces without the region topology's lines.
// Every model-space loop curve becomes a bound whose ends snap to the nearest topology node; the
// node points move to the running mean of the ends that snapped to them; each curve is moved
// onto its new node points; two bounds joining the same two nodes in opposite directions become
// partners and share the mean of their curves; each surface's loops are rebuilt from the new
// curves. The topology serves only for its nodes and for a check that each loop borders the
// same neighbours as its topology loop. Tables numbered from 1, entry 0 unused.

#include <vector>

#include "bspline/records.h"
#include "runtime/params.h"
#include "topology/brep.h"

// A bound of level 2: its nodes, surface and loop (1 the outer loop; the inner loops that have
// curves 2, 3, ... in their order).
struct InitBound2 {
    int snode = 0;
    int enode = 0;
    int surf = 0;
    int loop = 0;
};

// A new bound: an initial bound kept for its loop, with its partner.
struct NewBound2 {
    int snode = 0;
    int enode = 0;
    int surf = 0;
    int loop = 0;
    int ksurf = 0;   // partner surface; 0 none
    int kbound = 0;  // partner new bound; 0 none
};

// A loop whose neighbours differ from its topology loop's: surface, loop, and the number of
// surfaces that border it on one side of the check only.
struct LoopCheckEntry {
    int surf = 0;
    int loop = 0;
    int count = 0;
};

// Binding level 2 (trace number 26560) of the run's numsurf trimmed surfaces. Logs "jointol=",
// "numcurve=", "numzblop=", "numnode=", "numbound=", "slen_bound=", "elen_bound=", the new
// bounds' chains ("isurf=", "iblop=", "ncurve=", "**error=" "noloop"), the pairs ("mbound="),
// the neighbour check ("numerror=", "error_surf=", "error_blop=", "errcode="), per failing slot
// "++isurf=" with "slen_newbound=", "elen_newbound=" or "iblop=" and "lost_curve=". Surfaces change
// only in the final exchange. Returns 0; 1 when the bound table overflows (nothing changed).
int superBrepTrimSurface2(const BrepModel& model, const GenParam& gen, const SubParam& sub,
                          int numsurf, const std::vector<unsigned char>& surfflags,
                          std::vector<TrimSurface>* tbsf);

// The bounds and new node points (trace number 26560): for each flagged surface whose outer loop
// has curves, each curve of degree not 0 of the outer loop and of the inner loops with curves
// becomes a bound with a copy of the curve, each end snapped to the nearest topology node (the
// first of equal distances) whose new point becomes the running mean of the ends reaching it (a
// node no end reaches stays at (0, 0, 0)). A bound whose copy fails keeps nodes 0. Outputs:
// node use counts and new points (numnode + 1), loop count per surface (numsurf + 1), the bound
// count, the table and curves (capacity entries). Returns 0; 1 when the count reaches capacity.
int srfit3BrepInitCurve2(const BrepModel& model, int numsurf,
                         const std::vector<unsigned char>& surfflags,
                         const std::vector<TrimSurface>& tbsf, int numnode,
                         std::vector<int>* nodeuse, std::vector<double>* newpnt,
                         std::vector<int>* loopcount, int capacity, int* nbound,
                         std::vector<InitBound2>* init, std::vector<Bcv>* curves);

// The new bounds (trace number 26560): per flagged surface and loop, the bounds whose ends lie on
// two nodes, when they chain cyclically (else "noloop" and none), each with its curve moved onto
// its new node points. Outputs sized nbound + 1 (slots no new bound fills stay zero). Returns 0.
int srfit3BrepNewCurve2(int numsurf, const std::vector<unsigned char>& surfflags,
                        const std::vector<int>& loopcount, const std::vector<double>& newpnt,
                        int nbound, const std::vector<InitBound2>& init,
                        const std::vector<Bcv>& curves, std::vector<NewBound2>* newb,
                        std::vector<unsigned char>* nflags, std::vector<Bcv>* ncurves);

// Partners and mean curves (trace number 26560): each new bound with a curve not yet done takes
// the first new bound running between the same nodes the other way as partner; the two curves
// are replaced by their mean (srfit3CreMean2Curves with tol) when it can be made. Returns 0.
int srfit3BrepBindNewCurve2(int nbound, std::vector<NewBound2>* newb, const double tol[2],
                            const std::vector<unsigned char>& nflags, std::vector<Bcv>* ncurves);

// The neighbour check (trace number 26560): per flagged topology face and loop, the partner
// surfaces of its new bounds against the faces across its topology loop's lines, both without
// pieces whose node points lie less than 5.0 apart ("minlen="). Logs "check_surf=",
// "check_blop=", "check_newblop=" per differing loop. Returns 0.
int srfit3BrepCheckBindSurf2(const BrepModel& model, int numsurf, const std::vector<double>& newpnt,
                             int nbound, const std::vector<NewBound2>& newb, int* nent,
                             std::vector<LoopCheckEntry>* entries);

// Rebuilds the loops of every flagged surface with error 0 whose outer loop has curves from the
// new curves of its new bounds (trace number 26560), through srfit3BrepRebuildTrimSurface.
// Returns 0.
int srfit3BrepExchangeTrimSurface(int nbound, const std::vector<NewBound2>& newb,
                                  const std::vector<unsigned char>& nflags,
                                  const std::vector<Bcv>& ncurves, int numsurf,
                                  const std::vector<unsigned char>& surfflags,
                                  const std::vector<int>& errors, std::vector<TrimSurface>* tbsf);

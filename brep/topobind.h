#pragma once
// Topological binding of the trimmed surfaces (binding levels 3 to 5): node use counts and node
// points, the initial bounds of every loop from a curve map with the loop's node chain closed,
// the pairing of the bounds of each line, the node test and the node merge, the bound curves
// and the status of every bound.
//
// Tables numbered from 1 (entry 0 unused): surface flags and trimmed surfaces hold at least
// numsurf + 1 entries, the bound table numbound + 1, node arrays numnode + 1 (points 3 per
// node). The region topology and the trimmed surfaces are read, never changed. Sideways call:
// the bounds are made from the trimmed surfaces of trim/ (read through bspline/ records only).
#include <vector>

#include "brep/bindrec.h"
#include "bspline/records.h"
#include "topology/brep.h"

// Node use counts and node points (trace number 26560). For every flagged surface i, every loop
// of region-topology face i and every line of it, both end nodes of the line get one use. The
// points are the topology's node points, nodes 1 to numnode. Outputs sized numnode + 1 (points
// 3 (numnode + 1)) and zeroed first. Lines or nodes outside the topology's tables are skipped.
// Returns 0.
int srfit3BrepInitNodePoint4(const BrepModel& model, int numsurf,
                             const std::vector<unsigned char>& surfflags, int numnode,
                             std::vector<int>* nodeuse, std::vector<double>* nodepnt);

// Positional map of one loop (trace number 26555): curve j (degree not 0) takes line j of the
// topology loop `loopno` with its sense. Curves past the loop's line count get no entry.
// Returns the entries in loop order.
std::vector<CurveMapEntry> srfit3BrepCurveMap1(const BrepModel& model, int loopno,
                                               const Blop& blop);

// Attribute map of one loop (trace number 26555): curve l (degree not 0) takes the line and
// sign of the loop's attribute arrays at l. A curve of sign 0 gets no entry and one trace line
// "sign0_curve="; a curve whose line lies outside the topology gets none either, and a loop
// without attribute arrays maps to nothing. Returns the entries in loop order.
std::vector<CurveMapEntry> srfit3BrepCurveMap(const BrepModel& model, const Blop& blop);

// Nearest-end map of one loop (trace number 26555): the loop of face `surf` at position `pos`
// (0 outer, k + 1 inner k). Each curve in order takes, among the unused line positions e - 2 ..
// e + 2 (cyclic; e the position after the last one taken, from 0) whose line has a curve, the
// one whose curve (flipped for sense -1) has the nearest ends (the first of equal sums wins).
// A curve without a candidate empties the whole map. Returns 0 (also for an empty map).
int srfit3BrepCurveMap2(const BrepModel& model, int surf, int pos, const Blop& blop, int* nent,
                        std::vector<CurveMapEntry>* ent);

// Closes the node chain of one loop's map in place (trace number 26555): where the previous
// entry's end node differs from an entry's start node, the node with the larger use count wins
// (ties to the previous end node). Each repair logs "unclose_snode=", "unclose_enode=",
// "unclose_len=". Returns 0.
int srfit3BrepCloseBound(const std::vector<int>& nodeuse, const std::vector<double>& nodepnt,
                         int nent, std::vector<CurveMapEntry>* ent);

// Initial bounds (trace number 26560): level 3 maps a loop by position when its curve count
// equals its topology loop's line count, else by nearest ends; level 4 maps every loop by its
// attribute arrays. Each map's chain is closed and its entries appended as records (loop 1 for
// the outer loop, k + 2 for inner loop k). A surface takes part when its loop count equals the
// face's and its outer loop has curves and the face's first loop lines ("numlin="); "isurf=",
// "numcv=", "numlin=" precede a nearest-end map. The table is resized to numbound + 1 and
// zeroed first. Returns 0; 1 when the records would pass numbound (the table then holds the
// records made so far).
int srfit3BrepGenInitBound3(const BrepModel& model, int numsurf,
                            const std::vector<unsigned char>& surfflags,
                            const std::vector<TrimSurface>& tbsf, const std::vector<int>& nodeuse,
                            const std::vector<double>& nodepnt, int numbound,
                            std::vector<BoundRecord>* recs);
int srfit3BrepGenInitBound4(const BrepModel& model, int numsurf,
                            const std::vector<unsigned char>& surfflags,
                            const std::vector<TrimSurface>& tbsf, const std::vector<int>& nodeuse,
                            const std::vector<double>& nodepnt, int numbound,
                            std::vector<BoundRecord>* recs);

// Pairs the bounds of each line (trace number 26560). The first four records of a line are
// listed (later ones keep sides 0). A line with a face on one side gives its records sides 1
// and no partner; a line between two faces gives them sides 2, and its two records become
// partners when there are exactly two and their surfaces are the line's two faces. Returns 0.
int srfit3BrepBindTopoBound(const BrepModel& model, int numbound, std::vector<BoundRecord>* recs);

// Node test (trace number 26560): flags (numsurf + 1, zeroed first) the surface of every bound
// of sides 2 whose nodes disagree with its partner's (record 0 when none; logs "pairing"
// "not_start_end" with "mbound=", "kbound=", "snode1=", "enode1=", "snode2=", "enode2=",
// "slen=", "elen=") and every flagged surface with a loop whose bound nodes do not chain (logs
// "closing" "not_closed", "isurf=", "iblop="). Returns 0.
int srfit3BrepEvalTopoNode(const BrepModel& model, int numsurf,
                           const std::vector<unsigned char>& surfflags,
                           const std::vector<double>& nodepnt, int numbound,
                           const std::vector<BoundRecord>& recs, std::vector<int>* nodeflags);

// Node merge (trace number 26560): collects the disagreeing node pairs of bounds of sides 2 and
// their partners ("slen=", "elen=", "numpair="), sends every node of a pair to the lowest
// marked node it is paired with (one level deep per call) and rewrites the start and end nodes
// of every record. Pairs with node 0 or a node outside 1..numnode change no node. Returns 0.
int srfit3BrepBindTopoNode(int numnode, const std::vector<double>& nodepnt, int numbound,
                           std::vector<BoundRecord>* recs);

// Bound curves (trace number 26560): a deep copy of each record's model-space loop curve (the
// whole curve; the loop-curve interval is not carried). Outputs sized numbound + 1 and zeroed
// first; the flag is 1 when the copy succeeded (a record naming no curve gets flag 0). Returns 0.
int srfit3BrepInitCurve4(const std::vector<TrimSurface>& tbsf, int numbound,
                         const std::vector<BoundRecord>& recs, std::vector<unsigned char>* cflags,
                         std::vector<Bcv>* curves);

// Bound status (trace number 26246), numbound + 1 entries: -2 for sides 2 without partner, -1
// for a partner on a line that is not two-faced, else 0. Returns 0.
int srfit3BrepEvalTopoBound(int numbound, const std::vector<BoundRecord>& recs,
                            std::vector<int>* status);

#pragma once
// Binding level 5: the trimmed surfaces of neighbouring faces are made to share one curve per
// boundary line and the result is recorded as a bound model (surfaces with their loop lists,
// lines, bounds, nodes). The driver binds every model-space loop curve as a bound to its
// region-topology line, pairs the bounds of each line and repairs the node chains (the shared
// steps of brep/topobind.h and brep/geombind.h), gives every node a new point and every line one
// curve moved onto those points, writes the model, checks it (brep/modelcheck.h) and replaces
// the loops of every trimmed surface by the line curves (brep/loopexchange.h).
//
// Line direction: a line's curve and its linenode always run along its region-topology line.
// They come from the line's bound of sign +1 (the pair's bound on the line's left face); when
// the bound they come from runs against the line (no pair, or the left face has no bound), its
// curve is turned round and its nodes swapped.
//
// Tables numbered from 1 (entry 0 unused): surface flags and trimmed surfaces hold numsurf + 1
// entries, the bound table and its companions numbound + 1, node arrays numnode + 1 (points 3
// per node), line arrays numline + 1 (line nodes 2 per line). Sideways calls: the region
// topology (topology/brep.h) is read, never changed; the loops are rebuilt through the trim
// stage's constructor.
#include <vector>

#include "brep/bindrec.h"
#include "brep/model.h"
#include "bspline/records.h"
#include "runtime/params.h"
#include "topology/brep.h"

// Allocates the bound model of the region topology (trace number 30188): counts the loops,
// lines and nodes of the topology and allocates through the count form of srfit3AlcModelData.
// Returns its status.
int srfit3AlcModelData(const BrepModel& topo, int numsurf,
                       const std::vector<unsigned char>& surfflags,
                       const std::vector<TrimSurface>& tbsf, ModelData* model);

// The driver (trace number 26560). gen: mintol, minang, minicrv2, minnumcrv; sub: joinlevel,
// jointol, unitlen. model: allocated for this topology and these surfaces (srfit3AlcModelData);
// filled. tbsf: the loops of every listed surface replaced. Returns 0; 1 when the bound records
// would pass numbound; 9 when the model's counts do not fit the topology and the surfaces, or
// the surface tables are shorter than numsurf + 1 (nothing changed); or the first non-zero
// status of a shared step.
int superBrepTrimSurface5(const BrepModel& topo, const GenParam& gen, const SubParam& sub,
                          int numsurf, const std::vector<unsigned char>& surfflags,
                          std::vector<TrimSurface>* tbsf, ModelData* model);

// Node map (trace number 26560): identity, except that a region-topology line used by a loop of
// a flagged surface's face but carried by no model-space loop curve of a flagged trimmed surface
// merges its end nodes: the node with fewer uses goes into the other (the start node on a tie;
// "len=" their distance). One level deep: a node is mapped directly, never through a chain.
// Logs "unuse=" with the number of such lines. map sized numnode + 1. Returns 0.
int srfit3BrepCalcExNode(const BrepModel& topo, int numsurf,
                         const std::vector<unsigned char>& surfflags,
                         const std::vector<TrimSurface>& tbsf, int numnode,
                         const std::vector<int>& nodeuse, const std::vector<double>& nodepnt,
                         std::vector<int>* nodemap);

// Initial bounds (trace number 26560): per flagged surface whose trimmed outer loop has curves
// and whose face's first loop has lines, the outer loop (loop 1) and every inner loop m with
// curves whose face loop m + 1 has lines (loop m + 2) mapped by their attribute arrays
// (srfit3BrepCurveMap), their nodes sent once through the node map, their chain closed and
// appended as records. The table is resized to numbound + 1 and zeroed first. Returns 0; 1 when
// a record would pass numbound.
int srfit3BrepGenInitBound5(const BrepModel& topo, int numsurf,
                            const std::vector<unsigned char>& surfflags,
                            const std::vector<TrimSurface>& tbsf, const std::vector<int>& nodeuse,
                            const std::vector<int>& nodemap, const std::vector<double>& nodepnt,
                            int numbound, std::vector<BoundRecord>* recs);

// Node passes (trace number 26560): at most 8 rounds of the node test ("unbind_node=" per
// surface, "**numunnode=" their number k), stopping when k is 0 or not below the previous k
// (numsurf + 1 at first), else merging the disagreeing nodes. Returns 0 or the status of a pass.
int srfit3BrepBindTopoBoundNod(const BrepModel& topo, int numsurf,
                               const std::vector<unsigned char>& surfflags, int numnode,
                               const std::vector<double>& nodepnt, int numbound,
                               std::vector<BoundRecord>* recs);

// New node points (trace number 26560): every node 1..numnode gets nodeflag 1 and the mean of
// the bound curve ends on it (first control point on the start node, last on the end node), or
// its region-topology point when no curve ends there. nodeflag and nodepoint are resized to
// numnode + 1 (points 3 per node). Returns 0.
int srfit3BrepNewNodePoint5(int numnode, const std::vector<double>& nodepnt, int numbound,
                            const std::vector<BoundRecord>& recs,
                            const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, std::vector<unsigned char>* nodeflag,
                            std::vector<double>* nodepoint);

// Curves onto the nodes (trace number 26560): each bound curve whose two nodes are flagged is
// replaced by cagd2SimilarBcv(curve, start node point, end node point); when that fails the
// bound keeps its curve ("keep_boundcurve=" the bound). Returns 0.
int srfit3BrepNewCurve5(const std::vector<unsigned char>& nodeflag,
                        const std::vector<double>& nodepoint, int numbound,
                        const std::vector<BoundRecord>& recs,
                        const std::vector<unsigned char>& cflags, std::vector<Bcv>* curves);

// Line curves (trace number 26560): lineflag, linenode and linecurve resized to numline + 1 and
// cleared; per bound in ascending order that is not done and has a curve: a pair of bounds with
// curves gives its line the mean curve of the two (srfit3CreMean2Curves; the sign +1 bound's
// curve unaveraged when its control polygon is shorter than minicrv2 or no mean is made); a
// bound without such a partner gives its line its own curve (a later one overwriting an earlier
// one). The line runs along its region-topology line (see the header). A line left without a
// curve of degree 1 or more gets lineflag 0. Returns 0.
int srfit3BrepBindNewCurve5(int numbound, const std::vector<BoundRecord>& recs,
                            const std::vector<unsigned char>& cflags,
                            const std::vector<Bcv>& curves, double minicrv2, const double tol[2],
                            int numline, std::vector<unsigned char>* lineflag,
                            std::vector<int>* linenode, std::vector<Bcv>* linecurve);

// Lines left without a curve (trace number 26560): a bound whose line has lineflag 0 and that
// has a curve ("*lost_bound=", "crvlen=" the distance of its nodes) gives the line its curve
// moved onto the node points (turned round for sign <= 0, so the line runs from its own start
// node to its own end node), unless the nodes lie closer than tol[0]; then lineflag 1 and
// "msurf=", "lineid=", "sign=", "kbound=", "ends=". Returns 0.
int srfit3BrepInterNewCurve4(const std::vector<double>& nodepoint, int numbound,
                             const std::vector<BoundRecord>& recs,
                             const std::vector<unsigned char>& cflags,
                             const std::vector<Bcv>& curves, const double tol[2],
                             std::vector<unsigned char>* lineflag, std::vector<int>* linenode,
                             std::vector<Bcv>* linecurve);

// Reshaping line curves that reach too far (trace number 26560): per flagged surface of
// control-net radius r > 1e-5, a line of one of its bounds whose curve reaches at least 2 r
// from the net's centroid ("qrate=", "len=") becomes the straight line between its ends (kept
// as it is when the ends coincide). Returns 0.
int srfit3BrepReformNewCurve4(int numsurf, const std::vector<unsigned char>& surfflags,
                              const std::vector<TrimSurface>& tbsf, int numbound,
                              const std::vector<BoundRecord>& recs, std::vector<Bcv>* linecurve);

// Loop lists of the model (trace number 26560): surfflag 1 per flagged surface; the outer list
// from its loop-1 records in record order whose line has lineflag 1, the inner lists likewise
// (ninner the trimmed surface's inner-loop count; a loop without curves keeps an empty list);
// then lineuse and linebound from the lists, surface by surface, at most two per line.
// Returns 0.
int srfit3BrepGenNewModel(int numbound, const std::vector<BoundRecord>& recs, int numsurf,
                          const std::vector<unsigned char>& surfflags,
                          const std::vector<TrimSurface>& tbsf, ModelData* model);

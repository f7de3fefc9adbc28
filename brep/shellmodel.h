#pragma once
// The faired shell model: a second bound model built from the bound model of binding level 5
// and the run's current trimmed surfaces, after later loop repairs removed the curves of some
// lines (the deleted lines). The end nodes of deleted lines are merged into one node per
// connected group, lines that shrink to one node are dropped, the loop lists lose the dropped
// lines, the nodes get new points from the current loop curves and every line gets one new
// curve made from the current curves of its bounds, moved onto the node points and averaged.
// Every line curve runs from the line's start node to its end node.
//
// Tables numbered from 1 (entry 0 unused): surface flags and trimmed surfaces hold numsurf + 1
// entries, deleted-line and short-line marks numline + 1 (1 marks a line), the node map
// numnode + 1 (the node each node is merged into), bound tables numbound + 1. Of each tolerance
// pair only tol[0] (genpara.mintol) is read. The trimmed loops are read through their five
// attribute arrays (sense, line, start node, bound, partner); a missing entry reads as 0.
#include <vector>

#include "brep/bindrec.h"
#include "brep/model.h"
#include "bspline/records.h"

// Builds the shell model (trace number 26337): zeroes *shell, allocates it with the bound
// model's shape (srfit3AlcNewModelData), merges the nodes of deleted lines, gives the nodes
// their new points, marks the short lines, writes the lists and line tables, makes the line
// curves from the current loop curves (in the frame "srfit3BrepFairGeomModel", trace number
// 26337, around the bound records and the curve step) and, when every step succeeded, copies the
// bound model's base surface of each of its flagged surfaces. Returns 0; 1 when numline, numnode
// or the mark arrays do not fit the bound model or the surface tables are shorter than
// numsurf + 1; the status of srfit3AlcNewModelData (the shell model then stays zeroed); the
// status of the line-curve step.
int superBrepShellTrimSurface(int numline, const std::vector<int>& delline, const double tol[2],
                              int numsurf, const std::vector<unsigned char>& surfflags,
                              const std::vector<TrimSurface>& tbsf, const ModelData& model,
                              ModelData* shell);

// Node map (trace number 26560): the deleted lines in ascending order group their end nodes
// (a line joining two groups merges the larger group id into the smaller: "mainnum=",
// "delnum="); "numgrp=" the groups opened; per group "grpid=", "delgroup=" its nodes, and the
// node of most line ends over all lines of the bound model (the first of equal counts,
// "xrsnode=", "maxcon=") takes every node of the group; then "change" "node" and per moved node
// "nodeid=" and "\t\tchangeid=". *nodemap gets numnode + 1 entries. Returns 0.
int srfit3BrepFairExNode(const ModelData& model, int numline, const std::vector<int>& delline,
                         int numnode, std::vector<int>* nodemap);

// Node points (trace number 26337): shell nodeflag and nodepoint resized to numnode + 1 (3 per
// node) and cleared; each node gets the mean of the first control points of the loop curves of
// the flagged trimmed surfaces (with an outer loop) that start on it through the node map, over
// the curves whose own line and whose previous curve's line are not deleted, and nodeflag 1
// when at least one such curve starts there. Returns 0.
int srfit3BrepFairNodeModel(const std::vector<int>& delline, int numnode,
                            const std::vector<int>& nodemap, int numsurf,
                            const std::vector<unsigned char>& surfflags,
                            const std::vector<TrimSurface>& tbsf, ModelData* shell);

// Short lines (trace number 26337): per list of a flagged surface of the bound model with an
// outer list, the entries whose line is not deleted; an entry whose mapped start node equals
// the mapped start node of the next such entry (cyclically) is marked ("minlin=" its line),
// unless its line already had one node at both ends in the bound model (a closed line, which
// merging did not shrink). *minline gets numline + 1 entries. Returns 0.
int srfit3BrepExtraMiniCurve(const ModelData& model, int numline, const std::vector<int>& delline,
                             int numnode, const std::vector<int>& nodemap,
                             std::vector<int>* minline);

// Topology of the shell model (trace number 26337): per flagged surface of the bound model
// surfflag 1 and its lists copied without the entries of deleted or short lines, start nodes
// through the node map, counts the entries kept; per flagged line that is neither deleted nor
// short lineflag, lineuse and linebound copied and linenode the mapped end nodes. Line curves
// are not copied. Returns 0.
int srfit3BrepFairTopoModel(int numline, const std::vector<int>& delline,
                            const std::vector<int>& minline, const std::vector<int>& nodemap,
                            const ModelData& model, ModelData* shell);

// Bound records from the current loops (trace number 26560): recs, cflags and curves resized
// to numbound + 1 and cleared; per flagged surface of the shell model the outer loop matched
// against its outer list and written by the matching kind, then inner loop m against inner
// list m (loops beyond the shell's inner lists write nothing; one line "skip_inner=" with the
// surface). Records are numbered by the curves' bound attributes (outside 1..numbound
// nothing is written); loop and curve hold the loop number (1 outer, m + 2 inner) and the
// curve's position. Returns 0.
int srfit3BrepFairInitBound5(const ModelData& shell, const std::vector<int>& delline,
                             const std::vector<int>& nodemap, const std::vector<TrimSurface>& tbsf,
                             int numbound, std::vector<BoundRecord>* recs,
                             std::vector<unsigned char>* cflags, std::vector<Bcv>* curves);

// Match kind of a list against a trimmed loop (trace number 26335): 0 when either is empty;
// for equal lengths 2 when every entry's line equals the loop curve's line at the same
// position, else 0; for different lengths 1 when the list's lines occur in order among the
// loop's curves on lines not deleted, else 0. Returns 0.
int srfit3BrepCheckMatchBound(const FaceBlop& list, const Blop& loop,
                              const std::vector<int>& delline, int* kind);
int srfit3BrepCheckMatchBound(const BlopList& list, const Blop& loop,
                              const std::vector<int>& delline, int* kind);

// Record writing (trace number 26335) for loop number iloop (1 outer, m + 2 inner) of surface
// surf. Each record written: start node the mapped start node of the curve, end node the mapped
// start node of the next curve, surface, partner, line and sign from the curve, the bound curve
// a copy (curve flag 1 when the copy succeeds).
// Kind 2: every curve, the next curve the next in the loop.
int srfit3BrepExtraFairBound2(int surf, int iloop, const Blop& loop,
                              const std::vector<int>& nodemap, std::vector<BoundRecord>* recs,
                              std::vector<unsigned char>* cflags, std::vector<Bcv>* curves);
// Kind 1: every curve on a line that is not deleted, the next curve the next in the loop.
int srfit3BrepExtraFairBound1(int surf, int iloop, const Blop& loop,
                              const std::vector<int>& delline, const std::vector<int>& nodemap,
                              std::vector<BoundRecord>* recs, std::vector<unsigned char>* cflags,
                              std::vector<Bcv>* curves);
// Kind 0: per list entry the first loop curve on its line; the next curve the one found for the
// next entry (end node 0 when that entry found none). Entries without a curve write nothing.
int srfit3BrepExtraFairBound(int surf, int iloop, const FaceBlop& list, const Blop& loop,
                             const std::vector<int>& nodemap, std::vector<BoundRecord>* recs,
                             std::vector<unsigned char>* cflags, std::vector<Bcv>* curves);
int srfit3BrepExtraFairBound(int surf, int iloop, const BlopList& list, const Blop& loop,
                             const std::vector<int>& nodemap, std::vector<BoundRecord>* recs,
                             std::vector<unsigned char>* cflags, std::vector<Bcv>* curves);

// Line curves (trace number 26560): per line of the shell model, the curves of its bounds whose
// nodes are set, distinct, flagged and at least tol[0] apart, moved onto the node points
// (cagd2SimilarBcv): sign > 0 into the first slot, sign < 0 into the second. A line of two
// bounds with both slots gets the mean curve (srfit3CreMean2Curves; kinds 0 and 2 the first
// slot; a failed mean leaves the line as it is), with one slot that slot (the second flipped);
// a line of one bound its moved curve (flipped for sign <= 0). A line given a curve gets
// lineflag 1. Returns 0.
int srfit3BrepFairCurveModel(const std::vector<BoundRecord>& recs,
                             const std::vector<unsigned char>& cflags,
                             const std::vector<Bcv>& curves, const double tol[2], ModelData* shell);

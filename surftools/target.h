#pragma once
// Target points of the boundary vertices: where the surfaces that share a boundary line are to
// meet. The surface stage fills a ConSurf with the mesh vertices of the boundary lines and their
// foot points on each surface; these routines move each vertex to a target where its surfaces can
// meet (vrtxXyz), re-project the targets onto the surfaces (pntXyz) and even out the foot points
// along each line (pntUv, pntXyz).
//
// Conventions shared by every routine here:
// - Tables are numbered by surface from 1 (entry 0 unused) and must hold every surface that a
//   line of the ConSurf names: flags (int, non-zero = flagged; only lines of flagged surfaces are
//   touched), the region frames (RegionProp: origin and three axes), the shape bytes (the shape
//   of FragmentClass) and the surfaces (Bsf), each lying in its region's frame, while every
//   position of the ConSurf is in model coordinates.
// - Projection of a target onto surface s: the target is expressed in the frame of s; the start
//   parameters are found by the grid search of cagdProjPntBsfInit when the shape byte of s is not
//   0, else they are the target's local x and y (the surface is a height field over its frame);
//   Newton steps (cagdProjPntBsf) give the foot point, lifted back to model coordinates.
// - Ring mean of a vertex: the mean of the foot points met by following pntNext from vrtxFirst
//   until the ring closes or 32 entries have been taken. Vertices without points (negative
//   vrtxFirst) are skipped by every ring walk.
// - Distances whose square is at most 1e-100 count 0.
// - Status 9: the ConSurf is not consistent (a count beyond its capacity or its arrays, a line
//   whose points lie outside the points in use, a point whose vertex lies outside the vertices in
//   use); nothing is changed then. Projections and evaluations pass their statuses (1 to 3)
//   up at once; the ConSurf then holds the state reached.
// Every routine has trace number 26228.

#include "bspline/records.h"
#include "segment/classes.h"
#include "segment/regionprop.h"
#include "surftools/consurf.h"

// For each point p of each line k < nlineUsed of a flagged surface s = lineSurf[k]: projects the
// target vrtxXyz[pntVrtx[p]] onto s and stores the foot point in pntXyz[p] (the parameters found
// are not stored). Returns 0 or the first failing projection's status.
int srfitCalcLocalPnt(const int* flags, const RegionProp* prop, const FragmentClass* fclass,
                      const Bsf* surfaces, ConSurf* con);

// Moves every target to where its surfaces can meet. 16 rounds of: srfitCalcLocalPnt, with the
// parameters of every foot stored in pntUv as well (each round smooths the parameters of the
// targets as they stand, not the smoothed parameters of the round before); on every
// line of a flagged surface, evaluate the surface at the first point's parameters and, when that
// succeeds, give each inner point j (1 <= j <= c - 2) the mean of the parameters of j - 1, j and
// j + 1 (from a copy taken before), store them in pntUv, evaluate there and at the last point,
// and store the evaluated points (lifted to model coordinates) in pntXyz (a line of two points is
// only re-evaluated; a failing evaluation leaves the line's pntXyz as it was); then every vertex
// with points takes its ring mean as target and flag 1. Then 2 rounds of: srfitCalcLocalPnt;
// every vertex whose ring mean lies within t (distance <= t) of its target takes the ring mean
// and flag 1. Returns 0, 9, or the status of srfitCalcLocalPnt.
int srfitInitTargetPnt(const int* flags, const RegionProp* prop, const FragmentClass* fclass,
                       const Bsf* surfaces, double t, ConSurf* con);

// Evens out the foot points of every line of a flagged surface, with c points: for c >= 3 the
// parameters are spread evenly along their own polyline in the (u, v) plane (point 0 and the last
// point keep theirs; points j = 1 .. c - 2 at arc length j L / (c - 1) by linear interpolation on
// the piece that holds them; a piece shorter than 1e-10 L receives no point, a piece's end is
// matched with a slack of 1e-10 L, at most 30 points are placed on one piece) and stored in pntUv;
// a line whose polyline length L is at most 1e-10 keeps its parameters. Then the surface is
// evaluated at each of the line's parameters and the points, lifted, are stored in pntXyz.
// Returns 0; 1 when a line of a flagged surface has fewer than 2 points; 2 when fewer than c
// points could be placed on a line (its parameters are then not stored); 9; or the status of a
// failing evaluation. The routine ends at the first such line.
int srfitUniformLocalPnt(const int* flags, const RegionProp* prop, const Bsf* surfaces,
                         ConSurf* con);

// For every line of a flagged surface s with c > 0 points: S is the sum of the distances between
// the targets and their foot points, etol = 2 S / c (logged "etol="); every target is projected
// onto s, and D is the sum of the distances by which the foot points would move (logged
// "error_dist=" with S and D). When D < 2 S all the line's foot points take their new positions,
// otherwise only those that move by at most etol. Returns 0, 9, or the first failing projection's
// status.
int srfitOptLocalPnt(const int* flags, const RegionProp* prop, const FragmentClass* fclass,
                     const Bsf* surfaces, ConSurf* con);

// Two rounds of: srfitOptLocalPnt; then every vertex entry below nvrtxUsed with points whose ring
// mean lies within t of its target (distance <= t) takes the ring mean as target and flag 1.
// Returns 0 or the status of srfitOptLocalPnt.
int srfitOptTargetPnt(const int* flags, const RegionProp* prop, const FragmentClass* fclass,
                      const Bsf* surfaces, double t, ConSurf* con);

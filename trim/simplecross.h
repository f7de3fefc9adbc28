#pragma once
// Crossings of the simple curves: whether the simple curves of the boundary lines (one per
// topology line, from the simple-surface stage) would make self-crossing trim loops. Each
// boundary loop of a region's topology face is assembled from the simple curves of its lines,
// closed and put through the polygon test (trim/crossing.h) in the plane of the region's frame;
// regions with a crossing loop are marked. Nothing is repaired. The simple-surface tables
// (surface/simplesurf.h) and the region topology (topology/brep.h) are read, never changed; the
// surface stage's driver calls this check sideways when its doctor flag is set.
#include <vector>

#include "bspline/records.h"
#include "surface/simplesurf.h"
#include "topology/brep.h"

// Marks the regions with a self-crossing loop (trace number 26294). topo: face isurf is region
// isurf; nreg regions 1 .. nreg, examined where rflags (nreg + 1 entries) is non-zero; curves:
// one Bcv per topology line, degree 0 (or a line outside the table) counting as absent; simple:
// the frame (origin, first and second axis) of every region; tol: tol[0] = genpara.mintol for
// closing. A loop is examined when its number is not 0 and it has at least three lines, every
// line with a curve: the curves (turned round where the loop runs against a line, sense 0 or
// below) are closed when a joint is wider than tol[0] and tested; a loop with crossings adds
// them to the region's sum and logs "isurf=", "\t\tiblop=" (its index in the face), then
// "\t\t\t\tleft=" and "\t\t\t\tright=" (the faces of its last line). marks receives nreg + 1
// entries: 1 for a region whose sum is above 0, else 0. A region beyond the face table or
// without a frame is not examined; loops that cannot be closed or tested are skipped.
// Returns 0.
int srfit3ExtraInitXrossSimpleCurve(const BrepModel& topo, int nreg,
                                    const std::vector<unsigned char>& rflags,
                                    const SimpleCurve& curves, const SimpleSurface& simple,
                                    const double tol[2], std::vector<char>* marks);

// The check as the surface stage runs it (trace frame "srfit3CheckXrossSimpleCurve", 26294):
// marks the regions with srfit3ExtraInitXrossSimpleCurve and, on status 0, logs
// "xross_simple_surf=" with every marked region and "*xnum=" with their count, which *xnum (may
// be null) also receives. Returns the status of the marking (0).
int srfit3CheckXrossSimpleCurve(const BrepModel& topo, int nreg,
                                const std::vector<unsigned char>& rflags, const SimpleCurve& curves,
                                const SimpleSurface& simple, const double tol[2], int* xnum);

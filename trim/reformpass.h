#pragma once
// The base-surface check-and-repair passes: after trimming, every flagged trimmed surface is
// judged against the data of its region (its base points and its loop samples, trim/basecheck.h)
// by a fixed sequence of numbered check steps. A step that finds the base surface wanting asks a
// builder (trim/basebuild.h) for a candidate and stores it when it is better; one step of pass 3
// refits the trim curves instead (trim/curverefit.h) and may replace the whole trimmed surface.
// The steps write the per-surface quality report into the trace log: "<check1>" .. "<check6>"
// (carrying the surface number) open a step, "***warning1=" .. "***warning6=" and "***error5="
// name the problem, "***change2" .. "***change6" the repair.
//
//   superReformTrimSurface2: "<check1>" lost surface, "<check2>" too many controls, "<check3>"
//     non-fitting surface (mean and largest distance compared), "<check4>" out of zone,
//     "<check5>" small or large.
//   superReformTrimSurface3: "<check2>" out of zone, "<check3>" too many controls; unless
//     subpara.reformlevel is 0 "<check4>" small or large; from level 2 "<check5>" non-fitting
//     surface (base points alone); from level 3 "<check6>" non-fitting trim curves.
//   superReformTrimSurface5: as pass 3 without the curve step; its out-of-zone and non-fitting
//     steps take the mean projection distance of the base points as tolerance and start the
//     lower-tier builder from the region's simple surface refitted with the base's segments.
//
// Replacing a base surface stores a copy of the candidate with upara, vpara its whole breakpoint
// range, then builds the trimmed surface again around it (srfitGenOrientTrimSurf, trim/orient.h:
// the base is transposed when the outer loop now runs clockwise in its parameters) and releases
// the loops' parameter-space curves, which belonged to the old base. When that rebuild fails the
// plain replacement stays.
//
// Inputs of a pass: the mesh (polygon count, vertices); the region count and the region map (one
// region number per mesh polygon, exterior loop 0 included; 0 for none); GenParam (baserate,
// widerate, unitlen, maxband, maxtol, highrate, lowrate, normalrate, mintol, minang); SubParam
// (reformlevel; passes 3 and 5); the SimpleSurface table (per region its simple surface and its
// frame); the base-point marks (one byte per mesh vertex); the surface count, the surface flags
// and the TrimSurface array (numbered from 1; surface i belongs to region i). Surfaces beyond the
// flags, the array or the simple-surface tables are not touched.

#include <cmath>
#include <vector>

#include "bspline/records.h"
#include "mesh/mesh.h"
#include "runtime/params.h"
#include "surface/simplesurf.h"

// The three passes (trace number 26225). Each writes its parameter lines ("exrate=", "maxrate=",
// "unitlen=", "maxband=", "maxtol=", "maxbaserate1=", "maxbaserate2=", "normalrate=", and
// "reformlevel=" for 3 and 5), groups the polygons by region, then per surface writes its
// progress line (steps 88 to 92); a flagged surface writes "*isurf=", and when its base has
// non-zero degrees and segment counts and it has an outer loop, its fit data are gathered and
// "nump=" written; with at least 8 base points its steps run. A failure inside one surface's
// steps ends that surface's steps only. Returns 0; the status of srfitGenPolygonSet (nothing
// examined); 4 when the region map holds fewer entries than the mesh has polygons or the marks
// fewer than it has vertices (nothing examined).
int superReformTrimSurface2(const MeshData& mesh, int nregion, const std::vector<int>& regionmap,
                            const GenParam& gen, const SimpleSurface& simple,
                            const std::vector<unsigned char>& marks, int numsurf,
                            const std::vector<unsigned char>& flags,
                            std::vector<TrimSurface>* tbsf);
int superReformTrimSurface3(const MeshData& mesh, int nregion, const std::vector<int>& regionmap,
                            const GenParam& gen, const SubParam& sub, const SimpleSurface& simple,
                            const std::vector<unsigned char>& marks, int numsurf,
                            const std::vector<unsigned char>& flags,
                            std::vector<TrimSurface>* tbsf);
int superReformTrimSurface5(const MeshData& mesh, int nregion, const std::vector<int>& regionmap,
                            const GenParam& gen, const SubParam& sub, const SimpleSurface& simple,
                            const std::vector<unsigned char>& marks, int numsurf,
                            const std::vector<unsigned char>& flags,
                            std::vector<TrimSurface>* tbsf);

// The fit data of one surface as the steps see them: nump base points and nbp loop samples
// (x y z each), the region frame (origin, then the x, y and z axes), the widening rate handed
// to the builders (genpara.widerate - 1) and the size of the part (the passes take the largest
// side of the mesh's bounding box). A candidate whose control net reaches beyond the box of the
// base points by more than the part's size is refused by every step as if its builder had made
// nothing (flag 0): such a net comes from an ill-posed fit (folded data, too few points) and
// lies far off the region. The default, infinity, refuses no candidate.
struct ReformFitData {
    int nump = 0;
    const double* bpnt = nullptr;
    int nbp = 0;
    const double* lpnt = nullptr;
    double origin[3] = {0.0, 0.0, 0.0};
    double axis[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    double widen = 0.0;
    double part = HUGE_VAL;
};

// The lost-surface step (trace number 26225): a base whose u degree, u segment count or v segment
// count is 0 is rebuilt from the base points and loop samples (srfit3CreInitBoundSurface); when
// that makes a surface, "***warning1=" "lost_surface" is written and the surface replaces the
// base. Returns 0 or the builder's status (the surface then unchanged).
int srfit3ReformLostBaseSurface(const ReformFitData& fit, TrimSurface* t);

// The too-many-controls step (trace number 26225): when 16 nsgmu nsgmv >= nump, a candidate with
// fewer segments is fitted from the current base (srfit3CreBoundSurface); when one is made, the
// warning line `warning` "too_many_controls" is written and the candidate replaces the base (no
// measure compared). Returns 0 or the builder's status (the surface then unchanged).
int srfit3ReformUnfairBaseSurface(const ReformFitData& fit, const char* warning, TrimSurface* t);

#pragma once
// STAND-INS, to be replaced: the boundary-curve fitting and the automatic surface stage of the
// region-surface subsystem are being built elsewhere and are not in the tree yet. This file
// declares them as the surface stage drivers (app/surfstage.h) call them, with placeholder
// bodies, so the drivers build and their own steps can be tested. When the real stage lands,
// this file and standins.cpp are removed and the drivers include the stage's headers instead.

#include <vector>

#include "bspline/records.h"
#include "classify/classes.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "runtime/surffitctrl.h"
#include "segment/regionprop.h"
#include "topology/brep.h"

// The fitting control of one boundary line's simple curve, one per topology line (line count + 1
// entries, zeroed; entry 0 unused). The drivers set degree, cont, nsgm and fair; the curve
// fitting writes npoint, nsgm (the count used) and plen.
struct LineFitCtrl {
    int npoint;   // written by the fitting: vertex count of the line's chain
    int degree;   // 3
    int cont;     // 2: continuity order at interior breakpoints
    int nsgm;     // 2: starting segment count; written: the count used
    double fair;  // 1.0: fairing weight
    double plen;  // written by the fitting: length of the curve's control polygon
};

// Stand-in of the simple-curve fitting: gives every boundary line of topo a simple curve into
// curveflags / curves (line count + 1 entries). The placeholder builds no curve (every line keeps
// flag 0, which the real routine also leaves for a line it cannot build) and returns 0, the only
// status of the real routine.
int srfit3GenSimpleCurve2(const MeshData& mesh, const BrepModel& topo, double tol,
                          const double tol2[2], std::vector<unsigned char>* curveflags,
                          std::vector<Bcv>* curves, std::vector<LineFitCtrl>* ctrl);

// Stand-in of the automatic surface stage: fits, deforms and fairs the surface of every region,
// setting made[j] = 1 and surf[j] for each surface it produced (made and surf: n + 1 entries).
// The placeholder produces nothing and returns 1 (stage not available).
int superAutoSurface(const MeshData& mesh, const PolygonProp& prop,
                     const std::vector<int>& edgemarks, int n,
                     const std::vector<unsigned char>& regflags, const std::vector<int>& regionmap,
                     const std::vector<RegionInfo>& info, const std::vector<FragmentClass>& fclass,
                     const std::vector<unsigned char>& simpleflags,
                     const std::vector<RegionProp>& frames, const std::vector<Bsf>& simplesrf,
                     std::vector<SurfFitCtrl>* ctrl, const std::vector<unsigned char>& basepnt,
                     const std::vector<unsigned char>& curveflags, const std::vector<Bcv>& curves,
                     const std::vector<LineFitCtrl>& linectrl,
                     const std::vector<unsigned char>& nodeflags,
                     const std::vector<double>& nodepnts, const SysParam& sys, const GenParam& gen,
                     const double tol2[2], BrepModel* topo, std::vector<int>* made,
                     std::vector<Bsf>* surf);

// Stand-in of the new-region variant: as superAutoSurface with the previous region map before
// the current one. The placeholder produces nothing and returns 1 (stage not available).
int superAutoNewSurface(
    const MeshData& mesh, const PolygonProp& prop, const std::vector<int>& edgemarks, int n,
    const std::vector<unsigned char>& regflags, const std::vector<int>& prevmap,
    const std::vector<int>& regionmap, const std::vector<RegionInfo>& info,
    const std::vector<FragmentClass>& fclass, const std::vector<unsigned char>& simpleflags,
    const std::vector<RegionProp>& frames, const std::vector<Bsf>& simplesrf,
    std::vector<SurfFitCtrl>* ctrl, const std::vector<unsigned char>& basepnt,
    const std::vector<unsigned char>& curveflags, const std::vector<Bcv>& curves,
    const std::vector<LineFitCtrl>& linectrl, const std::vector<unsigned char>& nodeflags,
    const std::vector<double>& nodepnts, const SysParam& sys, const GenParam& gen,
    const double tol2[2], BrepModel* topo, std::vector<int>* made, std::vector<Bsf>* surf);

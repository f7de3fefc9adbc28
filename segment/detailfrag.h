#pragma once
// Detail fragments: the initial fragments of a mesh (here blocks) are cut into the final
// fragments. A block that its quadric proxy (segment/proxy.h) describes well enough becomes one
// fragment; a block with too many polygons whose normals disagree with the proxy is divided by
// normal direction into sections: split in two from two seed polygons, each half split again
// while its own proxy cannot describe it, and the final sections regrown together from one seed
// each so that their borders follow the normals of the whole block. Fragments are numbered from 1
// in block order, the sections of a divided block one after another.
//
// Maps hold one int per loop, flags one byte per number (nonzero = live), edge flags one byte
// per edge (nonzero stops every growth). Normals are the stored unit normals of the polygon
// properties. Growth moves across polygon edges by the polygon walk (mesh/regionmap.h).

#include <array>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "segment/seedflood.h"

// The work area of the region growths: four arrays of one entry per loop, zero between growths.
struct RegWork {
    std::vector<unsigned char> mark1;  // 1 while a list polygon is open (not yet labelled)
    std::vector<unsigned char> mark2;  // 1 for the members of the list being grown
    std::vector<int> work1;            // the polygon's position in that list
    std::vector<int> work2;            // the section label given during a growth (0 = none)
};

// Sizes the four arrays of work for the mesh's loop count, zeroed. Trace 33003. Returns 0.
int srfitAlcRegWork(const MeshData& mesh, RegWork* work);

// Releases the four arrays of work. Trace 33003. Returns 0.
int srfitFreRegWork(RegWork* work);

// Cuts the flagged blocks 1..nb of bmap into fragments. Clears nfrag, fmap (one int per loop)
// and fflags (maxfrag bytes). A block of at most minpoly polygons, or whose quadric proxy leaves
// at most minpoly triangles with an angle error above `angle` degrees, becomes one fragment;
// any other is divided (srfitDividMultiRegion from the polygon whose normal lies nearest the
// proxy normal; "numsect="), its sections regrown from their seeds (srfitFindSeedIndex) by
// srfitMultiRegionGrowIndexVec with 8 iterations, and each section becomes a fragment. When a
// step of a block fails the block becomes one fragment with the lines "+++warning"
// ("detail_fragment"), "error_region=" and "numpoly=". A whole block needs its number f + 1
// below maxfrag - 1, a block of c sections f + c + 1. Polygons of unflagged blocks keep 0.
// Trace 29104. Returns 0 with *nfrag the highest number given; 1 when the numbers run out (*nfrag
// stays 0, what was written stays); the status of srfitGenPolygonSet (2 for a block number
// outside 0..nb).
int srfitGenDetailFragment(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* eflags, int minpoly, double angle, int nb,
                           const unsigned char* bflags, const int* bmap, int maxfrag, int* nfrag,
                           unsigned char* fflags, int* fmap);

// Divides the n listed polygons by normal direction, from the seed of proxy, into sections that
// get the numbers *nsect + 1, *nsect + 2, ... in smap (one int per loop; only the listed entries
// are written): the list is split in two by srfitMultiRegionGrowIndexVec from the given seed and
// the polygon whose angle to it is exceeded by a tenth of the list; a half of at least minpoly
// polygons whose own quadric proxy leaves more than minpoly triangles above `angle` degrees is
// divided again, depth first, any other half gets the next number. When fewer than two halves
// hold 8 polygons, or no second seed exists, the whole list gets one number. Logs "lpnum=" and
// "sum=" per split. Trace 26355. Returns 0; the status of a failing growth (the numbers given
// before stay, the others not).
int srfitDividMultiRegion(const MeshData& mesh, const PolygonProp& prop,
                          const unsigned char* eflags, int n, const int* list,
                          const FragmentProxy& proxy, int minpoly, double angle, RegWork* work,
                          int* smap, int* nsect);

// Grows ns sections at once over the n listed polygons (normals[i] the normal of list[i]) from
// the seed polygons seeds[ns], iter times: each time every list polygon is labelled best-first
// across unflagged edges by the distance of its normal (turned to the reference's side) to the
// reference normal of the section reaching it (the normal of the section's seed); then each
// section's new seed is its polygon nearest its mean normal ("chknum=", "nsum="). Writes the
// labels 1..ns into labels (one int per loop; the listed entries), proxy[s] = {new seed, mean
// normal} and *unlabelled. work is zero on entry and on return. Trace 26819. Returns 0; 1, 2, 3
// from the polygon walk; 1 for a seed that is not listed; 3 when list polygons stay unreached;
// 1 for a section left without polygons, 2 when the nearest polygon is loop 0.
int srfitMultiRegionGrowIndexVec(const MeshData& mesh, const unsigned char* eflags, int n,
                                 const int* list, const std::array<float, 3>* normals, int iter,
                                 int ns, const int* seeds, RegWork* work, FragmentProxy* proxy,
                                 int* labels, int* unlabelled);

// angle[k] = the angle in degrees between the normals of list[k] and of the seed of its section
// (proxy[section[k] - 1].seed), taken as lines: acos of |a·b|, 0 when that exceeds 1.
// Trace 23348. Returns 0.
int srfitCalcErrormetric11(const PolygonProp& prop, const FragmentProxy* proxy, int n,
                           const int* list, const int* section, double* angle);

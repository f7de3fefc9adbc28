#pragma once
// The fragment generators: the entry points that cut a mesh into fragments, the finest
// segmentation from which the region stages build regions out of whole fragments.
//
// Every generator takes the mesh and its polygon properties (the stored areas and unit normals
// are read), one flag byte per edge (nonzero stops every growth and flood) and writes into
// caller-owned arrays: the fragment count (the highest number handed out; numbers are never
// compacted), one flag byte per fragment number (the capacity maxfrag bytes; nonzero = live,
// entry 0 unused) and the fragment map (one int per loop; 0 = none; loop 0 never gets one).
// Every step's non-zero status ends a generator at once with that status; the outputs then
// hold what the failed step left.

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "segment/seedflood.h"

// The optimised generator: initial fragments (superGenInitOptmzFragment with gen.minpoly and
// gen.initang) as blocks, cut into detail fragments (srfitGenDetailFragment with gen.minpoly and
// gen.genang), then cleaned of fragments of at most gen.minpoly polygons (srfitGenFineFragment).
// Logs "maxfrag=", "gennum=", "genang=", "initnum=", "initang=", "numblock=", "numfrag=";
// progress steps 11 (after the blocks) and 15 (after the detail fragments). Trace 29104.
// Returns 0 or the status of the failing step.
int superGenOptmzFragment(const MeshData& mesh, const PolygonProp& prop,
                          const unsigned char* eflags, const GenParam& gen, int maxfrag,
                          int* numfrag, unsigned char* fflags, int* fmap);

// As superGenOptmzFragment, but the blocks come from a simplified copy of the mesh
// (superSimpleMeshData with super.optmzflg forced to 1): with sys.character set its sharp edges
// (srfitTraceSharpEdges at seg.pinangle) are its edge flags, else it has none; its polygon
// properties come from srfit2CalcPolygonProp (sys.nsmooth, smooth). Every loop of the mesh gets
// the block of the simplified loop that replaces it (block 0 when the replacement is no loop
// 1..n-1 of the simplified mesh) before the detail and fine steps run on the full mesh. Logs
// "initlp=", "inited=", "initvx=" and the lines of superGenOptmzFragment; no progress steps of
// its own. Trace 29104. Returns 0 or the status of the failing step.
int superGenSimpleFragment(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* eflags, const SysParam& sys, const GenParam& gen,
                           const SegParam& seg, const SuperParam& super, const SmoothParam& smooth,
                           int maxfrag, int* numfrag, unsigned char* fflags, int* fmap);

// Initial fragments only (superGenInitFragment with gen.minpoly and gen.genang), then the normal
// statistics of the result in the trace log: "meanang=" and "maxang=" of the angles between
// every loop's normal and its fragment's area-weighted mean normal (90 degrees for a loop of no
// fragment), and per fragment "meanerr=", "maxerr=" and "errnum=" (polygons above 45 degrees).
// Trace 29124. Returns 0, or the status of superGenInitFragment or of the grouping.
int superGenFragment(const MeshData& mesh, const PolygonProp& prop, const unsigned char* eflags,
                     const GenParam& gen, int maxfrag, int* numfrag, unsigned char* fflags,
                     int* fmap);

// The quick generator: flat patches (srfitInitRegion with the cosine limit cosLimit, minsize,
// the squared chord of `angle` degrees and the seed stride min(minsize, n / 500000 + 1)) into
// fmap, which the caller clears, then four passes of: (from the second) mini-fragment removal of
// fragments of at most min(mean size / 2, minsize) polygons at the quantile `rate`; the normal
// (the third axis of its frame) and seed polygon of every live fragment into proxy (a fragment
// for which either fails is retired); the error metric; the multi-source flood from the seeds.
// Logs "maxfragsize=", "incr=", "init_nfrag=", "blank_init=", "blkrate=", "num_fragment=",
// "mean_fragment=", "delminsiz=", "errormetric=". fflags and proxy hold maxfragsize entries.
// Trace 29104. Returns 0 (*numfrag the count of the seeding).
int srfit3GenQuickFragment(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* eflags, int minsize, double angle, double cosLimit,
                           double rate, int maxfragsize, int* numfrag, unsigned char* fflags,
                           int* fmap, FragmentProxy* proxy);

// Merges every live fragment 1..numfrag of at most minsize polygons into a neighbour
// (srfitDelMiniFragment, quantile rate 0.9, the stored normals). With numfrag 0 nothing changes.
// Trace 29104. Returns 0 or the status of srfitDelMiniFragment.
int srfitGenFineFragment(const MeshData& mesh, const PolygonProp& prop, const unsigned char* eflags,
                         int minsize, int numfrag, unsigned char* fflags, int* fmap);

#pragma once
// Fillet reconstruction: every fillet region (a set of fragments all classified as fillet) is cut
// anew. Its fragments are decomposed into fillet lines (chains of fragments whose first axes run
// in one direction) and fillet nodes (fragments where lines meet); the fragments of each node are
// merged into a few pieces and each line is cut into a short series of cylinder pieces along its
// length. The result is a new labelling of the fillet polygons, by fragment numbers, which the
// caller merges again.
//
// Conventions: fragments 1..nfrag, polygons (loops) 0..numpoly-1. The fragment map holds one
// fragment number per polygon; the node merges rewrite it for the polygons of merged fragments.
// Fragment flags, group flags, done flags and region flags hold one byte per fragment 0..nfrag;
// the fillet number per fragment is 1..nfillet for the fragments of fillet region 1..nfillet and 0
// for the others (a fillet group is the set of fragments with one fillet number); node and line
// numbers per fragment are 0 or 1..nnode (1..nline). The fragment adjacency is the row length and
// packed bit matrix of srfitNearFragmentMap (mesh/regionmap.h). Sharp-edge flags are one byte
// per mesh edge: 1 when the edge's feature byte has a bit among its low four bits; they block the
// growths. New labels hold one int per polygon: 0 or the fragment number now labelling it. A
// polygon is live when its loop flag is set. Angles are in degrees.
//
// Level 2 and level 4 run the same steps; level 4 logs, survives the failure of a group and drops
// the rebuild of a fillet that loses too many polygons (see srfit4RconFilletRegion).
//
// Sideways calls: fragment properties, the fillet extractors, the fragment-set frame, the cylinder
// split, the fragment merge and the connectivity test come from segment/ (fragprop, filletset,
// fragmerge, regionmap).

#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "runtime/params.h"
#include "segment/fragprop.h"
#include "segment/seedflood.h"

// The number of cylinder pieces of a line of k fragments, length L and mean radius g: k when k <=
// 4; otherwise q = trunc(L / g) kept within 1..4, c = trunc(L / (q g)) + 1, and k when c < 3, else
// the smaller of c and k. When g is not above 1e-10 (no radius to divide by) the line keeps one
// piece per fragment: k. No trace frame.
int srfit2CalcFilletPieceNum(int k, double L, double g);

// Decomposes the group (gflags) into nodes and lines in three passes over a working copy of the
// group; each pass repeats its extractor while fragments remain and the last call found some (at
// most nfrag + 1 times), numbering the found sets 1, 2, ... and removing them: lines from the
// whole group (srfizExtraFlineFragment), then nodes from the whole group given those line numbers
// (srfizExtraFnodeFragment), then lines again from the group less the node fragments. nodeno and
// lineno (nfrag + 1 entries) are cleared first. Trace number 27395. Returns 0; 1 for nfrag < 0 or
// null arrays; or an extractor's status.
int srfit2DecompFilletGroup(const GenShapeParam& genshape, int nfrag, const FragShapeProp* fp,
                            int rowlen, const unsigned char* bits, const unsigned char* gflags,
                            int* nnode, int* nodeno, int* nline, int* lineno);

// The node merge: merges the k listed fragments (srfitMergeFragment under filang) into segments,
// rewriting the fragment map of their polygons; on success each listed fragment gets done = 1
// exactly when it survives, and every live polygon whose (rewritten) fragment survives gets that
// fragment number as new label. Trace number 27395. Returns 0, or the status of the merge (no
// labels, done untouched).
int srfit2RconFilletNode(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                         double filang, int nfrag, const FragmentProxy* fproxy, int* fragmap, int k,
                         const int* list, unsigned char* done, int* labels);
// As srfit2RconFilletNode (level 4). Trace number 27395.
int srfit4RconFilletNode(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                         double filang, int nfrag, const FragmentProxy* fproxy, int* fragmap, int k,
                         const int* list, unsigned char* done, int* labels);

// The line step: the frame of the k listed fragments (ascending) and their extent along its first
// axis (srfitLocalFragmentSet) give the length L; the mean radius g is 1 / (mean |k2|) over the
// fragments with |k2| >= 1e-10, or, when none has, the mean of all k fragments' extents along
// their first axis (range0); m = srfit2CalcFilletPieceNum(k, L, g) pieces are cut along the line
// (srfitDefCylinderSet) and piece c labels its polygons with the c-th listed fragment number. The
// done flag of a listed fragment is set when its number labels a polygon. Trace number 27396.
// Returns 0; 1 for k < 1 or a listed number outside 1..nfrag; the status of the frame or of the
// cylinder split (the line then gets no labels).
int srfit2RconFilletLine(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                         int nfrag, const FragShapeProp* fp, const int* fragmap, int k,
                         const int* list, unsigned char* done, int* labels);
// As srfit2RconFilletLine, logging "flen=" (L), "meanrad=" (g) and "numcyl=" (m). Trace number
// 26133.
int srfit4RconFilletLine(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                         int nfrag, const FragShapeProp* fp, const int* fragmap, int k,
                         const int* list, unsigned char* done, int* labels);

// Rebuild of one decomposed group, nodes first, then lines. A node or line of one fragment labels
// itself (done set, every live polygon of it labelled with its number); one of several fragments
// is tested for connectivity (srfitChkOneFragGroup; a failing test skips it): not connected, each
// fragment labels itself; connected, the node merge (srfit2RconFilletNode) or the line step
// (srfit2RconFilletLine) runs, whose failure leaves that node or line without labels. done and
// labels are only added to. Trace number 27401. Returns 0.
int srfit2RconFilletGroup(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                          double filang, int nfrag, const FragmentProxy* fproxy,
                          const FragShapeProp* fp, int* fragmap, int rowlen,
                          const unsigned char* bits, int nnode, const int* nodeno, int nline,
                          const int* lineno, unsigned char* done, int* labels);
// As srfit2RconFilletGroup with the level-4 node and line steps, logging "nsphset=" (fragments of
// a node), "ncylset=" (fragments of a line) and "grpflg=" (the connectivity of a node or line of
// at least two fragments). Trace number 26133. Returns 0.
int srfit4RconFilletGroup(const MeshData& mesh, const PolygonProp& prop, const unsigned char* sharp,
                          double filang, int nfrag, const FragmentProxy* fproxy,
                          const FragShapeProp* fp, int* fragmap, int rowlen,
                          const unsigned char* bits, int nnode, const int* nodeno, int nline,
                          const int* lineno, unsigned char* done, int* labels);

// Level 2, all fillets: builds the sharp-edge flags from the feature bytes (one per mesh edge),
// the fragment proxies and the FragShapeProp of the flagged fragments; then for fillet f = 1 to
// nfillet decomposes its group, rebuilds it with genparam.filang and writes every new label into
// outmap (the polygon's entry) and rflags (the label's entry). Polygons of a group without a new
// label keep what outmap holds (the caller supplies outmap and rflags zeroed). Trace number 26130.
// Returns 0; 1 for nfrag < 0 or null arrays; the status of the fragment properties; or the status
// of a decomposition (fillets handled before keep their output).
int srfit2RconFilletRegion(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* sharpbytes, const GenParam& genparam,
                           const GenShapeParam& genshape, int nfrag, const unsigned char* fflags,
                           int* fragmap, int rowlen, const unsigned char* bits, int nfillet,
                           const int* filletno, unsigned char* rflags, int* outmap);

// Level 4: as srfit2RconFilletRegion, with a loss test per fillet: numpoly = the live polygons
// whose fragment is in the group when its turn comes, newpoly = those with a new label, lost =
// numpoly - newpoly; when lost > trunc(numpoly genparam.maxlostrate) the rebuild is dropped and
// every polygon of the group gets its own fragment number (the one it had when its turn came) in
// outmap, with that number's region flag set; otherwise the new labels are written. A fillet whose
// decomposition fails is treated the same way, and the routine goes on. Logs per fillet
// "filletid=", "bfrag=", "numpoly=", "numnode=", "numline=", "newpoly=", "numlost=", the text
// line "***fillet***" "many_lost_polygon" when the rebuild is dropped, and "rfrag=" (the fragment
// numbers written for the fillet, ascending). Trace number 26130. Returns 0; 1 for nfrag < 0 or
// null arrays; or the status of the fragment properties.
int srfit4RconFilletRegion(const MeshData& mesh, const PolygonProp& prop,
                           const unsigned char* sharpbytes, const GenParam& genparam,
                           const GenShapeParam& genshape, int nfrag, const unsigned char* fflags,
                           int* fragmap, int rowlen, const unsigned char* bits, int nfillet,
                           const int* filletno, unsigned char* rflags, int* outmap);

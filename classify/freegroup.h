#pragma once
// The free-form group finders: simple (height-surface), sweep, base and, at level 4, stream
// groups. Simple and sweep groups grow as the primitive groups do (classify/groupfind.h) but
// admit a neighbour only when a base surface fitted to the group still follows the mesh closely
// (the checks of classify/groupcheck.h); base fragments each make a group of their own; stream
// groups start from whole flow domains and grow by curvature, direction and a surface check.
//
// The arguments are those of the primitive finders (classify/groupfind.h); the level-4 simple,
// sweep and base finders take the ErrorInfo after the region parameters. The angle tolerance A
// is param.minangtol at level 2 and param.minangtol + errinfo.flatangtol at level 4.
//
// Surface check of a candidate g (simple and sweep): with param.errorcalc 1, srfit2ChkAddSurf2Val
// fits the base surface to the m members (queue[0..m-1]) and measures g alone; with any other
// value g is placed in queue[m], the m + 1 fragments are logged as "island=" and
// srfit2ChkBaseSurf2Val fits and measures all of them. Both get param.shapeval. The check fails
// when its status is not 0 or no surface was made; the surface is released at once. Its means
// are the mean distance and the mean normal angle (degrees).

#include "classify/errorinfo.h"
#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "runtime/regionparam.h"
#include "segment/classes.h"

// Simple groups, level 2 (trace number 29170): candidates of shape 9; growth as the sphere
// finder; a neighbour is admitted when its surface check passes with a mean normal angle of at
// most A, and the simple rate (srfit2EvalSimpleDomain) of the pair's in-chart polygons has status
// 0 and is at most param.extratol2. Per group "num=", "*simpleid=", "num=". Returns as
// srfitGrowFragmentGroups.
int srfit2FindSimpleGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          const RegionParam& param, int nfrag, const PolygonSet& frags,
                          const FragProp* prop, int adjrow, const unsigned char* adjbits,
                          const FragPattern* pattern, const unsigned char* inchart, int* count,
                          int* map);

// Simple groups, level 4 (trace number 29170): as srfit2FindSimpleGroup with A widened by
// errinfo.flatangtol.
int srfit3FindSimpleGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          const RegionParam& param, const ErrorInfo& errinfo, int nfrag,
                          const PolygonSet& frags, const FragProp* prop, int adjrow,
                          const unsigned char* adjbits, const FragPattern* pattern,
                          const unsigned char* inchart, int* count, int* map);

// Sweep groups, level 2 (trace number 29180): candidates of shape 11 ("numpattern=" before
// sorting); growth as the simple finder, logging "mfrag=" per grown fragment; the member test is
// the surface check alone ("genchk=" the made flag after a check of status 0, "errmean=" the two
// means when made), admitting a mean normal angle of at most A. The in-chart flags are not read.
// Per group "num=", "*regularid=", "island=" (the members); finally "numsweep=". Returns as
// srfitGrowFragmentGroups.
int srfit2FindSweepGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                         const RegionParam& param, int nfrag, const PolygonSet& frags,
                         const FragProp* prop, int adjrow, const unsigned char* adjbits,
                         const FragPattern* pattern, const unsigned char* inchart, int* count,
                         int* map);

// Sweep groups, level 4 (trace number 29180): as srfit2FindSweepGroup with A widened by
// errinfo.flatangtol.
int srfit3FindSweepGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                         const RegionParam& param, const ErrorInfo& errinfo, int nfrag,
                         const PolygonSet& frags, const FragProp* prop, int adjrow,
                         const unsigned char* adjbits, const FragPattern* pattern,
                         const unsigned char* inchart, int* count, int* map);

// Base groups, level 2 (trace number 29190): every fragment of shape 19, from the largest area,
// is a group of its own ("num=" 1, "*baseid=" n, "num=" 1); no growth, no adjacency. Returns 0;
// 1 when nfrag is negative or a table is missing.
int srfit2FindBaseGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                        const RegionParam& param, int nfrag, const PolygonSet& frags,
                        const FragProp* prop, int adjrow, const unsigned char* adjbits,
                        const FragPattern* pattern, const unsigned char* inchart, int* count,
                        int* map);

// Base groups, level 4 (trace number 29190): as srfit2FindBaseGroup.
int srfit3FindBaseGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                        const RegionParam& param, const ErrorInfo& errinfo, int nfrag,
                        const PolygonSet& frags, const FragProp* prop, int adjrow,
                        const unsigned char* adjbits, const FragPattern* pattern,
                        const unsigned char* inchart, int* count, int* map);

// Stream groups, level 4 (trace number 26129). With F = param.flatval and U = param.unitang:
// candidates are the live fragments of shape 6 with a flow domain ("numpattern="), taken by
// decreasing |area|. A candidate s not yet in a group starts one: D = s's FragProp dir, W its
// flow domain; every other fragment of shape 6 and flow domain W that is in no group yet joins
// at once; L = 0.1 |curv(s)| (0 when below F). Then breadth-first: a taken fragment f with a flow
// domain ("mfrag=" f), zone 3, shape 6 and a chart grows, with c_f = |curv(f)| and H = 0.5 c_f
// when c_f > F, else 0, into each neighbour g in no group yet, not visited, with a flow domain,
// zone 3, shape 6 and f's chart, with L <= c_g, H <= c_g, c_g <= 2 c_f (c_g = |curv(g)|), with
// acos(|D . dir(g)|) <= U degrees, and whose surface test passes: g placed in queue[m], the
// m + 1 fragments logged as "island=", srfit2ChkAddSurf3Val of the m members and g
// (param.shapeval), "genchk=" the made flag, "errmean=" the distance and normal-angle means;
// passed when made, the normal angle <= A and the direction angle <= U. Per group "*streamid=" n
// and the members under "island="; finally "numstream=". With param.extraout the groups are
// written as "stream.obj" (poly2WriteDomainObjFile). The in-chart flags are not read. Returns 0;
// 1 when nfrag is negative or a table is missing; the status of the debug view.
int srfit3FindStreamGroup(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                          const RegionParam& param, const ErrorInfo& errinfo, int nfrag,
                          const unsigned char* fragflag, const PolygonSet& frags,
                          const FragProp* prop, int adjrow, const unsigned char* adjbits,
                          const FragPattern* pattern, const unsigned char* inchart, int* count,
                          int* map);

#pragma once
// The curve properties of the fragments (FragProp, segment/classes.h): area, mean curvedness,
// mean principal direction and the normal of the least-squares plane of each fragment, read by
// the flat test and the group finders of classification.

#include "mesh/curvprop.h"
#include "mesh/mesh.h"
#include "mesh/polyprop.h"
#include "numerics/polyset.h"
#include "segment/classes.h"

// Fills prop[0 .. nfrag] (trace number 26129): every entry is zeroed, then for each fragment i =
// 1 .. nfrag with members (group i of frags): area = the sum of the members' PolygonProp areas;
// curv = the mean absolute curvedness over the members with a valid curvature (0 when none);
// and, when the least-squares plane of the members is made (polyDefPlane2, which needs 16
// interior vertices), normal = the plane's normal, dir = the sum of the valid members' GeomProp
// directions as they are, normalised (zero when its squared length is below 1e-100), valid = 1.
// A fragment without members keeps a zero entry; a plane that is not made (or whose fit fails)
// leaves valid, normal and dir zero. Member numbers outside the mesh's loops and groups beyond
// the set count for nothing. prop: room for nfrag + 1 entries. Returns 0.
int srfit2CalcFragCurveProp(const MeshData& mesh, const PolygonProp& pprop, const GeomProp& geom,
                            int nfrag, const PolygonSet& frags, FragProp* prop);

#pragma once
// A local frame of a point set: three unit axes in model coordinates, orthonormal and
// right-handed (axis0 × axis1 = axis2). The frame's origin is not part of the record; every
// routine that makes one returns the centre of the point set beside it.

struct LocalAxis {
    double axis0[3];  // direction of the largest spread of the points
    double axis1[3];  // the direction completing the frame: axis2 × axis0
    double axis2[3];  // direction of the least spread: the normal of a near-planar set
};

#pragma once
// The frame and measures of one region, in tables numbered by region from 1 (entry 0 stays
// empty). The region property step of segmentation fills it; the surface tools read the frame.

// The frame and measures of one region.
struct RegionProp {
    double origin[3];  // origin of the region frame
    double axisX[3];   // first axis (unit)
    double axisY[3];   // second axis (unit)
    double axisZ[3];   // third axis (unit); for a free region its mean normal
    double area;       // sum of the region's polygon areas
    double range0[2];  // minimum and maximum of the region's vertices along axisX, from origin
    double range1[2];  // minimum and maximum along axisY, from origin
    double k1;         // curvature of smaller magnitude at the region's centre vertex
    double k2;         // curvature of larger magnitude at the region's centre vertex
};

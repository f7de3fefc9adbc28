/*
 * Assembles the region-stage record by copying each key field by field: the six flags from the
 * system record, the two tolerances and the minimum polygon count from the shape record, and all
 * other fields from the segmentation record.
 */
#include "runtime/regionparam.h"

RegionParam superMakeRegionParam(const SysParam& sys, const SegParam& seg,
                                 const GenShapeParam& shape) {
    RegionParam rp{};
    rp.plnflg = sys.plnflg;
    rp.primflg = sys.primflg;
    rp.streamflg = sys.streamflg;
    rp.fltflg = sys.fltflg;
    rp.extraout = sys.extraout;
    rp.doctorflg = sys.doctorflg;
    rp.distol = shape.distol;
    rp.angtol = shape.angtol;
    // This is the only derived field: an angular tolerance of 2.5 degrees gives 10.0.
    rp.angtol4 = 4.0 * shape.angtol;
    // auxval and auxflg take no input; they are zero whatever the keys hold.
    rp.auxval = 0.0;
    rp.boundlevel = seg.boundlevel;
    rp.refinelevel = seg.refinelevel;
    rp.mergelevel = seg.mergelevel;
    rp.errorcalc = seg.errorcalc;
    rp.mergeproxy = seg.mergeproxy;
    rp.numsmooth1 = seg.numsmooth1;
    rp.numsmooth2 = seg.numsmooth2;
    rp.numsmooth3 = seg.numsmooth3;
    rp.mergerate = seg.mergerate;
    rp.bindrate = seg.bindrate;
    rp.filletrate = seg.filletrate;
    rp.realrate = seg.realrate;
    rp.mindistol = seg.mindistol;
    rp.minangtol = seg.minangtol;
    rp.maxdistol = seg.maxdistol;
    rp.maxangtol = seg.maxangtol;
    rp.shapeval = shape.shapeval;
    rp.auxflg = 0;
    rp.extrarate = seg.extrarate;
    rp.flatval = seg.flatval;
    rp.extratol1 = seg.extratol1;
    rp.extratol2 = seg.extratol2;
    rp.maxradius = seg.maxradius;
    rp.streamang = seg.streamang;
    rp.unitang = seg.unitang;
    rp.swaplevel = seg.swaplevel;
    rp.minslimnum = seg.minslimnum;
    rp.slimrate = seg.slimrate;
    rp.swapzone = seg.swapzone;
    return rp;
}

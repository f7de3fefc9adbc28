#pragma once
// The region-stage parameters: copies of the keys of SysParam, GenShapeParam and SegParam that
// the region drivers, merges and classification routines read, assembled by the region stage of
// the run and passed to them as one read-only record. Fields in this order; angles in degrees,
// distances in model units. Every field is value-initialised to zero.

#include "runtime/params.h"

struct RegionParam {
    int plnflg{};         // sys.plnflg
    int primflg{};        // sys.primflg
    int streamflg{};      // sys.streamflg
    int fltflg{};         // sys.fltflg
    int extraout{};       // sys.extraout
    int doctorflg{};      // sys.doctorflg
    double distol{};      // genshape.distol
    double angtol{};      // genshape.angtol
    double angtol4{};     // four times genshape.angtol
    double auxval{};      // 0.0
    int boundlevel{};     // segpara.boundlevel
    int refinelevel{};    // segpara.refinelevel
    int mergelevel{};     // segpara.mergelevel
    int errorcalc{};      // segpara.errorcalc
    int mergeproxy{};     // segpara.mergeproxy
    int numsmooth1{};     // segpara.numsmooth1
    int numsmooth2{};     // segpara.numsmooth2
    int numsmooth3{};     // segpara.numsmooth3
    double mergerate{};   // segpara.mergerate
    double bindrate{};    // segpara.bindrate
    double filletrate{};  // segpara.filletrate
    double realrate{};    // segpara.realrate
    double mindistol{};   // segpara.mindistol
    double minangtol{};   // segpara.minangtol
    double maxdistol{};   // segpara.maxdistol
    double maxangtol{};   // segpara.maxangtol
    int shapeval{};       // the minimum polygon count of a fit (GenShapeParam's first integer)
    int auxflg{};         // 0
    double extrarate{};   // segpara.extrarate
    double flatval{};     // segpara.flatval: curvature magnitude below which a polygon is flat
    double extratol1{};   // segpara.extratol1
    double extratol2{};   // segpara.extratol2
    double maxradius{};   // segpara.maxradius
    double streamang{};   // segpara.streamang
    double unitang{};     // segpara.unitang
    int swaplevel{};      // segpara.swaplevel
    int minslimnum{};     // segpara.minslimnum
    double slimrate{};    // segpara.slimrate
    double swapzone{};    // segpara.swapzone
};

// The region-stage parameter record for the given keys: every field copied from its key, angtol4
// four times genshape.angtol, auxval and auxflg 0.
RegionParam superMakeRegionParam(const SysParam& sys, const SegParam& seg,
                                 const GenShapeParam& shape);

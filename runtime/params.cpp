#include "runtime/params.h"

// Base value of every field with a default of its own. SysParam has none: its switches come
// from the level tables.
static void setBaseOutParam(OutParam* out) {
    out->igesfile = 1;
    out->igeslevel = 2;
    out->igeslog = 0;
    out->igesinfo = 0;
    out->stepfile = 0;
    out->colorpattern = 0;
    out->maxtime = 0;
}

static void setBaseGenParam(GenParam* gen) {
    gen->leadval = 0;
    gen->allowance = 0.1;
    gen->extralevel = 1;
    gen->extraang = 30.0;
    gen->patchlevel = 2;
    gen->upatchlen = 400.0;
    gen->vpatchlen = 200.0;
    gen->dfactor = 1.0;
    gen->lambda = 1.0;
    gen->pinang = 0.8660254;
    gen->genlevel = 5;
    gen->cluster = 1;
    gen->genang = 6.0;
    gen->initang = 10.0;
    gen->primang = 30.0;
    gen->filang = 45.0;
    gen->baseang = 10.0;
    gen->mintol = 0.01;
    gen->maxtol = 0.1;
    gen->maxtol2 = 0.5;
    gen->minang = 0.0038053;
    gen->patchrate = 3.0;
    gen->hardness = 1.0;
    gen->extranode = 1;
    gen->zipper = 4;
    gen->node_curve_smooth = 1;
    gen->node_curve_dist = 1.0;
    gen->node_curve_ang = 30.0;
    gen->ziprate = 0.85;
    gen->innerloop = 1;
    gen->minradius = 2.5;
    gen->boundform = 1;
    gen->formrate = 1.5;
    gen->boundtol = 0.1;
    gen->conang = 10.0;
    gen->deformlevel = 1;
    gen->gradlevel = 0;
    gen->reform_minrate = 0.25;
    gen->reform_maxrate = 0.5;
    gen->maxloop = 20;
    gen->numform = 4;
    gen->numdeform = 5;
    gen->deformtol = 0.1;
    gen->trimlevel = 2;
    gen->trimtol = 0.01;
    gen->minicrv = 0.2;
    gen->minicrv2 = 1.0;
    gen->minpoly = 32;
    gen->maxlostrate = 0.05;
    gen->senselevel = 1;
    gen->numsensor = 32;
    gen->numinterval = 24;
    gen->minnumcrv = 2;
    gen->baserate = 1.05;
    gen->widerate = 1.07;
    gen->unitlen = 0.2;
    gen->maxband = 25.6;
    gen->highrate = 8.0;
    gen->lowrate = 4.0;
    gen->normalrate = 2.0;
    gen->simplelevel = 2;
    gen->blocking = 12;
    gen->minrate = 0.1;
    gen->flatang = 10.0;
    gen->maxsect = 8;
    gen->remapflg = 1;
}

static void setBaseSubParam(SubParam* sub) {
    sub->reformlevel = 3;
    sub->crosslevel = 1;
    sub->bindlevel = 6;
    sub->bloplevel = 0;
    sub->joinlevel = 1;
    sub->extrashell = 2;
    sub->conformclass = 0;
    sub->linetol = 1.0;
    sub->nodetol = 1.0;
    sub->unittol = 0.1;
    sub->clevel = 2;
    sub->underrate = 0.8;
    sub->bloptol = 1.0;
    sub->jointol = 0.01;
    sub->unitlen = 1.0;
    sub->shellrate = 1.1;
}

static void setBasePropParam(PropParam* prop) {
    prop->smoothflg = 0;
    prop->numloop = 15;
    prop->smethod = 2;
    prop->relax = 0.2;
    prop->cmethod = 2;
    prop->maxnear = 24;
    prop->exrate = 2.5;
    prop->objout = 0;
}

static void setBaseSegParam(SegParam* seg) {
    seg->mergelevel = 2;
    seg->errorcalc = 3;
    seg->mergeproxy = 3;
    seg->numsmooth1 = 3;
    seg->numsmooth2 = 3;
    seg->numsmooth3 = 2;
    seg->numkloop1 = 8;
    seg->numkloop2 = 8;
    seg->numkloop3 = 2;
    seg->mergerate = 1.0;
    seg->bindrate = 1.5;
    seg->filletrate = 1.0;
    seg->realrate = 0.2;
    seg->mindistol = 0.2;
    seg->minangtol = 3.0;
    seg->maxdistol = 1.0;
    seg->maxangtol = 8.0;
    seg->basedistol = 0.2;
    seg->baseangtol = 6.0;
    seg->boundlevel = 0;
    seg->refinelevel = 3;
    seg->turboval = 2.0;
    seg->zonerate = 3.0;
    seg->exzone = 0.2;
    seg->pinangle = 30.0;
    seg->extrarate = 0.5;
    seg->flatval = 0.002;
    seg->extratol1 = 0.1;
    seg->extratol2 = 0.2;
    seg->maxradius = 25.0;
    seg->streamang = 30.0;
    seg->unitang = 30.0;
    seg->swaplevel = 1;
    seg->minslimnum = 3;
    seg->slimrate = 0.2;
    seg->swapzone = 0.2;
    seg->numring = 3;
    seg->sharelimit = 0.1;
}

static void setBaseGenShapeParam(GenShapeParam* genshape) {
    genshape->shapeval = 32;
    genshape->blevel = 2;
    genshape->plevel = 2;
    genshape->flevel = 2;
    genshape->basetol = 0.1;
    genshape->distol = 0.1;
    genshape->angtol = 2.5;
    genshape->rotang = 60.0;
    genshape->extrarate = 0.05;
    genshape->cone_lowang = 5.0;
    genshape->cone_highang = 85.0;
    genshape->angval = 30.0;
    genshape->crvflg = 1;
    genshape->threshold = 0.2;
    genshape->udirang = 18.0;
    genshape->minfang = 20.0;
    genshape->maxfang = 180.0;
    genshape->noderate = 0.6;
    genshape->innerflg = 0;
    genshape->outerflg = 1;
    genshape->maxdepth = 8;
    genshape->damper = 0.8;
    genshape->xangle = 8.0;
    genshape->gapallowance = 0.25;
    genshape->gapslope = 8.0;
}

static void setBaseSmoother(Smoother* smoother) {
    smoother->method = 1;
    smoother->relaxval = 0.2;
    smoother->numloop = 50;
    smoother->neigh = 4;
    smoother->frad = 2.0;
    smoother->grad = 2.0;
    smoother->dampflg = 1;
    smoother->smoothtol = 0.1;
}

static void setBaseSuperParam(SuperParam* super) {
    super->denselevel = 0;
    super->initoptmzflg = 0;
    super->optmzflg = 0;
    super->simpleflg = 2;
    super->quicklevel = 0;
    super->scaling = 0;
    super->initsmoothflg = 0;
    super->smoothflg = 0;
    super->debugflg = 0;
    super->initopt1flg = 1;
    super->initopt1rate = 1.0;
    super->initopt2flg = 1;
    super->initopt2rate = 1.0;
    super->opt1flg = 1;
    super->opt1rate = 1.0;
    super->opt2flg = 1;
    super->opt2rate = 1.0;
    super->quickflg = 0;
    super->quickval = 0.75;
    super->maxmeanlen = 0.7;
    super->optmztol = 0.1;
    super->errortol = 0.2;
    super->expandrate = 2.0;
    super->sharerate = 0.9;
    super->maxcontol = 0.1;
    super->scale = 1.0;
    setBaseSmoother(&super->initsmoother);
    setBaseSmoother(&super->smoother);
}

static void setBaseSmoothParam(SmoothParam* smooth) {
    smooth->init_smoothing = 1;
    smooth->numloop = 0;
    smooth->neigh = 4;
    smooth->outflg = 0;
    smooth->relax = 0.2;
    smooth->frad = 0.0;
    smooth->grad = 0.0;
    smooth->middle_smoothing = 1;
    smooth->ex_relax = 0.2;
    smooth->ex_repeat = 50;
    smooth->im_relax = 0.5;
    smooth->im_repeat = 20;
    smooth->limitnum = 2000;
}

// The stage switches of one syslevel group (7 or less, 8, 9). propflg is left alone for
// group 7 or less (value -1 here).
static void setSyslevelSwitches(int segflg, int swapflg, int reformflg, int csmooth, int propflg,
                                SysParam* sys) {
    sys->preform = 0;
    sys->layout = 0;
    sys->segflg = segflg;
    sys->genflg = 8;
    sys->netflg = 5;
    sys->swapflg = swapflg;
    sys->shellflg = 1;
    sys->conflg = 1;
    sys->reformflg = reformflg;
    sys->uvflg = 0;
    sys->psmooth = 0;
    sys->csmooth = csmooth;
    if (propflg >= 0) sys->propflg = propflg;
    sys->fairflg = 0;
    sys->sysval = 0;
    sys->fragout = 0;
    sys->regout = 0;
    sys->segout = 0;
    sys->mapout = 0;
    sys->brepout = 0;
    sys->extraout = 0;
    sys->polyout = 0;
    sys->doctorflg = 0;
    sys->pform = 0;
    sys->fform = 0;
    sys->update = 0;
}

// The shape switches that every modeltype row sets.
static void setShapeSwitches(int character, int plnflg, int primflg, int streamflg, int fltflg,
                             int nsmooth, SysParam* sys) {
    sys->character = character;
    sys->plnflg = plnflg;
    sys->primflg = primflg;
    sys->streamflg = streamflg;
    sys->fltflg = fltflg;
    sys->nsmooth = nsmooth;
}

// Rows whose fairflg, pform and update column is 1 (the stream models).
static void setFairSwitches(SysParam* sys) {
    sys->fairflg = 1;
    sys->pform = 1;
    sys->update = 1;
}

// Modeltype defaults for syslevel 8 and 9. Modeltypes outside 0..12 set nothing.
static void setModeltypeLevel8(int modeltype, SysParam* sys, GenParam* gen, SegParam* seg) {
    switch (modeltype) {
        case 0:
            setShapeSwitches(1, 1, 1, 0, 1, 1, sys);
            seg->mergelevel = 2;
            break;
        case 1:
        case 2:
        case 3:
            setShapeSwitches(1, 0, 0, 1, 1, 1, sys);
            setFairSwitches(sys);
            seg->errorcalc = 1;
            seg->mergeproxy = 2;
            seg->streamang = modeltype == 1 ? 8.0 : (modeltype == 2 ? 12.0 : 16.0);
            break;
        case 4:
        case 5:
        case 6:
            setShapeSwitches(1, 1, 1, 1, 1, 1, sys);
            gen->patchlevel = 3;
            seg->mergelevel = modeltype - 3;
            seg->streamang = modeltype == 4 ? 20.0 : (modeltype == 5 ? 25.0 : 30.0);
            break;
        case 7:
        case 8:
        case 9:
            setShapeSwitches(1, 1, 1, 0, 1, 1, sys);
            seg->mergelevel = modeltype - 6;
            break;
        case 10:
        case 11:
        case 12:
            setShapeSwitches(0, 0, 0, 0, 0, 1, sys);
            seg->minangtol = modeltype == 10 ? 3.0 : (modeltype == 11 ? 4.0 : 5.0);
            break;
        default:
            break;
    }
}

// Modeltype defaults for syslevel 7 or less: only modeltypes 0, 1, 2, 3, 11 and 12 set
// anything.
static void setModeltypeLevel7(int modeltype, SysParam* sys, GenParam* gen, SegParam* seg) {
    if (modeltype != 0 && modeltype != 1 && modeltype != 2 && modeltype != 3 && modeltype != 11 &&
        modeltype != 12)
        return;
    gen->cluster = 1;
    gen->genang = 6.0;
    gen->extranode = 0;
    seg->mergeproxy = 2;
    seg->mindistol = 0.2;
    seg->minangtol = 4.0;
    switch (modeltype) {
        case 0:
        case 3:
            setShapeSwitches(1, 1, 1, 0, 1, 1, sys);
            break;
        case 1:
            setShapeSwitches(1, 2, 2, 0, 2, 1, sys);
            break;
        case 2:
            setShapeSwitches(1, 0, 0, 0, 1, 1, sys);
            setFairSwitches(sys);
            break;
        case 11:
            setShapeSwitches(0, 0, 0, 0, 0, 1, sys);
            break;
        case 12:
            setShapeSwitches(1, 1, 0, 0, 0, 0, sys);
            gen->node_curve_smooth = 0;
            break;
        default:
            break;
    }
}

static void setNoiselevel(int noiselevel, SysParam* sys, SuperParam* super, SubParam* sub) {
    if (noiselevel == 0) {
        sub->crosslevel = 1;
        super->errortol = 0.2;
    } else if (noiselevel == 1 || noiselevel == 2) {
        sub->crosslevel = 5;
        super->simpleflg = 2;
        super->errortol = noiselevel == 1 ? 0.5 : 1.0;
        sys->shellflg = 0;
    }
}

static void setQualitylevel(int qualitylevel, SysParam* sys, SmoothParam* smooth) {
    sys->precision = 2;
    sys->quality = qualitylevel;
    switch (qualitylevel) {
        case 1:
            smooth->middle_smoothing = 13;
            sys->psmooth = 1;
            sys->pform = 0;
            sys->update = 1;
            break;
        case 2:
        case 3:
            smooth->middle_smoothing = qualitylevel == 2 ? 13 : 11;
            sys->plnflg = 1;
            sys->primflg = 1;
            sys->psmooth = 1;
            sys->pform = 1;
            sys->update = 1;
            break;
        case 9:
            sys->psmooth = 0;
            sys->pform = 0;
            sys->update = 0;
            break;
        default:
            break;
    }
}

int zmainSetDefaultRecords(int syslevel, int modeltype, int noiselevel, int qualitylevel,
                           ParamRecords* r) {
    return zmainSetDefaultParam(syslevel, modeltype, noiselevel, qualitylevel, &r->sys, &r->gen,
                                &r->genshape, &r->seg, &r->smooth, &r->super, &r->sub, &r->prop,
                                &r->out);
}

int zmainSetDefaultParam(int syslevel, int modeltype, int noiselevel, int qualitylevel,
                         SysParam* sys, GenParam* gen, GenShapeParam* genshape, SegParam* seg,
                         SmoothParam* smooth, SuperParam* super, SubParam* sub, PropParam* prop,
                         OutParam* out) {
    *sys = SysParam{};
    setBaseGenParam(gen);
    setBaseGenShapeParam(genshape);
    setBaseSegParam(seg);
    setBaseSmoothParam(smooth);
    setBaseSuperParam(super);
    setBaseSubParam(sub);
    setBasePropParam(prop);
    setBaseOutParam(out);

    if (syslevel <= 7) {
        setSyslevelSwitches(7, 0, 4, 0, -1, sys);
        setModeltypeLevel7(modeltype, sys, gen, seg);
    } else if (syslevel == 8 || syslevel == 9) {
        setSyslevelSwitches(8, 1, 5, syslevel == 8 ? 3 : 1, syslevel == 8 ? 1 : 2, sys);
        if (syslevel == 9) gen->genang = 15.0;
        setModeltypeLevel8(modeltype, sys, gen, seg);
    }

    setNoiselevel(noiselevel, sys, super, sub);
    setQualitylevel(qualitylevel, sys, smooth);
    return 0;
}

bool zmainLevelParamCovered(int syslevel, int modeltype) {
    if (syslevel >= 10) return false;
    if (syslevel >= 8) return modeltype >= 0 && modeltype <= 12;
    return modeltype == 0 || modeltype == 1 || modeltype == 2 || modeltype == 3 ||
           modeltype == 11 || modeltype == 12;
}

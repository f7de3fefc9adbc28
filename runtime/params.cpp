/*
 * Builds the table that ties each parameter key, dump label and alias to a field of ParamRecords,
 * with its type, base default and accepted values, and derives a run's default records from it.
 * zmainSetDefaultParam first copies the table's base values into every record except SysParam,
 * which starts value-initialised. It then applies the syslevel switches, the modeltype row of that
 * syslevel group, the noise level and the quality level, in that order, so a later step overwrites
 * any field an earlier one set. zmainLevelParamCovered tells which syslevel and modeltype pairs
 * the modeltype steps give values to.
 */
#include "runtime/params.h"

// --- The key table ---

namespace {

using R = ParamRecords;

// The field at the end of a path of members from the records: intAt<&R::sys, &SysParam::segflg>
// gives &r->sys.segflg.
// clang-format off
template <auto... Path>
int* intAt(ParamRecords* r) {
    // A left fold of .* over the member pointers. For intAt<&R::super, &SuperParam::smoother,
    // &Smoother::neigh> it reads ((*r .* &R::super) .* &SuperParam::smoother) .* &Smoother::neigh,
    // an lvalue whose address is returned. Each instantiation is a plain function, so its address
    // fits a row's int* (*)(ParamRecords*) slot. A path whose last member is not int does not
    // compile.
    return &(*r .* ... .* Path);
}

// The same fold for double fields. Rows keep it as their realAt accessor, which paramSetBaseValues
// uses for every type other than Int.
template <auto... Path>
double* realAt(ParamRecords* r) {
    return &(*r .* ... .* Path);
}
// clang-format on

}  // namespace

// The key is stored in two slots, so a row that is never labelled carries its key as its label
// too; a null key leaves it with no name until labelled gives one. The int base is held as a
// double. The table's int bases (up to 2000) convert exactly, and paramSetBaseValues turns them
// back with static_cast<int>.
static ParamField intRow(int* (*at)(ParamRecords*), const char* key, int base) {
    const double value = base;
    return {key, nullptr, key, ParamType::Int, true, value, at, nullptr, nullptr, nullptr};
}

// The same layout as intRow, but the accessor goes in the realAt slot and intAt stays null, so the
// row is written through the non-Int branch of paramSetBaseValues.
static ParamField realRow(double* (*at)(ParamRecords*), const char* key, double base) {
    return {key, nullptr, key, ParamType::Real, true, base, nullptr, at, nullptr, nullptr};
}

// Like realRow but typed WholeReal. paramSetBaseValues writes it through realAt just as it writes
// a Real row, so only code that reads the type tells the two apart.
static ParamField wholeRealRow(double* (*at)(ParamRecords*), const char* key, double base) {
    return {key, nullptr, key, ParamType::WholeReal, true, base, nullptr, at, nullptr, nullptr};
}

// A SysParam field: its value comes from the level tables, it has no base default.
static ParamField sysRow(int* (*at)(ParamRecords*), const char* key) {
    // hasBase is false, so paramSetBaseValues skips the row and never writes the 0.0 base; the
    // value is set by zmainSetDefaultParam's level steps.
    return {key, nullptr, key, ParamType::Int, false, 0.0, at, nullptr, nullptr, nullptr};
}

// The row with a dump label other than its key.
static ParamField labelled(ParamField row, const char* label) {
    // Takes the row by value and returns the changed copy, so calls nest inside the table's
    // initialiser, as in aliased(labelled(sysRow(...), "segment="), "segment="). The key is left
    // as it was.
    row.label = label;
    return row;
}

// Aliases are not unique: "separation=" belongs to both genpara.filang and genpara.baseang. For
// segflg, genflg and conflg the alias equals the label, and nsmooth is labelled "nsmooth=" but
// aliased "smoothing=".
static ParamField aliased(ParamField row, const char* alias) {
    row.alias = alias;
    return row;
}

// Attaches a check function together with the text that names the values it accepts; the table
// pairs them to match, as zeroToThree with "0 to 3". Rows never passed through here keep both
// slots null.
static ParamField accepting(ParamField row, const char* accepted, bool (*accepts)(int)) {
    row.accepted = accepted;
    row.accepts = accepts;
    return row;
}

// The routes of the surface generator.
static bool simpleRoute(int value) {
    // Accepts exactly 0, 1, 2 and 10, so 5 or -1 fails. The base value 2 of super.simpleflg
    // passes.
    return value == 0 || value == 1 || value == 2 || value == 10;
}

// The IGES writer's levels.
static bool zeroToThree(int value) {
    // Inclusive range: 0 and 3 pass, -1 and 4 fail. Used for out.igeslevel, whose base 2 lies
    // inside it.
    return value >= 0 && value <= 3;
}

// The colouring schemes.
static bool zeroToFour(int value) {
    // Inclusive range 0 to 4, used for out.colorpattern with base 0.
    return value >= 0 && value <= 4;
}

// The STEP conformance classes (0: chosen from the shell data).
static bool stepClass(int value) {
    // Only 0, 2, 4 and 6 pass; 1, 3, 5, negatives and anything above 6 fail. Used for
    // subpara.conformclass, whose base is 0.
    return value == 0 || value == 2 || value == 4 || value == 6;
}

// Rows run group by group: OutParam, SuperParam, SysParam, SmoothParam, GenParam, SubParam,
// GenShapeParam, SegParam and PropParam, then a tail of keyed rows that carry no label of their
// own. Rows with a null key, such as character, pform, fform, update, every SmoothParam row and
// genpara.cluster, carry only a label. Some rows have no name at all: fairflg, sysval, frad, grad,
// leadval, shapeval, angval, numring and sharelimit.
const std::vector<ParamField>& paramFieldTable() {
    // A function-local static: the vector is built on the first call, with initialisation the
    // language makes thread-safe, and every later call returns the same object, so references to
    // it and its rows stay valid for the rest of the program.
    static const std::vector<ParamField> table = {
        // OutParam
        intRow(intAt<&R::out, &OutParam::igesfile>, "out.igesfile=", 1),
        intRow(intAt<&R::out, &OutParam::stepfile>, "out.stepfile=", 0),
        accepting(intRow(intAt<&R::out, &OutParam::igeslevel>, "out.igeslevel=", 2), "0 to 3",
                  zeroToThree),
        intRow(intAt<&R::out, &OutParam::igeslog>, "out.igeslog=", 0),
        intRow(intAt<&R::out, &OutParam::igesinfo>, "out.igesinfo=", 0),
        accepting(intRow(intAt<&R::out, &OutParam::colorpattern>, "out.colorpattern=", 0), "0 to 4",
                  zeroToFour),
        // SuperParam
        intRow(intAt<&R::super, &SuperParam::denselevel>, "super.denselevel=", 0),
        intRow(intAt<&R::super, &SuperParam::initoptmzflg>, "super.initoptmzflg=", 0),
        intRow(intAt<&R::super, &SuperParam::optmzflg>, "super.optmzflg=", 0),
        accepting(intRow(intAt<&R::super, &SuperParam::simpleflg>, "super.simpleflg=", 2),
                  "0, 1, 2 or 10", simpleRoute),
        intRow(intAt<&R::super, &SuperParam::quicklevel>, "super.quicklevel=", 0),
        intRow(intAt<&R::super, &SuperParam::scaling>, "super.scaling=", 0),
        intRow(intAt<&R::super, &SuperParam::initsmoothflg>, "super.initsmoothflg=", 0),
        intRow(intAt<&R::super, &SuperParam::smoothflg>, "super.smoothflg=", 0),
        intRow(intAt<&R::super, &SuperParam::debugflg>, "super.debugflg=", 0),
        intRow(intAt<&R::super, &SuperParam::initopt1flg>, "super.initopt1flg=", 1),
        realRow(realAt<&R::super, &SuperParam::initopt1rate>, "super.initopt1rate=", 1.0),
        intRow(intAt<&R::super, &SuperParam::initopt2flg>, "super.initopt2flg=", 1),
        realRow(realAt<&R::super, &SuperParam::initopt2rate>, "super.initopt2rate=", 1.0),
        intRow(intAt<&R::super, &SuperParam::opt1flg>, "super.opt1flg=", 1),
        realRow(realAt<&R::super, &SuperParam::opt1rate>, "super.opt1rate=", 1.0),
        intRow(intAt<&R::super, &SuperParam::opt2flg>, "super.opt2flg=", 1),
        realRow(realAt<&R::super, &SuperParam::opt2rate>, "super.opt2rate=", 1.0),
        intRow(intAt<&R::super, &SuperParam::quickflg>, "super.quickflg=", 0),
        realRow(realAt<&R::super, &SuperParam::quickval>, "super.quickval=", 0.75),
        realRow(realAt<&R::super, &SuperParam::maxmeanlen>, "super.maxmeanlen=", 0.7),
        realRow(realAt<&R::super, &SuperParam::optmztol>, "super.optmztol=", 0.1),
        realRow(realAt<&R::super, &SuperParam::errortol>, "super.errortol=", 0.2),
        realRow(realAt<&R::super, &SuperParam::expandrate>, "super.expandrate=", 2.0),
        realRow(realAt<&R::super, &SuperParam::sharerate>, "super.sharerate=", 0.9),
        realRow(realAt<&R::super, &SuperParam::maxcontol>, "super.maxcontol=", 0.1),
        realRow(realAt<&R::super, &SuperParam::scale>, "super.scale=", 1.0),
        labelled(intRow(intAt<&R::super, &SuperParam::initsmoother, &Smoother::method>,
                        "super.init.method=", 1),
                 "super.initsmoother.method="),
        labelled(realRow(realAt<&R::super, &SuperParam::initsmoother, &Smoother::relaxval>,
                         "super.init.relaxval=", 0.2),
                 "super.initsmoother.relaxval="),
        labelled(intRow(intAt<&R::super, &SuperParam::initsmoother, &Smoother::numloop>,
                        "super.init.numloop=", 50),
                 "super.initnumloop.numloop="),
        labelled(intRow(intAt<&R::super, &SuperParam::initsmoother, &Smoother::dampflg>,
                        "super.init.dampflg=", 1),
                 "super.initsmoother.dampflg="),
        labelled(realRow(realAt<&R::super, &SuperParam::initsmoother, &Smoother::smoothtol>,
                         "super.init.smoothtol=", 0.1),
                 "super.initsmoother.smoothtol="),
        labelled(
            intRow(intAt<&R::super, &SuperParam::smoother, &Smoother::method>, "super.method=", 1),
            "super.smoother.method="),
        labelled(realRow(realAt<&R::super, &SuperParam::smoother, &Smoother::relaxval>,
                         "super.relaxval=", 0.2),
                 "super.smoother.relaxval="),
        labelled(intRow(intAt<&R::super, &SuperParam::smoother, &Smoother::numloop>,
                        "super.numloop=", 50),
                 "super.smoother.numloop="),
        labelled(intRow(intAt<&R::super, &SuperParam::smoother, &Smoother::dampflg>,
                        "super.dampflg=", 1),
                 "super.smoother.dampflg="),
        labelled(realRow(realAt<&R::super, &SuperParam::smoother, &Smoother::smoothtol>,
                         "super.smoothtol=", 0.1),
                 "super.smoother.smoothtol="),
        // SysParam
        labelled(sysRow(intAt<&R::sys, &SysParam::preform>, "sys.preform="), "preform="),
        labelled(sysRow(intAt<&R::sys, &SysParam::layout>, "sys.layout="), "layout="),
        aliased(labelled(sysRow(intAt<&R::sys, &SysParam::segflg>, "sys.segflg="), "segment="),
                "segment="),
        aliased(labelled(sysRow(intAt<&R::sys, &SysParam::genflg>, "sys.genflg="), "surface="),
                "surface="),
        labelled(sysRow(intAt<&R::sys, &SysParam::netflg>, "sys.netflg="), "network="),
        labelled(sysRow(intAt<&R::sys, &SysParam::character>, nullptr), "character="),
        labelled(sysRow(intAt<&R::sys, &SysParam::plnflg>, "sys.plnflg="), "plane="),
        labelled(sysRow(intAt<&R::sys, &SysParam::primflg>, "sys.primflg="), "primitive="),
        labelled(sysRow(intAt<&R::sys, &SysParam::streamflg>, "sys.streamflg="), "stream="),
        labelled(sysRow(intAt<&R::sys, &SysParam::fltflg>, "sys.fltflg="), "fillet="),
        aliased(labelled(sysRow(intAt<&R::sys, &SysParam::conflg>, "sys.conflg="), "connection="),
                "connection="),
        labelled(sysRow(intAt<&R::sys, &SysParam::reformflg>, "sys.reformflg="), "reformflg="),
        labelled(sysRow(intAt<&R::sys, &SysParam::swapflg>, "sys.swapflg="), "swapflg="),
        labelled(sysRow(intAt<&R::sys, &SysParam::shellflg>, "sys.shellflg="), "shellflg="),
        labelled(sysRow(intAt<&R::sys, &SysParam::uvflg>, "sys.uvflg="), "uvcurve="),
        labelled(sysRow(intAt<&R::sys, &SysParam::precision>, "sys.precision="), "precision="),
        labelled(sysRow(intAt<&R::sys, &SysParam::quality>, "sys.quality="), "quality="),
        aliased(labelled(sysRow(intAt<&R::sys, &SysParam::nsmooth>, "sys.nsmooth="), "nsmooth="),
                "smoothing="),
        labelled(sysRow(intAt<&R::sys, &SysParam::csmooth>, "sys.csmooth="), "csmooth="),
        labelled(sysRow(intAt<&R::sys, &SysParam::propflg>, "sys.propflg="), "propflg="),
        labelled(sysRow(intAt<&R::sys, &SysParam::pform>, nullptr), "pform="),
        labelled(sysRow(intAt<&R::sys, &SysParam::fform>, nullptr), "fform="),
        labelled(sysRow(intAt<&R::sys, &SysParam::update>, nullptr), "update="),
        aliased(labelled(sysRow(intAt<&R::sys, &SysParam::segout>, "sys.segout="), "segout="),
                "errorinfo="),
        aliased(labelled(sysRow(intAt<&R::sys, &SysParam::fragout>, "sys.fragout="), "fragout="),
                "fraginfo="),
        labelled(sysRow(intAt<&R::sys, &SysParam::brepout>, "sys.brepout="), "brepout="),
        labelled(sysRow(intAt<&R::sys, &SysParam::extraout>, "sys.extraout="), "extraout="),
        labelled(sysRow(intAt<&R::sys, &SysParam::doctorflg>, "sys.doctorflg="), "doctorflg="),
        sysRow(intAt<&R::sys, &SysParam::fairflg>, nullptr),
        sysRow(intAt<&R::sys, &SysParam::sysval>, nullptr),
        // SmoothParam
        labelled(intRow(intAt<&R::smooth, &SmoothParam::init_smoothing>, nullptr, 1),
                 "init_smoothing="),
        labelled(intRow(intAt<&R::smooth, &SmoothParam::numloop>, nullptr, 0), "spara.numloop="),
        labelled(intRow(intAt<&R::smooth, &SmoothParam::neigh>, nullptr, 4), "spara.neigh="),
        labelled(intRow(intAt<&R::smooth, &SmoothParam::outflg>, nullptr, 0), "spara.outflg="),
        labelled(realRow(realAt<&R::smooth, &SmoothParam::relax>, nullptr, 0.2), "spara.relax="),
        labelled(intRow(intAt<&R::smooth, &SmoothParam::middle_smoothing>, nullptr, 1),
                 "middle_smoothing="),
        labelled(realRow(realAt<&R::smooth, &SmoothParam::ex_relax>, nullptr, 0.2),
                 "spara.ex_relax="),
        labelled(intRow(intAt<&R::smooth, &SmoothParam::ex_repeat>, nullptr, 50),
                 "spara.ex_repeat="),
        labelled(realRow(realAt<&R::smooth, &SmoothParam::im_relax>, nullptr, 0.5),
                 "spara.im_relax="),
        labelled(intRow(intAt<&R::smooth, &SmoothParam::im_repeat>, nullptr, 20),
                 "spara.im_repeat="),
        labelled(intRow(intAt<&R::smooth, &SmoothParam::limitnum>, nullptr, 2000),
                 "spara.limitnum="),
        realRow(realAt<&R::smooth, &SmoothParam::frad>, nullptr, 0.0),
        realRow(realAt<&R::smooth, &SmoothParam::grad>, nullptr, 0.0),
        // GenParam
        aliased(realRow(realAt<&R::gen, &GenParam::allowance>, "genpara.allowance=", 0.1),
                "allowance="),
        intRow(intAt<&R::gen, &GenParam::extralevel>, "genpara.extralevel=", 1),
        realRow(realAt<&R::gen, &GenParam::extraang>, "genpara.extraang=", 30.0),
        intRow(intAt<&R::gen, &GenParam::patchlevel>, "genpara.patchlevel=", 2),
        realRow(realAt<&R::gen, &GenParam::upatchlen>, "genpara.upatchlen=", 400.0),
        realRow(realAt<&R::gen, &GenParam::vpatchlen>, "genpara.vpatchlen=", 200.0),
        realRow(realAt<&R::gen, &GenParam::dfactor>, "genpara.dfactor=", 1.0),
        realRow(realAt<&R::gen, &GenParam::lambda>, "genpara.lambda=", 1.0),
        realRow(realAt<&R::gen, &GenParam::pinang>, "genpara.pinang=", 0.8660254),
        intRow(intAt<&R::gen, &GenParam::genlevel>, "genpara.genlevel=", 5),
        labelled(intRow(intAt<&R::gen, &GenParam::cluster>, nullptr, 1), "genpara.cluster="),
        realRow(realAt<&R::gen, &GenParam::genang>, "genpara.genang=", 6.0),
        realRow(realAt<&R::gen, &GenParam::initang>, "genpara.initang=", 10.0),
        realRow(realAt<&R::gen, &GenParam::primang>, "genpara.primang=", 30.0),
        aliased(realRow(realAt<&R::gen, &GenParam::filang>, "genpara.filang=", 45.0),
                "separation="),
        aliased(realRow(realAt<&R::gen, &GenParam::baseang>, "genpara.baseang=", 10.0),
                "separation="),
        aliased(realRow(realAt<&R::gen, &GenParam::mintol>, "genpara.mintol=", 0.01), "tolerance="),
        realRow(realAt<&R::gen, &GenParam::maxtol>, "genpara.maxtol=", 0.1),
        realRow(realAt<&R::gen, &GenParam::maxtol2>, "genpara.maxtol2=", 0.5),
        realRow(realAt<&R::gen, &GenParam::minang>, "genpara.minang=", 0.0038053),
        realRow(realAt<&R::gen, &GenParam::patchrate>, "genpara.patchrate=", 3.0),
        realRow(realAt<&R::gen, &GenParam::hardness>, "genpara.hardness=", 1.0),
        intRow(intAt<&R::gen, &GenParam::extranode>, "genpara.extranode=", 1),
        intRow(intAt<&R::gen, &GenParam::zipper>, "genpara.zipper=", 4),
        intRow(intAt<&R::gen, &GenParam::node_curve_smooth>, "genpara.node_curve_smooth=", 1),
        realRow(realAt<&R::gen, &GenParam::node_curve_dist>, "genpara.node_curve_dist=", 1.0),
        realRow(realAt<&R::gen, &GenParam::node_curve_ang>, "genpara.node_curve_ang=", 30.0),
        realRow(realAt<&R::gen, &GenParam::ziprate>, "genpara.ziprate=", 0.85),
        intRow(intAt<&R::gen, &GenParam::innerloop>, "genpara.innerloop=", 1),
        realRow(realAt<&R::gen, &GenParam::minradius>, "genpara.minradius=", 2.5),
        intRow(intAt<&R::gen, &GenParam::boundform>, "genpara.boundform=", 1),
        realRow(realAt<&R::gen, &GenParam::formrate>, "genpara.formrate=", 1.5),
        realRow(realAt<&R::gen, &GenParam::boundtol>, "genpara.boundtol=", 0.1),
        intRow(intAt<&R::gen, &GenParam::deformlevel>, "genpara.deformlevel=", 1),
        labelled(intRow(intAt<&R::gen, &GenParam::gradlevel>, nullptr, 0), "genpara.gradlevel="),
        wholeRealRow(realAt<&R::gen, &GenParam::reform_minrate>, "genpara.reform_minrate=", 0.25),
        wholeRealRow(realAt<&R::gen, &GenParam::reform_maxrate>, "genpara.reform_maxrate=", 0.5),
        intRow(intAt<&R::gen, &GenParam::maxloop>, "genpara.maxloop=", 20),
        intRow(intAt<&R::gen, &GenParam::numform>, "genpara.numform=", 4),
        intRow(intAt<&R::gen, &GenParam::numdeform>, "genpara.numdeform=", 5),
        realRow(realAt<&R::gen, &GenParam::deformtol>, "genpara.deformtol=", 0.1),
        intRow(intAt<&R::gen, &GenParam::trimlevel>, "genpara.trimlevel=", 2),
        realRow(realAt<&R::gen, &GenParam::trimtol>, "genpara.trimtol=", 0.01),
        realRow(realAt<&R::gen, &GenParam::minicrv>, "genpara.minicrv=", 0.2),
        realRow(realAt<&R::gen, &GenParam::minicrv2>, "genpara.minicrv2=", 1.0),
        aliased(intRow(intAt<&R::gen, &GenParam::minpoly>, "genpara.minpoly=", 32), "minpolysiz="),
        realRow(realAt<&R::gen, &GenParam::maxlostrate>, "genpara.maxlostrate=", 0.05),
        intRow(intAt<&R::gen, &GenParam::senselevel>, "genpara.senselevel=", 1),
        intRow(intAt<&R::gen, &GenParam::numsensor>, "genpara.numsensor=", 32),
        intRow(intAt<&R::gen, &GenParam::numinterval>, "genpara.numinterval=", 24),
        intRow(intAt<&R::gen, &GenParam::minnumcrv>, "genpara.minnumcrv=", 2),
        realRow(realAt<&R::gen, &GenParam::baserate>, "genpara.baserate=", 1.05),
        realRow(realAt<&R::gen, &GenParam::widerate>, "genpara.widerate=", 1.07),
        realRow(realAt<&R::gen, &GenParam::unitlen>, "genpara.unitlen=", 0.2),
        realRow(realAt<&R::gen, &GenParam::maxband>, "genpara.maxband=", 25.6),
        realRow(realAt<&R::gen, &GenParam::highrate>, "genpara.highrate=", 8.0),
        realRow(realAt<&R::gen, &GenParam::lowrate>, "genpara.lowrate=", 4.0),
        realRow(realAt<&R::gen, &GenParam::normalrate>, "genpara.normalrate=", 2.0),
        intRow(intAt<&R::gen, &GenParam::simplelevel>, "genpara.simplelevel=", 2),
        intRow(intAt<&R::gen, &GenParam::blocking>, "genpara.blocking=", 12),
        realRow(realAt<&R::gen, &GenParam::minrate>, "genpara.minrate=", 0.1),
        realRow(realAt<&R::gen, &GenParam::flatang>, "genpara.flatang=", 10.0),
        intRow(intAt<&R::gen, &GenParam::maxsect>, "genpara.maxsect=", 8),
        intRow(intAt<&R::gen, &GenParam::remapflg>, "genpara.remapflg=", 1),
        realRow(realAt<&R::gen, &GenParam::leadval>, nullptr, 0.0),
        // SubParam
        intRow(intAt<&R::sub, &SubParam::reformlevel>, "subpara.reformlevel=", 3),
        intRow(intAt<&R::sub, &SubParam::crosslevel>, "subpara.crosslevel=", 1),
        intRow(intAt<&R::sub, &SubParam::bindlevel>, "subpara.bindlevel=", 6),
        intRow(intAt<&R::sub, &SubParam::bloplevel>, "subpara.bloplevel=", 0),
        intRow(intAt<&R::sub, &SubParam::joinlevel>, "subpara.joinlevel=", 1),
        intRow(intAt<&R::sub, &SubParam::extrashell>, "subpara.extrashell=", 2),
        accepting(intRow(intAt<&R::sub, &SubParam::conformclass>, "subpara.conformclass=", 0),
                  "0, 2, 4 or 6", stepClass),
        realRow(realAt<&R::sub, &SubParam::linetol>, "subpara.linetol=", 1.0),
        realRow(realAt<&R::sub, &SubParam::nodetol>, "subpara.nodetol=", 1.0),
        realRow(realAt<&R::sub, &SubParam::unittol>, "subpara.unittol=", 0.1),
        intRow(intAt<&R::sub, &SubParam::clevel>, "subpara.clevel=", 2),
        realRow(realAt<&R::sub, &SubParam::underrate>, "subpara.underrate=", 0.8),
        realRow(realAt<&R::sub, &SubParam::bloptol>, "subpara.bloptol=", 1.0),
        realRow(realAt<&R::sub, &SubParam::jointol>, "subpara.jointol=", 0.01),
        realRow(realAt<&R::sub, &SubParam::unitlen>, "subpara.unitlen=", 1.0),
        realRow(realAt<&R::sub, &SubParam::shellrate>, "subpara.shellrate=", 1.1),
        // GenShapeParam
        intRow(intAt<&R::genshape, &GenShapeParam::blevel>, "genshape.blevel=", 2),
        intRow(intAt<&R::genshape, &GenShapeParam::plevel>, "genshape.plevel=", 2),
        intRow(intAt<&R::genshape, &GenShapeParam::flevel>, "genshape.flevel=", 2),
        realRow(realAt<&R::genshape, &GenShapeParam::basetol>, "genshape.basetol=", 0.1),
        realRow(realAt<&R::genshape, &GenShapeParam::distol>, "genshape.distol=", 0.1),
        realRow(realAt<&R::genshape, &GenShapeParam::angtol>, "genshape.angtol=", 2.5),
        realRow(realAt<&R::genshape, &GenShapeParam::rotang>, "genshape.rotang=", 60.0),
        realRow(realAt<&R::genshape, &GenShapeParam::extrarate>, "genshape.extrarate=", 0.05),
        realRow(realAt<&R::genshape, &GenShapeParam::cone_lowang>, "genshape.cone_lowang=", 5.0),
        realRow(realAt<&R::genshape, &GenShapeParam::cone_highang>, "genshape.cone_highang=", 85.0),
        intRow(intAt<&R::genshape, &GenShapeParam::crvflg>, "genshape.crvflg=", 1),
        realRow(realAt<&R::genshape, &GenShapeParam::threshold>, "genshape.threshold=", 0.2),
        realRow(realAt<&R::genshape, &GenShapeParam::udirang>, "genshape.udirang=", 18.0),
        realRow(realAt<&R::genshape, &GenShapeParam::minfang>, "genshape.minfang=", 20.0),
        realRow(realAt<&R::genshape, &GenShapeParam::maxfang>, "genshape.maxfang=", 180.0),
        realRow(realAt<&R::genshape, &GenShapeParam::noderate>, "genshape.noderate=", 0.6),
        intRow(intAt<&R::genshape, &GenShapeParam::innerflg>, "genshape.innerflg=", 0),
        intRow(intAt<&R::genshape, &GenShapeParam::outerflg>, "genshape.outerflg=", 1),
        intRow(intAt<&R::genshape, &GenShapeParam::maxdepth>, "genshape.maxdepth=", 8),
        realRow(realAt<&R::genshape, &GenShapeParam::damper>, "genshape.damper=", 0.8),
        realRow(realAt<&R::genshape, &GenShapeParam::xangle>, "genshape.xangle=", 8.0),
        intRow(intAt<&R::genshape, &GenShapeParam::shapeval>, nullptr, 32),
        realRow(realAt<&R::genshape, &GenShapeParam::angval>, nullptr, 30.0),
        // SegParam
        intRow(intAt<&R::seg, &SegParam::mergelevel>, "segpara.mergelevel=", 2),
        intRow(intAt<&R::seg, &SegParam::errorcalc>, "segpara.errorcalc=", 3),
        intRow(intAt<&R::seg, &SegParam::mergeproxy>, "segpara.mergeproxy=", 3),
        intRow(intAt<&R::seg, &SegParam::numsmooth1>, "segpara.numsmooth1=", 3),
        intRow(intAt<&R::seg, &SegParam::numsmooth2>, "segpara.numsmooth2=", 3),
        intRow(intAt<&R::seg, &SegParam::numsmooth3>, "segpara.numsmooth3=", 2),
        intRow(intAt<&R::seg, &SegParam::numkloop1>, "segpara.numkloop1=", 8),
        intRow(intAt<&R::seg, &SegParam::numkloop2>, "segpara.numkloop2=", 8),
        intRow(intAt<&R::seg, &SegParam::numkloop3>, "segpara.numkloop3=", 2),
        realRow(realAt<&R::seg, &SegParam::mergerate>, "segpara.mergerate=", 1.0),
        realRow(realAt<&R::seg, &SegParam::bindrate>, "segpara.bindrate=", 1.5),
        realRow(realAt<&R::seg, &SegParam::filletrate>, "segpara.filletrate=", 1.0),
        labelled(realRow(realAt<&R::seg, &SegParam::realrate>, nullptr, 0.2), "segpara.realrate="),
        realRow(realAt<&R::seg, &SegParam::mindistol>, "segpara.mindistol=", 0.2),
        realRow(realAt<&R::seg, &SegParam::minangtol>, "segpara.minangtol=", 3.0),
        realRow(realAt<&R::seg, &SegParam::maxdistol>, "segpara.maxdistol=", 1.0),
        realRow(realAt<&R::seg, &SegParam::maxangtol>, "segpara.maxangtol=", 8.0),
        realRow(realAt<&R::seg, &SegParam::basedistol>, "segpara.basedistol=", 0.2),
        realRow(realAt<&R::seg, &SegParam::baseangtol>, "segpara.baseangtol=", 6.0),
        intRow(intAt<&R::seg, &SegParam::boundlevel>, "segpara.boundlevel=", 0),
        intRow(intAt<&R::seg, &SegParam::refinelevel>, "segpara.refinelevel=", 3),
        realRow(realAt<&R::seg, &SegParam::turboval>, "segpara.turboval=", 2.0),
        realRow(realAt<&R::seg, &SegParam::zonerate>, "segpara.zonerate=", 3.0),
        realRow(realAt<&R::seg, &SegParam::exzone>, "segpara.exzone=", 0.2),
        realRow(realAt<&R::seg, &SegParam::pinangle>, "segpara.pinangle=", 30.0),
        realRow(realAt<&R::seg, &SegParam::extrarate>, "segpara.extrarate=", 0.5),
        realRow(realAt<&R::seg, &SegParam::flatval>, "segpara.flatval=", 0.002),
        realRow(realAt<&R::seg, &SegParam::extratol1>, "segpara.extratol1=", 0.1),
        realRow(realAt<&R::seg, &SegParam::extratol2>, "segpara.extratol2=", 0.2),
        realRow(realAt<&R::seg, &SegParam::maxradius>, "segpara.maxradius=", 25.0),
        realRow(realAt<&R::seg, &SegParam::streamang>, "segpara.streamang=", 30.0),
        realRow(realAt<&R::seg, &SegParam::unitang>, "segpara.unitang=", 30.0),
        intRow(intAt<&R::seg, &SegParam::swaplevel>, "segpara.swaplevel=", 1),
        intRow(intAt<&R::seg, &SegParam::minslimnum>, "segpara.minslimnum=", 3),
        realRow(realAt<&R::seg, &SegParam::slimrate>, "segpara.slimrate=", 0.2),
        realRow(realAt<&R::seg, &SegParam::swapzone>, "segpara.swapzone=", 0.2),
        intRow(intAt<&R::seg, &SegParam::numring>, nullptr, 3),
        realRow(realAt<&R::seg, &SegParam::sharelimit>, nullptr, 0.1),
        // PropParam
        intRow(intAt<&R::prop, &PropParam::smoothflg>, "proppara.smoothflg=", 0),
        intRow(intAt<&R::prop, &PropParam::numloop>, "proppara.numloop=", 15),
        intRow(intAt<&R::prop, &PropParam::smethod>, "proppara.smethod=", 2),
        realRow(realAt<&R::prop, &PropParam::relax>, "proppara.relax=", 0.2),
        intRow(intAt<&R::prop, &PropParam::cmethod>, "proppara.cmethod=", 2),
        intRow(intAt<&R::prop, &PropParam::maxnear>, "proppara.maxnear=", 24),
        realRow(realAt<&R::prop, &PropParam::exrate>, "proppara.exrate=", 2.5),
        intRow(intAt<&R::prop, &PropParam::objout>, "proppara.objout=", 0),
        // The keyed fields without a line of their own among the labelled ones: the dump lists
        // them last, under their keys.
        intRow(intAt<&R::out, &OutParam::maxtime>, "out.maxtime=", 0),
        intRow(intAt<&R::super, &SuperParam::initsmoother, &Smoother::neigh>,
               "super.init.neigh=", 4),
        realRow(realAt<&R::super, &SuperParam::initsmoother, &Smoother::frad>,
                "super.init.frad=", 2.0),
        realRow(realAt<&R::super, &SuperParam::initsmoother, &Smoother::grad>,
                "super.init.grad=", 2.0),
        intRow(intAt<&R::super, &SuperParam::smoother, &Smoother::neigh>, "super.neigh=", 4),
        realRow(realAt<&R::super, &SuperParam::smoother, &Smoother::frad>, "super.frad=", 2.0),
        realRow(realAt<&R::super, &SuperParam::smoother, &Smoother::grad>, "super.grad=", 2.0),
        sysRow(intAt<&R::sys, &SysParam::psmooth>, "sys.psmooth="),
        sysRow(intAt<&R::sys, &SysParam::regout>, "sys.regout="),
        sysRow(intAt<&R::sys, &SysParam::mapout>, "sys.mapout="),
        sysRow(intAt<&R::sys, &SysParam::polyout>, "sys.polyout="),
        realRow(realAt<&R::gen, &GenParam::conang>, "genpara.conang=", 10.0),
        realRow(realAt<&R::genshape, &GenShapeParam::gapallowance>, "genshape.gapallowance=", 0.25),
        realRow(realAt<&R::genshape, &GenShapeParam::gapslope>, "genshape.gapslope=", 8.0),
    };
    return table;
}

// Writes each row's base into the field its accessor points at. Rows without a base, which are the
// SysParam switches, are skipped, and so are fields that no row points at; both keep whatever r
// held.
void paramSetBaseValues(ParamRecords* r) {
    for (const ParamField& f : paramFieldTable()) {
        if (!f.hasBase) continue;
        // This relies on each builder filling the accessor that matches its type: intRow and
        // sysRow fill intAt, while realRow and wholeRealRow fill realAt.
        if (f.type == ParamType::Int)
            *f.intAt(r) = static_cast<int>(f.base);
        else
            *f.realAt(r) = f.base;
    }
}

// The stage switches of one syslevel group (7 or less, 8, 9). propflg is left alone for
// group 7 or less (value -1 here).
static void setSyslevelSwitches(int segflg, int swapflg, int reformflg, int csmooth, int propflg,
                                SysParam* sys) {
    // Sets the stage values passed in and clears every output and form switch to 0. The shape
    // switches (character, plnflg, primflg, streamflg, fltflg, nsmooth), precision and quality are
    // not touched here; the modeltype and quality steps set them. Group 8 passes segflg 8, swapflg
    // 1, reformflg 5, csmooth 3 and propflg 1.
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
    // A negative propflg keeps whatever *sys held. Group 7 or less passes -1, so in
    // zmainSetDefaultParam propflg stays at its value from the value-initialised SysParam.
    if (propflg >= 0) sys->propflg = propflg;
    // fairflg, pform and update start at 0 so that setFairSwitches and setQualitylevel, which run
    // later, raise them only where their row or level asks for it.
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
    // Overwrites only these six fields, in parameter order; the rest of *sys keeps what
    // setSyslevelSwitches wrote. setShapeSwitches(1, 2, 2, 0, 2, 1, sys), for example, gives
    // character 1, plnflg 2, primflg 2, streamflg 0, fltflg 2 and nsmooth 1.
    sys->character = character;
    sys->plnflg = plnflg;
    sys->primflg = primflg;
    sys->streamflg = streamflg;
    sys->fltflg = fltflg;
    sys->nsmooth = nsmooth;
}

// Rows whose fairflg, pform and update column is 1 (the stream models).
static void setFairSwitches(SysParam* sys) {
    // Raises the three switches that setSyslevelSwitches cleared. setQualitylevel runs afterwards
    // and can lower pform again: quality 1 sets pform to 0 while update stays 1.
    sys->fairflg = 1;
    sys->pform = 1;
    sys->update = 1;
}

// Modeltype defaults for syslevel 8 and 9. Modeltypes outside 0..12 set nothing.
static void setModeltypeLevel8(int modeltype, SysParam* sys, GenParam* gen, SegParam* seg) {
    // Each case sets the shape switches first, then the few gen or seg fields in which its row
    // differs; a field a case does not name keeps its base or syslevel value.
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
            // The three stream models differ only in streamang: modeltype 1 gives 8.0, 2 gives
            // 12.0 and 3 gives 16.0, all below the base 30.0.
            seg->streamang = modeltype == 1 ? 8.0 : (modeltype == 2 ? 12.0 : 16.0);
            break;
        case 4:
        case 5:
        case 6:
            setShapeSwitches(1, 1, 1, 1, 1, 1, sys);
            gen->patchlevel = 3;
            // mergelevel follows the modeltype (4 gives 1, 5 gives 2, 6 gives 3), and streamang
            // climbs with it through 20.0, 25.0 and 30.0. patchlevel rises from its base 2 to 3.
            seg->mergelevel = modeltype - 3;
            seg->streamang = modeltype == 4 ? 20.0 : (modeltype == 5 ? 25.0 : 30.0);
            break;
        case 7:
        case 8:
        case 9:
            setShapeSwitches(1, 1, 1, 0, 1, 1, sys);
            // 7 gives mergelevel 1, 8 gives 2 and 9 gives 3, with the same shape switches as
            // modeltype 0.
            seg->mergelevel = modeltype - 6;
            break;
        case 10:
        case 11:
        case 12:
            // All shape switches are 0 except nsmooth 1; minangtol is 3.0, 4.0 or 5.0 for
            // modeltype 10, 11 or 12.
            setShapeSwitches(0, 0, 0, 0, 0, 1, sys);
            seg->minangtol = modeltype == 10 ? 3.0 : (modeltype == 11 ? 4.0 : 5.0);
            break;
        default:
            // Any other modeltype, negatives and 13 upward, leaves sys, gen and seg as they were;
            // zmainLevelParamCovered reports these as not covered.
            break;
    }
}

// Modeltype defaults for syslevel 7 or less: only modeltypes 0, 1, 2, 3, 11 and 12 set
// anything.
static void setModeltypeLevel7(int modeltype, SysParam* sys, GenParam* gen, SegParam* seg) {
    // An uncovered modeltype returns before any field is written, so gen and seg keep their base
    // values and the shape switches keep what *sys held.
    if (modeltype != 0 && modeltype != 1 && modeltype != 2 && modeltype != 3 && modeltype != 11 &&
        modeltype != 12)
        return;
    // Shared by all six covered modeltypes. Against the base values, extranode goes from 1 to 0,
    // mergeproxy from 3 to 2 and minangtol from 3.0 to 4.0; cluster, genang and mindistol are set
    // to the values they already have as base.
    gen->cluster = 1;
    gen->genang = 6.0;
    gen->extranode = 0;
    seg->mergeproxy = 2;
    seg->mindistol = 0.2;
    seg->minangtol = 4.0;
    switch (modeltype) {
        // Modeltypes 0 and 3 share one row.
        case 0:
        case 3:
            setShapeSwitches(1, 1, 1, 0, 1, 1, sys);
            break;
        case 1:
            // The only row that sets plnflg, primflg and fltflg to 2.
            setShapeSwitches(1, 2, 2, 0, 2, 1, sys);
            break;
        case 2:
            setShapeSwitches(1, 0, 0, 0, 1, 1, sys);
            // At syslevel 8, modeltype 2 is a stream model with streamflg 1; here it keeps
            // streamflg 0 but still raises the fair switches.
            setFairSwitches(sys);
            break;
        case 11:
            setShapeSwitches(0, 0, 0, 0, 0, 1, sys);
            break;
        case 12:
            setShapeSwitches(1, 1, 0, 0, 0, 0, sys);
            // Modeltype 12 also has nsmooth 0, and node_curve_smooth drops from its base 1 to 0.
            gen->node_curve_smooth = 0;
            break;
        default:
            break;
    }
}

// Noise 0 sets crosslevel and errortol to their base values 1 and 0.2. Noise 1 and 2 raise
// crosslevel to 5, fix simpleflg at 2 and set errortol to 0.5 or 1.0. Any other noiselevel changes
// nothing.
static void setNoiselevel(int noiselevel, SysParam* sys, SuperParam* super, SubParam* sub) {
    if (noiselevel == 0) {
        sub->crosslevel = 1;
        super->errortol = 0.2;
    } else if (noiselevel == 1 || noiselevel == 2) {
        sub->crosslevel = 5;
        super->simpleflg = 2;
        super->errortol = noiselevel == 1 ? 0.5 : 1.0;
        // Clears the shellflg that setSyslevelSwitches set to 1, so this step must run after it.
        sys->shellflg = 0;
    }
}

// precision is always 2, and quality records the level as given, even for a level with no case
// below.
static void setQualitylevel(int qualitylevel, SysParam* sys, SmoothParam* smooth) {
    sys->precision = 2;
    sys->quality = qualitylevel;
    // Only levels 1, 2, 3 and 9 change smoothing and form switches. Because this step runs last,
    // it overrides the modeltype step: syslevel 8, modeltype 2, quality 1 ends with pform 0 and
    // update 1, although setFairSwitches had set pform to 1.
    switch (qualitylevel) {
        case 1:
            smooth->middle_smoothing = 13;
            sys->psmooth = 1;
            sys->pform = 0;
            sys->update = 1;
            break;
        case 2:
        case 3:
            // Level 2 gives middle_smoothing 13 and level 3 gives 11, against the base 1.
            smooth->middle_smoothing = qualitylevel == 2 ? 13 : 11;
            // plnflg and primflg are forced to 1 whatever the modeltype row chose, whether 2 for
            // level-7 modeltype 1 or 0 for modeltype 10.
            sys->plnflg = 1;
            sys->primflg = 1;
            sys->psmooth = 1;
            sys->pform = 1;
            sys->update = 1;
            break;
        case 9:
            // Level 9 clears psmooth, pform and update, which undoes setFairSwitches for the
            // stream models.
            sys->psmooth = 0;
            sys->pform = 0;
            sys->update = 0;
            break;
        default:
            break;
    }
}

// Passes each sub-record of r on to zmainSetDefaultParam, so r must not be null; the result is
// that call's return value, which is always 0.
int zmainSetDefaultRecords(int syslevel, int modeltype, int noiselevel, int qualitylevel,
                           ParamRecords* r) {
    return zmainSetDefaultParam(syslevel, modeltype, noiselevel, qualitylevel, &r->sys, &r->gen,
                                &r->genshape, &r->seg, &r->smooth, &r->super, &r->sub, &r->prop,
                                &r->out);
}

// All nine record pointers are written through and must be valid. The return value is 0 even for
// levels that get no values here; zmainLevelParamCovered is the check for those.
int zmainSetDefaultParam(int syslevel, int modeltype, int noiselevel, int qualitylevel,
                         SysParam* sys, GenParam* gen, GenShapeParam* genshape, SegParam* seg,
                         SmoothParam* smooth, SuperParam* super, SubParam* sub, PropParam* prop,
                         OutParam* out) {
    // First the base values; the levels below then change them. SysParam gets none: its switches
    // come from the level tables.
    ParamRecords base;
    paramSetBaseValues(&base);
    *sys = SysParam{};
    *gen = base.gen;
    *genshape = base.genshape;
    *seg = base.seg;
    *smooth = base.smooth;
    *super = base.super;
    *sub = base.sub;
    *prop = base.prop;
    *out = base.out;

    // syslevel 7 or less, negatives included, forms one group, and 8 and 9 share another. Level 10
    // and above get neither syslevel switches nor modeltype values, so *sys stays
    // value-initialised apart from what the noise and quality steps set.
    if (syslevel <= 7) {
        setSyslevelSwitches(7, 0, 4, 0, -1, sys);
        setModeltypeLevel7(modeltype, sys, gen, seg);
    } else if (syslevel == 8 || syslevel == 9) {
        // Level 8 passes csmooth 3 and propflg 1, level 9 passes csmooth 1 and propflg 2; both use
        // segflg 8, swapflg 1 and reformflg 5.
        setSyslevelSwitches(8, 1, 5, syslevel == 8 ? 3 : 1, syslevel == 8 ? 1 : 2, sys);
        // No level-8 modeltype case touches genang, so level 9 keeps 15.0 against the base 6.0.
        if (syslevel == 9) gen->genang = 15.0;
        setModeltypeLevel8(modeltype, sys, gen, seg);
    }

    // Noise and quality apply at every syslevel and come after the modeltype step, so their values
    // win where the two overlap; noise 1, for example, turns shellflg from 1 to 0.
    setNoiselevel(noiselevel, sys, super, sub);
    setQualitylevel(qualitylevel, sys, smooth);
    return 0;
}

// True exactly for the pairs that setModeltypeLevel8 or setModeltypeLevel7 give values to; the
// noise and quality levels are not checked.
bool zmainLevelParamCovered(int syslevel, int modeltype) {
    // Level 10 and above belong to no syslevel group.
    if (syslevel >= 10) return false;
    // Levels 8 and 9 cover every modeltype from 0 to 12.
    if (syslevel >= 8) return modeltype >= 0 && modeltype <= 12;
    // Level 7 or less, negatives included, covers only the six modeltypes that setModeltypeLevel7
    // handles, so (5, 4) is false while (5, 11) is true.
    return modeltype == 0 || modeltype == 1 || modeltype == 2 || modeltype == 3 ||
           modeltype == 11 || modeltype == 12;
}

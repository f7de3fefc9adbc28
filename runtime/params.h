#pragma once
// The parameter records of a run. Every algorithm of the pipeline is steered by these nine
// records (SuperParam holds two Smoother records). The entry point owns one instance of each,
// fills them with the level-dependent defaults, overrides fields from the parameter file, logs
// them, and hands them by value (const reference) to the stage drivers.
//
// Each field notes the parameter-file keys that set it (the whole text before the value) and
// its default in a run without level keys (syslevel 8, modeltype 0, noiselevel 0,
// qualitylevel 0). Fields without a key keep their defaults. All fields are 32-bit ints or
// doubles, in the given order; angles in degrees, distances in model units. Every field is
// value-initialised to zero, so a record is fully defined before any default is set.

#include <vector>

// Stage switches and variant numbers: the "sys." keys.
struct SysParam {
    int preform{};    // key "sys.preform="; default 0
    int layout{};     // key "sys.layout="; default 0
    int segflg{};     // keys "sys.segflg=", "segment="; default 8
    int character{};  // no key; default 1
    int genflg{};     // keys "sys.genflg=", "surface="; default 8
    int netflg{};     // key "sys.netflg="; default 5
    int plnflg{};     // key "sys.plnflg="; default 1
    int primflg{};    // key "sys.primflg="; default 1
    int streamflg{};  // key "sys.streamflg="; default 0
    int fltflg{};     // key "sys.fltflg="; default 1
    int swapflg{};    // key "sys.swapflg="; default 1
    int shellflg{};   // key "sys.shellflg="; default 1
    int conflg{};     // keys "sys.conflg=", "connection="; default 1
    int reformflg{};  // key "sys.reformflg="; default 5
    int uvflg{};      // key "sys.uvflg="; default 0
    int psmooth{};    // key "sys.psmooth="; default 0
    int nsmooth{};    // keys "sys.nsmooth=", "smoothing="; default 1
    int csmooth{};    // key "sys.csmooth="; default 3
    int propflg{};    // key "sys.propflg="; default 1
    int fairflg{};    // no key; default 0
    int precision{};  // key "sys.precision="; default 2
    int quality{};    // key "sys.quality="; default 0
    int sysval{};     // no key; default 0
    int fragout{};    // keys "sys.fragout=", "fraginfo="; default 0
    int regout{};     // key "sys.regout="; default 0
    int segout{};     // keys "sys.segout=", "errorinfo="; default 0
    int mapout{};     // key "sys.mapout="; default 0
    int brepout{};    // key "sys.brepout="; default 0
    int extraout{};   // key "sys.extraout="; default 0
    int pform{};      // no key; default 0
    int fform{};      // no key; default 0
    int update{};     // no key; default 0
    int polyout{};    // key "sys.polyout="; default 0
    int doctorflg{};  // key "sys.doctorflg="; default 0
};

// Output switches: the "out." keys.
struct OutParam {
    int igesfile{};      // key "out.igesfile="; default 1
    int igeslevel{};     // key "out.igeslevel="; default 2
    int igeslog{};       // key "out.igeslog="; default 0
    int igesinfo{};      // key "out.igesinfo="; default 0
    int stepfile{};      // key "out.stepfile="; default 0
    int colorpattern{};  // key "out.colorpattern="; default 0
    int maxtime{};       // key "out.maxtime="; default 0
};

// Surface-generation levels and tolerances: the "genpara." keys.
struct GenParam {
    double leadval{};          // no key; default 0
    double allowance{};        // keys "genpara.allowance=", "allowance="; default 0.1
    int extralevel{};          // key "genpara.extralevel="; default 1
    double extraang{};         // key "genpara.extraang="; default 30.0
    int patchlevel{};          // key "genpara.patchlevel="; default 2
    double upatchlen{};        // key "genpara.upatchlen="; default 400.0
    double vpatchlen{};        // key "genpara.vpatchlen="; default 200.0
    double dfactor{};          // key "genpara.dfactor="; default 1.0
    double lambda{};           // key "genpara.lambda="; default 1.0
    double pinang{};           // key "genpara.pinang="; default 0.8660254
    int genlevel{};            // key "genpara.genlevel="; default 5
    int cluster{};             // no key; default 1
    double genang{};           // key "genpara.genang="; default 6.0
    double initang{};          // key "genpara.initang="; default 10.0
    double primang{};          // key "genpara.primang="; default 30.0
    double filang{};           // keys "genpara.filang=", "separation="; default 45.0
    double baseang{};          // keys "genpara.baseang=", "separation="; default 10.0
    double mintol{};           // keys "genpara.mintol=", "tolerance="; default 0.01
    double maxtol{};           // key "genpara.maxtol="; default 0.1
    double maxtol2{};          // key "genpara.maxtol2="; default 0.5
    double minang{};           // key "genpara.minang="; default 0.0038053 (about 1 − cos 5°)
    double patchrate{};        // key "genpara.patchrate="; default 3.0
    double hardness{};         // key "genpara.hardness="; default 1.0
    int extranode{};           // key "genpara.extranode="; default 1
    int zipper{};              // key "genpara.zipper="; default 4
    int node_curve_smooth{};   // key "genpara.node_curve_smooth="; default 1
    double node_curve_dist{};  // key "genpara.node_curve_dist="; default 1.0
    double node_curve_ang{};   // key "genpara.node_curve_ang="; default 30.0
    double ziprate{};          // key "genpara.ziprate="; default 0.85
    int innerloop{};           // key "genpara.innerloop="; default 1
    double minradius{};        // key "genpara.minradius="; default 2.5
    int boundform{};           // key "genpara.boundform="; default 1
    double formrate{};         // key "genpara.formrate="; default 1.5
    double boundtol{};         // key "genpara.boundtol="; default 0.1
    double conang{};           // key "genpara.conang="; default 10.0
    int deformlevel{};         // key "genpara.deformlevel="; default 1
    int gradlevel{};           // no key; default 0
    double reform_minrate{};   // key "genpara.reform_minrate="; default 0.25
    double reform_maxrate{};   // key "genpara.reform_maxrate="; default 0.5
    int maxloop{};             // key "genpara.maxloop="; default 20
    int numform{};             // key "genpara.numform="; default 4
    int numdeform{};           // key "genpara.numdeform="; default 5
    double deformtol{};        // key "genpara.deformtol="; default 0.1
    int trimlevel{};           // key "genpara.trimlevel="; default 2
    double trimtol{};          // key "genpara.trimtol="; default 0.01
    double minicrv{};          // key "genpara.minicrv="; default 0.2
    double minicrv2{};         // key "genpara.minicrv2="; default 1.0
    int minpoly{};             // keys "genpara.minpoly=", "minpolysiz="; default 32
    double maxlostrate{};      // key "genpara.maxlostrate="; default 0.05
    int senselevel{};          // key "genpara.senselevel="; default 1
    int numsensor{};           // key "genpara.numsensor="; default 32
    int numinterval{};         // key "genpara.numinterval="; default 24
    int minnumcrv{};           // key "genpara.minnumcrv="; default 2
    double baserate{};         // key "genpara.baserate="; default 1.05
    double widerate{};         // key "genpara.widerate="; default 1.07
    double unitlen{};          // key "genpara.unitlen="; default 0.2
    double maxband{};          // key "genpara.maxband="; default 25.6
    double highrate{};         // key "genpara.highrate="; default 8.0
    double lowrate{};          // key "genpara.lowrate="; default 4.0
    double normalrate{};       // key "genpara.normalrate="; default 2.0
    int simplelevel{};         // key "genpara.simplelevel="; default 2
    int blocking{};            // key "genpara.blocking="; default 12
    double minrate{};          // key "genpara.minrate="; default 0.1
    double flatang{};          // key "genpara.flatang="; default 10.0
    int maxsect{};             // key "genpara.maxsect="; default 8
    int remapflg{};            // key "genpara.remapflg="; default 1
};

// Trim-loop repair, binding and shell levels and tolerances: the "subpara." keys.
struct SubParam {
    int reformlevel{};   // key "subpara.reformlevel="; default 3
    int crosslevel{};    // key "subpara.crosslevel="; default 1
    int bindlevel{};     // key "subpara.bindlevel="; default 6
    int bloplevel{};     // key "subpara.bloplevel="; default 0
    int joinlevel{};     // key "subpara.joinlevel="; default 1
    int extrashell{};    // key "subpara.extrashell="; default 2
    int conformclass{};  // key "subpara.conformclass="; default 0
    double linetol{};    // key "subpara.linetol="; default 1.0
    double nodetol{};    // key "subpara.nodetol="; default 1.0
    double unittol{};    // key "subpara.unittol="; default 0.1
    int clevel{};        // key "subpara.clevel="; default 2
    double underrate{};  // key "subpara.underrate="; default 0.8
    double bloptol{};    // key "subpara.bloptol="; default 1.0
    double jointol{};    // key "subpara.jointol="; default 0.01
    double unitlen{};    // key "subpara.unitlen="; default 1.0
    double shellrate{};  // key "subpara.shellrate="; default 1.1
};

// Property smoothing and its debug output: the "proppara." keys.
struct PropParam {
    int smoothflg{};  // key "proppara.smoothflg="; default 0
    int numloop{};    // key "proppara.numloop="; default 15
    int smethod{};    // key "proppara.smethod="; default 2
    double relax{};   // key "proppara.relax="; default 0.2
    int cmethod{};    // key "proppara.cmethod="; default 2
    int maxnear{};    // key "proppara.maxnear="; default 24
    double exrate{};  // key "proppara.exrate="; default 2.5
    int objout{};     // key "proppara.objout="; default 0
};

// Segmentation levels, merge, smoothing and boundary settings: the "segpara." keys.
struct SegParam {
    int mergelevel{};     // key "segpara.mergelevel="; default 2
    int errorcalc{};      // key "segpara.errorcalc="; default 3
    int mergeproxy{};     // key "segpara.mergeproxy="; default 3
    int numsmooth1{};     // key "segpara.numsmooth1="; default 3
    int numsmooth2{};     // key "segpara.numsmooth2="; default 3
    int numsmooth3{};     // key "segpara.numsmooth3="; default 2
    int numkloop1{};      // key "segpara.numkloop1="; default 8
    int numkloop2{};      // key "segpara.numkloop2="; default 8
    int numkloop3{};      // key "segpara.numkloop3="; default 2
    double mergerate{};   // key "segpara.mergerate="; default 1.0
    double bindrate{};    // key "segpara.bindrate="; default 1.5
    double filletrate{};  // key "segpara.filletrate="; default 1.0
    double realrate{};    // no key; default 0.2
    double mindistol{};   // key "segpara.mindistol="; default 0.2
    double minangtol{};   // key "segpara.minangtol="; default 3.0
    double maxdistol{};   // key "segpara.maxdistol="; default 1.0
    double maxangtol{};   // key "segpara.maxangtol="; default 8.0
    double basedistol{};  // key "segpara.basedistol="; default 0.2
    double baseangtol{};  // key "segpara.baseangtol="; default 6.0
    int boundlevel{};     // key "segpara.boundlevel="; default 0
    int refinelevel{};    // key "segpara.refinelevel="; default 3
    double turboval{};    // key "segpara.turboval="; default 2.0
    double zonerate{};    // key "segpara.zonerate="; default 3.0
    double exzone{};      // key "segpara.exzone="; default 0.2
    double pinangle{};    // key "segpara.pinangle="; default 30.0
    double extrarate{};   // key "segpara.extrarate="; default 0.5
    double flatval{};     // key "segpara.flatval="; default 0.002
    double extratol1{};   // key "segpara.extratol1="; default 0.1
    double extratol2{};   // key "segpara.extratol2="; default 0.2
    double maxradius{};   // key "segpara.maxradius="; default 25.0
    double streamang{};   // key "segpara.streamang="; default 30.0
    double unitang{};     // key "segpara.unitang="; default 30.0
    int swaplevel{};      // key "segpara.swaplevel="; default 1
    int minslimnum{};     // key "segpara.minslimnum="; default 3
    double slimrate{};    // key "segpara.slimrate="; default 0.2
    double swapzone{};    // key "segpara.swapzone="; default 0.2
    int numring{};        // no key; default 3: vertex rings of the regular-region refinement
    double sharelimit{};  // no key; default 0.1: area share limit of that refinement
};

// Shape-fitting levels and tolerances: the "genshape." keys.
struct GenShapeParam {
    int shapeval{};         // no key; default 32
    int blevel{};           // key "genshape.blevel="; default 2
    int plevel{};           // key "genshape.plevel="; default 2
    int flevel{};           // key "genshape.flevel="; default 2
    double basetol{};       // key "genshape.basetol="; default 0.1
    double distol{};        // key "genshape.distol="; default 0.1
    double angtol{};        // key "genshape.angtol="; default 2.5
    double rotang{};        // key "genshape.rotang="; default 60.0
    double extrarate{};     // key "genshape.extrarate="; default 0.05
    double cone_lowang{};   // key "genshape.cone_lowang="; default 5.0
    double cone_highang{};  // key "genshape.cone_highang="; default 85.0
    double angval{};        // no key; default 30.0
    int crvflg{};           // key "genshape.crvflg="; default 1
    double threshold{};     // key "genshape.threshold="; default 0.2
    double udirang{};       // key "genshape.udirang="; default 18.0
    double minfang{};       // key "genshape.minfang="; default 20.0
    double maxfang{};       // key "genshape.maxfang="; default 180.0
    double noderate{};      // key "genshape.noderate="; default 0.6
    int innerflg{};         // key "genshape.innerflg="; default 0
    int outerflg{};         // key "genshape.outerflg="; default 1
    int maxdepth{};         // key "genshape.maxdepth="; default 8
    double damper{};        // key "genshape.damper="; default 0.8
    double xangle{};        // key "genshape.xangle="; default 8.0
    double gapallowance{};  // key "genshape.gapallowance="; default 0.25
    double gapslope{};      // key "genshape.gapslope="; default 8.0
};

// The settings of one mesh smoother.
struct Smoother {
    int method{};  // keys "super.init.method=" (initsmoother), "super.method=" (smoother); default
                   // 1
    double relaxval{};  // keys "super.init.relaxval=" (initsmoother), "super.relaxval=" (smoother);
                        // default 0.2
    int numloop{};      // keys "super.init.numloop=" (initsmoother), "super.numloop=" (smoother);
                        // default 50
    int neigh{};    // keys "super.init.neigh=" (initsmoother), "super.neigh=" (smoother); default 4
    double frad{};  // keys "super.init.frad=" (initsmoother), "super.frad=" (smoother); default 2.0
    double grad{};  // keys "super.init.grad=" (initsmoother), "super.grad=" (smoother); default 2.0
    int dampflg{};  // keys "super.init.dampflg=" (initsmoother), "super.dampflg=" (smoother);
                    // default 1
    double smoothtol{};  // keys "super.init.smoothtol=" (initsmoother), "super.smoothtol="
                         // (smoother); default 0.1
};

// Mesh preparation and the route of the surface generator: the "super." keys.
struct SuperParam {
    int denselevel{};         // key "super.denselevel="; default 0
    int initoptmzflg{};       // key "super.initoptmzflg="; default 0
    int optmzflg{};           // key "super.optmzflg="; default 0
    int simpleflg{};          // key "super.simpleflg="; default 2
    int quicklevel{};         // key "super.quicklevel="; default 0
    int scaling{};            // key "super.scaling="; default 0
    int initsmoothflg{};      // key "super.initsmoothflg="; default 0
    int smoothflg{};          // key "super.smoothflg="; default 0
    int debugflg{};           // key "super.debugflg="; default 0
    int initopt1flg{};        // key "super.initopt1flg="; default 1
    double initopt1rate{};    // key "super.initopt1rate="; default 1.0
    int initopt2flg{};        // key "super.initopt2flg="; default 1
    double initopt2rate{};    // key "super.initopt2rate="; default 1.0
    int opt1flg{};            // key "super.opt1flg="; default 1
    double opt1rate{};        // key "super.opt1rate="; default 1.0
    int opt2flg{};            // key "super.opt2flg="; default 1
    double opt2rate{};        // key "super.opt2rate="; default 1.0
    int quickflg{};           // key "super.quickflg="; default 0
    double quickval{};        // key "super.quickval="; default 0.75
    double maxmeanlen{};      // key "super.maxmeanlen="; default 0.7
    double optmztol{};        // key "super.optmztol="; default 0.1
    double errortol{};        // key "super.errortol="; default 0.2
    double expandrate{};      // key "super.expandrate="; default 2.0
    double sharerate{};       // key "super.sharerate="; default 0.9
    double maxcontol{};       // key "super.maxcontol="; default 0.1
    double scale{};           // key "super.scale="; default 1.0
    Smoother initsmoother{};  // "super.init." keys; defaults as Smoother
    Smoother smoother{};      // plain "super." smoother keys; defaults as Smoother
};

// Mesh smoothing settings that have no keys (set by the defaults only).
struct SmoothParam {
    int init_smoothing{};    // no key; default 1
    int numloop{};           // no key; default 0
    int neigh{};             // no key; default 4
    int outflg{};            // no key; default 0
    double relax{};          // no key; default 0.2
    double frad{};           // no key; written by the polygon-property step; default 0.0
    double grad{};           // no key; written by the polygon-property step; default 0.0
    int middle_smoothing{};  // no key; default 1
    double ex_relax{};       // no key; default 0.2
    int ex_repeat{};         // no key; default 50
    double im_relax{};       // no key; default 0.5
    int im_repeat{};         // no key; default 20
    int limitnum{};          // no key; default 2000
};

// Fills the nine records with the defaults that the four level keys choose. syslevel picks the
// generation of the pipeline (groups 7 or less, 8, 9; 10 or more sets no stage switch),
// modeltype the kind of part, noiselevel the scan noise, qualitylevel extra smoothing and
// deformation. SysParam is cleared first, so every switch that the level tables leave open
// is 0. Reads nothing but its arguments. Returns 0.
int zmainSetDefaultParam(int syslevel, int modeltype, int noiselevel, int qualitylevel,
                         SysParam* sys, GenParam* gen, GenShapeParam* genshape, SegParam* seg,
                         SmoothParam* smooth, SuperParam* super, SubParam* sub, PropParam* prop,
                         OutParam* out);

// The nine parameter records of a run.
struct ParamRecords {
    SysParam sys{};
    GenParam gen{};
    GenShapeParam genshape{};
    SegParam seg{};
    SmoothParam smooth{};
    SuperParam super{};
    SubParam sub{};
    PropParam prop{};
    OutParam out{};
};

// zmainSetDefaultParam into the nine records of r. Returns 0.
int zmainSetDefaultRecords(int syslevel, int modeltype, int noiselevel, int qualitylevel,
                           ParamRecords* r);

// Whether the level tables give the stage and shape switches of SysParam a value for this
// syslevel and modeltype: false for syslevel 10 or more, for a modeltype outside 0..12 with
// syslevel 8 or 9, and for modeltypes other than 0, 1, 2, 3, 11, 12 with syslevel 7 or less.
// (propflg, which syslevel 7 or less never sets, stays 0 and works like 1.)
bool zmainLevelParamCovered(int syslevel, int modeltype);

// --- The key table ---

// How a field's value is read from the parameter file.
enum class ParamType {
    Int,        // an int field, read as "%d"
    Real,       // a double field, read as "%lf"
    WholeReal,  // a double field read as "%d" (a whole number; "0.5" sets 0.0)
};

// One field of the nine records: the single list from which the defaults are set, the
// parameter file is read and the parameter dump is written.
struct ParamField {
    const char* key;    // the parameter-file key ("sys.segflg="), or nullptr: no key sets it
    const char* alias;  // a second key that sets it too ("segment="), or nullptr
    const char* label;  // the label of its line in the parameter dump ("segment="), or nullptr:
                        // the dump shows it after the labelled lines under its key (no line
                        // when it has no key either)
    ParamType type;
    bool hasBase;  // whether it has a base default (every field but those of SysParam)
    double base;   // that base default (an int field holds a whole number)
    int* (*intAt)(ParamRecords* r);      // the int field in r (Int), else nullptr
    double* (*realAt)(ParamRecords* r);  // the double field in r (Real, WholeReal), else nullptr
    const char* accepted;                // the values its stage takes, as text, or nullptr: any
    bool (*accepts)(int value);          // whether the stage takes value (when accepted is set)
};

// Every field of the nine records, each once, in the order of the parameter dump (fields
// without a label where they fall). Keys and aliases end with "=" and none is another's
// beginning.
const std::vector<ParamField>& paramFieldTable();

// Fills every field of r that has a base default with it; SysParam is left alone.
void paramSetBaseValues(ParamRecords* r);

#include "app/paramfile.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "runtime/trace.h"

namespace {

enum class KeyKind {
    Int,        // "%d" into an int field
    Real,       // "%lf" into a double field
    WholeReal,  // "%d" stored into a double field
    RealPair,   // "%lf" into two double fields
    TraceOn,    // "%d": switch the trace number on
    TraceOff,   // "%d": switch the trace number off
    Level,      // a level key: read by its own pass, only checked here
    Path,       // a path key: read by its own pass, not checked here
};

// What reading a value did.
enum class ValueRead {
    Set,       // the value was read as written
    NoNumber,  // the text holds no number: the field keeps its value
    Fraction,  // an int key got a fraction: its whole part was read
};

struct KeyEntry {
    const char* key;
    KeyKind kind;
    int* i;
    double* d;
    double* d2;
};

}  // namespace

static KeyEntry intKey(const char* key, int* field) {
    return {key, KeyKind::Int, field, nullptr, nullptr};
}

static KeyEntry realKey(const char* key, double* field) {
    return {key, KeyKind::Real, nullptr, field, nullptr};
}

static KeyEntry wholeRealKey(const char* key, double* field) {
    return {key, KeyKind::WholeReal, nullptr, field, nullptr};
}

static void append(std::vector<KeyEntry>* keys, std::initializer_list<KeyEntry> entries) {
    for (const KeyEntry& entry : entries) keys->push_back(entry);
}

static bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The key that begins a line: the text up to and including its first "=" (every key ends
// with "=" and holds no other one), or "" when the line has none.
static std::string_view lineKey(const std::string& line) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) return std::string_view();
    return std::string_view(line.data(), eq + 1);
}

static void addSysKeys(SysParam* sys, std::vector<KeyEntry>* keys) {
    append(keys,
           {
               intKey("sys.preform=", &sys->preform),     intKey("sys.layout=", &sys->layout),
               intKey("sys.segflg=", &sys->segflg),       intKey("segment=", &sys->segflg),
               intKey("sys.genflg=", &sys->genflg),       intKey("surface=", &sys->genflg),
               intKey("sys.netflg=", &sys->netflg),       intKey("sys.plnflg=", &sys->plnflg),
               intKey("sys.primflg=", &sys->primflg),     intKey("sys.streamflg=", &sys->streamflg),
               intKey("sys.fltflg=", &sys->fltflg),       intKey("sys.swapflg=", &sys->swapflg),
               intKey("sys.shellflg=", &sys->shellflg),   intKey("sys.conflg=", &sys->conflg),
               intKey("connection=", &sys->conflg),       intKey("sys.reformflg=", &sys->reformflg),
               intKey("sys.uvflg=", &sys->uvflg),         intKey("sys.psmooth=", &sys->psmooth),
               intKey("sys.nsmooth=", &sys->nsmooth),     intKey("smoothing=", &sys->nsmooth),
               intKey("sys.csmooth=", &sys->csmooth),     intKey("sys.propflg=", &sys->propflg),
               intKey("sys.precision=", &sys->precision), intKey("sys.quality=", &sys->quality),
               intKey("sys.fragout=", &sys->fragout),     intKey("fraginfo=", &sys->fragout),
               intKey("sys.regout=", &sys->regout),       intKey("sys.segout=", &sys->segout),
               intKey("errorinfo=", &sys->segout),        intKey("sys.mapout=", &sys->mapout),
               intKey("sys.brepout=", &sys->brepout),     intKey("sys.extraout=", &sys->extraout),
               intKey("sys.polyout=", &sys->polyout),     intKey("sys.doctorflg=", &sys->doctorflg),
           });
}

static void addOutKeys(OutParam* out, std::vector<KeyEntry>* keys) {
    append(keys, {
                     intKey("out.igesfile=", &out->igesfile),
                     intKey("out.igeslevel=", &out->igeslevel),
                     intKey("out.igeslog=", &out->igeslog),
                     intKey("out.igesinfo=", &out->igesinfo),
                     intKey("out.stepfile=", &out->stepfile),
                     intKey("out.colorpattern=", &out->colorpattern),
                     intKey("out.maxtime=", &out->maxtime),
                 });
}

static void addGenKeys(GenParam* gen, std::vector<KeyEntry>* keys) {
    append(keys, {
                     realKey("genpara.allowance=", &gen->allowance),
                     realKey("allowance=", &gen->allowance),
                     intKey("genpara.extralevel=", &gen->extralevel),
                     realKey("genpara.extraang=", &gen->extraang),
                     intKey("genpara.patchlevel=", &gen->patchlevel),
                     realKey("genpara.upatchlen=", &gen->upatchlen),
                     realKey("genpara.vpatchlen=", &gen->vpatchlen),
                     realKey("genpara.dfactor=", &gen->dfactor),
                     realKey("genpara.lambda=", &gen->lambda),
                     realKey("genpara.pinang=", &gen->pinang),
                     intKey("genpara.genlevel=", &gen->genlevel),
                     realKey("genpara.genang=", &gen->genang),
                     realKey("genpara.initang=", &gen->initang),
                     realKey("genpara.primang=", &gen->primang),
                     realKey("genpara.filang=", &gen->filang),
                     realKey("genpara.baseang=", &gen->baseang),
                     {"separation=", KeyKind::RealPair, nullptr, &gen->filang, &gen->baseang},
                     realKey("genpara.mintol=", &gen->mintol),
                     realKey("tolerance=", &gen->mintol),
                     realKey("genpara.maxtol=", &gen->maxtol),
                     realKey("genpara.maxtol2=", &gen->maxtol2),
                     realKey("genpara.minang=", &gen->minang),
                     realKey("genpara.patchrate=", &gen->patchrate),
                     realKey("genpara.hardness=", &gen->hardness),
                     intKey("genpara.extranode=", &gen->extranode),
                     intKey("genpara.zipper=", &gen->zipper),
                     intKey("genpara.node_curve_smooth=", &gen->node_curve_smooth),
                     realKey("genpara.node_curve_dist=", &gen->node_curve_dist),
                     realKey("genpara.node_curve_ang=", &gen->node_curve_ang),
                     realKey("genpara.ziprate=", &gen->ziprate),
                     intKey("genpara.innerloop=", &gen->innerloop),
                     realKey("genpara.minradius=", &gen->minradius),
                     intKey("genpara.boundform=", &gen->boundform),
                     realKey("genpara.formrate=", &gen->formrate),
                     realKey("genpara.boundtol=", &gen->boundtol),
                     realKey("genpara.conang=", &gen->conang),
                     intKey("genpara.deformlevel=", &gen->deformlevel),
                     wholeRealKey("genpara.reform_minrate=", &gen->reform_minrate),
                     wholeRealKey("genpara.reform_maxrate=", &gen->reform_maxrate),
                     intKey("genpara.maxloop=", &gen->maxloop),
                     intKey("genpara.numform=", &gen->numform),
                     intKey("genpara.numdeform=", &gen->numdeform),
                     realKey("genpara.deformtol=", &gen->deformtol),
                     intKey("genpara.trimlevel=", &gen->trimlevel),
                     realKey("genpara.trimtol=", &gen->trimtol),
                     realKey("genpara.minicrv=", &gen->minicrv),
                     realKey("genpara.minicrv2=", &gen->minicrv2),
                     intKey("genpara.minpoly=", &gen->minpoly),
                     intKey("minpolysiz=", &gen->minpoly),
                     realKey("genpara.maxlostrate=", &gen->maxlostrate),
                     intKey("genpara.senselevel=", &gen->senselevel),
                     intKey("genpara.numsensor=", &gen->numsensor),
                     intKey("genpara.numinterval=", &gen->numinterval),
                     intKey("genpara.minnumcrv=", &gen->minnumcrv),
                     realKey("genpara.baserate=", &gen->baserate),
                     realKey("genpara.widerate=", &gen->widerate),
                     realKey("genpara.unitlen=", &gen->unitlen),
                     realKey("genpara.maxband=", &gen->maxband),
                     realKey("genpara.highrate=", &gen->highrate),
                     realKey("genpara.lowrate=", &gen->lowrate),
                     realKey("genpara.normalrate=", &gen->normalrate),
                     intKey("genpara.simplelevel=", &gen->simplelevel),
                     intKey("genpara.blocking=", &gen->blocking),
                     realKey("genpara.minrate=", &gen->minrate),
                     realKey("genpara.flatang=", &gen->flatang),
                     intKey("genpara.maxsect=", &gen->maxsect),
                     intKey("genpara.remapflg=", &gen->remapflg),
                 });
}

static void addSubKeys(SubParam* sub, std::vector<KeyEntry>* keys) {
    append(keys, {
                     intKey("subpara.reformlevel=", &sub->reformlevel),
                     intKey("subpara.crosslevel=", &sub->crosslevel),
                     intKey("subpara.bindlevel=", &sub->bindlevel),
                     intKey("subpara.bloplevel=", &sub->bloplevel),
                     intKey("subpara.joinlevel=", &sub->joinlevel),
                     intKey("subpara.extrashell=", &sub->extrashell),
                     intKey("subpara.conformclass=", &sub->conformclass),
                     realKey("subpara.linetol=", &sub->linetol),
                     realKey("subpara.nodetol=", &sub->nodetol),
                     realKey("subpara.unittol=", &sub->unittol),
                     intKey("subpara.clevel=", &sub->clevel),
                     realKey("subpara.underrate=", &sub->underrate),
                     realKey("subpara.bloptol=", &sub->bloptol),
                     realKey("subpara.jointol=", &sub->jointol),
                     realKey("subpara.unitlen=", &sub->unitlen),
                     realKey("subpara.shellrate=", &sub->shellrate),
                 });
}

static void addPropKeys(PropParam* prop, std::vector<KeyEntry>* keys) {
    append(keys, {
                     intKey("proppara.smoothflg=", &prop->smoothflg),
                     intKey("proppara.numloop=", &prop->numloop),
                     intKey("proppara.smethod=", &prop->smethod),
                     realKey("proppara.relax=", &prop->relax),
                     intKey("proppara.cmethod=", &prop->cmethod),
                     intKey("proppara.maxnear=", &prop->maxnear),
                     realKey("proppara.exrate=", &prop->exrate),
                     intKey("proppara.objout=", &prop->objout),
                 });
}

static void addSegKeys(SegParam* seg, std::vector<KeyEntry>* keys) {
    append(keys, {
                     intKey("segpara.mergelevel=", &seg->mergelevel),
                     intKey("segpara.errorcalc=", &seg->errorcalc),
                     intKey("segpara.mergeproxy=", &seg->mergeproxy),
                     intKey("segpara.numsmooth1=", &seg->numsmooth1),
                     intKey("segpara.numsmooth2=", &seg->numsmooth2),
                     intKey("segpara.numsmooth3=", &seg->numsmooth3),
                     intKey("segpara.numkloop1=", &seg->numkloop1),
                     intKey("segpara.numkloop2=", &seg->numkloop2),
                     intKey("segpara.numkloop3=", &seg->numkloop3),
                     realKey("segpara.mergerate=", &seg->mergerate),
                     realKey("segpara.bindrate=", &seg->bindrate),
                     realKey("segpara.filletrate=", &seg->filletrate),
                     realKey("segpara.mindistol=", &seg->mindistol),
                     realKey("segpara.minangtol=", &seg->minangtol),
                     realKey("segpara.maxdistol=", &seg->maxdistol),
                     realKey("segpara.maxangtol=", &seg->maxangtol),
                     realKey("segpara.basedistol=", &seg->basedistol),
                     realKey("segpara.baseangtol=", &seg->baseangtol),
                     intKey("segpara.boundlevel=", &seg->boundlevel),
                     intKey("segpara.refinelevel=", &seg->refinelevel),
                     realKey("segpara.turboval=", &seg->turboval),
                     realKey("segpara.zonerate=", &seg->zonerate),
                     realKey("segpara.exzone=", &seg->exzone),
                     realKey("segpara.pinangle=", &seg->pinangle),
                     realKey("segpara.extrarate=", &seg->extrarate),
                     realKey("segpara.flatval=", &seg->flatval),
                     realKey("segpara.extratol1=", &seg->extratol1),
                     realKey("segpara.extratol2=", &seg->extratol2),
                     realKey("segpara.maxradius=", &seg->maxradius),
                     realKey("segpara.streamang=", &seg->streamang),
                     realKey("segpara.unitang=", &seg->unitang),
                     intKey("segpara.swaplevel=", &seg->swaplevel),
                     intKey("segpara.minslimnum=", &seg->minslimnum),
                     realKey("segpara.slimrate=", &seg->slimrate),
                     realKey("segpara.swapzone=", &seg->swapzone),
                 });
}

static void addGenShapeKeys(GenShapeParam* genshape, std::vector<KeyEntry>* keys) {
    append(keys, {
                     intKey("genshape.blevel=", &genshape->blevel),
                     intKey("genshape.plevel=", &genshape->plevel),
                     intKey("genshape.flevel=", &genshape->flevel),
                     realKey("genshape.basetol=", &genshape->basetol),
                     realKey("genshape.distol=", &genshape->distol),
                     realKey("genshape.angtol=", &genshape->angtol),
                     realKey("genshape.rotang=", &genshape->rotang),
                     realKey("genshape.extrarate=", &genshape->extrarate),
                     realKey("genshape.cone_lowang=", &genshape->cone_lowang),
                     realKey("genshape.cone_highang=", &genshape->cone_highang),
                     intKey("genshape.crvflg=", &genshape->crvflg),
                     realKey("genshape.threshold=", &genshape->threshold),
                     realKey("genshape.udirang=", &genshape->udirang),
                     realKey("genshape.minfang=", &genshape->minfang),
                     realKey("genshape.maxfang=", &genshape->maxfang),
                     realKey("genshape.noderate=", &genshape->noderate),
                     intKey("genshape.innerflg=", &genshape->innerflg),
                     intKey("genshape.outerflg=", &genshape->outerflg),
                     intKey("genshape.maxdepth=", &genshape->maxdepth),
                     realKey("genshape.damper=", &genshape->damper),
                     realKey("genshape.xangle=", &genshape->xangle),
                     realKey("genshape.gapallowance=", &genshape->gapallowance),
                     realKey("genshape.gapslope=", &genshape->gapslope),
                 });
}

static void addSuperKeys(SuperParam* super, std::vector<KeyEntry>* keys) {
    Smoother* init = &super->initsmoother;
    Smoother* plain = &super->smoother;
    append(keys, {
                     intKey("super.denselevel=", &super->denselevel),
                     intKey("super.initoptmzflg=", &super->initoptmzflg),
                     intKey("super.optmzflg=", &super->optmzflg),
                     intKey("super.simpleflg=", &super->simpleflg),
                     intKey("super.quicklevel=", &super->quicklevel),
                     intKey("super.scaling=", &super->scaling),
                     intKey("super.initsmoothflg=", &super->initsmoothflg),
                     intKey("super.smoothflg=", &super->smoothflg),
                     intKey("super.debugflg=", &super->debugflg),
                     intKey("super.initopt1flg=", &super->initopt1flg),
                     realKey("super.initopt1rate=", &super->initopt1rate),
                     intKey("super.initopt2flg=", &super->initopt2flg),
                     realKey("super.initopt2rate=", &super->initopt2rate),
                     intKey("super.opt1flg=", &super->opt1flg),
                     realKey("super.opt1rate=", &super->opt1rate),
                     intKey("super.opt2flg=", &super->opt2flg),
                     realKey("super.opt2rate=", &super->opt2rate),
                     intKey("super.quickflg=", &super->quickflg),
                     realKey("super.quickval=", &super->quickval),
                     realKey("super.maxmeanlen=", &super->maxmeanlen),
                     realKey("super.optmztol=", &super->optmztol),
                     realKey("super.errortol=", &super->errortol),
                     realKey("super.expandrate=", &super->expandrate),
                     realKey("super.sharerate=", &super->sharerate),
                     realKey("super.maxcontol=", &super->maxcontol),
                     realKey("super.scale=", &super->scale),
                     intKey("super.init.method=", &init->method),
                     realKey("super.init.relaxval=", &init->relaxval),
                     intKey("super.init.numloop=", &init->numloop),
                     intKey("super.init.neigh=", &init->neigh),
                     realKey("super.init.frad=", &init->frad),
                     realKey("super.init.grad=", &init->grad),
                     intKey("super.init.dampflg=", &init->dampflg),
                     realKey("super.init.smoothtol=", &init->smoothtol),
                     intKey("super.method=", &plain->method),
                     realKey("super.relaxval=", &plain->relaxval),
                     intKey("super.numloop=", &plain->numloop),
                     intKey("super.neigh=", &plain->neigh),
                     realKey("super.frad=", &plain->frad),
                     realKey("super.grad=", &plain->grad),
                     intKey("super.dampflg=", &plain->dampflg),
                     realKey("super.smoothtol=", &plain->smoothtol),
                 });
}

// Every key of the stage pass, bound to the fields of the given records.
static std::vector<KeyEntry> stageKeys(SysParam* sys, GenParam* gen, GenShapeParam* genshape,
                                       SegParam* seg, SuperParam* super, SubParam* sub,
                                       PropParam* prop, OutParam* out) {
    std::vector<KeyEntry> keys;
    addSysKeys(sys, &keys);
    addOutKeys(out, &keys);
    addGenKeys(gen, &keys);
    addSubKeys(sub, &keys);
    addPropKeys(prop, &keys);
    addSegKeys(seg, &keys);
    addGenShapeKeys(genshape, &keys);
    addSuperKeys(super, &keys);
    keys.push_back({"debugflagon=", KeyKind::TraceOn, nullptr, nullptr, nullptr});
    keys.push_back({"debugflagoff=", KeyKind::TraceOff, nullptr, nullptr, nullptr});
    for (const char* level : {"syslevel=", "modeltype=", "noiselevel=", "qualitylevel="})
        keys.push_back({level, KeyKind::Level, nullptr, nullptr, nullptr});
    for (const char* path : {"pathname=", "filename=", "filetype=", "exportname="})
        keys.push_back({path, KeyKind::Path, nullptr, nullptr, nullptr});
    return keys;
}

static const KeyEntry* findKey(const std::vector<KeyEntry>& keys, std::string_view key) {
    if (key.empty()) return nullptr;
    for (const KeyEntry& entry : keys)
        if (key == entry.key) return &entry;
    return nullptr;
}

// Whether the text of an int value goes on as a fraction or an exponent ("3.7", "2e3") after
// the whole number that "%d" reads.
static bool intGoesOn(const char* text) {
    const char* p = text;
    while (isBlank(*p)) p++;
    if (*p == '+' || *p == '-') p++;
    while (isDigit(*p)) p++;
    return *p == '.' || *p == 'e' || *p == 'E';
}

// Reads an int value the way "%d" does, saying whether a fraction was cut off.
static ValueRead readInt(const char* text, int* value) {
    if (!paramParseInt(text, value)) return ValueRead::NoNumber;
    return intGoesOn(text) ? ValueRead::Fraction : ValueRead::Set;
}

static ValueRead readReal(const char* text, double* value) {
    return paramParseReal(text, value) ? ValueRead::Set : ValueRead::NoNumber;
}

// Applies the value text of one key. When the text holds no number the fields are left as
// they were.
static ValueRead applyKey(const KeyEntry& entry, const char* text) {
    int i = 0;
    double d = 0.0;
    ValueRead read = ValueRead::Set;
    switch (entry.kind) {
        case KeyKind::Int:
            return readInt(text, entry.i);
        case KeyKind::Real:
            return readReal(text, entry.d);
        case KeyKind::WholeReal:
            read = readInt(text, &i);
            if (read != ValueRead::NoNumber) *entry.d = i;
            return read;
        case KeyKind::RealPair:
            read = readReal(text, &d);
            if (read == ValueRead::NoNumber) return read;
            *entry.d = d;
            *entry.d2 = d;
            return read;
        case KeyKind::TraceOn:
            read = readInt(text, &i);
            if (read != ValueRead::NoNumber) traceOn(i);
            return read;
        case KeyKind::TraceOff:
            read = readInt(text, &i);
            if (read != ValueRead::NoNumber) traceOff(i);
            return read;
        case KeyKind::Level:
            return readInt(text, &i);
        case KeyKind::Path:
            return ValueRead::Set;
    }
    return ValueRead::NoNumber;
}

// Whether a line says nothing: empty or blanks only, or a "//" comment.
static bool silentLine(const std::string& line) {
    if (line.rfind("//", 0) == 0) return true;
    for (char c : line)
        if (!isBlank(c)) return false;
    return true;
}

// One warning line on standard error for a line of the parameter file that did not do what it
// says: a key that is no key, a value that is no number, a fraction for a whole-number key.
static void warnLine(const std::string& path, int lineNumber, const std::string& line,
                     std::string_view key, ValueRead read, const KeyEntry* entry) {
    const int keyWidth = static_cast<int>(key.size() < 60 ? key.size() : 60);
    if (entry == nullptr) {
        // Without a "=" the whole line stands where a key should.
        std::string_view shown = key.empty() ? std::string_view(line) : key;
        std::fprintf(stderr, "Warning: %s line %d: unknown key \"%.*s\"; the line is ignored\n",
                     path.c_str(), lineNumber,
                     static_cast<int>(shown.size() < 60 ? shown.size() : 60), shown.data());
    } else if (read == ValueRead::NoNumber) {
        std::fprintf(stderr,
                     "Warning: %s line %d: the value of %.*s is not a number; the line is "
                     "ignored\n",
                     path.c_str(), lineNumber, keyWidth, key.data());
    } else if (read == ValueRead::Fraction) {
        int whole = 0;
        paramParseInt(line.c_str() + key.size(), &whole);
        std::fprintf(
            stderr, "Warning: %s line %d: %.*s takes a whole number; \"%.40s\" was read as %d\n",
            path.c_str(), lineNumber, keyWidth, key.data(), line.c_str() + key.size(), whole);
    }
}

static void printCannotOpen(const std::string& path) {
    std::fprintf(stdout, "Cannot open %s\n", path.c_str());
}

// The lines of the parameter file at path for a reading pass: 0; 1 when the file cannot be
// opened (after "Cannot open %s\n") or holds a line that is too long (paramReadLines's message).
static int readPassLines(const std::string& path, std::vector<std::string>* lines) {
    const int status = paramReadLines(path, lines);
    if (status == 1) printCannotOpen(path);
    return status == 0 ? 0 : 1;
}

int paramReadLines(const std::string& path, std::vector<std::string>* lines) {
    lines->clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 1;
    std::string line;
    bool tooLong = false;
    // A zero byte ends the reading where it stands: what comes before it on its line is kept.
    for (int c = std::getc(file);; c = std::getc(file)) {
        const bool zero = c == '\0';
        if (c != EOF && c != '\n' && !zero) {
            if (line.size() >= kParamLineLimit) {
                tooLong = true;
                break;
            }
            line.push_back(static_cast<char>(c));
            continue;
        }
        if ((c == EOF || zero) && line.empty()) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(line);
        line.clear();
        if (c == EOF || zero) break;
    }
    // A folder opens like a file on some systems but cannot be read.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return 1;
    if (tooLong) {
        std::fprintf(stderr,
                     "Parameter file %s: line %d is longer than 1 MB (%d bytes); the file is "
                     "refused\n",
                     path.c_str(), static_cast<int>(lines->size()) + 1,
                     static_cast<int>(kParamLineLimit));
        lines->clear();
        return 2;
    }
    return 0;
}

bool paramParseInt(const char* text, int* value) {
    const char* p = text;
    while (isBlank(*p)) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!isDigit(*p)) return false;
    long long v = 0;
    for (; isDigit(*p); p++) {
        v = 10 * v + (*p - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

bool paramParseReal(const char* text, double* value) {
    const char* p = text;
    while (isBlank(*p)) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // A number starts with a digit, or with "." and a digit; "inf" and "nan" are no values.
    if (!isDigit(*p) && !(*p == '.' && isDigit(p[1]))) return false;
    const char* end = p;
    while (*end != '\0') end++;
    double v = 0.0;
    std::from_chars_result r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec != std::errc()) return false;
    *value = negative ? -v : v;
    return true;
}

int zmainReadLevelParam(const std::string& path, int* syslevel, int* modeltype, int* noiselevel,
                        int* qualitylevel) {
    *syslevel = 8;
    *modeltype = 0;
    *noiselevel = 0;
    *qualitylevel = 0;
    std::vector<std::string> lines;
    if (readPassLines(path, &lines) != 0) return 1;
    const struct {
        const char* key;
        int* value;
    } levels[] = {{"syslevel=", syslevel},
                  {"modeltype=", modeltype},
                  {"noiselevel=", noiselevel},
                  {"qualitylevel=", qualitylevel}};
    for (const std::string& line : lines) {
        std::string_view key = lineKey(line);
        for (const auto& level : levels)
            if (key == level.key) paramParseInt(line.c_str() + key.size(), level.value);
    }
    return 0;
}

int zmainReadSysParam(const std::string& path, SysParam* sys, GenParam* gen,
                      GenShapeParam* genshape, SegParam* seg, SuperParam* super, SubParam* sub,
                      PropParam* prop, OutParam* out) {
    std::vector<std::string> lines;
    if (readPassLines(path, &lines) != 0) return 1;
    const std::vector<KeyEntry> keys = stageKeys(sys, gen, genshape, seg, super, sub, prop, out);
    std::vector<const std::string*> ignored;
    for (size_t n = 0; n < lines.size(); n++) {
        const std::string& line = lines[n];
        if (silentLine(line)) continue;
        const int lineNumber = static_cast<int>(n) + 1;
        std::string_view key = lineKey(line);
        const KeyEntry* entry = findKey(keys, key);
        if (entry == nullptr) {
            warnLine(path, lineNumber, line, key, ValueRead::NoNumber, nullptr);
            continue;
        }
        const ValueRead read = applyKey(*entry, line.c_str() + key.size());
        if (read == ValueRead::NoNumber) ignored.push_back(&line);
        warnLine(path, lineNumber, line, key, read, entry);
    }
    // The trace switches are known only now, after the whole file.
    if (!ignored.empty()) {
        TraceFrame frame(26101, "zmainReadSysParam");
        for (const std::string* line : ignored) traceText("novalue=", line->c_str());
    }
    return 0;
}

// --- The settings check ---

// Whether a step factor is a finite number from 0 to 1 (NaN fails both comparisons).
static bool stepFactor(double value) {
    return value >= 0.0 && value <= 1.0;
}

// Whether a rate is a finite number, 0 or above.
static bool rateValue(double value) {
    return std::isfinite(value) && value >= 0.0;
}

static int refuseRate(const char* key, double value) {
    std::fprintf(stderr, "%s%g: a rate must be a finite number, 0 or greater\n", key, value);
    return 1;
}

static int refuseStepFactor(const char* key, double value) {
    std::fprintf(stderr, "%s%g: the step factor must be a finite number from 0 to 1\n", key, value);
    return 1;
}

// The first iteration count above kIterationCountMax: 1 after its message, else 0.
static int checkIterationCounts(const GenParam& gen, const SegParam& seg, const SuperParam& super,
                                const PropParam& prop) {
    const struct {
        const char* key;
        int value;
    } counts[] = {
        {"super.init.numloop=", super.initsmoother.numloop},
        {"super.numloop=", super.smoother.numloop},
        {"proppara.numloop=", prop.numloop},
        {"genpara.maxloop=", gen.maxloop},
        {"genpara.numform=", gen.numform},
        {"genpara.numdeform=", gen.numdeform},
        {"segpara.numsmooth1=", seg.numsmooth1},
        {"segpara.numsmooth2=", seg.numsmooth2},
        {"segpara.numsmooth3=", seg.numsmooth3},
        {"segpara.numkloop1=", seg.numkloop1},
        {"segpara.numkloop2=", seg.numkloop2},
        {"segpara.numkloop3=", seg.numkloop3},
    };
    for (const auto& count : counts) {
        if (count.value <= kIterationCountMax) continue;
        std::fprintf(stderr, "%s%d: an iteration count must be at most %d\n", count.key,
                     count.value, kIterationCountMax);
        return 1;
    }
    return 0;
}

int zmainCheckSysParam(const GenParam& gen, const SegParam& seg, const SuperParam& super,
                       const PropParam& prop) {
    // minpoly divides the size of the surface tables.
    if (gen.minpoly <= 0) {
        std::fprintf(stderr, "genpara.minpoly=%d: the value must be greater than 0\n", gen.minpoly);
        return 1;
    }
    // The scale multiplies every coordinate: zero collapses the mesh, a negative value turns it
    // inside out, and values far from 1 push the edges below the length guards or the
    // coordinates beyond what the single-precision stages can hold.
    if (super.scaling != 0 && !(super.scale >= kScaleMin && super.scale <= kScaleMax)) {
        std::fprintf(stderr,
                     "super.scale=%g: with super.scaling on the value must be a finite number "
                     "greater than 0, from %g to %g\n",
                     super.scale, kScaleMin, kScaleMax);
        return 1;
    }
    if (super.initoptmzflg != 0) {
        if (!rateValue(super.initopt1rate))
            return refuseRate("super.initopt1rate=", super.initopt1rate);
        if (!rateValue(super.initopt2rate))
            return refuseRate("super.initopt2rate=", super.initopt2rate);
    }
    if (super.optmzflg != 0) {
        if (!rateValue(super.opt1rate)) return refuseRate("super.opt1rate=", super.opt1rate);
        if (!rateValue(super.opt2rate)) return refuseRate("super.opt2rate=", super.opt2rate);
    }
    if (super.initsmoothflg != 0 && !stepFactor(super.initsmoother.relaxval))
        return refuseStepFactor("super.init.relaxval=", super.initsmoother.relaxval);
    if (super.smoothflg != 0 && !stepFactor(super.smoother.relaxval))
        return refuseStepFactor("super.relaxval=", super.smoother.relaxval);
    return checkIterationCounts(gen, seg, super, prop);
}

// --- The parameter dump ---

static void snapOutParam(const OutParam& out) {
    traceInt("out.igesfile=", out.igesfile);
    traceInt("out.stepfile=", out.stepfile);
    traceInt("out.igeslevel=", out.igeslevel);
    traceInt("out.igeslog=", out.igeslog);
    traceInt("out.igesinfo=", out.igesinfo);
    traceInt("out.colorpattern=", out.colorpattern);
}

static void snapSuperParam(const SuperParam& super) {
    traceInt("super.denselevel=", super.denselevel);
    traceInt("super.initoptmzflg=", super.initoptmzflg);
    traceInt("super.optmzflg=", super.optmzflg);
    traceInt("super.simpleflg=", super.simpleflg);
    traceInt("super.quicklevel=", super.quicklevel);
    traceInt("super.scaling=", super.scaling);
    traceInt("super.initsmoothflg=", super.initsmoothflg);
    traceInt("super.smoothflg=", super.smoothflg);
    traceInt("super.debugflg=", super.debugflg);
    traceInt("super.initopt1flg=", super.initopt1flg);
    traceReal("super.initopt1rate=", super.initopt1rate);
    traceInt("super.initopt2flg=", super.initopt2flg);
    traceReal("super.initopt2rate=", super.initopt2rate);
    traceInt("super.opt1flg=", super.opt1flg);
    traceReal("super.opt1rate=", super.opt1rate);
    traceInt("super.opt2flg=", super.opt2flg);
    traceReal("super.opt2rate=", super.opt2rate);
    traceInt("super.quickflg=", super.quickflg);
    traceReal("super.quickval=", super.quickval);
    traceReal("super.maxmeanlen=", super.maxmeanlen);
    traceReal("super.optmztol=", super.optmztol);
    traceReal("super.errortol=", super.errortol);
    traceReal("super.expandrate=", super.expandrate);
    traceReal("super.sharerate=", super.sharerate);
    traceReal("super.maxcontol=", super.maxcontol);
    traceReal("super.scale=", super.scale);
    // The label of the initial smoother's loop count is spelt this way in every log.
    traceInt("super.initsmoother.method=", super.initsmoother.method);
    traceReal("super.initsmoother.relaxval=", super.initsmoother.relaxval);
    traceInt("super.initnumloop.numloop=", super.initsmoother.numloop);
    traceInt("super.initsmoother.dampflg=", super.initsmoother.dampflg);
    traceReal("super.initsmoother.smoothtol=", super.initsmoother.smoothtol);
    traceInt("super.smoother.method=", super.smoother.method);
    traceReal("super.smoother.relaxval=", super.smoother.relaxval);
    traceInt("super.smoother.numloop=", super.smoother.numloop);
    traceInt("super.smoother.dampflg=", super.smoother.dampflg);
    traceReal("super.smoother.smoothtol=", super.smoother.smoothtol);
}

static void snapSysParam(const SysParam& sys) {
    traceInt("preform=", sys.preform);
    traceInt("layout=", sys.layout);
    traceInt("segment=", sys.segflg);
    traceInt("surface=", sys.genflg);
    traceInt("network=", sys.netflg);
    traceInt("character=", sys.character);
    traceInt("plane=", sys.plnflg);
    traceInt("primitive=", sys.primflg);
    traceInt("stream=", sys.streamflg);
    traceInt("fillet=", sys.fltflg);
    traceInt("connection=", sys.conflg);
    traceInt("reformflg=", sys.reformflg);
    traceInt("swapflg=", sys.swapflg);
    traceInt("shellflg=", sys.shellflg);
    traceInt("uvcurve=", sys.uvflg);
    traceInt("precision=", sys.precision);
    traceInt("quality=", sys.quality);
    traceInt("nsmooth=", sys.nsmooth);
    traceInt("csmooth=", sys.csmooth);
    traceInt("propflg=", sys.propflg);
    traceInt("pform=", sys.pform);
    traceInt("fform=", sys.fform);
    traceInt("update=", sys.update);
    traceInt("segout=", sys.segout);
    traceInt("fragout=", sys.fragout);
    traceInt("brepout=", sys.brepout);
    traceInt("extraout=", sys.extraout);
    traceInt("doctorflg=", sys.doctorflg);
}

static void snapSmoothParam(const SmoothParam& smooth) {
    traceInt("init_smoothing=", smooth.init_smoothing);
    traceInt("spara.numloop=", smooth.numloop);
    traceInt("spara.neigh=", smooth.neigh);
    traceInt("spara.outflg=", smooth.outflg);
    traceReal("spara.relax=", smooth.relax);
    traceInt("middle_smoothing=", smooth.middle_smoothing);
    traceReal("spara.ex_relax=", smooth.ex_relax);
    traceInt("spara.ex_repeat=", smooth.ex_repeat);
    traceReal("spara.im_relax=", smooth.im_relax);
    traceInt("spara.im_repeat=", smooth.im_repeat);
    traceInt("spara.limitnum=", smooth.limitnum);
}

static void snapGenParam(const GenParam& gen) {
    traceReal("genpara.allowance=", gen.allowance);
    traceInt("genpara.extralevel=", gen.extralevel);
    traceReal("genpara.extraang=", gen.extraang);
    traceInt("genpara.patchlevel=", gen.patchlevel);
    traceReal("genpara.upatchlen=", gen.upatchlen);
    traceReal("genpara.vpatchlen=", gen.vpatchlen);
    traceReal("genpara.dfactor=", gen.dfactor);
    traceReal("genpara.lambda=", gen.lambda);
    traceReal("genpara.pinang=", gen.pinang);
    traceInt("genpara.genlevel=", gen.genlevel);
    traceInt("genpara.cluster=", gen.cluster);
    traceReal("genpara.genang=", gen.genang);
    traceReal("genpara.initang=", gen.initang);
    traceReal("genpara.primang=", gen.primang);
    traceReal("genpara.filang=", gen.filang);
    traceReal("genpara.baseang=", gen.baseang);
    traceReal("genpara.mintol=", gen.mintol);
    traceReal("genpara.maxtol=", gen.maxtol);
    traceReal("genpara.maxtol2=", gen.maxtol2);
    traceReal("genpara.minang=", gen.minang);
    traceReal("genpara.patchrate=", gen.patchrate);
    traceReal("genpara.hardness=", gen.hardness);
    traceInt("genpara.extranode=", gen.extranode);
    traceInt("genpara.zipper=", gen.zipper);
    traceInt("genpara.node_curve_smooth=", gen.node_curve_smooth);
    traceReal("genpara.node_curve_dist=", gen.node_curve_dist);
    traceReal("genpara.node_curve_ang=", gen.node_curve_ang);
    traceReal("genpara.ziprate=", gen.ziprate);
    traceInt("genpara.innerloop=", gen.innerloop);
    traceReal("genpara.minradius=", gen.minradius);
    traceInt("genpara.boundform=", gen.boundform);
    traceReal("genpara.formrate=", gen.formrate);
    traceReal("genpara.boundtol=", gen.boundtol);
    traceInt("genpara.deformlevel=", gen.deformlevel);
    traceInt("genpara.gradlevel=", gen.gradlevel);
    traceReal("genpara.reform_minrate=", gen.reform_minrate);
    traceReal("genpara.reform_maxrate=", gen.reform_maxrate);
    traceInt("genpara.maxloop=", gen.maxloop);
    traceInt("genpara.numform=", gen.numform);
    traceInt("genpara.numdeform=", gen.numdeform);
    traceReal("genpara.deformtol=", gen.deformtol);
    traceInt("genpara.trimlevel=", gen.trimlevel);
    traceReal("genpara.trimtol=", gen.trimtol);
    traceReal("genpara.minicrv=", gen.minicrv);
    traceReal("genpara.minicrv2=", gen.minicrv2);
    traceInt("genpara.minpoly=", gen.minpoly);
    traceReal("genpara.maxlostrate=", gen.maxlostrate);
    traceInt("genpara.senselevel=", gen.senselevel);
    traceInt("genpara.numsensor=", gen.numsensor);
    traceInt("genpara.numinterval=", gen.numinterval);
    traceInt("genpara.minnumcrv=", gen.minnumcrv);
    traceReal("genpara.baserate=", gen.baserate);
    traceReal("genpara.widerate=", gen.widerate);
    traceReal("genpara.unitlen=", gen.unitlen);
    traceReal("genpara.maxband=", gen.maxband);
    traceReal("genpara.highrate=", gen.highrate);
    traceReal("genpara.lowrate=", gen.lowrate);
    traceReal("genpara.normalrate=", gen.normalrate);
    traceInt("genpara.simplelevel=", gen.simplelevel);
    traceInt("genpara.blocking=", gen.blocking);
    traceReal("genpara.minrate=", gen.minrate);
    traceReal("genpara.flatang=", gen.flatang);
    traceInt("genpara.maxsect=", gen.maxsect);
    traceInt("genpara.remapflg=", gen.remapflg);
}

static void snapSubParam(const SubParam& sub) {
    traceInt("subpara.reformlevel=", sub.reformlevel);
    traceInt("subpara.crosslevel=", sub.crosslevel);
    traceInt("subpara.bindlevel=", sub.bindlevel);
    traceInt("subpara.bloplevel=", sub.bloplevel);
    traceInt("subpara.joinlevel=", sub.joinlevel);
    traceInt("subpara.extrashell=", sub.extrashell);
    traceInt("subpara.conformclass=", sub.conformclass);
    traceReal("subpara.linetol=", sub.linetol);
    traceReal("subpara.nodetol=", sub.nodetol);
    traceReal("subpara.unittol=", sub.unittol);
    traceInt("subpara.clevel=", sub.clevel);
    traceReal("subpara.underrate=", sub.underrate);
    traceReal("subpara.bloptol=", sub.bloptol);
    traceReal("subpara.jointol=", sub.jointol);
    traceReal("subpara.unitlen=", sub.unitlen);
    traceReal("subpara.shellrate=", sub.shellrate);
}

static void snapGenShapeParam(const GenShapeParam& genshape) {
    traceInt("genshape.blevel=", genshape.blevel);
    traceInt("genshape.plevel=", genshape.plevel);
    traceInt("genshape.flevel=", genshape.flevel);
    traceReal("genshape.basetol=", genshape.basetol);
    traceReal("genshape.distol=", genshape.distol);
    traceReal("genshape.angtol=", genshape.angtol);
    traceReal("genshape.rotang=", genshape.rotang);
    traceReal("genshape.extrarate=", genshape.extrarate);
    traceReal("genshape.cone_lowang=", genshape.cone_lowang);
    traceReal("genshape.cone_highang=", genshape.cone_highang);
    traceInt("genshape.crvflg=", genshape.crvflg);
    traceReal("genshape.threshold=", genshape.threshold);
    traceReal("genshape.udirang=", genshape.udirang);
    traceReal("genshape.minfang=", genshape.minfang);
    traceReal("genshape.maxfang=", genshape.maxfang);
    traceReal("genshape.noderate=", genshape.noderate);
    traceInt("genshape.innerflg=", genshape.innerflg);
    traceInt("genshape.outerflg=", genshape.outerflg);
    traceInt("genshape.maxdepth=", genshape.maxdepth);
    traceReal("genshape.damper=", genshape.damper);
    traceReal("genshape.xangle=", genshape.xangle);
}

static void snapSegParam(const SegParam& seg) {
    traceInt("segpara.mergelevel=", seg.mergelevel);
    traceInt("segpara.errorcalc=", seg.errorcalc);
    traceInt("segpara.mergeproxy=", seg.mergeproxy);
    traceInt("segpara.numsmooth1=", seg.numsmooth1);
    traceInt("segpara.numsmooth2=", seg.numsmooth2);
    traceInt("segpara.numsmooth3=", seg.numsmooth3);
    traceInt("segpara.numkloop1=", seg.numkloop1);
    traceInt("segpara.numkloop2=", seg.numkloop2);
    traceInt("segpara.numkloop3=", seg.numkloop3);
    traceReal("segpara.mergerate=", seg.mergerate);
    traceReal("segpara.bindrate=", seg.bindrate);
    traceReal("segpara.filletrate=", seg.filletrate);
    traceReal("segpara.realrate=", seg.realrate);
    traceReal("segpara.mindistol=", seg.mindistol);
    traceReal("segpara.minangtol=", seg.minangtol);
    traceReal("segpara.maxdistol=", seg.maxdistol);
    traceReal("segpara.maxangtol=", seg.maxangtol);
    traceReal("segpara.basedistol=", seg.basedistol);
    traceReal("segpara.baseangtol=", seg.baseangtol);
    traceInt("segpara.boundlevel=", seg.boundlevel);
    traceInt("segpara.refinelevel=", seg.refinelevel);
    traceReal("segpara.turboval=", seg.turboval);
    traceReal("segpara.zonerate=", seg.zonerate);
    traceReal("segpara.exzone=", seg.exzone);
    traceReal("segpara.pinangle=", seg.pinangle);
    traceReal("segpara.extrarate=", seg.extrarate);
    traceReal("segpara.flatval=", seg.flatval);
    traceReal("segpara.extratol1=", seg.extratol1);
    traceReal("segpara.extratol2=", seg.extratol2);
    traceReal("segpara.maxradius=", seg.maxradius);
    traceReal("segpara.streamang=", seg.streamang);
    traceReal("segpara.unitang=", seg.unitang);
    traceInt("segpara.swaplevel=", seg.swaplevel);
    traceInt("segpara.minslimnum=", seg.minslimnum);
    traceReal("segpara.slimrate=", seg.slimrate);
    traceReal("segpara.swapzone=", seg.swapzone);
}

static void snapPropParam(const PropParam& prop) {
    traceInt("proppara.smoothflg=", prop.smoothflg);
    traceInt("proppara.numloop=", prop.numloop);
    traceInt("proppara.smethod=", prop.smethod);
    traceReal("proppara.relax=", prop.relax);
    traceInt("proppara.cmethod=", prop.cmethod);
    traceInt("proppara.maxnear=", prop.maxnear);
    traceReal("proppara.exrate=", prop.exrate);
    traceInt("proppara.objout=", prop.objout);
}

int zmainSnapSysParam(const char* pathname, const char* setname, const char* meshpath,
                      const char* igesfile, const char* stepfile, int syslevel, int modeltype,
                      int noiselevel, int qualitylevel, const SysParam& sys, const GenParam& gen,
                      const GenShapeParam& genshape, const SegParam& seg, const SmoothParam& smooth,
                      const SuperParam& super, const SubParam& sub, const PropParam& prop,
                      const OutParam& out) {
    TraceFrame frame(26101, "zmainSnapSysParam");
    if (pathname != nullptr) traceText("pathname=", pathname);
    if (setname != nullptr) traceText("setname=", setname);
    if (meshpath != nullptr) traceText("filename=", meshpath);
    if (igesfile != nullptr) traceText("igesfile=", igesfile);
    if (stepfile != nullptr) traceText("stepfile=", stepfile);
    traceInt("syslevel=", syslevel);
    traceInt("modeltype=", modeltype);
    traceInt("noiselevel=", noiselevel);
    traceInt("qualitylevel=", qualitylevel);
    snapOutParam(out);
    snapSuperParam(super);
    snapSysParam(sys);
    snapSmoothParam(smooth);
    snapGenParam(gen);
    snapSubParam(sub);
    snapGenShapeParam(genshape);
    snapSegParam(seg);
    snapPropParam(prop);
    return 0;
}

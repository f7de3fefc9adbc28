#include "app/paramfile.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "runtime/trace.h"

namespace {

// The keys of the stage pass that set no field of the records.
enum class OtherKey {
    None,      // no such key
    TraceOn,   // "%d": switch the trace number on
    TraceOff,  // "%d": switch the trace number off
    Level,     // a level key: read by its own pass, only checked here
    Path,      // a path key: read by its own pass, not checked here
};

// What reading a value did.
enum class ValueRead {
    Set,       // the value was read as written
    NoNumber,  // the text holds no number: the field keeps its value
    Fraction,  // an int key got a fraction: its whole part was read
};

}  // namespace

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

static OtherKey otherKey(std::string_view key) {
    if (key == "debugflagon=") return OtherKey::TraceOn;
    if (key == "debugflagoff=") return OtherKey::TraceOff;
    for (const char* level : {"syslevel=", "modeltype=", "noiselevel=", "qualitylevel="})
        if (key == level) return OtherKey::Level;
    for (const char* path : {"pathname=", "filename=", "filetype=", "exportname="})
        if (key == path) return OtherKey::Path;
    return OtherKey::None;
}

// The fields that key sets, as its key or as its alias ("separation=" sets two).
static std::vector<const ParamField*> fieldsOfKey(std::string_view key) {
    std::vector<const ParamField*> fields;
    if (key.empty()) return fields;
    for (const ParamField& f : paramFieldTable())
        if ((f.key != nullptr && key == f.key) || (f.alias != nullptr && key == f.alias))
            fields.push_back(&f);
    return fields;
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

// Reads an int value the way "%d" does, saying whether a fraction or an exponent was cut off
// that changed the number ("3.7", "2e3"; not "8.000", which is 8 as written).
static ValueRead readInt(const char* text, int* value) {
    if (!paramParseInt(text, value)) return ValueRead::NoNumber;
    if (!intGoesOn(text)) return ValueRead::Set;
    double written = 0.0;
    const bool whole = paramParseReal(text, &written) && written == *value;
    return whole ? ValueRead::Set : ValueRead::Fraction;
}

static ValueRead readReal(const char* text, double* value) {
    return paramParseReal(text, value) ? ValueRead::Set : ValueRead::NoNumber;
}

// Reads the value text of a key into its field of r. When the text holds no number the field
// is left as it was.
static ValueRead applyField(const ParamField& f, const char* text, ParamRecords* r) {
    int i = 0;
    ValueRead read = ValueRead::Set;
    switch (f.type) {
        case ParamType::Int:
            return readInt(text, f.intAt(r));
        case ParamType::Real:
            return readReal(text, f.realAt(r));
        case ParamType::WholeReal:
            read = readInt(text, &i);
            if (read != ValueRead::NoNumber) *f.realAt(r) = i;
            return read;
    }
    return ValueRead::NoNumber;
}

// Reads the value text of a key that sets no field.
static ValueRead applyOtherKey(OtherKey kind, const char* text) {
    int i = 0;
    ValueRead read = ValueRead::Set;
    switch (kind) {
        case OtherKey::TraceOn:
            read = readInt(text, &i);
            if (read != ValueRead::NoNumber) traceOn(i);
            return read;
        case OtherKey::TraceOff:
            read = readInt(text, &i);
            if (read != ValueRead::NoNumber) traceOff(i);
            return read;
        case OtherKey::Level:
            return readInt(text, &i);
        case OtherKey::Path:
        case OtherKey::None:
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
                     std::string_view key, ValueRead read, bool known) {
    const int keyWidth = static_cast<int>(key.size() < 60 ? key.size() : 60);
    if (!known) {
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

// One warning line on standard error for a value that the field's stage does not take: the
// run goes on with it, as written.
static void warnOutside(const std::string& path, int lineNumber, const ParamField& f,
                        ParamRecords* r) {
    if (f.accepts == nullptr) return;
    const int value = *f.intAt(r);
    if (f.accepts(value)) return;
    std::fprintf(stderr,
                 "Warning: %s line %d: %s%d is none of the values the key takes (%s); the run goes "
                 "on with it\n",
                 path.c_str(), lineNumber, f.key, value, f.accepted);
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
    ParamRecords r;
    r.sys = *sys;
    r.gen = *gen;
    r.genshape = *genshape;
    r.seg = *seg;
    r.super = *super;
    r.sub = *sub;
    r.prop = *prop;
    r.out = *out;
    std::vector<const std::string*> ignored;
    for (size_t n = 0; n < lines.size(); n++) {
        const std::string& line = lines[n];
        if (silentLine(line)) continue;
        const int lineNumber = static_cast<int>(n) + 1;
        std::string_view key = lineKey(line);
        const char* text = line.c_str() + key.size();
        const std::vector<const ParamField*> fields = fieldsOfKey(key);
        const OtherKey other = fields.empty() ? otherKey(key) : OtherKey::None;
        if (fields.empty() && other == OtherKey::None) {
            warnLine(path, lineNumber, line, key, ValueRead::NoNumber, false);
            continue;
        }
        ValueRead read = ValueRead::Set;
        if (fields.empty()) {
            read = applyOtherKey(other, text);
        } else {
            for (const ParamField* f : fields) read = applyField(*f, text, &r);
        }
        if (read == ValueRead::NoNumber) ignored.push_back(&line);
        warnLine(path, lineNumber, line, key, read, true);
        if (read != ValueRead::NoNumber)
            for (const ParamField* f : fields) warnOutside(path, lineNumber, *f, &r);
    }
    *sys = r.sys;
    *gen = r.gen;
    *genshape = r.genshape;
    *seg = r.seg;
    *super = r.super;
    *sub = r.sub;
    *prop = r.prop;
    *out = r.out;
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

// One line per field with a dump label, in the table's order.
static void snapFields(const ParamRecords& records) {
    ParamRecords r = records;
    for (const ParamField& f : paramFieldTable()) {
        if (f.label == nullptr) continue;
        if (f.type == ParamType::Int)
            traceInt(f.label, *f.intAt(&r));
        else
            traceReal(f.label, *f.realAt(&r));
    }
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
    snapFields(ParamRecords{sys, gen, genshape, seg, smooth, super, sub, prop, out});
    return 0;
}

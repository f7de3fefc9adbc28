/*
 * Runs the STEP exporter for tests and takes apart the file it writes. SetUp resets tracing, fixes
 * its clock and opens run.log in the fixture's temporary folder. run fills the parameter records
 * from StepOptions, calls the exporter, then reads back the STEP file and the part of the log
 * added since the previous run; logSeen_ carries that position between calls within one test. The
 * parsing helpers work in a chain: dataSection cuts out the DATA body, statements splits it at
 * unquoted semicolons, and instances, refsOf and referenceFaults each read a statement as a
 * "#n=..." instance.
 */
#include "tests/export/step_support.h"

#include <cctype>
#include <cstdlib>
#include <set>

#include "export/step/exporter.h"
#include "platform/files.h"
#include "runtime/trace.h"

namespace steptest {

namespace {

// Fixed clock callbacks, so traced times do not depend on when the test runs.
int64_t fixedSeconds() {
    return 1000;
}
LocalTime fixedNow() {
    return LocalTime{2024, 5, 7, 9, 3, 7};
}

// The text between "DATA;" and its "ENDSEC;".
std::string dataSection(const std::string& text) {
    // The search includes the newline, so the body starts 6 characters later. The end is the last
    // "ENDSEC;" in the text. A missing marker, or one that comes before DATA, gives an empty
    // result.
    const size_t start = text.find("DATA;\n");
    if (start == std::string::npos) return std::string();
    const size_t end = text.rfind("ENDSEC;");
    if (end == std::string::npos || end < start) return std::string();
    return text.substr(start + 6, end - start - 6);
}

// Splits the data section into statements at ";" outside quoted strings.
std::vector<std::string> statements(const std::string& data) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (char c : data) {
        // A quote flips the state. STEP's doubled quote inside a string flips it twice, so the
        // state is still right after it.
        if (c == '\'') quoted = !quoted;
        if (c == ';' && !quoted) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);  // text after the last ";" (blank in a sound file)
    return out;
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) a++;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) b--;
    return s.substr(a, b - a);
}

// The text with quoted strings emptied.
std::string withoutStrings(const std::string& s) {
    std::string out;
    bool quoted = false;
    for (char c : s) {
        if (c == '\'') quoted = !quoted;
        // The quote characters themselves are kept, so 'ab' becomes '' and the shape of the
        // statement stays visible.
        if (!quoted || c == '\'') out += c;
    }
    return out;
}

}  // namespace

void StepTest::SetUp() {
    traceReset();
    traceSetClock(fixedSeconds, fixedNow);
    // Every trace goes to run.log, which run() reads back after each export.
    traceOpen("", dir.file("run.log").c_str());
    traceOn(30150);
    traceOn(30151);
    traceOn(30152);
}

// Clears the fixed clock so it does not outlive this test.
void StepTest::TearDown() {
    traceReset();
    traceSetClock(nullptr, nullptr);
}

StepRun StepTest::run(const CadFixture& fx, const StepOptions& opt, const std::string& path) {
    SysParam sys;
    SubParam sub;
    Genprm prm;
    sys.uvflg = opt.uvflg;
    sub.conformclass = opt.conformclass;
    sub.jointol = opt.jointol;
    prm.stepfile = path.empty() ? target() : path;
    // Passed instead of the fixture's shell when firstExport is set.
    const ShellData zero;
    StepRun r;
    r.status = superMainStepExporter(sys, sub, prm, fx.numsurf, fx.surfflags, fx.tbsf, fx.model,
                                     opt.firstExport ? zero : fx.shell);
    // When no file exists at the path the text is empty, so a failed export shows up as r.text ==
    // "".
    r.text = platformIsFile(prm.stepfile) ? readFile(prm.stepfile) : std::string();
    const std::string log = readFile(dir.file("run.log"));
    // Only the log written since the previous run in this test is kept. std::min keeps substr in
    // range if the log got shorter: with 120 bytes already seen and a file now 80 long, the result
    // is "".
    r.log = log.substr(std::min(logSeen_, log.size()));
    logSeen_ = log.size();
    return r;
}

int tracedInt(const std::string& log, const std::string& label) {
    const std::string key = "<" + label + ">";
    const size_t at = log.find(key);
    if (at == std::string::npos) return -1;
    // atoi skips the spaces after the label, so "<n>  42" gives 42. Text after the label that is
    // not a number gives 0, not -1.
    return std::atoi(log.c_str() + at + key.size());
}

std::map<int, std::string> instances(const std::string& text) {
    std::map<int, std::string> out;
    for (const std::string& st : statements(dataSection(text))) {
        const std::string s = trimmed(st);
        if (s.size() < 2 || s[0] != '#') continue;
        const size_t eq = s.find('=');
        if (eq == std::string::npos) continue;
        // If a number is defined twice, the later statement's text replaces the earlier one.
        out[std::atoi(s.c_str() + 1)] = s.substr(eq + 1);
    }
    return out;
}

std::vector<int> refsOf(const std::string& instance) {
    std::vector<int> refs;
    const std::string s = withoutStrings(instance);
    for (size_t i = 0; i < s.size(); i++) {
        // Only a '#' followed by a digit counts. Quoted text was emptied first, so a '#' inside a
        // string is never taken as a reference.
        if (s[i] != '#' || i + 1 >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i + 1])))
            continue;
        refs.push_back(std::atoi(s.c_str() + i + 1));
    }
    return refs;
}

std::vector<std::string> referenceFaults(const std::string& text) {
    std::vector<std::string> faults;
    const std::string data = dataSection(text);
    if (data.empty()) faults.push_back("no DATA section");
    std::vector<std::string> sts = statements(data);
    // statements always returns at least one piece, the text after the last ';', so back() and
    // pop_back() are safe even for empty data. Anything but blank in that piece is a fault.
    if (!trimmed(sts.back()).empty()) faults.push_back("text after the last ';'");
    sts.pop_back();
    std::set<int> defined;
    std::vector<int> used;
    for (const std::string& st : sts) {
        const std::string s = trimmed(st);
        if (s.empty()) continue;
        // digits stops at the first non-digit after '#'. For "#12=X" it stops at 3, which is where
        // '=' must be.
        size_t digits = 1;
        while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) digits++;
        if (s[0] != '#' || digits == 1 || digits >= s.size() || s[digits] != '=') {
            faults.push_back("not an instance: " + s.substr(0, 40));
            continue;
        }
        const int n = std::atoi(s.c_str() + 1);
        if (!defined.insert(n).second) faults.push_back("defined twice: #" + std::to_string(n));
        const std::string rhs = s.substr(digits + 1);
        // A second '=' outside strings means two instances ran together with no ';' between them.
        if (withoutStrings(rhs).find('=') != std::string::npos) {
            faults.push_back("two instances in one statement: #" + std::to_string(n));
        }
        for (int r : refsOf(rhs)) used.push_back(r);
    }
    // References are checked only after the whole pass, so an instance may refer forward to one
    // defined later.
    for (int r : used) {
        if (defined.count(r) == 0) faults.push_back("undefined: #" + std::to_string(r));
    }
    return faults;
}

int countOf(const std::string& text, const std::string& piece) {
    int n = 0;
    // Searching again from at + 1 counts overlapping matches, so "aa" occurs twice in "aaa".
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
    return n;
}

}  // namespace steptest

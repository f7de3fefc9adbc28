/*
 * Reads a line-based text format of keyed records ("KEY value ...") into IGES directory entries:
 * B-spline surfaces, B-spline curves and trimmed surfaces with their boundary curves. One
 * InputUtility, held in the run context and reached through igesInputUtility, owns the open file.
 * It splits each line into blank-separated tokens and treats an "END" line as the end of input.
 * Every reader pulls the next lines from it in turn, so the order of calls must follow the file's
 * layout. InputControl::Input reads an entity header and dispatches on its GEOMETRY value. A
 * trimmed surface then reads its loop counts, a BASE_S surface, an optional OUTER loop and its
 * INNER loops, each loop holding composite 3D and UV curves.
 */
#include "export/iges/bsfread.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "export/iges/exchlog.h"
#include "export/iges/writer.h"
#include "platform/files.h"

// --- Tokens and numbers ---

static void splitTokens(const std::string& line, std::vector<std::string>* tokens) {
    // Splits on runs of spaces, tabs, CR and LF, so repeated blanks give no empty tokens and a
    // blank line gives an empty list; "CP  1\t2.5\n" gives CP, 1, 2.5.
    tokens->clear();
    std::size_t i = 0;
    const std::size_t n = line.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < n) {
        while (i < n && blank(line[i])) i++;
        const std::size_t start = i;
        while (i < n && !blank(line[i])) i++;
        if (i > start) tokens->push_back(line.substr(start, i - start));
    }
}

// A whole token as a decimal number.
static bool parseDouble(const std::string& s, double* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(s.c_str(), &end);
    // The whole token must be consumed: for "1.5x" end stops at 'x' and parsing fails; tokens
    // carry no blanks, so none are skipped at the start.
    if (end == s.c_str() || *end != '\0') return false;
    *v = x;
    return true;
}

// A whole token as an int.
static bool parseInt(const std::string& s, int* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long x = std::strtol(s.c_str(), &end, 10);
    // Besides leftover characters, this rejects values that strtol reports as out of range and
    // longs outside int, so "3000000000" fails even where long is 64 bits.
    if (end == s.c_str() || *end != '\0' || errno == ERANGE || x < INT_MIN || x > INT_MAX)
        return false;
    *v = static_cast<int>(x);
    return true;
}

static std::string numbered(const char* message, int i) {
    // Appends the decimal index and a fixed suffix to the message; used to name the i-th member or
    // loop in the trimmed-surface logs.
    return std::string(message) + std::to_string(i) + "本目";
}

// --- The reading context ---

int InputUtility::Open(const std::string& path) {
    // Any earlier stream is closed first, and ended is cleared so reading starts afresh; returns
    // -1 when fopen fails.
    Close();
    stream = std::fopen(path.c_str(), "r");
    ended = false;
    return stream != nullptr ? 0 : -1;
}

void InputUtility::Close() {
    if (stream != nullptr) std::fclose(stream);
    stream = nullptr;
    ended = false;
}

bool InputUtility::ReadLine(std::vector<std::string>* tokens) {
    tokens->clear();
    if (stream == nullptr || ended) return false;
    std::string line;
    char chunk[512];
    bool any = false;
    // A line longer than the 511-character chunk arrives in pieces that are joined until one ends
    // in a newline, so one line never becomes two token lists; a last line without a newline is
    // still used at end of file.
    while (std::fgets(chunk, sizeof chunk, stream) != nullptr) {
        any = true;
        line += chunk;
        if (!line.empty() && line.back() == '\n') break;
    }
    // Nothing read means end of file; ended stays set, so later calls return false without
    // touching the stream.
    if (!any) {
        ended = true;
        return false;
    }
    splitTokens(line, tokens);
    // An END line ends input for good: its tokens are dropped and every later call returns false,
    // as at end of file.
    if (!tokens->empty() && (*tokens)[0] == "END") {
        ended = true;
        tokens->clear();
        return false;
    }
    return true;
}

int InputUtility::ReadFileHeader(std::string* version, int* numbers) {
    version->clear();
    *numbers = 0;
    std::vector<std::string> tok;
    // Scans up to "***" or the end of input. VERSION and NUMBERS take their second token, and the
    // last occurrence wins. A NUMBERS value that is not an integer gives 0. Always returns 0, even
    // when neither key appears.
    while (ReadLine(&tok)) {
        if (tok.empty()) continue;
        if (tok[0] == "***") break;
        if (tok[0] == "VERSION" && tok.size() > 1) *version = tok[1];
        if (tok[0] == "NUMBERS" && tok.size() > 1 && !parseInt(tok[1], numbers)) *numbers = 0;
    }
    return 0;
}

static int colourNumber(const std::string& word) {
    static const char* const words[8] = {"BLACK",  "RED",     "GREEN", "BLUE",
                                         "YELLOW", "MAGENTA", "CYAN",  "WHITE"};
    for (int k = 0; k < 8; k++) {
        // Exact, case-sensitive match: BLACK gives 1, RED 2 and so on up to WHITE 8; any other
        // word gives 0.
        if (word == words[k]) return k + 1;
    }
    return 0;
}

int InputUtility::ReadHeader(EntityHeader* h) {
    *h = EntityHeader{};
    // Defaults apply before the header lines: type BEZIER, layer 255, colour 0. Each key overrides
    // its field, and a later repeat wins.
    h->type = "BEZIER";
    h->layer = 255;
    h->colour = 0;
    std::vector<std::string> tok;
    while (true) {
        // End of input before the closing "*" returns -2, distinct from the -1 of a format error;
        // InputControl::Input passes it on unchanged.
        if (!ReadLine(&tok)) return -2;
        if (tok.empty()) continue;
        const std::string& key = tok[0];
        const std::string value = tok.size() > 1 ? tok[1] : std::string();
        if (key == "*") break;
        if (key == "DATA") {
            // The name keeps at most the first 16 characters; a shorter or empty value is kept
            // whole.
            h->name = value.substr(0, 16);
        } else if (key == "TYPE") {
            h->type = value;
        } else if (key == "GEOMETRY") {
            h->geometry = value;
        } else if (key == "LAYER") {
            // A LAYER value that is not an integer gives layer 0, not the 255 default.
            if (!parseInt(value, &h->layer)) h->layer = 0;
        } else if (key == "COLOR") {
            h->colour = colourNumber(value);
        } else if (key != "INFO") {
            igesLogLine(-1, "要素ヘッダ：bsfファイルフォーマットエラー");
            return -1;
        }
    }
    // GEOMETRY has no default and every caller dispatches on it, so a header without it fails.
    if (h->geometry.empty()) {
        igesLogLine(-1, "要素ヘッダ：GEOMETRYが指定されていません");
        return -1;
    }
    return 0;
}

void InputUtility::SetDirEntry(const EntityHeader& h, DirEntry* de) const {
    igesSetDirEntry(h, status, de);
}

InputUtility& igesInputUtility() {
    // One InputUtility per run context, so every reader here shares the same stream and status
    // word.
    return igesRunContext<InputUtility>();
}

void igesResetInputUtility() {
    InputUtility& in = igesInputUtility();
    // Closed before the reassignment so the open FILE is released rather than lost with the old
    // value.
    in.Close();
    in = InputUtility{};
}

// --- Bodies ---

// Reads n lines of the given key with at least ntok tokens and appends the numbers of tokens
// first .. ntok - 1 to values. Empty lines do not count. A line with another key, too few tokens
// or a token that is not a number fails with message and the line's key; the end of the file
// fails with message alone.
static int readCounted(long long n, const char* key, std::size_t ntok, std::size_t first,
                       const char* message, std::vector<double>* values) {
    InputUtility& in = igesInputUtility();
    std::vector<std::string> tok;
    // i advances only after a whole accepted line, so empty lines do not count toward n, and n <=
    // 0 reads nothing and succeeds. Values are appended, so callers clear the vector first. For CP
    // lines (ntok 5, first 2), "CP 7 x y z" adds x, y and z; token 1 is neither checked nor
    // parsed.
    for (long long i = 0; i < n;) {
        // An END line or the end of the file before n lines fails.
        if (!in.ReadLine(&tok)) {
            igesLogLine(-1, message);
            return -1;
        }
        if (tok.empty()) continue;
        if (tok[0] != key || tok.size() < ntok) {
            igesLogLine(-1, std::string(message) + tok[0]);
            return -1;
        }
        for (std::size_t k = first; k < ntok; k++) {
            double v = 0.0;
            if (!parseDouble(tok[k], &v)) {
                igesLogLine(-1, std::string(message) + tok[0]);
                return -1;
            }
            values->push_back(v);
        }
        i++;
    }
    return 0;
}

// How a body ended.
enum class BodyEnd { Done, Early, Failed };

// Reads a body: lines until "*", "**", "***" or the end of the file; "BLNK" and empty lines are
// skipped; a key without value ends the body at once (Early); handle(tokens) returns 1 for a
// handled key, 0 for an unknown one (logged as other + key + "??") and -1 for a failure. A body
// that ends before its first line fails.
template <class F>
static BodyEnd readBody(const char* other, F handle) {
    InputUtility& in = igesInputUtility();
    std::vector<std::string> tok;
    bool first = true;
    while (true) {
        if (!in.ReadLine(&tok)) return first ? BodyEnd::Failed : BodyEnd::Done;
        // first is cleared after any line, even an empty one, so only an immediate end of input
        // counts as Failed; a later end is a normal Done.
        first = false;
        if (tok.empty()) continue;
        const std::string& key = tok[0];
        // The marker line is consumed, so the next reader starts after it.
        if (key == "*" || key == "**" || key == "***") return BodyEnd::Done;
        if (key == "BLNK") continue;
        // A lone key stops the body without calling handle; the Read methods still run their field
        // checks and then return -1 for Early.
        if (tok.size() == 1) return BodyEnd::Early;
        const int r = handle(tok);
        if (r < 0) return BodyEnd::Failed;
        if (r == 0) {
            igesLogLine(-1, std::string(other) + key + "??");
            return BodyEnd::Failed;
        }
    }
}

// Whether the key is one of the listed ones.
static bool oneOf(const std::string& key, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        if (key == k) return true;
    }
    return false;
}

// Reads weights after "NUM_WP w": with w = 0 all ncp weights are 1.0; otherwise w must equal
// the control-point count ncp read before and ncp lines of weights follow.
static int readWeights(int w, long long ncp, const char* message, std::vector<double>* weight) {
    weight->clear();
    // ncp is -1 until NUM_CP has been read, so NUM_WP before NUM_CP fails. A non-zero w must match
    // exactly: after NUM_CP 12, NUM_WP 12 reads twelve WP lines and NUM_WP 5 fails.
    if (ncp < 0 || (w != 0 && w != ncp)) {
        igesLogLine(-1, std::string(message) + "NUM_WP");
        return -1;
    }
    if (w == 0) {
        weight->assign(static_cast<std::size_t>(ncp), 1.0);
        return 0;
    }
    // WP lines are "WP index w", so ntok 3 with first 2 takes only the weight.
    return readCounted(ncp, "WP", 3, 2, message, weight);
}

static bool closedPoints(const std::vector<double>& cp, std::size_t a, std::size_t b) {
    // Compares the xyz triples at flat offsets a and b of cp with an absolute tolerance of 1e-9
    // per coordinate.
    const double tol = 1e-9;
    return std::abs(cp[a] - cp[b]) <= tol && std::abs(cp[a + 1] - cp[b + 1]) <= tol &&
           std::abs(cp[a + 2] - cp[b + 2]) <= tol;
}

static int refuse(const char* message) {
    igesLogLine(-1, message);
    return -1;
}

int InputBspSrf::Read(BspSrfParam* p) {
    *p = BspSrfParam{};
    long long ncp = -1;
    const BodyEnd end =
        readBody("B-Spline Surface：項目::", [&](const std::vector<std::string>& t) {
            const std::string& key = t[0];
            int v = 0;
            // Integer keys are parsed up front; a value that is not an integer returns 0, which
            // readBody logs as an unknown key with this body's prefix.
            if (oneOf(key, {"UM", "VM", "NUP", "NVP", "RATU", "FORMU", "FORMV", "NUM_CP", "NUM_WP",
                            "NUM_KNOTU", "NUM_KNOTV"}) &&
                !parseInt(t[1], &v))
                return 0;
            if (key == "UM") {
                p->M1 = v;
            } else if (key == "VM") {
                p->M2 = v;
            } else if (key == "NUP") {
                // NUP and NVP are point counts; K1 and K2 store count minus one, so NUP 4 gives K1
                // 3.
                p->K1 = v - 1;
            } else if (key == "NVP") {
                p->K2 = v - 1;
            } else if (key == "RATU") {
                // RATU 0 gives PROP3 1 and RATU 1 gives 0; any other value gives -1, which the
                // range check after the body refuses.
                p->PROP3 = v == 0 ? 1 : (v == 1 ? 0 : -1);
            } else if (key == "FORMU") {
                p->PROP4 = v;
            } else if (key == "FORMV") {
                p->PROP5 = v;
            } else if (key == "NUM_CP") {
                // The CP lines are read at once, nested inside the body. The count is kept for
                // readWeights and for the final check against the net size.
                ncp = v;
                p->cp.clear();
                return readCounted(v, "CP", 5, 2, "B-Spline Surface：CP::", &p->cp) == 0 ? 1 : -1;
            } else if (key == "NUM_WP") {
                return readWeights(v, ncp, "B-Spline Surface：WP::", &p->weight) == 0 ? 1 : -1;
            } else if (key == "NUM_KNOTU") {
                p->knotu.clear();
                return readCounted(v, "KU", 3, 2, "B-Spline Surface：KU::", &p->knotu) == 0 ? 1
                                                                                            : -1;
            } else if (key == "NUM_KNOTV") {
                p->knotv.clear();
                return readCounted(v, "KV", 3, 2, "B-Spline Surface：KV::", &p->knotv) == 0 ? 1
                                                                                            : -1;
            } else if (key == "PU" || key == "PV") {
                double a = 0.0, b = 0.0;
                if (t.size() >= 3 && parseDouble(t[1], &a) && parseDouble(t[2], &b)) {
                    (key == "PU" ? p->U0 : p->V0) = a;
                    (key == "PU" ? p->U1 : p->V1) = b;
                }
            } else if (!oneOf(key, {"RATV", "UPATCH", "VPATCH", "UNIMLTU", "UNIMLTV", "NUM_MLTU",
                                    "NUM_MLTV", "MU", "MV"})) {
                return 0;
            }
            return 1;
        });
    if (end == BodyEnd::Failed) return -1;
    // n is the net size (K1 + 1)(K2 + 1), computed in long long: NUP 4 and NVP 3 give n 12, so cp
    // must hold 36 values.
    const long long n = (static_cast<long long>(p->K1) + 1) * (static_cast<long long>(p->K2) + 1);
    const bool netFits = p->K1 >= 0 && p->K2 >= 0 && static_cast<long long>(p->cp.size()) == 3 * n;
    if (end == BodyEnd::Done) {
        // The U range falls back to the first and last knot only when both bounds are negative.
        if (p->U0 < 0.0 && p->U1 < 0.0 && !p->knotu.empty()) {
            p->U0 = p->knotu.front();
            p->U1 = p->knotu.back();
        }
        if (p->V0 < 0.0 && p->V1 < 0.0 && !p->knotv.empty()) {
            p->V0 = p->knotv.front();
            p->V1 = p->knotv.back();
        }
        if (netFits) {
            // With K1 + 1 points per row, rowEnd is the last point of the first row and lastRow
            // the first point of the last row; PROP1 and PROP2 are 1 when these match point 0.
            // With K1 3 and K2 2, rowEnd is 9 and lastRow 24.
            const std::size_t rowEnd = 3 * static_cast<std::size_t>(p->K1);
            const std::size_t lastRow = 3 * static_cast<std::size_t>(p->K2) * (p->K1 + 1);
            p->PROP1 = closedPoints(p->cp, 0, rowEnd) ? 1 : 0;
            p->PROP2 = closedPoints(p->cp, 0, lastRow) ? 1 : 0;
        }
    }
    // These checks also run after an Early end, so an incomplete body still logs a missing or
    // invalid field before returning -1.
    if (p->PROP3 < 0 || p->PROP3 > 1) return refuse("B-Spline Surf：RATU");
    if (p->PROP4 < 0 || p->PROP4 > 1) return refuse("B-Spline Surf：FORMU");
    if (p->PROP5 < 0 || p->PROP5 > 1) return refuse("B-Spline Surf：FORMV");
    if (p->K1 < 0) return refuse("B-Spline Surfe：NUP");
    if (p->K2 < 0) return refuse("B-Spline Surfe：NVP");
    if (p->M1 < 0) return refuse("B-Spline Surf：UM");
    if (p->M2 < 0) return refuse("B-Spline Surf：VM");
    if (p->cp.empty()) return refuse("B-Spline Surf：CP=NULL");
    if (p->knotu.empty()) return refuse("B-Spline Surf：KU=NULL");
    if (p->knotv.empty()) return refuse("B-Spline Surf：KV=NULL");
    if (p->weight.empty()) return refuse("B-Spline Surf：WP=NULL");
    if (end == BodyEnd::Early) return -1;
    // ncp must equal n as well as fit the cp size, so NUM_CP must equal NUP times NVP.
    if (!netFits || ncp != n) return refuse("B-Spline Surface：CP::NUM_CP");
    // Each direction needs (K + 1) + M + 1 knots: K1 3 and M1 3 need 8 U knots.
    if (static_cast<long long>(p->knotu.size()) != static_cast<long long>(p->K1) + p->M1 + 2)
        return refuse("B-Spline Surface：KU::NUM_KNOTU");
    if (static_cast<long long>(p->knotv.size()) != static_cast<long long>(p->K2) + p->M2 + 2)
        return refuse("B-Spline Surface：KV::NUM_KNOTV");
    // With NUM_WP 0, readWeights has already filled ncp ones, which equals n once the net check
    // above has passed.
    if (static_cast<long long>(p->weight.size()) != n)
        return refuse("B-Spline Surface：WP::NUM_WP");
    return 0;
}

int InputBspCrv::Read(BspCrvParam* p) {
    *p = BspCrvParam{};
    long long ncp = -1;
    const BodyEnd end = readBody("B-Spline Curve:項目::", [&](const std::vector<std::string>& t) {
        const std::string& key = t[0];
        int v = 0;
        if (oneOf(key, {"M", "RAT", "FORM", "NUM_CP", "NUM_WP", "NUM_KNOT"}) && !parseInt(t[1], &v))
            return 0;
        if (key == "M") {
            p->M = v;
        } else if (key == "RAT") {
            // RAT 0 gives PROP3 1 and any other value gives 0, so unlike RATU no value is refused.
            p->PROP3 = v == 0 ? 1 : 0;
        } else if (key == "FORM") {
            p->PROP4 = v;
        } else if (key == "NUM_CP") {
            ncp = v;
            // K is the highest control-point index, NUM_CP minus one.
            p->K = v - 1;
            p->cp.clear();
            return readCounted(v, "CP", 5, 2, "B-Spline Curve:CP::", &p->cp) == 0 ? 1 : -1;
        } else if (key == "NUM_WP") {
            return readWeights(v, ncp, "B-Spline Curve:WP::", &p->weight) == 0 ? 1 : -1;
        } else if (key == "NUM_KNOT") {
            p->knot.clear();
            return readCounted(v, "KU", 3, 2, "B-Spline Curve:KU::", &p->knot) == 0 ? 1 : -1;
        } else if (key == "P") {
            double a = 0.0, b = 0.0;
            if (t.size() >= 3 && parseDouble(t[1], &a) && parseDouble(t[2], &b)) {
                p->V0 = a;
                p->V1 = b;
            }
        } else if (!oneOf(key, {"SEG", "UNIMLT", "NUM_MLTU", "MU"})) {
            return 0;
        }
        return 1;
    });
    if (end == BodyEnd::Failed) return -1;
    const long long n = static_cast<long long>(p->K) + 1;
    const bool pointsFit = p->K >= 0 && static_cast<long long>(p->cp.size()) == 3 * n;
    if (end == BodyEnd::Done) {
        // Unlike the surface, one negative bound is enough for the knot fallback, and both bounds
        // are replaced.
        if ((p->V0 < 0.0 || p->V1 < 0.0) && !p->knot.empty()) {
            p->V0 = p->knot.front();
            p->V1 = p->knot.back();
        }
        if (pointsFit)
            p->PROP2 = closedPoints(p->cp, 0, 3 * static_cast<std::size_t>(p->K)) ? 1 : 0;
        // PROP1 and the normal components are zeroed only after a complete body.
        p->PROP1 = 0;
        p->XNORM = p->YNORM = p->ZNORM = 0.0;
    }
    if (p->PROP3 < 0 || p->PROP3 > 1) return refuse("B-Spline Curve：RAT");
    if (p->PROP4 < 0 || p->PROP4 > 1) return refuse("B-Spline Curve：FORM");
    if (p->K < 0) return refuse("B-Spline Curve：K");
    if (p->M < 0) return refuse("B-Spline Curve：M");
    if (p->cp.empty()) return refuse("B-Spline Curve：CP=NULL");
    if (p->weight.empty()) return refuse("B-Spline Curve：WP=NULL");
    if (p->knot.empty()) return refuse("B-Spline Curve：KU=NULL");
    if (end == BodyEnd::Early) return -1;
    if (!pointsFit || ncp != n) return refuse("B-Spline Curve:CP::NUM_CP");
    // A curve with 4 points and M 3 needs 4 + 3 + 1 = 8 knots.
    if (static_cast<long long>(p->knot.size()) != n + p->M + 1)
        return refuse("B-Spline Curve:KU::NUM_KNOT");
    if (static_cast<long long>(p->weight.size()) != n) return refuse("B-Spline Curve:WP::NUM_WP");
    return 0;
}

int InputUVCrv::Read(UVCrvParam* p) {
    *p = UVCrvParam{};
    // CTYPE is 6 for every UV curve read here.
    p->CTYPE = 6;
    const BodyEnd end = readBody("UV Curve：項目::", [&](const std::vector<std::string>& t) {
        const std::string& key = t[0];
        int v = 0;
        if (oneOf(key, {"BS", "NDIM", "NUM_BP"}) && !parseInt(t[1], &v)) return 0;
        if (key == "BS") {
            p->H = v;
        } else if (key == "NDIM") {
            // NDIM 1 gives 2 and NDIM 0 gives 3; any other value becomes -1 and is refused after
            // the body.
            p->NDIM = v == 1 ? 2 : (v == 0 ? 3 : -1);
        } else if (key == "NUM_BP") {
            p->T.clear();
            p->coef.clear();
            // NUM_BP v reads v breakpoints into T (token 1 of each BP line). Then, for each of the
            // v - 1 spans, one X_CRD, one Y_CRD and one Z_CRD line follow in that order, each
            // giving four coefficients from tokens 2..5. coef thus ends with 12(v - 1) values.
            p->N = v - 1;
            if (readCounted(v, "BP", 2, 1, "UV Curve:BP::", &p->T) != 0) return -1;
            for (int j = 0; j < v - 1; j++) {
                if (readCounted(1, "X_CRD", 6, 2, "UV Curve:X_CRD::", &p->coef) != 0 ||
                    readCounted(1, "Y_CRD", 6, 2, "UV Curve:Y_CRD::", &p->coef) != 0 ||
                    readCounted(1, "Z_CRD", 6, 2, "UV Curve:Z_CRD::", &p->coef) != 0)
                    return -1;
            }
        } else if (oneOf(key, {"VAL", "FST_D", "SCND_D", "THRD_D"})) {
            const int k = key == "VAL" ? 0 : key == "FST_D" ? 1 : key == "SCND_D" ? 2 : 3;
            static const char* const messages[4] = {"UV Curve：VAL", "UV Curve：FST_D",
                                                    "UV Curve：SCND_D", "UV Curve：THRD_D"};
            // Derivatives are divided by k! (1, 1, 2, 6), which gives the k-th Taylor coefficient;
            // SCND_D 4 0 0 stores TPX[2] = 2.
            static const double divisors[4] = {1.0, 1.0, 2.0, 6.0};
            double x = 0.0, y = 0.0, z = 0.0;
            if (t.size() < 4 || !parseDouble(t[1], &x) || !parseDouble(t[2], &y) ||
                !parseDouble(t[3], &z)) {
                igesLogLine(-1, messages[k]);
                return -1;
            }
            p->TPX[k] = x / divisors[k];
            p->TPY[k] = y / divisors[k];
            p->TPZ[k] = z / divisors[k];
        } else {
            return 0;
        }
        return 1;
    });
    if (end == BodyEnd::Failed) return -1;
    // H must be 0, 1 or 2, and NUM_BP must have been read so that N and T are set.
    if (p->H < 0 || p->H > 2) return refuse("UV Curve：BS");
    if (p->NDIM != 2 && p->NDIM != 3) return refuse("UV Curve：NDIM");
    if (p->N < 0) return refuse("UV Curve：BP");
    if (p->T.empty()) return refuse("UV Curve：T=NULL");
    if (end == BodyEnd::Early) return -1;
    return 0;
}

// --- Trees ---

int InputBspSrf::Input(EntityList* list, const EntityHeader& header) {
    list->emplace_back();
    DirEntry* de = &list->back();
    igesInputUtility().SetDirEntry(header, de);
    de->param = std::make_unique<EntityParam>();
    de->param->v = BspSrfParam{};
    if (Read(igesParam<BspSrfParam>(de)) != 0) return -1;
    // status becomes 0 only after a successful Read.
    de->status = 0;
    return 0;
}

// A 102 of n members without name: level 255, colour 0, the status flag word.
static CpsCrvParam* compositeEntry(DirEntry* de, int n) {
    *de = DirEntry{};
    de->level = 255;
    de->colour = 0;
    de->status = igesInputUtility().status;
    de->param = std::make_unique<EntityParam>();
    de->param->v = CpsCrvParam{};
    CpsCrvParam* p = igesParam<CpsCrvParam>(de);
    p->N = n;
    return p;
}

// n members of the given geometry into the 102 de; T is the member's parameter record.
template <class T, class R>
static int inputMembers(int n, DirEntry* de, const char* geometry, const char* structure,
                        const char* failed, R read) {
    InputUtility& in = igesInputUtility();
    CpsCrvParam* p = compositeEntry(de, n);
    // Members are numbered from 1 in the logs. Each needs its own header with the matching
    // GEOMETRY, and members are appended as read.
    for (int i = 1; i <= n; i++) {
        EntityHeader h;
        if (in.ReadHeader(&h) != 0 || h.geometry != geometry) {
            igesLogLine(-1, numbered(structure, i));
            return -1;
        }
        p->member.emplace_back();
        DirEntry* m = &p->member.back();
        in.SetDirEntry(h, m);
        m->param = std::make_unique<EntityParam>();
        m->param->v = T{};
        // The member reader logs its own detail; this adds a level -2 line with the member's
        // index.
        if (read(igesParam<T>(m)) != 0) {
            igesLogLine(-2, numbered(failed, i));
            return -1;
        }
    }
    return 0;
}

int InputCpsCrv::Input3D(int n, DirEntry* de) {
    return inputMembers<BspCrvParam>(n, de, "3D_EDGE", "トリム面：構造(３D境界線)エラー::",
                                     "トリム面：３D境界線エラー::", InputBspCrv::Read);
}

int InputCpsCrv::InputUV(int n, DirEntry* de) {
    return inputMembers<UVCrvParam>(n, de, "UV_EDGE", "トリム面：構造(UV境界線)エラー::",
                                    "トリム面：UV境界線エラー::", InputUVCrv::Read);
}

// Reads a block of counts up to "*": each key of names sets its value; "BLNK" and empty lines
// are skipped; a key without value fails; another key fails with other + key + "??".
static int readCounts(const char* other, const char* key1, int* v1, const char* key2, int* v2) {
    InputUtility& in = igesInputUtility();
    std::vector<std::string> tok;
    while (true) {
        // Unlike readBody, end of input and a lone key fail here without a log line; a repeated
        // key overwrites its value.
        if (!in.ReadLine(&tok)) return -1;
        if (tok.empty()) continue;
        const std::string& key = tok[0];
        if (key == "*") return 0;
        if (key == "BLNK") continue;
        if (tok.size() == 1) return -1;
        int* target = key == key1 ? v1 : (key == key2 ? v2 : nullptr);
        if (target == nullptr || !parseInt(tok[1], target)) {
            igesLogLine(-1, std::string(other) + key + "??");
            return -1;
        }
    }
}

int InputCrvOnSrf::ReadCount(int* n3d, int* nuv) {
    *n3d = -1;
    *nuv = 0;
    return readCounts("境界線：項目::", "NUM_3D", n3d, "NUM_UV", nuv);
}

int InputCrvOnSrf::Input(const EntityHeader& header, DirEntry* sptr, DirEntry* de) {
    igesInputUtility().SetDirEntry(header, de);
    de->param = std::make_unique<EntityParam>();
    de->param->v = CrvOnSrfParam{};
    CrvOnSrfParam* p = igesParam<CrvOnSrfParam>(de);
    p->CRTN = 0;
    p->PREF = 0;
    // SPTR points at the base surface entry the loop lies on.
    p->SPTR = sptr;
    int n3d = -1, nuv = 0;
    if (ReadCount(&n3d, &nuv) != 0) return -1;
    if (n3d < 1) return refuse("境界線：NUM_3D");
    if (nuv < 0) return refuse("境界線：NUM_UV");
    p->CPTR = std::make_unique<DirEntry>();
    if (InputCpsCrv::Input3D(n3d, p->CPTR.get()) != 0) return -1;
    // BPTR stays empty unless NUM_UV is at least 1.
    if (nuv >= 1) {
        p->BPTR = std::make_unique<DirEntry>();
        if (InputCpsCrv::InputUV(nuv, p->BPTR.get()) != 0) return -1;
    }
    return 0;
}

int InputTrmSrf::ReadLoopCount(int* n1, int* n2) {
    *n1 = -1;
    *n2 = -1;
    return readCounts("トリム面：項目::", "NUM_OUTER", n1, "NUM_INNER", n2);
}

int InputTrmSrf::InputInner(int i, DirEntry* base, EntityList* pti) {
    EntityHeader h;
    if (igesInputUtility().ReadHeader(&h) != 0 || h.geometry != "INNER") {
        igesLogLine(-1, numbered("トリム面：構造(内周ループ)エラー::", i));
        return -1;
    }
    pti->emplace_back();
    // The loop entry is appended before it is read, so SPTR and CPTR are set in place within PTI.
    if (InputCrvOnSrf::Input(h, base, &pti->back()) != 0) {
        igesLogLine(-2, numbered("トリム面：内周ループ入力処理エラー::", i));
        return -1;
    }
    return 0;
}

int InputTrmSrf::Input(EntityList* list, DirEntry* de, const EntityHeader& header) {
    InputUtility& in = igesInputUtility();
    int n1 = -1, n2 = -1;
    if (ReadLoopCount(&n1, &n2) != 0) return -1;
    // At most one outer loop: N1 must be 0 or 1.
    if (n1 < 0 || n1 > 1) return refuse("トリム面：N1");
    if (n2 < 0) return refuse("トリム面：N2");
    // de belongs to the caller and is filled only after the counts pass; the base surface itself
    // is appended to list.
    in.SetDirEntry(header, de);
    de->param = std::make_unique<EntityParam>();
    de->param->v = TrmSrfParam{};
    TrmSrfParam* p = igesParam<TrmSrfParam>(de);
    p->N1 = n1;
    p->N2 = n2;

    EntityHeader h;
    if (in.ReadHeader(&h) != 0 || h.geometry != "BASE_S")
        return refuse("トリム面：構造(基底面)エラー");
    list->emplace_back();
    DirEntry* base = &list->back();
    in.SetDirEntry(h, base);
    base->param = std::make_unique<EntityParam>();
    base->param->v = BspSrfParam{};
    if (InputBspSrf::Read(igesParam<BspSrfParam>(base)) != 0) {
        igesLogLine(-2, "トリム面：基底面入力処理エラー");
        return -1;
    }
    // From here the shared status is dependent, so each later SetDirEntry and compositeEntry
    // (loops and their curves) stamps it. Nothing in this file resets it except
    // igesResetInputUtility.
    base->status = kIgesStatusDependent;
    in.status = kIgesStatusDependent;
    p->PTS = base;

    // The file must give BASE_S, then OUTER when N1 is 1, then N2 INNER headers, in that order.
    if (n1 == 1) {
        if (in.ReadHeader(&h) != 0 || h.geometry != "OUTER")
            return refuse("トリム面：構造(外周ループ)エラー");
        p->PTO = std::make_unique<DirEntry>();
        if (InputCrvOnSrf::Input(h, base, p->PTO.get()) != 0) {
            igesLogLine(-2, "トリム面：外周ループ入力処理エラー");
            return -1;
        }
    }
    for (int i = 1; i <= n2; i++) {
        if (InputInner(i, base, &p->PTI) != 0) return -1;
    }
    return 0;
}

int InputControl::Input(EntityList* list, DirEntry* de, EntityHeader* header) {
    InputUtility& in = igesInputUtility();
    const int r = in.ReadHeader(header);
    if (r != 0) return r;
    // A SURFACE is appended to list and de is left untouched; CURVE and TRIM_S fill de.
    if (header->geometry == "SURFACE") return InputBspSrf::Input(list, *header);
    if (header->geometry == "CURVE") {
        in.SetDirEntry(*header, de);
        de->param = std::make_unique<EntityParam>();
        de->param->v = BspCrvParam{};
        if (InputBspCrv::Read(igesParam<BspCrvParam>(de)) != 0) return -1;
        de->status = 0;
        return 0;
    }
    if (header->geometry == "TRIM_S") return InputTrmSrf::Input(list, de, *header);
    // Any other GEOMETRY value has no reader here.
    igesLogLine(-2, "入力する要素が存在しません");
    return -1;
}

// --- Listing ---

int FindBsfFile::Find(const char* mode, std::string* name, const std::string& folder,
                      const std::string& extension) {
    name->clear();
    const std::string m = mode != nullptr ? mode : "";
    // Mode "S" lists the folder afresh and returns its first name, and "C" returns the next one. A
    // null or other mode, or an exhausted listing, clears the state and returns -1, so "C" keeps
    // failing until the next "S".
    if (m == "S") {
        names_ = platformListFiles(folder, "*." + extension);
        next_ = 0;
        open_ = true;
    } else if (m != "C") {
        names_.clear();
        open_ = false;
        return -1;
    }
    if (!open_ || next_ >= names_.size()) {
        names_.clear();
        open_ = false;
        return -1;
    }
    *name = names_[next_++];
    return 0;
}

#include "app/meshfile.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "mesh/limits.h"
#include "runtime/trace.h"

// Most facets a soup may hold, so that every coordinate index fits an int.
static const int64_t kMaxFacets = INT_MAX / 9;

// The words of a facet's head that are noted, by their place among the six tokens after
// "facet" (the normal's numbers are not).
static const char* const kHeadWords[6] = {"normal", "", "", "", "outer", "loop"};

// Status codes of the readers.
static const int kCannotOpen = 1;
static const int kCountInconsistent = 2;
static const int kBadCoordinate = 3;
static const int kNoMemory = 4;
static const int kNoFacet = 5;

// Sizes v to n zeroed entries; false (with a message) when they cannot be had.
template <class T>
static bool allocFacets(const char* path, int64_t n, std::vector<T>* v) {
    try {
        v->assign(static_cast<size_t>(9 * n), T(0));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Not enough memory for the %lld facets of mesh file %s\n",
                     static_cast<long long>(n), path);
        return false;
    }
    return true;
}

// A word of the file as a message shows it: its first 40 bytes, each control byte, DEL and
// byte beyond ASCII written as \xNN, so that a binary file read as text cannot garble the
// terminal.
static std::string shown(const std::string& word) {
    std::string out;
    const size_t n = word.size() < 40 ? word.size() : 40;
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Whether the file is a binary STL: at least a header, and exactly the size of the facets its
// header announces.
static bool looksBinary(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    unsigned char head[84];
    long end = -1;
    bool binary = false;
    if (std::fread(head, 1, 84, f) == 84 && std::fseek(f, 0, SEEK_END) == 0) {
        end = std::ftell(f);
        const unsigned long long count = static_cast<unsigned long long>(head[80]) |
                                         static_cast<unsigned long long>(head[81]) << 8 |
                                         static_cast<unsigned long long>(head[82]) << 16 |
                                         static_cast<unsigned long long>(head[83]) << 24;
        binary =
            count > 0 && end >= 0 && 84ULL + 50ULL * count == static_cast<unsigned long long>(end);
    }
    std::fclose(f);
    return binary;
}

static void reportCannotOpen(const char* path) {
    std::fprintf(stderr, "Cannot open mesh file %s\n", path);
}

static void reportTooMany(const char* path) {
    std::fprintf(stderr, "Mesh file %s holds more than %lld facets\n", path,
                 static_cast<long long>(kMaxFacets));
}

static void reportBadCoordinate(const char* path, int64_t facet, const char* text) {
    std::fprintf(stderr,
                 "Mesh file %s: facet %lld has a corner coordinate \"%s\" that is not a finite "
                 "number\n",
                 path, static_cast<long long>(facet), shown(text).c_str());
}

static void reportNotANumber(const char* path, int64_t facet, const char* text) {
    std::fprintf(stderr,
                 "Mesh file %s: facet %lld has a corner coordinate \"%s\" that is not a "
                 "number\n",
                 path, static_cast<long long>(facet), shown(text).c_str());
}

static void reportOutOfRange(const char* path, int64_t facet, const char* text, bool tiny) {
    std::fprintf(stderr,
                 "Mesh file %s: facet %lld has a corner coordinate \"%s\" that is out of range "
                 "(%s)\n",
                 path, static_cast<long long>(facet), shown(text).c_str(),
                 tiny ? "too small to be held as a number" : "larger than 1e+30 in size");
}

// ---------------------------------------------------------------------------------------------
// ASCII STL

// Buffered reading of white-space separated tokens.
struct TokenReader {
    FILE* file = nullptr;
    std::vector<char> buf = std::vector<char>(1 << 16);
    size_t pos = 0, len = 0;
};

// The next character, or EOF.
static int nextChar(TokenReader* r) {
    if (r->pos == r->len) {
        r->len = std::fread(r->buf.data(), 1, r->buf.size(), r->file);
        r->pos = 0;
        if (r->len == 0) return EOF;
    }
    return static_cast<unsigned char>(r->buf[r->pos++]);
}

static bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips the rest of the line, whatever its length (a line ends at LF or CR).
static void skipLine(TokenReader* r) {
    for (int c = nextChar(r); c != EOF && c != '\n' && c != '\r'; c = nextChar(r)) {
    }
}

// Reads the next token into *tok; false at the end of the file.
static bool nextToken(TokenReader* r, std::string* tok) {
    tok->clear();
    int c = nextChar(r);
    while (c != EOF && isBlank(c)) c = nextChar(r);
    if (c == EOF) return false;
    while (c != EOF && !isBlank(c)) {
        tok->push_back(static_cast<char>(c));
        c = nextChar(r);
    }
    return true;
}

// What parsing a coordinate token found.
enum class NumberRead {
    Number,      // a number, stored
    NotANumber,  // the token is no number
    TooSmall,    // a number too small in size to be held even in the widest type
};

// Parses a whole token as a decimal number in the "C" locale (an optional leading "+" allowed).
static NumberRead parseNumber(const std::string& tok, double* value) {
    const char* b = tok.data();
    const char* e = b + tok.size();
    if (b != e && *b == '+') {
        b++;
        if (b != e && *b == '-') return NumberRead::NotANumber;
    }
    auto [end, ec] = std::from_chars(b, e, *value);
    if (end != e || b == e) return NumberRead::NotANumber;
    if (ec == std::errc::result_out_of_range) {
        // Beyond the double range: read wider, so that huge values become infinities (and are
        // rejected) and tiny ones round towards zero; beyond even that, out of range: a huge
        // value is read as an infinity, a tiny one is refused.
        long double wide = 0;
        auto [wideEnd, wideEc] = std::from_chars(b, e, wide);
        if (wideEnd != e) return NumberRead::NotANumber;
        if (wideEc == std::errc::result_out_of_range) {
            // The exponent's sign tells an overflow from an underflow.
            const bool tiny =
                tok.find("e-") != std::string::npos || tok.find("E-") != std::string::npos;
            if (tiny) return NumberRead::TooSmall;
            *value = HUGE_VAL;
            return NumberRead::Number;
        }
        if (wideEc != std::errc()) return NumberRead::NotANumber;
        *value = static_cast<double>(wide);
    }
    return ec == std::errc() || ec == std::errc::result_out_of_range ? NumberRead::Number
                                                                     : NumberRead::NotANumber;
}

// The structural words of an ASCII STL facet as read, for the message when a coordinate turns
// out to be a word: the reader does not compare words, but when the counts slip it names the
// first word that is not the one expected.
struct FacetWords {
    struct Word {
        const char* expected;
        std::string found;
        int64_t facet;  // from 1
    };
    Word list[11];
    int n = 0;
};

static void noteWord(FacetWords* words, const char* expected, const std::string& found,
                     int64_t facet) {
    if (words->n < 11) words->list[words->n++] = {expected, found, facet};
}

static bool sameWord(const char* expected, const std::string& found) {
    size_t k = 0;
    for (; expected[k] != '\0'; k++) {
        if (k >= found.size()) return false;
        char c = found[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != expected[k]) return false;
    }
    return k == found.size();
}

// Reports the first noted word that is not the one expected; false when every one is.
static bool reportWrongWord(const char* path, const FacetWords& words) {
    for (int i = 0; i < words.n; i++) {
        const FacetWords::Word& w = words.list[i];
        if (sameWord(w.expected, w.found)) continue;
        if (sameWord("endloop", w.expected) && sameWord("vertex", w.found)) {
            std::fprintf(stderr,
                         "Mesh file %s: facet %lld has more than three vertices (an STL facet "
                         "is a triangle)\n",
                         path, static_cast<long long>(w.facet));
            return true;
        }
        std::fprintf(stderr,
                     "Mesh file %s: facet %lld has \"%s\" where the word \"%s\" was "
                     "expected\n",
                     path, static_cast<long long>(w.facet), shown(w.found).c_str(), w.expected);
        return true;
    }
    return false;
}

// Reads a vertex coordinate of facet `facet` (from 1) as T; false (with a message) when it is
// not a number, not finite, or out of range (larger than kMaxCoordinate in size, or too small
// to be held). A token that is no number is reported as the first word of words that is not
// the one expected, when there is one (the facet's words have slipped).
template <class T>
static bool readCoordinate(const char* path, int64_t facet, const std::string& tok,
                           const FacetWords& words, T* value) {
    double d = 0;
    const NumberRead read = parseNumber(tok, &d);
    if (read == NumberRead::NotANumber) {
        if (!reportWrongWord(path, words)) reportNotANumber(path, facet, tok.c_str());
        return false;
    }
    if (read == NumberRead::TooSmall) {
        reportOutOfRange(path, facet, tok.c_str(), true);
        return false;
    }
    // "nan", "inf" and "infinity" are no finite numbers; an overflowing number is out of range.
    if (!std::isfinite(d) && tok.find_first_of("nN") != std::string::npos) {
        reportBadCoordinate(path, facet, tok.c_str());
        return false;
    }
    if (!(std::fabs(d) <= kMaxCoordinate)) {
        reportOutOfRange(path, facet, tok.c_str(), false);
        return false;
    }
    *value = static_cast<T>(d);
    return true;
}

// One pass over an ASCII STL file. With out null it counts the facets; otherwise it stores at
// most room facets at out. *count: the facets counted or stored.
template <class T>
static int scanAscii(const char* path, T* out, int64_t room, int* count) {
    *count = 0;
    TokenReader r;
    r.file = std::fopen(path, "rb");
    if (r.file == nullptr) {
        reportCannotOpen(path);
        return kCannotOpen;
    }
    skipLine(&r);
    std::string tok;
    int64_t n = 0;
    int status = 0;
    T corner[9];
    bool cut = false;  // the file ends inside a facet
    FacetWords words;  // the end words of the facet before and the words of this one
    for (;;) {
        // facet normal nx ny nz: a first word "endsolid" ends the solid.
        if (!nextToken(&r, &tok) || tok == "endsolid") break;
        const int64_t facet = n + 1;
        // Keep only the end words of the facet before.
        if (words.n > 2) {
            words.list[0] = words.list[words.n - 2];
            words.list[1] = words.list[words.n - 1];
            words.n = 2;
        }
        noteWord(&words, "facet", tok, facet);
        bool whole = true;
        for (int i = 0; i < 6 && whole; i++) {  // normal nx ny nz outer loop
            whole = nextToken(&r, &tok);
            if (whole && (i == 0 || i >= 4)) noteWord(&words, kHeadWords[i], tok, facet);
        }
        for (int k = 0; k < 3 && whole && status == 0; k++) {
            whole = nextToken(&r, &tok);  // vertex
            if (whole) noteWord(&words, "vertex", tok, facet);
            for (int j = 0; j < 3 && whole && status == 0; j++) {
                whole = nextToken(&r, &tok);
                if (!whole) break;
                if (!readCoordinate(path, facet, tok, words, &corner[3 * k + j]))
                    status = kBadCoordinate;
            }
        }
        if (status != 0) break;
        for (int i = 0; i < 2 && whole; i++) {  // endloop endfacet
            whole = nextToken(&r, &tok);
            if (whole) noteWord(&words, i == 0 ? "endloop" : "endfacet", tok, facet);
        }
        if (!whole) {
            cut = true;
            break;
        }
        if (n >= kMaxFacets) {
            reportTooMany(path);
            status = kNoMemory;
            break;
        }
        if (out != nullptr) {
            if (n >= room) break;  // the file grew since it was counted
            for (int k = 0; k < 9; k++) out[9 * n + k] = corner[k];
        }
        n++;
    }
    std::fclose(r.file);
    *count = static_cast<int>(n);
    // A facet cut off behind complete ones is lost data; a file without one complete facet is
    // reported by the caller.
    if (status == 0 && cut && n > 0) {
        std::fprintf(stderr, "Mesh file %s ends inside facet %lld\n", path,
                     static_cast<long long>(n) + 1);
        status = kBadCoordinate;
    }
    return status;
}

int zmainCountStlAscii(const char* path, int* count) {
    return scanAscii<double>(path, nullptr, 0, count);
}

int zmainReadStlAscii(const char* path, int* count, double* facets) {
    int64_t room = *count > 0 ? *count : 0;
    return scanAscii<double>(path, facets, room, count);
}

// Both passes over an ASCII file; *npoly gets the first pass's count.
template <class T>
static int readAscii(const char* path, std::vector<T>* coords, int* n) {
    int counted = 0;
    int status = scanAscii<T>(path, nullptr, 0, &counted);
    traceInt("npoly=", counted);
    if (status == 0 && counted == 0) {
        std::fprintf(stderr, "Mesh file %s holds no complete ASCII STL facet\n", path);
        status = kNoFacet;
    }
    if (status != 0) {
        // A binary STL whose header begins "solid" reads like text until its first facet.
        if (looksBinary(path))
            std::fprintf(stderr,
                         "Mesh file %s has the size of a binary STL with the facet count of its "
                         "header: set filetype=binary\n",
                         path);
        return status;
    }
    if (!allocFacets(path, counted, coords)) return kNoMemory;
    status = scanAscii<T>(path, coords->data(), counted, n);
    coords->resize(9 * static_cast<size_t>(*n));
    return status;
}

// ---------------------------------------------------------------------------------------------
// Binary STL

static uint32_t littleUint32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

static float littleFloat(const unsigned char* b) {
    return std::bit_cast<float>(littleUint32(b));
}

// Whether the file at path looks like an ASCII STL: it starts with "solid" and holds the word
// "facet" within its first 64 KiB.
static bool looksAscii(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::string head(1 << 16, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    return head.rfind("solid", 0) == 0 && head.find("facet") != std::string::npos;
}

// The end of a binary STL's size message: a hint when the file is an ASCII STL read as binary.
static const char* asciiHint(const char* path) {
    return looksAscii(path) ? "; it begins like an ASCII STL: set filetype=ascii" : "";
}

// Opens a binary STL and reads its header; *count gets the facet count and *size the file's
// byte count. Returns 0, kCannotOpen (*file null), or kCountInconsistent for a file shorter
// than its header (closed).
static int openBinary(const char* path, FILE** file, uint32_t* count, long long* size) {
    *file = std::fopen(path, "rb");
    if (*file == nullptr) return kCannotOpen;
    unsigned char head[84];
    long end = -1;
    if (std::fseek(*file, 0, SEEK_END) == 0) end = std::ftell(*file);
    if (end < 84 || std::fseek(*file, 0, SEEK_SET) != 0 || std::fread(head, 1, 84, *file) != 84) {
        std::fprintf(stderr, "Mesh file %s is too short for a binary STL header%s\n", path,
                     asciiHint(path));
        std::fclose(*file);
        *file = nullptr;
        return kCountInconsistent;
    }
    *count = littleUint32(head + 80);
    *size = end;
    return 0;
}

// Whether a file of size bytes holds the count facets its header announces; reports when not.
static bool holdsFacets(const char* path, uint32_t count, long long size) {
    unsigned long long need = 84ULL + 50ULL * count;
    if (need <= static_cast<unsigned long long>(size)) return true;
    std::fprintf(stderr,
                 "Mesh file %s holds %lld bytes, too few for the %lu facets its header "
                 "announces%s\n",
                 path, size, static_cast<unsigned long>(count), asciiHint(path));
    return false;
}

// Reads count facets from the open file into out, corners widened or kept as T.
template <class T>
static int readBinaryFacets(const char* path, FILE* file, uint32_t count, T* out) {
    const uint32_t chunk = 16384;
    std::vector<unsigned char> buf(50 * static_cast<size_t>(chunk));
    for (uint32_t done = 0; done < count;) {
        uint32_t m = count - done < chunk ? count - done : chunk;
        if (std::fread(buf.data(), 50, m, file) != m) {
            std::fprintf(stderr, "Mesh file %s ends before its facet %lu\n", path,
                         static_cast<unsigned long>(done) + 1);
            return kCountInconsistent;
        }
        for (uint32_t i = 0; i < m; i++) {
            const unsigned char* rec = buf.data() + 50 * static_cast<size_t>(i) + 12;
            T* c = out + 9 * static_cast<size_t>(done + i);
            bool finite = true;
            float large = 0.0f;  // a finite coordinate beyond kMaxCoordinate in size
            for (int k = 0; k < 9; k++) {
                float x = littleFloat(rec + 4 * k);
                finite = finite && std::isfinite(x);
                if (std::isfinite(x) && std::fabs(x) > kMaxCoordinate) large = x;
                c[k] = static_cast<T>(x);
            }
            const int64_t facet = static_cast<int64_t>(done) + i + 1;
            char text[32];
            if (!finite) {
                std::snprintf(text, sizeof text, "%s", "nan or inf");
                reportBadCoordinate(path, facet, text);
                return kBadCoordinate;
            }
            if (large != 0.0f) {
                std::snprintf(text, sizeof text, "%g", static_cast<double>(large));
                reportOutOfRange(path, facet, text, false);
                return kBadCoordinate;
            }
        }
        done += m;
    }
    return 0;
}

template <class T>
static int readBinary(const char* path, bool failFirstOpen, std::vector<T>* coords, int* n) {
    FILE* file = nullptr;
    uint32_t first = 0;
    long long size = 0;
    int status = openBinary(path, &file, &first, &size);
    if (status == kCannotOpen) {
        // The double path counts a file that cannot be opened as empty; the second opening
        // then fails.
        if (failFirstOpen) {
            reportCannotOpen(path);
            return status;
        }
        first = 0;
    } else {
        if (status != 0) return status;
        std::fclose(file);
        if (!holdsFacets(path, first, size)) return kCountInconsistent;
    }
    if (first > kMaxFacets) {
        reportTooMany(path);
        return kNoMemory;
    }
    traceInt("npoly=", static_cast<int>(first));
    if (!allocFacets(path, first, coords)) return kNoMemory;
    uint32_t second = 0;
    status = openBinary(path, &file, &second, &size);
    if (status == kCannotOpen) reportCannotOpen(path);
    if (status != 0) return status;
    if (second > first) {
        std::fprintf(stderr,
                     "Mesh file %s announces %lu facets at its second reading, more than the %lu "
                     "of its first\n",
                     path, static_cast<unsigned long>(second), static_cast<unsigned long>(first));
        status = kCountInconsistent;
    } else if (!holdsFacets(path, second, size)) {
        status = kCountInconsistent;
    } else {
        status = readBinaryFacets(path, file, second, coords->data());
    }
    std::fclose(file);
    if (status != 0) return status;
    coords->resize(9 * static_cast<size_t>(second));
    *n = static_cast<int>(second);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Entry

// Whether the file type begins with name, compared without case ("ASCII" is "ascii"); only
// name's length is compared ("binaryX" is "binary").
static bool typeStartsWith(const char* fileType, const char* name) {
    for (size_t i = 0; name[i] != '\0'; i++) {
        const char c = fileType[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != name[i]) return false;
    }
    return true;
}

int zmainReadFacetSoup(const char* meshPath, const char* fileType, int precision, FacetSoup* soup) {
    TraceFrame frame(26101, "superSnapMeshData");
    zmainFreFacetSoup(soup);
    traceText("filename=", meshPath);
    traceText("filetype=", fileType);
    bool binary = typeStartsWith(fileType, "binary");
    bool ascii = typeStartsWith(fileType, "ascii") || typeStartsWith(fileType, "obj");
    int status;
    if (!binary && !ascii) {
        std::fprintf(stderr, "Unknown mesh file type \"%s\": use binary, ascii or obj\n", fileType);
        status = kCannotOpen;
    } else if (precision == 1) {
        status = binary ? readBinary(meshPath, true, &soup->sfacets, &soup->n)
                        : readAscii(meshPath, &soup->sfacets, &soup->n);
    } else {
        status = binary ? readBinary(meshPath, false, &soup->facets, &soup->n)
                        : readAscii(meshPath, &soup->facets, &soup->n);
    }
    if (status != 0) {
        zmainFreFacetSoup(soup);
        traceError(26101, status);
    }
    return status;
}

void zmainFreFacetSoup(FacetSoup* soup) {
    std::vector<double>().swap(soup->facets);
    std::vector<float>().swap(soup->sfacets);
    soup->n = 0;
}

/*
 * Writes an IGES file as 80-column records. The Write* methods lay fields into SectionBuffer
 * lines, CloseSection ends Global and Parameter records with ';', and IGESWrite numbers each line
 * and routes it. Start and Global lines go straight to the temporary IGES file, while Directory
 * and Parameter lines wait in pending lists until Commit (D lines to the IGES file, P lines to a
 * scratch file) or Rollback (dropped, counters rewound). Close appends the scratch file after the
 * D lines and moves the result onto the IGES path, so the calls run Create, WriteStartSection,
 * WriteGlobalSection, entities each ended by Commit or Rollback, then Close.
 */
#include "export/iges/writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "export/iges/exchlog.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "runtime/trace.h"

// Section kinds, used as indices into counter_ and committed_ and into the letter table of
// NewSection.
static constexpr int kKindStart = 0;
static constexpr int kKindGlobal = 1;
static constexpr int kKindDirectory = 2;
static constexpr int kKindParameter = 3;
static constexpr int kKindTerminate = 4;

// Logged at level -2 when a buffer pointer is null; the next one when a field is put into a
// section kind that cannot take it.
static const char* const kNoBuffer = "ｾｸｼｮﾝ記述子がNULL";
static const char* const kUnsupported = "[ｾｸｼｮﾝ種別]未サポート";
// A number that has no text within its field (a real not finite or longer than a line, a
// Directory integer longer than its 8 columns).
static const char* const kBadNumber = "[数値]出力不可";

// Release closes both files and deletes both temporary files, so an unfinished export leaves
// nothing behind.
OutputUtility::~OutputUtility() {
    Release();
}

// "%y%m%d.%H%M%S" of a local time.
static std::string dateText(const LocalTime& t) {
    char text[64];
    // The year is taken modulo 100: hour 9, minute 5 and second 7 give ".090507" after the six
    // date digits.
    std::snprintf(text, sizeof text, "%02d%02d%02d.%02d%02d%02d", t.year % 100, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

int OutputUtility::Create(const std::string& igesPath, const std::string& dateFile) {
    // A second Create discards whatever an earlier unfinished export left open.
    Release();
    // Counters hold the next sequence number of each section, so they start at 1 and Close reports
    // counter - 1 lines.
    for (int k = 0; k < 5; k++) counter_[k] = committed_[k] = 1;
    igespath_ = igesPath;
    if (platformCreateTempFile(igesPath, &igestemp_, &iges_) != 0) {
        igesLogLine(-2, igesPath);
        Release();
        return -1;
    }
    // The P lines collect in a scratch file of a name of its own beside the IGES file, so no
    // file of the user's is overwritten; it is opened again for reading as well as writing.
    if (platformCreateTempFile(igesPath + ".pds", &temppath_, &temp_) != 0 ||
        (temp_ = std::freopen(temppath_.c_str(), "w+", temp_)) == nullptr) {
        igesLogLine(-2, igesPath + ".pds");
        Release();
        return -1;
    }
    state_ = 1;
    // When the date file is the IGES path itself, the time is read from the new temporary file
    // instead, so the model date is not that of an earlier export at the path.
    SetGlobalParam(dateFile == igesPath ? igestemp_ : dateFile);
    return 0;
}

int OutputUtility::SetGlobalParam(const std::string& dateFile) {
    // The texts are moved in from whole strings: assigning the literals directly makes GCC 12
    // at -O2 warn (-Wrestrict) about a copy it never does.
    starttext_ = std::string(" MKW-Varnolix Quillon Engineering System 2.3.1 IGES Version 5.0");
    GlobalParam g;
    g.pdelim = std::string(",");
    g.rdelim = std::string(";");
    g.sendid = std::string("Unknown");
    g.filename = std::string("Unknown");
    g.nativeid = std::string("MKW-Varnolix Quillon Engineering System V2.3.1").substr(0, 32);
    g.version = std::string("2.3.1");
    g.intbits = 32;
    g.singlepow = 38;
    g.singledig = 6;
    g.doublepow = 308;
    g.doubledig = 15;
    g.recvid = std::string("Unknown");
    g.scale = 1.0;
    g.unitflag = 2;
    g.unitname = std::string("MM");
    g.lineweights = 1;
    g.maxweight = 1.0;
    const LocalTime now = traceLocalNow();
    g.gendate = dateText(now);
    g.resolution = 0.01;
    g.maxcoord = 1000.0;
    g.author = std::string("NONE");
    g.organisation = std::string("NONE");
    g.versionflag = 8;
    g.drafting = 0;
    int64_t seconds = 0;
    // When the file's time cannot be read, the model date falls back to the generation date.
    g.moddate = platformFileTime(dateFile, &seconds) == 0 ? dateText(platformLocalTime(seconds))
                                                          : g.gendate;
    global_ = g;
    return 0;
}

int OutputUtility::WriteStartSection() {
    SectionBuffer b = NewSection(kKindStart);
    // The Start text is padded to 72 columns and, when longer, split over further S lines.
    int status = WriteString(&b, starttext_);
    if (status == 0 && CloseSection(&b) < 0) status = -1;
    if (status == 0) status = IGESWrite(&b, 0);
    FreeSection(&b);
    return status;
}

int OutputUtility::WriteGlobalSection(const GlobalParam& g) {
    SectionBuffer b = NewSection(kKindGlobal);
    // The && chain stops at the first field that fails; nothing is written then, because IGESWrite
    // is only reached after a successful CloseSection.
    const bool ok = WriteString(&b, g.pdelim) == 0 && WriteString(&b, g.rdelim) == 0 &&
                    WriteString(&b, g.sendid) == 0 && WriteString(&b, g.filename) == 0 &&
                    WriteString(&b, g.nativeid) == 0 && WriteString(&b, g.version) == 0 &&
                    WriteInt(&b, g.intbits) == 0 && WriteInt(&b, g.singlepow) == 0 &&
                    WriteInt(&b, g.singledig) == 0 && WriteInt(&b, g.doublepow) == 0 &&
                    WriteInt(&b, g.doubledig) == 0 && WriteString(&b, g.recvid) == 0 &&
                    WriteReal(&b, g.scale) == 0 && WriteInt(&b, g.unitflag) == 0 &&
                    WriteString(&b, g.unitname) == 0 && WriteInt(&b, g.lineweights) == 0 &&
                    WriteReal(&b, g.maxweight) == 0 && WriteString(&b, g.gendate) == 0 &&
                    WriteReal(&b, g.resolution) == 0 && WriteReal(&b, g.maxcoord) == 0 &&
                    WriteString(&b, g.author) == 0 && WriteString(&b, g.organisation) == 0 &&
                    WriteInt(&b, g.versionflag) == 0 && WriteInt(&b, g.drafting) == 0 &&
                    WriteString(&b, g.moddate) == 0;
    int status = ok ? 0 : -1;
    if (status == 0 && CloseSection(&b) < 0) status = -1;
    if (status == 0) status = IGESWrite(&b, 0);
    FreeSection(&b);
    return status;
}

// pointer is the entity's first P sequence number and nlines its P line count. The entry is two
// 72-column lines of 8-column fields; the type appears in the first field of each line, and the
// two empty strings become blank 8-column fields.
int OutputUtility::WriteDirEntry(int type, int pointer, int nlines, const DirEntry& de) {
    SectionBuffer b = NewSection(kKindDirectory);
    const std::string label = de.label.substr(0, 16);
    bool ok = WriteInt(&b, type) == 0 && WriteInt(&b, pointer) == 0 &&
              WriteInt(&b, de.structure) == 0 && WriteInt(&b, de.font) == 0 &&
              WriteInt(&b, de.level) == 0 && WriteInt(&b, de.view) == 0 &&
              WriteInt(&b, de.matrix) == 0 && WriteInt(&b, de.labeldisp) == 0 &&
              WriteString(&b, MakeStatus(de.status)) == 0 && WriteInt(&b, type) == 0 &&
              WriteInt(&b, de.weight) == 0 && WriteInt(&b, de.colour) == 0 &&
              WriteInt(&b, nlines) == 0 && WriteInt(&b, de.form) == 0 && WriteString(&b, "") == 0 &&
              WriteString(&b, "") == 0 && WriteString(&b, label) == 0;
    // A label of up to 8 characters fills only 8 columns, so one more blank field brings the
    // second line to 72 columns, as a 9-to-16-character label does on its own.
    if (ok && label.size() <= 8) ok = WriteString(&b, "") == 0;
    int status = ok ? 0 : -1;
    if (status == 0 && CloseSection(&b) < 0) status = -1;
    if (status == 0) status = IGESWrite(&b, 0);
    FreeSection(&b);
    return status;
}

// Appends the whole content of the stream from (read from its start) to the stream to.
static bool appendStream(FILE* from, FILE* to) {
    // The flush puts buffered P lines into the file before it is rewound and read back; fread
    // returning 0 ends the copy, and ferror tells a read error from the end of the file.
    if (std::fflush(from) != 0) return false;
    std::rewind(from);
    char block[8192];
    std::size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, from)) > 0) {
        if (std::fwrite(block, 1, n, to) != n) return false;
    }
    return std::ferror(from) == 0;
}

int OutputUtility::Close() {
    // Returns 0 when no file is open, so closing twice is harmless.
    if (state_ != 1) return 0;
    // Entities not yet committed are dropped, so they appear neither in the file nor in the
    // Terminate counts.
    Rollback();
    SectionBuffer t = NewSection(kKindTerminate);
    char text[64];
    // Example: 1 S, 3 G, 10 D and 25 P lines leave counters 2, 4, 11 and 26 and give "S      1G
    // 3D     10P     25", padded to 72 columns.
    std::snprintf(text, sizeof text, "%c%7d%c%7d%c%7d%c%7d", 'S', counter_[0] - 1, 'G',
                  counter_[1] - 1, 'D', counter_[2] - 1, 'P', counter_[3] - 1);
    bool ok = WriteString(&t, text) == 0 && CloseSection(&t) >= 0 && IGESWrite(&t, 0) == 0;
    FreeSection(&t);
    // The Terminate line went to the scratch file after the P lines, so this one copy completes
    // the S, G, D, P, T order in the IGES file.
    ok = ok && appendStream(temp_, iges_);
    ok = std::ferror(iges_) == 0 && ok;
    const bool igesClosed = std::fclose(iges_) == 0;
    iges_ = nullptr;
    std::fclose(temp_);
    temp_ = nullptr;
    std::remove(temppath_.c_str());
    // Only a complete, closed file is moved onto the IGES path; otherwise the temporary file is
    // deleted and any earlier file at the path stays as it was.
    ok = ok && igesClosed && platformMoveFile(igestemp_, igespath_) == 0;
    if (!ok) platformDeleteFile(igestemp_);
    igestemp_.clear();
    temppath_.clear();
    state_ = 0;
    return ok ? 0 : -1;
}

// Writes one entity's pending lines; D lines go to the IGES file now, since Start and Global are
// already there, and P lines wait in the scratch file until Close.
int OutputUtility::Commit() {
    if (state_ != 1) return -1;
    for (const std::string& line : pendingD_) std::fputs(line.c_str(), iges_);
    for (const std::string& line : pendingP_) std::fputs(line.c_str(), temp_);
    pendingD_.clear();
    pendingP_.clear();
    // Makes the current counters the point Rollback returns to.
    for (int k = 0; k < 5; k++) committed_[k] = counter_[k];
    return std::ferror(iges_) == 0 && std::ferror(temp_) == 0 ? 0 : -1;
}

void OutputUtility::Rollback() {
    pendingD_.clear();
    pendingP_.clear();
    // Only D and P are rewound, because Start and Global lines are written and committed at once
    // by IGESWrite.
    counter_[kKindDirectory] = committed_[kKindDirectory];
    counter_[kKindParameter] = committed_[kKindParameter];
}

void OutputUtility::Release() {
    if (iges_ != nullptr) std::fclose(iges_);
    if (!igestemp_.empty()) platformDeleteFile(igestemp_);
    if (temp_ != nullptr) std::fclose(temp_);
    if (!temppath_.empty()) std::remove(temppath_.c_str());
    iges_ = nullptr;
    temp_ = nullptr;
    igestemp_.clear();
    temppath_.clear();
    pendingD_.clear();
    pendingP_.clear();
    state_ = 0;
}

SectionBuffer OutputUtility::NewSection(int kind) {
    static const char letters[5] = {'S', 'G', 'D', 'P', 'T'};
    SectionBuffer b;
    b.kind = kind;
    b.letter = kind >= 0 && kind < 5 ? letters[kind] : '?';
    // Parameter lines have 64 data columns because IGESWrite puts the owning entity's D number in
    // the next 8.
    b.width = kind == kKindParameter ? 64 : 72;
    b.column = 0;
    b.linecount = 1;
    NewLine(&b);
    return b;
}

int OutputUtility::NewLine(SectionBuffer* b) {
    if (b == nullptr) {
        igesLogLine(-2, kNoBuffer);
        return -1;
    }
    b->lines.emplace_back();
    return 0;
}

int OutputUtility::NextLine(SectionBuffer* b) {
    if (b == nullptr) {
        igesLogLine(-2, kNoBuffer);
        return -1;
    }
    b->linecount += 1;
    b->column = 0;
    return NewLine(b);
}

// Refuses a field: log line -2 with the message, the buffer marked failed.
static int refuseField(SectionBuffer* b, const char* message) {
    igesLogLine(-2, message);
    b->failed = true;
    return -1;
}

// Puts a number field (never split): on a new line when it does not fit the rest of this one.
static int putNumber(SectionBuffer* b, const std::string& text) {
    const int len = static_cast<int>(text.size());
    // A number is refused when it cannot fit one line, or, in the Directory, its 8-column field.
    // Example: at column 70 a 5-character number gives 75 > 72 and moves to a new line.
    if (len > b->width || (b->kind == kKindDirectory && len > 8)) return refuseField(b, kBadNumber);
    if (b->column + len > b->width) OutputUtility::NextLine(b);
    b->lines.back() += text;
    b->column += len;
    return 0;
}

// Puts a string field, split over as many lines as it needs.
static int putString(SectionBuffer* b, const std::string& text) {
    // Empty text adds nothing; otherwise each pass fills the rest of the line and starts a new
    // line once the width is reached.
    std::size_t done = 0;
    while (done < text.size()) {
        if (b->column >= b->width) OutputUtility::NextLine(b);
        const std::size_t room = static_cast<std::size_t>(b->width - b->column);
        const std::size_t part = std::min(room, text.size() - done);
        b->lines.back() += text.substr(done, part);
        b->column += static_cast<int>(part);
        done += part;
    }
    return 0;
}

int OutputUtility::WriteInt(SectionBuffer* b, int value) {
    if (b == nullptr) {
        igesLogLine(-2, kNoBuffer);
        return -1;
    }
    char text[32];
    if (b->kind == kKindGlobal || b->kind == kKindParameter) {
        // Global and Parameter integers end with the delimiter, e.g. "32,"; Directory integers are
        // right-aligned in 8 columns, e.g. 5 gives "       5".
        std::snprintf(text, sizeof text, "%d,", value);
    } else if (b->kind == kKindDirectory) {
        std::snprintf(text, sizeof text, "%8d", value);
    } else {
        return refuseField(b, kUnsupported);
    }
    return putNumber(b, text);
}

// A real field in the given printf format, followed by ",".
static int writeRealAs(SectionBuffer* b, double value, const char* format) {
    if (b == nullptr) {
        igesLogLine(-2, kNoBuffer);
        return -1;
    }
    if (b->kind != kKindGlobal && b->kind != kKindParameter) return refuseField(b, kUnsupported);
    // Finite values can still be refused in putNumber: "%lf" of 1e300 gives over 300 characters.
    if (!std::isfinite(value)) return refuseField(b, kBadNumber);
    // The first call measures the text and the second fills a buffer one byte larger for the
    // terminating null.
    const int n = std::snprintf(nullptr, 0, format, value);
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.resize(static_cast<std::size_t>(n));
    return putNumber(b, text);
}

int OutputUtility::WriteReal(SectionBuffer* b, double value) {
    // Six decimals: 0.01 gives "0.010000,".
    return writeRealAs(b, value, "%lf,");
}

int OutputUtility::WriteRealExp(SectionBuffer* b, double value) {
    // 1.5 gives "1.50000000E+00,".
    return writeRealAs(b, value, "%.8E,");
}

int OutputUtility::WriteRealArray(SectionBuffer* b, const double* values, int n) {
    for (int i = 0; i < n; i++) {
        if (WriteReal(b, values[i]) != 0) return -1;
    }
    return 0;
}

int OutputUtility::WriteString(SectionBuffer* b, const std::string& text) {
    if (b == nullptr) {
        igesLogLine(-2, kNoBuffer);
        return -1;
    }
    char head[32];
    switch (b->kind) {
        case kKindStart:
        case kKindTerminate: {
            std::string padded = text;
            // Start and Terminate text is padded with spaces to the full width; longer text runs
            // onto further lines.
            if (padded.size() < static_cast<std::size_t>(b->width))
                padded.resize(static_cast<std::size_t>(b->width), ' ');
            return putString(b, padded);
        }
        case kKindGlobal:
            // Global strings take the Hollerith form: "MM" becomes "2HMM,".
            std::snprintf(head, sizeof head, "%zdH", text.size());
            return putString(b, head + text + ",");
        case kKindDirectory: {
            // Directory strings are right-aligned in 8 columns, or 16 from 9 characters on; an
            // empty string gives 8 blanks.
            const std::size_t w = text.size() < 9 ? 8 : 16;
            std::string field = text;
            if (field.size() < w) field.insert(0, w - field.size(), ' ');
            return putString(b, field);
        }
        case kKindParameter:
            // Parameter strings get no Hollerith prefix, only the delimiter.
            return putString(b, text + ",");
        default:
            return refuseField(b, kUnsupported);
    }
}

int OutputUtility::CloseSection(SectionBuffer* b) {
    if (b == nullptr) {
        igesLogLine(-2, kNoBuffer);
        return -1;
    }
    if (b->failed) return -1;
    // The last character of the last non-empty line, the final field's ',', becomes the record
    // delimiter ';'.
    if ((b->kind == kKindGlobal || b->kind == kKindParameter) && !b->lines.empty()) {
        for (auto it = b->lines.rbegin(); it != b->lines.rend(); ++it) {
            if (!it->empty()) {
                it->back() = ';';
                break;
            }
        }
    }
    // Returns the number of lines, which callers use as an entity's P line count.
    return b->linecount;
}

void OutputUtility::FreeSection(SectionBuffer* b) {
    if (b == nullptr) return;
    b->lines.clear();
    b->column = 0;
    b->linecount = 0;
}

std::string OutputUtility::MakeStatus(int flags) {
    // Zero gives eight zeros. Otherwise each of the four groups adds the two-digit index of its
    // first set bit: 0x1 | 0x8 gives "0001", which WriteString right-aligns in 8 columns.
    if (flags == 0) return "00000000";
    struct Group {
        int bits[6];
        int n;
    };
    static const Group groups[4] = {
        {{0x1, 0x2}, 2},
        {{0x4, 0x8, 0x10, 0x20}, 4},
        {{0x40, 0x80, 0x100, 0x200, 0x400, 0x800}, 6},
        {{0x1000, 0x2000, 0x4000}, 3},
    };
    std::string s;
    for (const Group& g : groups) {
        for (int k = 0; k < g.n; k++) {
            if ((flags & g.bits[k]) != 0) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "%02d", k);
                s += digits;
                break;
            }
        }
    }
    return s;
}

int OutputUtility::IGESWrite(const SectionBuffer* b, int deNumber) {
    if (b == nullptr) {
        igesLogLine(-2, kNoBuffer);
        return -1;
    }
    // Writing needs an open file (state 1) and a known kind.
    if (state_ != 1 || b->kind < 0 || b->kind > 4) return -1;
    int seq = counter_[b->kind];
    const std::size_t width = static_cast<std::size_t>(b->width);
    for (const std::string& line : b->lines) {
        // Each line is cut or padded to the data width, then the letter and a 7-digit sequence
        // number (P lines: first the 8-column D number) make 80 columns.
        std::string text = line.substr(0, width);
        text.resize(width, ' ');
        const int n =
            b->kind == kKindParameter
                ? std::snprintf(nullptr, 0, "%s%8d%c%7d\n", text.c_str(), deNumber, b->letter, seq)
                : std::snprintf(nullptr, 0, "%s%c%7d\n", text.c_str(), b->letter, seq);
        std::string out(static_cast<std::size_t>(n) + 1, '\0');
        if (b->kind == kKindParameter) {
            std::snprintf(out.data(), out.size(), "%s%8d%c%7d\n", text.c_str(), deNumber, b->letter,
                          seq);
        } else {
            std::snprintf(out.data(), out.size(), "%s%c%7d\n", text.c_str(), b->letter, seq);
        }
        out.resize(static_cast<std::size_t>(n));
        switch (b->kind) {
            case kKindDirectory:
                pendingD_.push_back(out);
                break;
            case kKindParameter:
                pendingP_.push_back(out);
                break;
            case kKindTerminate:
                // The Terminate line follows the committed P lines in the scratch file, ready for
                // the copy in Close.
                std::fputs(out.c_str(), temp_);
                break;
            default:
                std::fputs(out.c_str(), iges_);
                break;
        }
        seq += 1;
    }
    counter_[b->kind] = seq;
    // Start and Global lines are already in the file, so they are committed here and Rollback
    // never rewinds them.
    if (b->kind == kKindStart || b->kind == kKindGlobal) {
        committed_[b->kind] = seq;
        if (std::ferror(iges_) != 0) return -1;
    }
    return 0;
}

OutputUtility& igesOutputUtility() {
    // One instance per run, shared by every caller.
    return igesRunContext<OutputUtility>();
}

void igesResetOutputUtility() {
    OutputUtility& w = igesOutputUtility();
    // Closes any open export and deletes its temporary files.
    w.Release();
}

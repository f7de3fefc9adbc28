#pragma once
// The IGES file writer: one IGES 5.0 file in fixed-form ASCII, lines of 80 columns in the
// sections Start (S), Global (G), Directory Entry (D), Parameter Data (P) and Terminate (T).
// Columns 1-72 (S, G, D, T) or 1-64 (P) hold data padded with blanks; P lines carry the D
// sequence number of their entity in columns 65-72; column 73 holds the section letter and
// columns 74-80 the section's sequence number, right-aligned, counting from 1.
//
// One writer exists for the whole run (igesOutputUtility()). An export drives it in this order:
// Create, WriteStartSection, WriteGlobalSection, then per item the P lines and the two D lines
// of every entity (children before parents) followed by Commit (or Rollback), and Close.
//
// The file is written to a new temporary file beside the IGES path and renamed over it only by
// a successful Close, so a failed export leaves an earlier file at the IGES path as it was. The
// P lines collect in a second temporary file of a unique name beside it (the IGES path with
// ".pds." and six characters appended), which Close appends behind the D lines and removes. D and P
// lines of entities are held in memory until Commit, so an item that fails half-way leaves no line
// in the file (Rollback restores the sequence counters).
//
// Problems are written to the exchange log (export/iges/exchlog.h). Operations return 0 for
// success and -1 for failure unless stated.

#include <cstdio>
#include <string>
#include <vector>

#include "export/iges/records.h"

// Status flag bits of the entities written by the translation: 0 for independent entities,
// 4169 (visible, physically dependent, geometry, top-down) for every entity below a 144.
constexpr int kIgesStatusDependent = 4169;

class OutputUtility {
  public:
    OutputUtility() = default;
    // Releases what an unfinished export left: closes both files and removes both temporary
    // files (the IGES path itself is never touched).
    ~OutputUtility();
    OutputUtility(const OutputUtility&) = delete;
    OutputUtility& operator=(const OutputUtility&) = delete;

    // Starts a file for igesPath: releases an unfinished export, sets the five counters to 1,
    // creates the temporary IGES file and the temporary P file beside igesPath, then
    // SetGlobalParam(dateFile); when dateFile is igesPath itself the
    // model date is the new file's. Failures: exchange-log line -2 with the path that cannot be
    // opened; -1 (nothing is left open).
    int Create(const std::string& igesPath, const std::string& dateFile);

    // Fills the Start text and the Global parameters; the generation date is the current local
    // time, the model date the last-modification time of dateFile (the current time when it
    // cannot be read), both "%y%m%d.%H%M%S". Returns 0.
    int SetGlobalParam(const std::string& dateFile);

    // The Start line. Returns 0 or -1.
    int WriteStartSection();
    // The Global section from g, the 25 fields in order. Stops at the first failing field; -1.
    int WriteGlobalSection(const GlobalParam& g);
    // The two D lines of an entity: type, parameter pointer, structure, line font, level, view,
    // matrix, label display, status number; type, line weight, colour, P line count, form, two
    // blank fields, label ("%8s", or "%16s" over label and subscript when it has more than 8
    // characters), subscript (blank). Held until Commit. Stops at the first failing field; -1.
    int WriteDirEntry(int type, int pointer, int nlines, const DirEntry& de);

    // Ends the file: drops uncommitted lines, writes the Terminate line (S, G, D and P line
    // counts) behind the P lines, appends the P file to the IGES file, closes both, removes the
    // P file and renames the temporary IGES file onto the IGES path. Without an open file
    // (no successful Create) it does nothing and returns 0. A write, close or rename failure
    // removes the temporary files and returns -1.
    int Close();

    // Writes the D and P lines produced since the last Commit or Rollback into the files.
    // Returns 0; -1 when there is no open file or a write fails.
    int Commit();
    // Drops the D and P lines produced since the last Commit and restores the D and P counters.
    void Rollback();
    // Closes whatever is open and removes both temporary files; state 0.
    void Release();

    // A new section buffer of the given kind (0 Start .. 4 Terminate): letter, width (64 for
    // the Parameter kind, else 72), one empty line.
    static SectionBuffer NewSection(int kind);
    // Appends a new empty line to the buffer. Returns 0 or -1 (missing buffer).
    static int NewLine(SectionBuffer* b);
    // Counts a line, sets the column to 0 and appends a new line. Returns 0 or -1.
    static int NextLine(SectionBuffer* b);
    // Field writers. Integer: "%d," (Global, Parameter), "%8d" (Directory). Real: "%lf,"
    // (Global, Parameter); WriteRealExp writes "%.8E," (nine significant digits, as many as the
    // standard-geometry files keep, so both IGES routes write the same text) for the power
    // coefficients of the 112, whose higher terms the fixed form would round away.
    // String: padded to the line width (Start, Terminate), "%zdH%s," (Global), "%8s" or "%16s"
    // (Directory), "%s," (Parameter). A number that does not fit the rest of the line starts a
    // new line; a string is split over lines. A kind without that field type gives log line -2
    // "[ｾｸｼｮﾝ種別]未サポート"; a non-finite real, or a number longer than a whole line, is
    // refused with log line -2. A refused field marks the buffer failed. Return 0 or -1.
    static int WriteInt(SectionBuffer* b, int value);
    static int WriteReal(SectionBuffer* b, double value);
    static int WriteRealExp(SectionBuffer* b, double value);
    // n real fields; stops at the first failure.
    static int WriteRealArray(SectionBuffer* b, const double* values, int n);
    static int WriteString(SectionBuffer* b, const std::string& text);
    // Ends the buffer (Global and Parameter: the last "," becomes ";"). Returns the line count;
    // -1 for a missing buffer or one with a refused field.
    static int CloseSection(SectionBuffer* b);
    // Clears the buffer's lines.
    static void FreeSection(SectionBuffer* b);
    // The eight-digit status number of the status flag bits ("00000000" for 0).
    static std::string MakeStatus(int flags);

    // Writes the buffer's lines with the section letter and sequence numbers and advances the
    // section's counter; P lines carry deNumber in columns 65-72. S and G lines go to the IGES
    // file, D and P lines are held until Commit, the T line goes behind the P lines.
    int IGESWrite(const SectionBuffer* b, int deNumber);

    // The next sequence number of section kind (0 S .. 4 T).
    int Counter(int kind) const { return counter_[kind]; }
    // 1 while a file is open.
    int State() const { return state_; }
    // The Start text and the Global parameters of the current file.
    const std::string& StartText() const { return starttext_; }
    const GlobalParam& Global() const { return global_; }

  private:
    int state_ = 0;
    std::string igespath_;  // target path
    std::string igestemp_;  // the temporary IGES file beside it
    FILE* iges_ = nullptr;  // the temporary IGES file
    std::string temppath_;  // the P file: IGES path + ".pds.txt"
    FILE* temp_ = nullptr;  // the P file
    int counter_[5] = {1, 1, 1, 1, 1};
    int committed_[5] = {1, 1, 1, 1, 1};  // counters at the last Commit
    std::string starttext_;
    GlobalParam global_;
    std::vector<std::string> pendingD_;  // formatted D lines since the last Commit
    std::vector<std::string> pendingP_;  // formatted P lines since the last Commit
};

// The run's one writer.
OutputUtility& igesOutputUtility();

// For tests: releases the writer (as at program end) and returns it to its initial state.
void igesResetOutputUtility();

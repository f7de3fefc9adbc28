#pragma once
// The parameter file: text lines of a key and its value ("sys.segflg=6"). A key stands at the
// first character of its line (case-sensitive, no blanks in front) and ends with "="; the
// value follows it. Lines that match no key, empty lines and "//" comments are ignored; a key
// given twice takes its last value. The file is read in passes: the path keys (runpaths.h),
// the four level keys, then the stage keys.

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/params.h"

// Longest line of a parameter file, in bytes: 1 MB.
constexpr std::size_t kParamLineLimit = std::size_t{1} << 20;

// Reads the lines of a text file into *lines, without their line ends (a "\r" before the
// "\n" is dropped too, so files written on Windows read alike). A zero byte ends the reading
// where it stands: the text before it on its line is the last line (none when that text is
// empty). Returns 0; 1 when the file cannot be opened or read (a folder, for one); 2 after a
// message on standard error when a line is longer than kParamLineLimit bytes (*lines empty).
int paramReadLines(const std::string& path, std::vector<std::string>* lines);

// Reads an int the way "%d" does: blanks in front are skipped, reading stops at the first
// character that cannot continue the number ("3.7" gives 3). Returns false, leaving *value
// unchanged, when the text does not start with a number or the number does not fit an int.
bool paramParseInt(const char* text, int* value);

// Reads a double the way "%lf" does, in the "C" locale. Returns false, leaving *value
// unchanged, when the text does not start with a number or the number is not finite.
bool paramParseReal(const char* text, double* value);

// Reads the level keys "syslevel=", "modeltype=", "noiselevel=" and "qualitylevel=" of the
// parameter file at path. Absent keys give 8, 0, 0, 0. Returns 0; 1 after printing
// "Cannot open %s\n" on standard output when the file cannot be opened; 1 when a line
// is too long (paramReadLines).
int zmainReadLevelParam(const std::string& path, int* syslevel, int* modeltype, int* noiselevel,
                        int* qualitylevel);

// Reads the stage keys of the parameter file at path into the records: every key and alias of
// paramFieldTable (runtime/params.h) and the trace switches "debugflagon=" and "debugflagoff=".
// A value that does not start with a number leaves its field unchanged; such lines are listed
// in the log under trace number 26101. Every line that does not do what it says gets one
// warning line on standard error, naming the file, the line number, the key and what was done:
// a line whose key is none of the parameter file's keys (it is ignored); a value that is not a
// number (the line is ignored, the field keeps its value); a fraction or an exponent that
// changes a whole-number key's value (its whole part is read: "3.7" gives 3, while "8.000" is
// 8 and passes in silence); a value that the key's stage does not take (super.simpleflg other
// than 0, 1, 2, 10; out.igeslevel outside 0 to 3; out.colorpattern outside 0 to 4;
// subpara.conformclass other than 0, 2, 4, 6): the value is kept and the warning names the
// values taken. Empty lines, blank lines and "//" comments pass in silence. Returns 0; 1 after
// printing "Cannot open %s\n" on standard output when the file cannot be opened; 1 when a line
// is too long (paramReadLines).
int zmainReadSysParam(const std::string& path, SysParam* sys, GenParam* gen,
                      GenShapeParam* genshape, SegParam* seg, SuperParam* super, SubParam* sub,
                      PropParam* prop, OutParam* out);

// Bounds of the settings that zmainCheckSysParam accepts.
constexpr double kScaleMin = 1e-6;        // super.scale, with super.scaling on
constexpr double kScaleMax = 1e6;         //
constexpr int kIterationCountMax = 1000;  // every iteration count (numloop, maxloop, ...)

// Checks the settings the stages cannot run with; called after the parameter dump. Refused:
// genpara.minpoly not above 0; with super.scaling on, super.scale not a finite number from
// kScaleMin to kScaleMax; with super.initoptmzflg on, super.initopt1rate or super.initopt2rate
// negative or not finite, and with super.optmzflg on super.opt1rate or super.opt2rate alike;
// with super.initsmoothflg on, super.init.relaxval not a finite number from 0 to 1, and with
// super.smoothflg on super.relaxval alike; an iteration count (super.init.numloop,
// super.numloop, proppara.numloop, genpara.maxloop, genpara.numform, genpara.numdeform,
// segpara.numsmooth1 to 3, segpara.numkloop1 to 3) above kIterationCountMax. Returns 0; 1
// after one line on standard error naming the key and its value for the first refused one.
int zmainCheckSysParam(const GenParam& gen, const SegParam& seg, const SuperParam& super,
                       const PropParam& prop);

// Writes the run's paths, the four levels and every parameter value into the log, in the
// frame "zmainSnapSysParam" under trace number 26101 (so only when that number is switched
// on). A null path writes no line. The values follow paramFieldTable: one line per field with a
// dump label, under that label (which for some fields is not their key: "segment=" for
// sys.segflg, "super.smoother.relaxval=" for super.relaxval), the keyed fields without a label
// of their own last, under their keys. Returns 0.
int zmainSnapSysParam(const char* pathname, const char* setname, const char* meshpath,
                      const char* igesfile, const char* stepfile, int syslevel, int modeltype,
                      int noiselevel, int qualitylevel, const SysParam& sys, const GenParam& gen,
                      const GenShapeParam& genshape, const SegParam& seg, const SmoothParam& smooth,
                      const SuperParam& super, const SubParam& sub, const PropParam& prop,
                      const OutParam& out);

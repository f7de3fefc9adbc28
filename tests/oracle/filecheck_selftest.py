#!/usr/bin/env python3
"""Self test of filecheck.py: small valid STEP and IGES files must pass, and copies with one
fault each must name that fault.

Run: python3 tests/oracle/filecheck_selftest.py
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True      # leave no __pycache__ in the source tree
import filecheck  # noqa: E402

# A bilinear patch (degree 1, 2x2 poles, knots (0,1) of multiplicity 2) as a plain and as a
# rational complex instance, a line as a B-spline curve, and a few instances that exercise the
# syntax: a string holding ';' and a quote, a comment, a typed parameter, '*', '$'.
STEP_VALID = """ISO-10303-21;
HEADER;
FILE_DESCRIPTION(('quillon self test'),'2;1');
FILE_NAME('patch.stp','2024-01-01T00:00:00',('it''s; a name'),(''),'','','');
FILE_SCHEMA(('QUILLON_SELF_TEST'));
ENDSEC;
DATA;
#1=CARTESIAN_POINT('',(0.,0.,0.));
#2=CARTESIAN_POINT('',(0.,1.,0.));
#3=CARTESIAN_POINT('',(1.,0.,0.));
#4=CARTESIAN_POINT('',(1.,1.,0.));
/* a comment; with a semicolon */
#5=B_SPLINE_SURFACE_WITH_KNOTS('patch; ''one''',1,1,((#1,#2),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.,
(2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);
#6=(
BOUNDED_SURFACE()
B_SPLINE_SURFACE(1,1,((#1,#2),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.)
B_SPLINE_SURFACE_WITH_KNOTS((2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.)
GEOMETRIC_REPRESENTATION_ITEM()
RATIONAL_B_SPLINE_SURFACE(((1.,1.),(1.,0.5)))
REPRESENTATION_ITEM('')
SURFACE()
);
#7=B_SPLINE_CURVE_WITH_KNOTS('',1,(#1,#3),.UNSPECIFIED.,.F.,.F.,(2,2),(0.,1.),.UNSPECIFIED.);
#8=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));
#9=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#8,'distance_accuracy_value',$);
ENDSEC;
END-ISO-10303-21;
"""

GLOBAL_FIELDS = ["1H,", "1H;", "8Hsay, hi;", "9Hpatch.igs", "7Hquillon", "5H2.3.1", "32", "38",
                 "6", "308", "15", "4Htest", "1.0", "2", "2HMM", "1", "1.0", "13H240101.120000",
                 "0.01", "1000.0", "4HNONE", "4HNONE", "8", "0", "13H240101.120000"]

PATCH_128 = ["1", "1", "1", "1", "0", "0", "1", "0", "0",  # K1 K2 M1 M2, five flags
             "0.0", "0.0", "1.0", "1.0", "0.0", "0.0", "1.0", "1.0",  # knots S, T
             "1.0", "1.0", "1.0", "1.0",  # weights
             "0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0", "0.0", "1.0", "1.0", "0.0",
             "0.0", "1.0", "0.0", "1.0"]  # U0 U1 V0 V1
W00_128 = 17        # field index (after the type) of the first weight
LINE_126 = ["1", "1", "0", "0", "1", "0", "0.0", "0.0", "1.0", "1.0", "1.0", "1.0",
            "0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "1.0"]


def iges_entities():
    """(type, form, fields after the type): the 128 patch (DE 1), a 144 on it without trimming
    (DE 3), a 126 line (DE 5) and a 102 holding that line (DE 7)."""
    return [(128, 0, list(PATCH_128)), (144, 0, ["1", "0", "0", "0"]), (126, 0, list(LINE_126)),
            (102, 0, ["1", "5"])]


def free_format(fields, width):
    """Fields joined by ',' and ended by ';', in lines of at most width columns; no field is
    split except a Hollerith string longer than a line."""
    lines, cur = [], ""
    for k, f in enumerate(fields):
        piece = f + (";" if k == len(fields) - 1 else ",")
        if cur and len(cur) + len(piece) > width:
            lines.append(cur)
            cur = ""
        cur += piece
    lines.append(cur)
    return lines


def iges_text(entities=None, global_fields=None):
    entities = iges_entities() if entities is None else entities
    start = ["quillon self test"]
    glob = free_format(GLOBAL_FIELDS if global_fields is None else global_fields, 72)
    directory, params = [], []
    for k, (etype, form, fields) in enumerate(entities):
        de = 2 * k + 1
        plines = free_format([str(etype)] + fields, 64)
        directory.append("%8d%8d%8d%8d%8d%8d%8d%8d%8s" % (etype, len(params) + 1, 0, 0, 0, 0, 0, 0,
                                                          "00000000"))
        directory.append("%8d%8d%8d%8d%8d%8s%8s%8s%8d" % (etype, 0, 0, len(plines), form, "", "", "", 0))
        params += [p.ljust(64) + "%8d" % de for p in plines]
    out = []
    for letter, lines in (("S", start), ("G", glob), ("D", directory), ("P", params)):
        out += [l.ljust(72) + letter + "%7d" % n for n, l in enumerate(lines, 1)]
    counts = "S%7dG%7dD%7dP%7d" % (len(start), len(glob), len(directory), len(params))
    out.append(counts.ljust(72) + "T%7d" % 1)
    return "\n".join(out) + "\n"


def with_field(de, index, value):
    """The IGES text with one parameter field of the entity at DE de changed."""
    entities = iges_entities()
    entities[(de - 1) // 2][2][index] = value
    return iges_text(entities)


def with_columns(letter, seq, col, text, width=None):
    """The IGES text with width columns (by default as many as text has) from col (1-based) of
    line seq of a section replaced by text."""
    width = len(text) if width is None else width
    lines = iges_text().split("\n")
    for i, line in enumerate(lines):
        if line[72:73] == letter and int(line[73:80]) == seq:
            lines[i] = line[:col - 1] + text + line[col - 1 + width:]
            return "\n".join(lines)
    raise AssertionError("no line %s%d" % (letter, seq))


def replaced(text, old, new):
    assert old in text, old
    return text.replace(old, new, 1)


STEP_FAULTS = [
    # (case, faulted text, words of the issue it must raise)
    ("undefined reference", replaced(STEP_VALID, "(#3,#4)", "(#3,#40)"), "undefined instance"),
    ("multiplicity sum", replaced(STEP_VALID, "(2,2),(2,2)", "(2,1),(2,2)"), "sum of multiplicities"),
    ("curve multiplicity sum", replaced(STEP_VALID, ".F.,.F.,(2,2)", ".F.,.F.,(2,3)"), "sum of multiplicities"),
    ("more multiplicities than knots", replaced(STEP_VALID, "(2,2),(2,2)", "(1,1,2),(2,2)"),
     "multiplicities and knots differ in number"),
    ("multiplicity above degree + 1", replaced(STEP_VALID, "(2,2),(2,2)", "(3,1),(2,2)"),
     "multiplicity outside"),
    ("decreasing knots", replaced(STEP_VALID, "(0.,1.),(0.,1.)", "(1.,0.),(0.,1.)"), "knots decreasing"),
    ("ragged control points", replaced(STEP_VALID, "((#1,#2),(#3,#4))", "((#1,#2),(#3))"), "not rectangular"),
    ("rational weight negative", replaced(STEP_VALID, "(1.,0.5)", "(1.,-0.5)"), "weight not positive"),
    ("rational weight grid short", replaced(STEP_VALID, "(1.,0.5)", "(1.)"), "weight grid shape"),
    ("attribute missing", replaced(STEP_VALID, "(0.,1.),.UNSPECIFIED.);", "(0.,1.));"),
     "wrong number of attributes"),
    ("control point of another type", replaced(STEP_VALID, "(#3,#4)", "(#3,#7)"), "not a CARTESIAN_POINT"),
    ("duplicate id", replaced(STEP_VALID, "#4=CARTESIAN", "#3=CARTESIAN"), "defined twice"),
    ("unbalanced parenthesis", replaced(STEP_VALID, "(0.,1.,0.));", "(0.,1.,0.);"), "instance unreadable"),
    ("unterminated string", replaced(STEP_VALID, "('',(1.,0.,0.))", "(',(1.,0.,0.))"), "unreadable"),
    ("infinity", replaced(STEP_VALID, "(1.,1.,0.)", "(1.,inf,0.)"), "non-finite"),
    ("overflowing real", replaced(STEP_VALID, "(1.,1.,0.)", "(1.,1.E999,0.)"), "non-finite"),
    ("truncated", STEP_VALID[:STEP_VALID.index("ENDSEC;\nEND")], "lacks END-ISO-10303-21"),
    ("header not closed", replaced(STEP_VALID, "ENDSEC;\nDATA;", "DATA;"), "not closed by ENDSEC"),
    ("no data section", replaced(STEP_VALID, "DATA;", "DATUM;"), "no DATA section"),
]

IGES_FAULTS = [
    ("line of 79 columns", with_columns("S", 1, 70, "", width=1), "not 80 columns"),
    ("P pointer at the wrong line", with_columns("D", 1, 9, "%8d" % 2), "does not carry its DE number"),
    ("P pointer past the P section", with_columns("D", 1, 9, "%8d" % 99), "outside the P section"),
    ("terminate count", with_columns("T", 1, 17, "D%7d" % 9), "Terminate count differs"),
    ("sequence number skipped", with_columns("P", 2, 74, "%7d" % 3), "sequence number out of order"),
    ("unknown section letter", with_columns("G", 1, 73, "X"), "section letter"),
    ("section out of order", with_columns("G", 1, 73, "P"), "sections out of order"),
    ("DE lines of two types", with_columns("D", 2, 1, "%8d" % 126), "differs between the two directory lines"),
    ("DE field not a number", with_columns("D", 1, 9, "   abc  "), "directory entry unreadable"),
    ("P record of another type", with_columns("P", 1, 1, "126"), "does not start with the DE's entity type"),
    ("no record delimiter", replaced(iges_text(), "102,1,5;", "102,1,5,"), "lacks the record delimiter"),
    ("Hollerith count too long", iges_text(global_fields=[f.replace("8Hsay", "9Hsay") for f in GLOBAL_FIELDS]),
     "global section unreadable"),
    ("global number unreadable", iges_text(global_fields=GLOBAL_FIELDS[:13] + ["2x"] + GLOBAL_FIELDS[14:]),
     "global parameter is not a number"),
    ("128 K1 too large", with_field(1, 0, "2"), "parameter count differs"),
    ("128 decreasing knots", with_field(1, 11, "-1.0"), "knots decreasing"),
    ("128 zero weight", with_field(1, W00_128, "0.0"), "weight not positive"),
    ("128 parameter range beyond knots", with_field(1, len(PATCH_128) - 3, "2.0"), "parameter range outside"),
    ("128 infinity", with_field(1, W00_128 + 5, "inf"), "non-finite"),
    ("128 overflowing real", with_field(1, W00_128 + 5, "1.0D999"), "non-finite"),
    ("128 string for a number", with_field(1, W00_128 + 5, "1Hx"), "128 parameter record unreadable"),
    ("126 M above K", with_field(5, 1, "2"), "impossible K or M"),
    ("126 negative weight", with_field(5, 11, "-1.0"), "weight not positive"),
    ("144 surface pointer even", with_field(3, 0, "2"), "pointer does not name a directory entry"),
    ("144 surface pointer zero", with_field(3, 0, "0"), "pointer does not name a directory entry"),
    ("102 member pointer missing", with_field(7, 1, "9"), "pointer does not name a directory entry"),
]


class FileCheckTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def write(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w", newline="") as f:
            f.write(text)
        return path

    def check(self, name, text):
        return filecheck.check_file(self.write(name, text))

    def assertNames(self, report, words, case):
        names = [i["issue"] for i in report["issues"]]
        self.assertTrue(any(words in n for n in names), "%s: no issue naming %r in %s" % (case, words, names))
        self.assertNotIn("checker failed", names, case)

    def test_valid_files_pass(self):
        for name, text, fmt in (("patch.stp", STEP_VALID, "step"), ("patch.igs", iges_text(), "iges"),
                                ("patch.igs", iges_text().replace("\n", "\r\n"), "iges")):
            r = self.check(name, text)
            self.assertEqual((r["format"], r["issues"]), (fmt, []), name)

    def test_counts(self):
        step = self.check("patch.stp", STEP_VALID)["counts"]
        self.assertEqual(step["CARTESIAN_POINT"], 4)
        self.assertEqual(step["B_SPLINE_SURFACE_WITH_KNOTS"], 2)   # plain and inside the complex
        self.assertEqual(step["RATIONAL_B_SPLINE_SURFACE"], 1)
        self.assertEqual(self.check("patch.igs", iges_text())["counts"],
                         {"102": 1, "126": 1, "128": 1, "144": 1})

    def test_step_faults_are_named(self):
        for case, text, words in STEP_FAULTS:
            with self.subTest(case):
                self.assertNames(self.check("fault.stp", text), words, case)

    def test_iges_faults_are_named(self):
        for case, text, words in IGES_FAULTS:
            with self.subTest(case):
                self.assertNames(self.check("fault.igs", text), words, case)

    def test_iges_optional_pointer_groups_accepted(self):
        # The 128 record may end with its associativity and property pointer groups.
        extra = iges_entities()
        extra[0][2].extend(["0", "1", "3"])
        self.assertEqual(self.check("groups.igs", iges_text(extra))["issues"], [])
        extra[0][2].append("3")
        self.assertNames(self.check("groups.igs", iges_text(extra)), "parameter count differs", "extra field")

    def test_format_detection(self):
        cases = [
            ("step content, other name", "model.txt", STEP_VALID, "step", 0),
            ("iges content, other name", "model.dat", iges_text(), "iges", 0),
            ("step by extension", "junk.STEP", "no header here\n", "step", None),
            ("iges by extension", "junk.iges", "short line\n", "iges", None),
            ("neither", "notes.txt", "hello\n", "unknown", 1),
        ]
        for case, name, text, fmt, n_issues in cases:
            with self.subTest(case):
                r = self.check(name, text)
                self.assertEqual(r["format"], fmt)
                if n_issues is None:
                    self.assertTrue(r["issues"])
                else:
                    self.assertEqual(len(r["issues"]), n_issues, r["issues"])

    def test_missing_file_is_an_issue(self):
        r = filecheck.check_file(os.path.join(self.tmp.name, "absent.stp"))
        self.assertEqual(len(r["issues"]), 1)

    def test_damaged_files_give_issues_not_exceptions(self):
        # Every truncation and a run of random byte changes: the checker reports, never fails.
        rng = random.Random(7)
        for name, text in (("cut.stp", STEP_VALID), ("cut.igs", iges_text())):
            end = len(text.rstrip())
            for k in range(0, end, 3):
                r = self.check(name, text[:k])
                self.assertTrue(r["issues"], "%s cut at %d passed" % (name, k))
                self.assertNotIn("checker failed", [i["issue"] for i in r["issues"]])
            for _ in range(300):
                chars = list(text)
                for _ in range(rng.randint(1, 4)):
                    chars[rng.randrange(len(chars))] = rng.choice("0123456789,;()#'.=-+ HXPDe\n")
                r = self.check(name, "".join(chars))
                self.assertNotIn("checker failed", [i["issue"] for i in r["issues"]], "".join(chars))

    def test_script_exit_status(self):
        good = self.write("good.stp", STEP_VALID)
        bad = self.write("bad.igs", IGES_FAULTS[0][1])
        script = os.path.join(HERE, "filecheck.py")
        for files, status in (([good], 0), ([good, bad], 1)):
            run = subprocess.run([sys.executable, script] + files, capture_output=True, text=True)
            self.assertEqual(run.returncode, status, run.stderr)
            self.assertEqual(sorted(json.loads(run.stdout)), sorted(files))


if __name__ == "__main__":
    unittest.main()

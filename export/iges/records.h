#pragma once
// The records of the IGES export: the section buffers and Global parameters of the file writer,
// and the entity tree of one exported item (a trimmed surface 144 over its base surface 128,
// its boundaries 142 made of composite curves 102 of B-spline curves 126 in model space and
// parametric splines 112 in parameter space). Both IGES routes build the same tree: from a
// trimmed surface in memory, or from a standard-geometry (.bsf) file read back.

#include <list>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// One section of the file, or the parameter-data lines of one entity, under construction.
struct SectionBuffer {
    int kind = 0;                    // 0 Start, 1 Global, 2 Directory, 3 Parameter, 4 Terminate
    char letter = 'S';               // 'S', 'G', 'D', 'P', 'T'
    int width = 72;                  // data columns per line: 72; 64 for the Parameter kind
    int column = 0;                  // characters used on the current line
    int linecount = 1;               // lines in the buffer
    std::vector<std::string> lines;  // each line's text, at most width characters
    bool failed = false;             // a field could not be written; closing the buffer fails
};

// The 25 Global parameters in Global-section order.
struct GlobalParam {
    std::string pdelim;        // 1 parameter delimiter ","
    std::string rdelim;        // 2 record delimiter ";"
    std::string sendid;        // 3 product identification from sender
    std::string filename;      // 4 file name
    std::string nativeid;      // 5 native system identification
    std::string version;       // 6 preprocessor version
    int intbits = 0;           // 7 binary bits for integers
    int singlepow = 0;         // 8 single-precision maximum power of ten
    int singledig = 0;         // 9 single-precision significant digits
    int doublepow = 0;         // 10 double-precision maximum power of ten
    int doubledig = 0;         // 11 double-precision significant digits
    std::string recvid;        // 12 product identification for receiver
    double scale = 0.0;        // 13 model space scale
    int unitflag = 0;          // 14 unit flag
    std::string unitname;      // 15 units name
    int lineweights = 0;       // 16 line weight gradations
    double maxweight = 0.0;    // 17 width of maximum line weight
    std::string gendate;       // 18 date and time of file generation "%y%m%d.%H%M%S"
    double resolution = 0.0;   // 19 minimum user-intended resolution
    double maxcoord = 0.0;     // 20 approximate maximum coordinate
    std::string author;        // 21 author
    std::string organisation;  // 22 organisation
    int versionflag = 0;       // 23 version flag (8: IGES 5.0)
    int drafting = 0;          // 24 drafting standard
    std::string moddate;       // 25 date and time of model creation or change
};

// What an entity is called and how it looks.
struct EntityHeader {
    std::string name;             // becomes the entity label (at most 16 characters are used)
    std::string type = "BEZIER";  // always "BEZIER"
    std::string geometry;         // "TRIM_S", "SURFACE", "CURVE", "BASE_S", "OUTER", "INNER",
                                  // "3D_EDGE" or "UV_EDGE"
    int layer = 0;
    int colour = 0;  // IGES colour number 1 black .. 8 white, 0 none
};

// Rational B-spline surface (128). Arrays hold knots u (K1 + M1 + 2), knots v (K2 + M2 + 2),
// weights ((K1 + 1)(K2 + 1), u index fastest) and control points (3 per point, same order).
struct BspSrfParam {
    int K1 = -1, K2 = -1;  // upper indices of the net: control points per direction minus 1
    int M1 = -1, M2 = -1;  // degrees
    int PROP1 = 0;         // closed in u
    int PROP2 = 0;         // closed in v
    int PROP3 = -1;        // 1 polynomial, 0 rational
    int PROP4 = -1;        // periodic in u
    int PROP5 = -1;        // periodic in v
    std::vector<double> knotu, knotv, weight, cp;
    double U0 = -1.0, U1 = -1.0, V0 = -1.0, V1 = -1.0;
};

// Rational B-spline curve (126): knots (K + M + 2), weights (K + 1), control points (3(K + 1)).
struct BspCrvParam {
    int K = -1;      // number of control points minus 1
    int M = -1;      // degree
    int PROP1 = 0;   // planar
    int PROP2 = 0;   // closed
    int PROP3 = -1;  // 1 polynomial, 0 rational
    int PROP4 = -1;  // periodic
    std::vector<double> knot, weight, cp;
    double V0 = -1.0, V1 = -1.0;
    double XNORM = 0.0, YNORM = 0.0, ZNORM = 0.0;
};

// Parametric spline curve (112): N segments over N + 1 breakpoints T; coef holds per segment
// the 12 coefficients AX BX CX DX AY BY CY DY AZ BZ CZ DZ in (t - T(k)); TPX, TPY, TPZ the
// terminal point and its first to third derivatives divided by 0!, 1!, 2!, 3!.
struct UVCrvParam {
    int CTYPE = 6;
    int H = -1;
    int NDIM = -1;
    int N = -1;
    std::vector<double> T;
    std::vector<double> coef;
    double TPX[4] = {0.0, 0.0, 0.0, 0.0};
    double TPY[4] = {0.0, 0.0, 0.0, 0.0};
    double TPZ[4] = {0.0, 0.0, 0.0, 0.0};
};

struct EntityParam;

// The directory entry of one entity with its parameter record.
struct DirEntry {
    int structure = 0;
    int font = 0;  // line font pattern
    int level = 0;
    int view = 0;
    int matrix = 0;     // transformation matrix
    int labeldisp = 0;  // label display associativity
    int status = 0;     // status flag bits (OutputUtility::MakeStatus)
    int weight = 0;     // line weight
    int colour = 0;
    int form = 0;
    std::string label;                   // entity label, at most 16 characters
    std::unique_ptr<EntityParam> param;  // the parameter record, by entity type
    int seq = 0;                         // D sequence number, set when the entity is written
};

// A list of entity nodes, in order (appending keeps the address of every node).
using EntityList = std::list<DirEntry>;

// Composite curve (102): N members, each a 126 (model space) or a 112 (parameter space).
struct CpsCrvParam {
    int N = 0;
    EntityList member;
};

// Curve on a parametric surface (142).
struct CrvOnSrfParam {
    int CRTN = 0;
    DirEntry* SPTR = nullptr;        // the base surface (owned by the trimmed surface's list)
    std::unique_ptr<DirEntry> BPTR;  // the parameter-space 102, or none
    std::unique_ptr<DirEntry> CPTR;  // the model-space 102
    int PREF = 0;
};

// Trimmed parametric surface (144).
struct TrmSrfParam {
    DirEntry* PTS = nullptr;        // the base surface (the one node of the surface list)
    int N1 = 0;                     // outer boundary count (0 or 1)
    int N2 = 0;                     // inner boundary count
    std::unique_ptr<DirEntry> PTO;  // the outer 142, or none
    EntityList PTI;                 // the inner 142s
};

// The parameter record of an entity; its alternative gives the entity type.
struct EntityParam {
    std::variant<BspSrfParam, BspCrvParam, UVCrvParam, CpsCrvParam, CrvOnSrfParam, TrmSrfParam> v;
};

// The IGES entity type number of a parameter record (0 for none).
int igesEntityType(const DirEntry& de);

// Fills a DirEntry from an entity header, for the builder and the reading context alike:
// level = layer, colour, label = name (first 16 characters), status flags = status, every other
// field 0, no parameters.
void igesSetDirEntry(const EntityHeader& h, int status, DirEntry* de);

// The one run-wide instance of a context (the builder's, the reader's).
template <class Context>
Context& igesRunContext() {
    static Context context;
    return context;
}

// The parameter record of the given kind, or null when the entry holds another kind.
template <class T>
T* igesParam(DirEntry* de) {
    return de->param ? std::get_if<T>(&de->param->v) : nullptr;
}
template <class T>
const T* igesParam(const DirEntry& de) {
    return de.param ? std::get_if<T>(&de.param->v) : nullptr;
}

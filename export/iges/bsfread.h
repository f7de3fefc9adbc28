#pragma once
// Reading standard-geometry (.bsf) files back into IGES entity trees (the same trees as the
// in-memory builders of export/iges/entities.h make), and listing them in a folder.
//
// A line is a key, blanks and values; lines are split into blank-separated tokens and the first
// token is compared with the key exactly. "*" ends an entity header or a block, "***" the file
// header and the file's last block; body readers also accept "**". A line "END" ends the file.
// Every problem goes to the exchange log (code -1 unless stated) and the readers return 0 or -1.
// Counts are checked against each other (control points against NUP and NVP, knots against
// control points and degree, weights against control points), so no array is read beyond its
// end.

#include <cstdio>
#include <string>
#include <vector>

#include "export/iges/records.h"

// The reading context: the stream of the file being read (opened and closed by the folder
// route) and the status flag word (0 until the first base surface of the run, then 4169).
struct InputUtility {
    FILE* stream = nullptr;
    int status = 0;
    bool ended = false;  // the stream reached its end or a line "END"

    // Opens path for reading as the current stream. Returns 0, or -1 when it cannot be opened.
    int Open(const std::string& path);
    // Closes the current stream.
    void Close();

    // The tokens of the next line (empty for an empty line). Returns false at the end of the
    // file or at a line "END".
    bool ReadLine(std::vector<std::string>* tokens);

    // The file header up to "***": "VERSION" gives *version, "NUMBERS" *numbers (0 when
    // absent); other lines are ignored. Returns 0.
    int ReadFileHeader(std::string* version, int* numbers);

    // Reads an entity header up to "*": starts from name empty, type "BEZIER", geometry empty,
    // layer 255, colour 0; "DATA" sets the name (first 16 characters), "TYPE", "GEOMETRY",
    // "LAYER", "COLOR" (BLACK 1 .. WHITE 8, any other word 0); "INFO" and empty lines are
    // skipped. Returns 0; -1 for any other key ("要素ヘッダ：bsfファイルフォーマットエラー") or a
    // header without geometry ("要素ヘッダ：GEOMETRYが指定されていません"); -2 when the file
    // ends before the "*".
    int ReadHeader(EntityHeader* h);

    // Fills a DirEntry from a header: level = layer, colour, label = name, status flags = the
    // status flag word, every other field 0.
    void SetDirEntry(const EntityHeader& h, DirEntry* de) const;
};

// The run's reading context.
InputUtility& igesInputUtility();
// For tests: closes the stream and returns the context to its state at program start.
void igesResetInputUtility();

namespace InputControl {
// Reads the next entity of the current stream and builds its tree by the geometry of its
// header: "SURFACE" a one-node list of a 128 (status flags 0), "CURVE" a 126 in de (status
// flags 0), "TRIM_S" the 144 in de with its base 128 in list. Returns 0; -1 (a problem, or
// another geometry: "入力する要素が存在しません", code -2); -2 when the file ends before an
// entity header is complete.
int Input(EntityList* list, DirEntry* de, EntityHeader* header);
}  // namespace InputControl

namespace InputTrmSrf {
// The 144 after its "TRIM_S" header: the loop counts, the "BASE_S" surface, the "OUTER" loop
// when NUM_OUTER is 1 (a TRIM_S without outer loop is written with PTO 0), then NUM_INNER
// "INNER" loops. Logs "トリム面：N1" (NUM_OUTER outside 0..1), "トリム面：N2",
// "トリム面：構造(基底面)エラー", "トリム面：基底面入力処理エラー" (-2),
// "トリム面：構造(外周ループ)エラー", "トリム面：外周ループ入力処理エラー" (-2),
// "トリム面：構造(内周ループ)エラー::<i>本目", "トリム面：内周ループ入力処理エラー::<i>本目" (-2).
int Input(EntityList* list, DirEntry* de, const EntityHeader& header);
// The "NUM_OUTER" and "NUM_INNER" block up to "*".
int ReadLoopCount(int* n1, int* n2);
// The i-th inner loop (from 1) over the base surface, appended to pti.
int InputInner(int i, DirEntry* base, EntityList* pti);
}  // namespace InputTrmSrf

namespace InputCrvOnSrf {
// A loop after its header: the counts ("NUM_3D", "NUM_UV"), then the model-space members into
// CPTR and the parameter-space members into BPTR. A loop without model-space curves fails with
// "境界線：NUM_3D" (a 142 needs them).
int Input(const EntityHeader& header, DirEntry* sptr, DirEntry* de);
int ReadCount(int* n3d, int* nuv);
}  // namespace InputCrvOnSrf

namespace InputCpsCrv {
// n "3D_EDGE" (126) or "UV_EDGE" (112) members into a 102 (level 255, colour 0, no label).
int Input3D(int n, DirEntry* de);
int InputUV(int n, DirEntry* de);
}  // namespace InputCpsCrv

namespace InputBspSrf {
// A "SURFACE" entity: its 128 as the one node of list, status flags 0.
int Input(EntityList* list, const EntityHeader& header);
// The surface body into p.
int Read(BspSrfParam* p);
}  // namespace InputBspSrf

namespace InputBspCrv {
// The curve body into p.
int Read(BspCrvParam* p);
}  // namespace InputBspCrv

namespace InputUVCrv {
// The parameter-space curve body into p.
int Read(UVCrvParam* p);
}  // namespace InputUVCrv

// Listing the files of a folder by extension, sorted by name (regular files only).
class FindBsfFile {
  public:
    // mode "S" starts a listing of the files of folder whose names end in "." + extension,
    // "C" continues it, "E" ends it. *name is emptied first, then gets the next name (without
    // folder). Returns 0 with a name; -1 when there is none (the listing is then closed) and
    // for "E".
    int Find(const char* mode, std::string* name, const std::string& folder,
             const std::string& extension);

  private:
    std::vector<std::string> names_;
    std::size_t next_ = 0;
    bool open_ = false;
};

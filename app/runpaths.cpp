#include "app/runpaths.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/paramfile.h"
#include "platform/files.h"
#include "runtime/trace.h"

// The name without its last extension (the text before its last "."), or the whole name when
// it has none.
static std::string withoutExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

int zmainGetArgument(int argc, const char* const* argv, const std::string& hostname,
                     std::string* setname, std::string* textname) {
    if (argc <= 1) {
        *setname = "quillon";
        *textname = platformJoinPath(hostname, "quillon.txt");
        return 0;
    }
    const std::string argument = argv[1];
    if (argument.find_first_of("/\\") != std::string::npos) {
        std::string folder;
        std::string base;
        platformSplitPath(argument, &folder, &base);
        *setname = withoutExtension(base);
        *textname = argument;
    } else {
        *setname = withoutExtension(argument);
        *textname = platformJoinPath(hostname, argument);
    }
    return 0;
}

std::string zmainRunFile(const std::string& pathname, const std::string& setname,
                         const char* ending) {
    return platformJoinPath(pathname, setname + ending);
}

static bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of a path key: the whole text after the key, without the blanks in front and at
// the end (a path may hold blanks: "my scan.stl"). Returns false when there is none.
static bool pathValue(const char* text, std::string* value) {
    const char* p = text;
    while (isBlank(*p)) p++;
    const char* end = p + std::strlen(p);
    while (end > p && isBlank(end[-1])) end--;
    if (end == p) return false;
    value->assign(p, end);
    return true;
}

static bool endsWith(const std::string& text, std::string_view ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The export name of a word: a CAD or mesh file ending is cut off, any other stays.
static std::string exportName(const std::string& word) {
    if (word.find('.') == std::string::npos) return word;
    for (std::string_view ending : {".igs", ".iges", ".stp", ".step", ".stl"})
        if (endsWith(word, ending)) return word.substr(0, word.size() - ending.size());
    return word;
}

// name itself when it is a full path, else pathname/name.
static std::string runPath(const std::string& pathname, const std::string& name) {
    return platformIsFullPath(name) ? name : platformJoinPath(pathname, name);
}

int zmainReadPathParam(const std::string& textname, std::string* pathname, std::string* meshpath,
                       std::string* filetype, std::string* igesfile, std::string* stepfile) {
    meshpath->clear();
    igesfile->clear();
    stepfile->clear();
    std::vector<std::string> lines;
    const int read = paramReadLines(textname, &lines);
    if (read != 0) {
        // A line too long has had its message.
        if (read == 1) std::fprintf(stdout, "Cannot open %s\n", textname.c_str());
        return 1;
    }
    std::string exportname = "quillon";
    std::string filename = "quillon.stl";
    *filetype = "binary";
    bool named = false;
    std::string word;
    for (const std::string& line : lines) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string_view key(line.data(), eq + 1);
        if (key != "pathname=" && key != "filename=" && key != "filetype=" && key != "exportname=")
            continue;
        if (!pathValue(line.c_str() + eq + 1, &word)) continue;
        if (key == "pathname=") {
            *pathname = platformFromWindowsPath(word);
        } else if (key == "filename=") {
            filename = platformFromWindowsPath(word);
            named = true;
        } else if (key == "filetype=") {
            *filetype = word;
        } else {
            exportname = exportName(platformFromWindowsPath(word));
        }
    }
    *meshpath = runPath(*pathname, filename);
    *igesfile = runPath(*pathname, exportname + ".iges");
    *stepfile = runPath(*pathname, exportname + ".step");
    // The default mesh name is kept, but a run should not read a mesh nobody named unawares.
    if (!named)
        std::fprintf(stderr, "Warning: %s: filename= is missing; reading the mesh %s\n",
                     textname.c_str(), meshpath->c_str());
    return 0;
}

/*
 * Wraps std::filesystem and POSIX calls for the program's paths and files, with '/' as the
 * separator. Failures come back as an empty string, false or a return of 1, since the filesystem
 * calls are given error codes instead of throwing. Wildcard matching feeds the folder listing,
 * moves fall back to copy and remove across file systems, and temporary files are made beside
 * their target with mkstemp.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string platformCurrentFolder() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    if (ec) return std::string();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string platformJoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

void platformSplitPath(const std::string& path, std::string* folder, std::string* name) {
    // Either separator is a cut point. For a/b\c the last one is the backslash, giving folder a/b
    // and name c. A path ending in a separator gives an empty name.
    size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) {
        if (folder != nullptr) folder->clear();
        if (name != nullptr) *name = path;
        return;
    }
    if (folder != nullptr) *folder = path.substr(0, cut);
    if (name != nullptr) *name = path.substr(cut + 1);
}

std::string platformFromWindowsPath(const std::string& path) {
    std::string s = path;
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool platformIsFullPath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

bool platformIsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool platformIsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

int platformFileTime(const std::string& path, int64_t* seconds) {
    *seconds = 0;
    struct stat st {};
    // On failure *seconds keeps the 0 set above.
    if (path.empty() || stat(path.c_str(), &st) != 0) return 1;
    *seconds = static_cast<int64_t>(st.st_mtime);
    return 0;
}

int platformCreateFolder(const std::string& path) {
    // Checking first lets an existing folder count as success, since create_directory reports
    // false when it creates nothing.
    if (platformIsFolder(path)) return 0;
    std::error_code ec;
    if (path.empty() || !fs::create_directory(path, ec) || ec) return 1;
    return 0;
}

bool platformMatchWildcard(const std::string& pattern, const std::string& name) {
    // Iterative match with one backtrack point for the last "*".
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        // '?' matches any one character.
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            p++;
            n++;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') p++;
    return p == pattern.size();
}

std::vector<std::string> platformListFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    std::error_code ec;
    // An empty folder lists the current one; a folder that cannot be opened gives an empty list.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (ec) return names;
    for (const fs::directory_entry& entry : it) {
        std::error_code fec;
        // Entries whose type cannot be read are skipped along with folders and other files that
        // are not regular.
        if (!entry.is_regular_file(fec)) continue;
        std::string name = entry.path().filename().string();
        if (platformMatchWildcard(pattern, name)) names.push_back(name);
    }
    // Sorted by byte value, so the result does not depend on the directory's own order.
    std::sort(names.begin(), names.end());
    return names;
}

int platformDeleteFile(const std::string& path) {
    // Only regular files are removed; a folder or a missing path gives 1.
    if (!platformIsFile(path)) return 1;
    std::error_code ec;
    return fs::remove(path, ec) && !ec ? 0 : 1;
}

int platformMoveFile(const std::string& from, const std::string& to) {
    if (!platformIsFile(from)) return 1;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return 0;
    // Only a move between file systems is retried as a copy; any other rename error gives 1.
    if (ec != std::errc::cross_device_link) return 1;
    // Different file systems: copy, then remove the source only once the copy is complete.
    std::error_code cec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, cec);
    if (cec) {
        // The target of a failed copy is removed and the source is kept.
        std::error_code rec;
        fs::remove(to, rec);
        return 1;
    }
    std::error_code rec;
    // The copy is complete here, so a failure to remove the source still returns 0.
    fs::remove(from, rec);
    return 0;
}

int platformCreateTempFile(const std::string& target, std::string* tempPath, FILE** file) {
    tempPath->clear();
    *file = nullptr;
    // A target ending in '/' names a folder, not a file beside which a temporary could stand.
    if (target.empty() || target.back() == '/') return 1;
    std::string name = target + ".XXXXXX";
    // mkstemp rewrites the six X's of name in place, hence name.data(), and opens the new file.
    const int fd = mkstemp(name.data());
    if (fd < 0) return 1;
    // mkstemp makes the file private (0600); give it the permissions of an ordinary new file.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        close(fd);
        // The file is unlinked on each failure after mkstemp, so no temporary file is left behind.
        unlink(name.c_str());
        return 1;
    }
    FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        unlink(name.c_str());
        return 1;
    }
    *tempPath = name;
    *file = f;
    return 0;
}

#pragma once
// The file-system services of the system: the current folder, paths, folders, file listing,
// deletion and moving. Paths use "/" as the folder separator; a full path starts with "/".

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The current folder, without a trailing "/"; empty when it cannot be read.
std::string platformCurrentFolder();

// folder + "/" + name; name alone when folder is empty; no doubled "/" when folder ends in one.
std::string platformJoinPath(const std::string& folder, const std::string& name);

// Splits path at its last "/" or "\": *folder gets what stands before (empty when there is no
// separator), *name what stands after.
void platformSplitPath(const std::string& path, std::string* folder, std::string* name);

// A path value written on Windows: every "\" becomes "/".
std::string platformFromWindowsPath(const std::string& path);

// Whether path is a full path (starts with "/").
bool platformIsFullPath(const std::string& path);

// Whether path names an existing folder.
bool platformIsFolder(const std::string& path);

// Whether path names an existing regular file.
bool platformIsFile(const std::string& path);

// The last-modification time of the file at path in clock seconds (seconds since the epoch).
// Returns 0; 1 when path names nothing whose time can be read (*seconds is then 0).
int platformFileTime(const std::string& path, int64_t* seconds);

// Creates one folder (its parent must exist). Returns 0 on success or when the folder already
// exists; 1 when it cannot be created.
int platformCreateFolder(const std::string& path);

// The names (without folder) of the regular files in folder whose names match pattern ("*" any
// run of characters, "?" one character), sorted by name. Empty when the folder cannot be read.
std::vector<std::string> platformListFiles(const std::string& folder, const std::string& pattern);

// Whether name matches the wildcard pattern ("*" and "?").
bool platformMatchWildcard(const std::string& pattern, const std::string& name);

// Deletes a regular file. Returns 0 on success; 1 when path is not a regular file or cannot be
// deleted.
int platformDeleteFile(const std::string& path);

// Moves the file from onto to, replacing a file there. Falls back to copy and remove when the
// two lie on different file systems. Returns 0 on success; 1 on failure (from is then left).
int platformMoveFile(const std::string& from, const std::string& to);

// Creates a new empty file with a unique name beside target (same folder, name "<target
// name>.XXXXXX", six characters chosen to make it unique) and opens it for binary writing.
// The file gets the permissions a file created by fopen would get (0666 less the umask), so it
// can later be moved onto target. *tempPath gets its path and *file the open stream, which the
// caller closes. Returns 0; 1 when target names no file (empty or ending in "/") or the file
// cannot be created (*tempPath empty and *file null then).
int platformCreateTempFile(const std::string& target, std::string* tempPath, FILE** file);

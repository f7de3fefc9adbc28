#pragma once
// A fresh temporary folder for a test, removed with everything in it when the object goes.

#include <string>

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

  private:
    std::string path_;
};

// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::string& path);
// Writes text to a file, replacing it. Returns true on success.
bool writeFile(const std::string& path, const std::string& text);
// The repository's test data folder (tests/data): the realistic meshes lie in its meshes/.
std::string testDataFolder();

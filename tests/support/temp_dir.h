// A fresh temporary folder for one test, removed with everything in it when the object goes.
#pragma once

#include <string>

namespace zelk::test {

class TempDir {
  public:
    // Makes a new folder under $TMPDIR (or /tmp). Throws std::runtime_error when it cannot.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path()/name; nothing is created.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

} // namespace zelk::test

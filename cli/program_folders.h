// The folders of the firmware conversion: where the converter may lie beside zelk, and a
// work folder of this run alone, so that two zelk runs at once (a production line flashing
// several boards) never upload each other's converted image.
#pragma once

#include <string>

namespace zelk::cli {

// The folder of the running executable, with a trailing separator.
std::string applicationFolder();

// A fresh, empty folder below the system's temporary folder, removed with its contents
// when this object goes.
class PrivateWorkFolder {
  public:
    PrivateWorkFolder(); // throws std::runtime_error when it cannot be made
    ~PrivateWorkFolder();
    PrivateWorkFolder(const PrivateWorkFolder&) = delete;
    PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace zelk::cli

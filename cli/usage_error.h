// A wrong command line: thrown before anything is sent, reported in one line on standard
// error with exit code 2.
#pragma once

#include <stdexcept>
#include <string>

namespace zelk::cli {

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace zelk::cli

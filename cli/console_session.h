// The console as one run of zelk uses it: on Windows, UTF-8 output, escape sequences for
// the progress rows, and output bytes as written (no "\n" to "\r\n"); all of it is put back
// as it was when the run ends, since the console outlives the program.
#pragma once

namespace zelk::cli {

class ConsoleSession {
  public:
    ConsoleSession();
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // Standard error is a terminal that can redraw the progress rows in place.
    bool progressOnTerminal() const { return progressOnTerminal_; }
    int columns() const { return columns_; }

  private:
    bool progressOnTerminal_ = false;
    int columns_ = 80;
#ifdef _WIN32
    unsigned outputCodePage_ = 0;
    unsigned long errorMode_ = 0;
    bool errorModeChanged_ = false;
#endif
};

} // namespace zelk::cli

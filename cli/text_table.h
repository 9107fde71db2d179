// Aligned columns for the text output: each column as wide as its widest cell (counted in
// characters, so Russian texts line up), two spaces between columns. Cells are shown with
// their control characters made visible (printable()), so that a name from a device or an
// image can neither forge a line nor send commands to the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zelk::cli {

class TextTable {
  public:
    // A heading row; none when headings is empty.
    explicit TextTable(std::vector<std::string> headings = {});
    void addRow(std::vector<std::string> cells);
    bool empty() const { return rows_.empty(); }
    // Every row as one line; the last column is not padded.
    std::string render() const;

  private:
    std::vector<std::string> headings_;
    std::vector<std::vector<std::string>> rows_;
};

// The number of characters of a UTF-8 text (its code points).
std::size_t displayWidth(const std::string& utf8);

} // namespace zelk::cli

/*
 * Aligns rows of cells into text columns: cells are escaped when added, and render() sizes each
 * column by its widest cell in code points.
 */
#include "text_table.h"

#include "terminal_text.h"

#include <algorithm>

namespace zelk::cli {

std::size_t displayWidth(const std::string& utf8) {
    // Counts every byte that is not a continuation byte (10xxxxxx), so the Cyrillic "Да", four
    // bytes, counts as 2.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

TextTable::TextTable(std::vector<std::string> headings) : headings_(std::move(headings)) {
    for (std::string& heading : headings_)
        heading = printable(heading);
}

void TextTable::addRow(std::vector<std::string> cells) {
    for (std::string& cell : cells)
        cell = printable(cell);
    rows_.push_back(std::move(cells));
}

std::string TextTable::render() const {
    std::vector<const std::vector<std::string>*> lines;
    if (!headings_.empty())
        lines.push_back(&headings_);
    for (const auto& row : rows_)
        lines.push_back(&row);
    std::vector<std::size_t> widths;
    for (const auto* line : lines) {
        // Rows may have different lengths; the widths grow to the longest line, and shorter lines
        // just end earlier.
        if (widths.size() < line->size())
            widths.resize(line->size(), 0);
        for (std::size_t c = 0; c < line->size(); ++c)
            widths[c] = std::max(widths[c], displayWidth((*line)[c]));
    }
    std::string out;
    for (const auto* line : lines) {
        std::string text;
        for (std::size_t c = 0; c < line->size(); ++c) {
            text += (*line)[c];
            if (c + 1 < line->size())
                text.append(widths[c] - displayWidth((*line)[c]) + 2, ' ');
        }
        // An empty last cell leaves no trailing blanks.
        text.erase(text.find_last_not_of(' ') + 1);
        out += text;
        out += '\n';
    }
    return out;
}

} // namespace zelk::cli

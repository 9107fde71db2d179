/*
 * Keeps one progress row per label and redraws all the rows in place on the terminal using ANSI
 * cursor moves. A row update locks the board's single mutex to change its fields, releases it, and
 * then asks the board to redraw. The board locks the mutex again and limits plain updates to one
 * draw per 100 ms, but a new message always draws. finish draws the final state once and blocks
 * later draws, so the cursor stays below the rows.
 */
#include "progress_board.h"

#include "terminal_text.h"
#include "text_table.h"

#include <algorithm>

namespace zelk::cli {

namespace {
constexpr int kBarWidth = 24;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
} // namespace

std::string fitToColumns(const std::string& utf8, int columns) {
    if (columns <= 0)
        return {};
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // A byte that is not a continuation byte (10xxxxxx) starts a new character. Once columns
        // characters are counted, the line is cut before the next one. Example: "héllo" with
        // columns 2 is cut at byte 3, giving "hé".
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (characters == static_cast<std::size_t>(columns))
                return utf8.substr(0, i);
            ++characters;
        }
    }
    return utf8;
}

ProgressRow::ProgressRow(ProgressBoard& board, std::string label)
    : board_(board), label_(std::move(label)) {}

void ProgressRow::SetMax(int maximum) {
    {
        std::lock_guard lock(board_.mutex_);
        maximum_ = maximum;
        position_ = 0;
    }
    // The lock is released first because changed locks the same mutex, which is not recursive.
    board_.changed(false);
}

void ProgressRow::StepPosition() {
    {
        std::lock_guard lock(board_.mutex_);
        ++position_;
    }
    board_.changed(false);
}

int ProgressRow::GetPosition() {
    std::lock_guard lock(board_.mutex_);
    return position_;
}

void ProgressRow::SetPosition(int position) {
    {
        std::lock_guard lock(board_.mutex_);
        position_ = position;
    }
    board_.changed(false);
}

void ProgressRow::advancePosition(int delta) {
    {
        std::lock_guard lock(board_.mutex_);
        position_ += delta;
    }
    board_.changed(false);
}

void ProgressRow::SetMessage(const std::string& text) {
    {
        std::lock_guard lock(board_.mutex_);
        message_ = text;
    }
    // A new message forces a draw past the 100 ms limit, so it appears at once.
    board_.changed(true);
}

void ProgressRow::showStatus(const std::string& text) {
    {
        std::lock_guard lock(board_.mutex_);
        status_ = text;
    }
    board_.changed(false);
}

std::string ProgressRow::status() const {
    std::lock_guard lock(board_.mutex_);
    return status_;
}

std::string ProgressRow::line(int columns) const {
    // A position past the maximum (a last partial block) keeps the bar full.
    int filled = 0;
    int percent = 0;
    if (maximum_ > 0) {
        const int shown = std::clamp(position_, 0, maximum_);
        // Example: position 300 of maximum 1000 gives 300*24/1000 = 7 filled cells and 30 percent.
        // The long long keeps the products from overflowing int for large maxima.
        filled = static_cast<int>(static_cast<long long>(shown) * kBarWidth / maximum_);
        percent = static_cast<int>(static_cast<long long>(shown) * 100 / maximum_);
    } else if (position_ > 0) {
        filled = kBarWidth;
        percent = 100;
    }
    std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]";
    std::string percentText = std::to_string(percent) + "%";
    // Pads the percent on the left to four characters, so "7%" becomes "  7%" and the messages
    // line up.
    percentText.insert(0, 4 - std::min<std::size_t>(4, percentText.size()), ' ');
    // The status may name a file; the label was made printable when the board was built.
    std::string text = label_ + "  " + bar + " " + percentText + "  " + printable(message_);
    if (!status_.empty())
        text += "  " + printable(status_);
    // The line is kept one column short of the width, so writing the last cell cannot make the
    // terminal wrap.
    return fitToColumns(text, columns - 1);
}

ProgressBoard::ProgressBoard(std::ostream& terminal, bool draw, int columns,
                             const std::vector<std::string>& labels)
    : terminal_(terminal), draw_(draw), columns_(columns) {
    std::vector<std::string> shown;
    std::size_t labelWidth = 0;
    for (const std::string& label : labels) {
        shown.push_back(printable(label));
        labelWidth = std::max(labelWidth, displayWidth(shown.back()));
    }
    // Every label is padded to the widest printable label, so all bars start in the same column.
    for (std::string& padded : shown) {
        padded.append(labelWidth - displayWidth(padded), ' ');
        // Rows are held by unique_ptr, so the reference handed out by row() stays valid while
        // rows_ grows.
        rows_.push_back(std::make_unique<ProgressRow>(*this, std::move(padded)));
    }
}

ProgressBoard::~ProgressBoard() {
    finish();
}

void ProgressBoard::changed(bool force) {
    if (!draw_)
        return;
    std::lock_guard lock(mutex_);
    if (finished_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Plain updates within 100 ms of the last draw are dropped, but the first draw always happens.
    if (!force && drawnOnce_ && now - lastDraw_ < kRedrawInterval)
        return;
    lastDraw_ = now;
    draw();
}

void ProgressBoard::draw() {
    std::string out;
    // After a draw the cursor sits below the last row, so moving up rows_.size() lines returns it
    // to the first row. Each row is then cleared with 2K before it is rewritten.
    if (drawnOnce_)
        out += "\x1b[" + std::to_string(rows_.size()) + "A"; // back to the first row
    for (const auto& row : rows_)
        out += "\r\x1b[2K" + row->line(columns_) + "\n";
    terminal_ << out << std::flush;
    drawnOnce_ = true;
}

void ProgressBoard::finish() {
    if (!draw_)
        return;
    std::lock_guard lock(mutex_);
    if (finished_)
        return;
    draw();
    // Set after the final draw, so later changes leave the cursor below the rows.
    finished_ = true;
}

} // namespace zelk::cli

// The progress of one or more side-by-side operations: one row per device, each a Progress
// sink and a status line. On a terminal the rows are drawn as bars on standard error and
// redrawn in place; otherwise nothing is drawn and the rows only keep their last status
// text, the outcome the command reports. Rows may be updated from several threads.
#pragma once

#include "sinks.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace zelk::cli {

class ProgressBoard;

class ProgressRow : public ProgressSink, public StatusLine {
  public:
    ProgressRow(ProgressBoard& board, std::string label);

    void SetMax(int maximum) override;
    void StepPosition() override;
    int GetPosition() override;
    void SetPosition(int position) override;
    void SetMessage(const std::string& text) override;
    void advancePosition(int delta) override;
    void showStatus(const std::string& text) override;

    // The last status text shown.
    std::string status() const;

  private:
    friend class ProgressBoard;
    std::string line(int columns) const; // called with the board's lock held

    ProgressBoard& board_;
    std::string label_;
    int maximum_ = 0;
    int position_ = 0;
    std::string message_;
    std::string status_;
};

class ProgressBoard {
  public:
    // draw: standard error is a terminal. columns: its width.
    ProgressBoard(std::ostream& terminal, bool draw, int columns,
                  const std::vector<std::string>& labels);
    ~ProgressBoard();
    ProgressBoard(const ProgressBoard&) = delete;
    ProgressBoard& operator=(const ProgressBoard&) = delete;

    ProgressRow& row(std::size_t index) { return *rows_.at(index); }
    std::size_t size() const { return rows_.size(); }

    // Draws the final state and leaves the cursor below the rows; later updates draw
    // nothing. Called by the destructor too.
    void finish();

  private:
    friend class ProgressRow;
    // Redraws at most ten times a second, unless forced.
    void changed(bool force);
    void draw();

    std::ostream& terminal_;
    bool draw_;
    int columns_;
    std::vector<std::unique_ptr<ProgressRow>> rows_;
    mutable std::mutex mutex_;
    bool drawnOnce_ = false;
    bool finished_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// A line cut to at most columns characters (UTF-8 aware), so that redrawing in place never
// wraps.
std::string fitToColumns(const std::string& utf8, int columns);

} // namespace zelk::cli

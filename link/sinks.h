// The three small interfaces through which the workers report. The windows implement them;
// tests pass recording fakes. A worker thread reaches them through the hand-off.
#pragma once

#include <memory>
#include <string>

class TZelkWebInfo;

namespace zelk {

// What a worker may do to its progress window.
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    // Sets the maximum and resets the position to 0.
    virtual void SetMax(int maximum) = 0;
    // Position plus one, not limited to the maximum.
    virtual void StepPosition() = 0;
    virtual int GetPosition() = 0;
    virtual void SetPosition(int position) = 0;
    virtual void SetMessage(const std::string& text) = 0;
    // Reads the position and sets it delta higher, as one step (the search's jump past
    // an address it does not probe).
    virtual void advancePosition(int delta) { SetPosition(GetPosition() + delta); }
};

// The main window's status line.
class StatusLine {
  public:
    virtual ~StatusLine() = default;
    // Replaces the status line's text.
    virtual void showStatus(const std::string& text) = 0;
};

// The main window's device list: takes over the record.
class DeviceListSink {
  public:
    virtual ~DeviceListSink() = default;
    virtual void appendDevice(const std::string& text, std::unique_ptr<TZelkWebInfo> record) = 0;
};

// A progress that nobody watches (a build or probe without a window).
class NoProgress : public ProgressSink {
  public:
    void SetMax(int) override {}
    void StepPosition() override {}
    int GetPosition() override { return 0; }
    void SetPosition(int) override {}
    void SetMessage(const std::string&) override {}
};

// A status line that nobody reads.
class NoStatus : public StatusLine {
  public:
    void showStatus(const std::string&) override {}
};

} // namespace zelk

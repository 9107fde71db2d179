// Carries a worker thread's calls to the user-interface thread, in the order issued.
// Every call is queued to the thread of the given user-interface object, so all of them
// run there before the worker's queued termination notification.
#pragma once

#include "sinks.h"

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace zelk {

class HandOff {
  public:
    // uiObject lives on the user-interface thread (the worker's QThread object does).
    explicit HandOff(QObject* uiObject);
    // Returns at once; the call runs later on the user-interface thread. Calls that have
    // not run when uiObject is destroyed are dropped (and freed).
    void post(std::function<void()> call) const;

  private:
    // The calls wait here, under a lock of the standard library; the queued Qt call only
    // says when to run the next one. So the hand-over is plain to a thread checker too,
    // which cannot see Qt's own locks.
    struct Pending {
        std::mutex lock;
        std::deque<std::function<void()>> calls;
        void runNext();
    };
    QObject* ui_;
    std::shared_ptr<Pending> pending_;
};

// A Progress sink for the worker thread. It keeps its own copy of the position, so that
// GetPosition gives the value the window holds after the calls issued before it.
class QueuedProgress : public ProgressSink {
  public:
    QueuedProgress(ProgressSink& target, HandOff handOff) : target_(target), handOff_(handOff) {}
    void SetMax(int maximum) override;
    void StepPosition() override;
    int GetPosition() override { return position_; }
    void SetPosition(int position) override;
    void SetMessage(const std::string& text) override;
    void advancePosition(int delta) override;

  private:
    ProgressSink& target_;
    HandOff handOff_;
    int position_ = 0;
};

class QueuedStatus : public StatusLine {
  public:
    QueuedStatus(StatusLine& target, HandOff handOff) : target_(target), handOff_(handOff) {}
    void showStatus(const std::string& text) override;

  private:
    StatusLine& target_;
    HandOff handOff_;
};

class QueuedDevices : public DeviceListSink {
  public:
    QueuedDevices(DeviceListSink& target, HandOff handOff) : target_(target), handOff_(handOff) {}
    void appendDevice(const std::string& text, std::unique_ptr<TZelkWebInfo> record) override;

  private:
    DeviceListSink& target_;
    HandOff handOff_;
};

} // namespace zelk

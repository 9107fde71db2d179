#include "handoff.h"

#include "u_ZelkInfo.h"

#include <QMetaObject>
#include <utility>

namespace zelk {

HandOff::HandOff(QObject* uiObject) : ui_(uiObject), pending_(std::make_shared<Pending>()) {}

void HandOff::post(std::function<void()> call) const {
    // Queued calls to one thread run in the order posted, and before the worker's queued
    // finished() that comes after them. Each queued call runs exactly one waiting call, so
    // the order holds across several HandOff objects too.
    std::lock_guard<std::mutex> hold(pending_->lock);
    pending_->calls.push_back(std::move(call));
    QMetaObject::invokeMethod(
        ui_, [pending = pending_] { pending->runNext(); }, Qt::QueuedConnection);
}

void HandOff::Pending::runNext() {
    std::function<void()> call;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (calls.empty())
            return;
        call = std::move(calls.front());
        calls.pop_front();
    }
    call();
}

void QueuedProgress::SetMax(int maximum) {
    position_ = 0;
    handOff_.post([&target = target_, maximum] { target.SetMax(maximum); });
}

void QueuedProgress::StepPosition() {
    ++position_;
    handOff_.post([&target = target_] { target.StepPosition(); });
}

void QueuedProgress::SetPosition(int position) {
    position_ = position;
    handOff_.post([&target = target_, position] { target.SetPosition(position); });
}

void QueuedProgress::SetMessage(const std::string& text) {
    handOff_.post([&target = target_, text] { target.SetMessage(text); });
}

void QueuedProgress::advancePosition(int delta) {
    position_ += delta;
    // Read and set on the user-interface thread as one step, so that the window's own
    // position is the one advanced.
    handOff_.post([&target = target_, delta] { target.advancePosition(delta); });
}

void QueuedStatus::showStatus(const std::string& text) {
    handOff_.post([&target = target_, text] { target.showStatus(text); });
}

void QueuedDevices::appendDevice(const std::string& text, std::unique_ptr<TZelkWebInfo> record) {
    // std::function needs a copyable call; the shared holder still frees the record when
    // the call is dropped without running.
    auto holder = std::make_shared<std::unique_ptr<TZelkWebInfo>>(std::move(record));
    handOff_.post(
        [&target = target_, text, holder] { target.appendDevice(text, std::move(*holder)); });
}

} // namespace zelk

// Sinks that write down every call, for checking what a worker reported and in which order.
#pragma once

#include "sinks.h"
#include "u_ZelkInfo.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zelk::test {

// Events read "max N", "step", "pos N", "msg TEXT"; position and maximum are kept as the
// progress window would keep them.
class RecordingProgress : public ProgressSink {
  public:
    void SetMax(int maximum) override {
        max = maximum;
        position = 0;
        events.push_back("max " + std::to_string(maximum));
    }
    void StepPosition() override {
        ++position;
        events.push_back("step");
    }
    int GetPosition() override { return position; }
    void SetPosition(int value) override {
        position = value;
        events.push_back("pos " + std::to_string(value));
    }
    void SetMessage(const std::string& text) override { events.push_back("msg " + text); }

    int steps() const {
        int n = 0;
        for (const auto& e : events)
            n += e == "step";
        return n;
    }

    int max = -1;
    int position = 0;
    std::vector<std::string> events;
};

class RecordingStatus : public StatusLine {
  public:
    void showStatus(const std::string& text) override { texts.push_back(text); }
    std::string last() const { return texts.empty() ? std::string("<none>") : texts.back(); }
    std::vector<std::string> texts;
};

class RecordingDevices : public DeviceListSink {
  public:
    void appendDevice(const std::string& text, std::unique_ptr<TZelkWebInfo> record) override {
        entries.emplace_back(text, std::move(record));
    }
    std::vector<std::pair<std::string, std::unique_ptr<TZelkWebInfo>>> entries;
};

} // namespace zelk::test

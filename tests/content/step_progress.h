// A progress sink that counts the steps and may act at a given step, e.g. change the file
// system between the listing of a folder and the reading of its files.
#pragma once

#include "sinks.h"

#include <functional>
#include <string>

namespace zelk::test {

class StepProgress : public ProgressSink {
  public:
    void SetMax(int) override {}
    void StepPosition() override {
        ++steps;
        if (onStep)
            onStep(steps);
    }
    int GetPosition() override { return steps; }
    void SetPosition(int) override {}
    void SetMessage(const std::string&) override {}

    int steps = 0;
    std::function<void(int)> onStep;
};

} // namespace zelk::test

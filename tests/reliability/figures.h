// The figures of a reliability test, one line each on standard output, for
// scripts/reliability.sh to add up:  [figures] ITEM CASE key=value key=value ...
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace zelk::test {

inline void printFigures(const std::string& item, const std::string& caseName,
                         const std::vector<std::pair<std::string, long>>& values) {
    std::string line = "[figures] " + item + " " + caseName;
    for (const auto& [key, value] : values)
        line += " " + key + "=" + std::to_string(value);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace zelk::test

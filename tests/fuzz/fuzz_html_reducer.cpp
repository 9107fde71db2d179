// The HTML reducer against a plain reading of its rule, whole and fed in two pieces.
#include "html_reducer.h"

#include <vector>

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Line feeds, carriage returns and backspaces dropped; a space right after a written space
// dropped; everything else written.
std::vector<std::uint8_t> reduced(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out;
    std::uint8_t last = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (b == 10 || b == 13 || b == 8 || (b == 32 && last == 32))
            continue;
        out.push_back(b);
        last = b;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::size_t cut = size > 1 ? data[0] % size : 0;
    ++data;
    --size;
    const std::vector<std::uint8_t> expected = reduced(data, size);

    zelk::MemoryStream source(std::vector<std::uint8_t>(data, data + size));
    zelk::MemoryStream whole;
    whole.write("stale", 5); // what the destination held before is replaced
    check(zelk::html::reduce(source, whole));
    check(whole.position() == 0 && whole.bytes() == expected);

    // The state carries across pieces: a split anywhere gives the same bytes.
    const std::size_t split = cut < size ? cut : size;
    zelk::MemoryStream pieces;
    zelk::html::Reducer reducer;
    reducer.feed({data, split}, pieces);
    reducer.feed({data + split, size - split}, pieces);
    check(pieces.bytes() == expected);
    check(pieces.position() == expected.size());
    return 0;
}

/*
 * Copies an upload stream into memory, from a rewind up to its reported size, and rewinds it again
 * for the next reader.
 */
#include "stream_bytes.h"

#include <stdexcept>

namespace zelk::cli {

std::vector<std::uint8_t> readWholeStream(UploadStream& stream, const std::string& path,
                                          Language language) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.size()));
    stream.seek(0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t n = stream.read(bytes.data() + done, bytes.size() - done);
        // A zero read before the vector is full means the stream ended short of its size; partial
        // reads just continue.
        if (n == 0)
            throw std::runtime_error(text(TextId::FileReadFailedBecause, language,
                                          {path, text(TextId::FileChangedWhileRead, language)}));
        done += n;
    }
    stream.seek(0);
    return bytes;
}

} // namespace zelk::cli

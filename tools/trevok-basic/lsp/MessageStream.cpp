/*
 * Reads and writes message bodies framed by a Content-Length header and a blank line. The length
 * counts bytes, and a failed read means that the caller should stop.
 */
#include "lsp/MessageStream.h"

#include <charconv>

namespace trevok::basic::lsp {

namespace {

// `prefix` must already be in lower case, as only the line is folded.
bool startsWithNoCase(const std::string& line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

std::optional<std::string> readMessage(std::istream& in) {
    std::optional<size_t> length;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            if (!length) continue;  // stray blank lines between frames
            break;
        }
        constexpr std::string_view kLength = "content-length:";
        if (!startsWithNoCase(line, kLength)) continue;
        size_t at = kLength.size();
        while (at < line.size() && line[at] == ' ') ++at;
        size_t value = 0;
        auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), value);
        // No digits, or a number too large for size_t.
        if (error != std::errc() || end == line.data() + at) return std::nullopt;
        length = value;
    }
    // Checked before the body is allocated, so that a huge length can't claim the memory.
    if (!length || *length > kMaxMessageBytes) return std::nullopt;
    std::string body(*length, '\0');
    if (!in.read(body.data(), static_cast<std::streamsize>(body.size()))) return std::nullopt;
    return body;
}

void writeMessage(std::ostream& out, const std::string& body) {
    out << "Content-Length: " << body.size() << "\r\n\r\n" << body;
    // The editor waits for the reply, so it can't stay in the buffer.
    out.flush();
}

}  // namespace trevok::basic::lsp

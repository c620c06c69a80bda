// The language server's wire: JSON-RPC messages framed by a Content-Length
// header, as editors speak it over a process's standard input and output.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace trevok::basic::lsp {

// The body of the next message, or nullopt at the end of the input. Headers
// other than Content-Length are skipped; a frame without one, or with a
// length beyond kMaxMessageBytes, ends the stream (nothing after it can be
// framed again).
std::optional<std::string> readMessage(std::istream& in);

void writeMessage(std::ostream& out, const std::string& body);

inline constexpr size_t kMaxMessageBytes = 64u << 20;

}  // namespace trevok::basic::lsp

// The owner protocol: newline-ended JSON objects between the program that holds a Brimel
// (the owner) and the brimelctl calls it runs for others (clients). The builders make
// each message's one line; the readers take only what the builders can make.
//
//   owner -> client, first: {"type":"hello","version":1,"program":"brimel","pid":1234,"port":"1-1"}
//   client -> owner, once:    {"type":"request","version":1,"args":["--json","get","htpc"],
//                              "stdin":"<base64>","terminal":{"stdin":false,"stdout":true,"stderr":true}}
//   client -> owner:          {"type":"cancel"}
//   owner -> client, any:     {"type":"output","stream":"stdout","data":"<base64>"}
//   owner -> client, last:    {"type":"exit","code":0}
//   owner -> client, instead: {"type":"error","message":"..."}   (then the owner closes)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "service/Expected.h"

namespace brimel::service {

inline constexpr int kProtocolVersion = 1;

// Bounds of what a reader takes. A line is counted without its newline.
inline constexpr std::size_t kMaxLineBytes = 1024 * 1024;
inline constexpr std::size_t kMaxInputBytes = 512 * 1024;  // a request's standard input
inline constexpr std::size_t kMaxArguments = 256;
inline constexpr std::size_t kMaxArgumentBytes = 4096;
// The most bytes one output message of this program carries (more are split); a reader
// takes any size that fits in a line.
inline constexpr std::size_t kMaxOutputChunkBytes = 48 * 1024;

enum class Stream : std::uint8_t { Stdout, Stderr };

struct Hello {
    std::string program;  // "brimel", "brimel-demo", "brimelctl"
    int pid = 0;          // 1 or more
    std::string port;     // the port path of the Brimel it holds
    bool operator==(const Hello &) const = default;
};

// Which of the client's standard streams are terminals.
struct Terminals {
    bool in = false;
    bool out = false;
    bool err = false;
    bool operator==(const Terminals &) const = default;
};

struct Request {
    std::vector<std::string> args;    // a brimelctl call's arguments, without the program name
    std::vector<std::uint8_t> input;  // its standard input, all of it
    Terminals terminal;
    bool operator==(const Request &) const = default;
};

struct Cancel {
    bool operator==(const Cancel &) const = default;
};

struct OutputChunk {
    Stream stream = Stream::Stdout;
    std::vector<std::uint8_t> data;
    bool operator==(const OutputChunk &) const = default;
};

struct Exit {
    int code = 0;  // 0 to 255
    bool operator==(const Exit &) const = default;
};

struct OwnerError {
    std::string message;
    bool operator==(const OwnerError &) const = default;
};

using ClientMessage = std::variant<Request, Cancel>;
using OwnerMessage = std::variant<Hello, OutputChunk, Exit, OwnerError>;

// Builders: each returns the message's line with its newline. Texts that are not UTF-8
// have each bad byte replaced by U+FFFD (requests are checked before: checkRequest).
std::string helloLine(const Hello &hello);
std::string requestLine(const Request &request);
std::string cancelLine();
std::string outputLine(Stream stream, std::span<const std::uint8_t> data);
std::string exitLine(int code);  // a code outside 0 to 255 is sent as 1
std::string errorLine(std::string_view message);

// Why `request` cannot be sent (too many or too long arguments, an argument that is not
// UTF-8 or holds a NUL, too much standard input, all of it longer than a line); nothing
// when it can.
std::optional<std::string> checkRequest(const Request &request);

// Readers of one line (without its newline). A line that is not one of the messages its
// sender may send is refused with what is wrong with it, in words.
Expected<ClientMessage> parseClientLine(std::string_view line);
Expected<OwnerMessage> parseOwnerLine(std::string_view line);

// "stdout" or "stderr".
std::string_view streamName(Stream stream);

// A text from elsewhere (a peer, a user) as the service's messages show it: in quotes,
// control characters, quotes and backslashes as \xNN, at most 40 bytes (cut where a
// character starts), then "...".
std::string quoteText(std::string_view text);

}  // namespace brimel::service

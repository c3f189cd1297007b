// Builders and strict readers of the owner protocol's messages.
#include "service/Protocol.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "service/Base64.h"

namespace brimel::service {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

}  // namespace

// Quotes text for error messages. At most 40 bytes are shown, with the cut moved back to the lead
// byte of any UTF-8 sequence it would split, and then "..." is added. For a 41-byte key whose
// bytes 39 and 40 form one two-byte character, text[40] is a continuation byte, so end becomes 39.
// Control bytes, DEL, the quote and the backslash become \x and two hex digits, so a newline shows
// as \x0a.
std::string quoteText(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::size_t end = std::min(text.size(), kShown);
    if (end < text.size())
        while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    std::string out = "\"";
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    if (end < text.size()) out += "...";
    return out;
}

namespace {

// One line of JSON, for the builders: UTF-8 as it is, bad bytes replaced.
std::string line(const OrderedJson &object) {
    // The output is compact (indent -1) and does not escape non-ASCII text. The dumper escapes
    // control characters inside strings, so the only newline is the one appended here.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF), the same rule the JSON reader applies.
bool isUtf8(std::string_view text) {
    // The lead byte gives the length and narrows the range of the second byte. After E0 it must be
    // A0 to BF (no overlong form); after ED, 80 to 9F (no surrogate); after F0, 90 to BF; after
    // F4, 80 to 8F (nothing above U+10FFFF). C0, C1, F5 and up, and a stray continuation byte,
    // fail at once. C3 A9 passes, while ED A0 80 fails because A0 is above 9F.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text fails.
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            // Only the second byte has a narrowed range; the later ones just need to be
            // continuation bytes, 80 to BF.
            const std::uint8_t lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (next < lo || next > hi) return false;
        }
        i += length;
    }
    return true;
}

// A parsed line and what the parse saw of its shape.
struct Document {
    Json value;
    std::vector<std::string> keys;       // the top object's keys, in the line's order
    std::set<std::string> nestedFields;  // top-level fields holding containers in containers
};

// Parses one line as JSON. Values nested deeper than any message has (a container inside
// a field's array or object) are dropped while parsing, and their field is remembered
// as wrongly typed, so no line builds a deep tree.
Expected<Document> readDocument(std::string_view text) {
    // Checked before parsing, so an overlong line costs no parse.
    if (text.size() > kMaxLineBytes)
        return unexpected("line longer than " + std::to_string(kMaxLineBytes) + " bytes");
    Document doc;
    // Holds one set of keys per open, kept object: pushed at object_start and popped at
    // object_end. A dropped object pushes nothing.
    std::vector<std::set<std::string>> openObjects;  // objects at depth 0 and 1
    std::optional<std::string> duplicate;
    std::string currentField;
    // Depth counts the nesting around the event: 0 for the top object's start, 1 for its keys and
    // for a field's own container, and 2 for anything inside that. Returning false for a container
    // at depth 2 drops it, so {"args":[["x"]]} parses with an empty args array and with "args" in
    // nestedFields.
    const Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json &parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                if (depth >= 2) {
                    doc.nestedFields.insert(currentField);
                    return false;
                }
                if (event == Json::parse_event_t::object_start) openObjects.emplace_back();
                return true;
            case Json::parse_event_t::object_end:
                if (!openObjects.empty()) openObjects.pop_back();
                return true;
            case Json::parse_event_t::key: {
                if (depth > 2 || openObjects.empty()) return true;  // inside a dropped value
                const std::string &key = parsed.get_ref<const std::string &>();
                // Only the first duplicate key is kept, and it is reported after the parse
                // succeeds.
                if (!openObjects.back().insert(key).second && !duplicate) duplicate = key;
                if (depth == 1) {
                    currentField = key;
                    doc.keys.push_back(key);
                }
                return true;
            }
            default:
                return true;
        }
    };
    // allow_exceptions is false, so a syntax error gives a discarded value instead of an
    // exception.
    doc.value = Json::parse(text.begin(), text.end(), watch, false);
    if (doc.value.is_discarded()) return unexpected(std::string("not valid JSON"));
    if (!doc.value.is_object()) return unexpected(std::string("not a JSON object"));
    if (duplicate) return unexpected("duplicate field " + quoteText(*duplicate));
    return doc;
}

// An integer from `low` to `high`, or nothing (also for a number with a fraction or an
// exponent, which JSON readers take as floating point).
std::optional<std::int64_t> integerIn(const Json &value, std::int64_t low, std::int64_t high) {
    // The unsigned case comes first because a number read as unsigned also counts as an integer,
    // and one above INT64_MAX must be compared before the cast. With pid's range, 4294967296 fails
    // as above 2147483647, and -5 fails as a signed integer below 1.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(high)) return std::nullopt;
        const auto v = static_cast<std::int64_t>(n);
        return v < low ? std::nullopt : std::optional(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        return v < low || v > high ? std::nullopt : std::optional(v);
    }
    return std::nullopt;
}

std::string field(std::string_view name) {
    return "field \"" + std::string(name) + "\"";
}

// The type, the version where the message has one, then no field it does not have and
// every field it has: in this order, so a message of a later version is refused for its
// version rather than for its new fields.
Expected<void> checkFields(const Document &doc, const std::string &type,
                           std::initializer_list<std::string_view> fields, bool versioned) {
    // Picks the article from the type's first letter: an exit, error or output message, but a
    // hello, request or cancel message.
    const bool vowel = type.find_first_of("aeiou") == 0;
    const std::string where = std::string(vowel ? " in an " : " in a ") + type + " message";
    if (versioned) {
        const auto version = doc.value.find("version");
        if (version == doc.value.end()) return unexpected("missing field \"version\"" + where);
        // A version of 1.5, or of "1", fails here as not an integer.
        if (!version->is_number_integer())
            return unexpected(field("version") + " must be an integer");
        const auto number = integerIn(*version, kProtocolVersion, kProtocolVersion);
        if (!number) {
            // The refused number is printed as it was read, unsigned ones included, so a huge
            // version shows its real digits.
            const std::string shown = version->is_number_unsigned()
                                          ? std::to_string(version->get<std::uint64_t>())
                                          : std::to_string(version->get<std::int64_t>());
            return unexpected("unsupported protocol version " + shown +
                              " (this program speaks version " + std::to_string(kProtocolVersion) +
                              ")");
        }
    }
    // Keys are checked in line order, so the first unknown field in the line is the one reported.
    for (const std::string &key : doc.keys)
        if (std::find(fields.begin(), fields.end(), key) == fields.end())
            return unexpected("unexpected field " + quoteText(key) + where);
    // "type" is in every list and typeOf() has already checked it, so this loop finds only missing
    // fields the message needs.
    for (std::string_view name : fields)
        if (!doc.value.contains(name)) return unexpected("missing " + field(name) + where);
    return {};
}

// A string field's text (already known to be there).
std::optional<std::string> text(const Document &doc, std::string_view name) {
    const Json &value = doc.value.at(std::string(name));
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

// A base64 field's bytes, or why there are none.
Expected<std::vector<std::uint8_t>> bytesOf(const Document &doc, std::string_view name) {
    const Json &value = doc.value.at(std::string(name));
    if (!value.is_string()) return unexpected(field(name) + " must be a string");
    // get_ref reads the string in place instead of copying it before decoding.
    auto bytes = base64Decode(value.get_ref<const std::string &>());
    if (!bytes) return unexpected(field(name) + " is not valid base64");
    return std::move(*bytes);
}

// Reads a request after checkFields() with the version: args, then stdin, then terminal, each with
// its own error message, and last the rules of checkRequest().
Expected<ClientMessage> readRequest(const Document &doc) {
    if (auto fields =
            checkFields(doc, "request", {"type", "version", "args", "stdin", "terminal"}, true);
        !fields)
        return unexpected(fields.error());
    Request request;

    const Json &args = doc.value.at("args");
    // The nestedFields test matters because a dropped inner container leaves no element behind, so
    // the array would otherwise pass as strings only.
    const bool stringArray =
        args.is_array() && !doc.nestedFields.count("args") &&
        std::all_of(args.begin(), args.end(), [](const Json &a) { return a.is_string(); });
    if (!stringArray) return unexpected(field("args") + " must be an array of strings");
    // Refused before any argument is copied; checkRequest() later checks the same bound.
    if (args.size() > kMaxArguments)
        return unexpected("more than " + std::to_string(kMaxArguments) + " arguments");
    for (const Json &arg : args) request.args.push_back(arg.get<std::string>());

    auto input = bytesOf(doc, "stdin");
    if (!input) return unexpected(input.error());
    request.input = std::move(input).value();

    const Json &terminal = doc.value.at("terminal");
    const auto flag = [&](const char *name) {
        const auto it = terminal.find(name);
        return it != terminal.end() && it->is_boolean();
    };
    // Requires exactly three members, each a boolean under one of the three names. Since duplicate
    // keys were refused, a size of 3 leaves no room for any other key. A member that held a
    // container was dropped during the parse, which the nestedFields test catches.
    if (!terminal.is_object() || doc.nestedFields.count("terminal") || terminal.size() != 3 ||
        !flag("stdin") || !flag("stdout") || !flag("stderr"))
        return unexpected(field("terminal") +
                          " must be an object of three booleans: stdin, stdout and stderr");
    request.terminal = {terminal.at("stdin").get<bool>(), terminal.at("stdout").get<bool>(),
                        terminal.at("stderr").get<bool>()};

    // checkRequest() adds the per-argument limits, NUL bytes, UTF-8, input size and whole-line
    // size, so a parsed request meets every rule it states.
    if (auto problem = checkRequest(request)) return unexpected(std::move(*problem));
    return ClientMessage{std::move(request)};
}

Expected<OwnerMessage> readHello(const Document &doc) {
    if (auto fields =
            checkFields(doc, "hello", {"type", "version", "program", "pid", "port"}, true);
        !fields)
        return unexpected(fields.error());
    Hello hello;
    auto program = text(doc, "program");
    if (!program) return unexpected(field("program") + " must be a string");
    hello.program = std::move(*program);
    // Bounded to int32, so the cast to int below cannot lose digits; 0 and negatives are refused.
    const auto pid = integerIn(doc.value.at("pid"), 1, std::numeric_limits<std::int32_t>::max());
    if (!pid) return unexpected(field("pid") + " must be a positive integer");
    hello.pid = static_cast<int>(*pid);
    auto port = text(doc, "port");
    if (!port) return unexpected(field("port") + " must be a string");
    hello.port = std::move(*port);
    return OwnerMessage{std::move(hello)};
}

Expected<OwnerMessage> readOutput(const Document &doc) {
    if (auto fields = checkFields(doc, "output", {"type", "stream", "data"}, false); !fields)
        return unexpected(fields.error());
    OutputChunk chunk;
    const auto stream = text(doc, "stream");
    // A non-string stream gives an empty optional, which equals neither name and so takes the
    // error branch.
    if (stream == "stdout")
        chunk.stream = Stream::Stdout;
    else if (stream == "stderr")
        chunk.stream = Stream::Stderr;
    else
        return unexpected(field("stream") + " must be \"stdout\" or \"stderr\"");
    auto data = bytesOf(doc, "data");
    if (!data) return unexpected(data.error());
    chunk.data = std::move(data).value();
    return OwnerMessage{std::move(chunk)};
}

Expected<OwnerMessage> readExit(const Document &doc) {
    if (auto fields = checkFields(doc, "exit", {"type", "code"}, false); !fields)
        return unexpected(fields.error());
    // Exit codes fit one byte, 0 to 255, which is the range exitLine() sends.
    const auto code = integerIn(doc.value.at("code"), 0, 255);
    if (!code) return unexpected(field("code") + " must be an integer from 0 to 255");
    return OwnerMessage{Exit{static_cast<int>(*code)}};
}

Expected<OwnerMessage> readError(const Document &doc) {
    if (auto fields = checkFields(doc, "error", {"type", "message"}, false); !fields)
        return unexpected(fields.error());
    auto message = text(doc, "message");
    if (!message) return unexpected(field("message") + " must be a string");
    return OwnerMessage{OwnerError{std::move(*message)}};
}

// These are the types each side sends. typeOf() uses the other side's list only to word the error.
constexpr std::array<std::string_view, 2> kClientTypes = {"request", "cancel"};
constexpr std::array<std::string_view, 4> kOwnerTypes = {"hello", "output", "exit", "error"};

// The message's type, or why it has none this side may read.
Expected<std::string> typeOf(const Document &doc, bool fromClient) {
    const auto type = doc.value.find("type");
    if (type == doc.value.end()) return unexpected(std::string("missing field \"type\""));
    if (!type->is_string()) return unexpected(field("type") + " must be a string");
    const std::string name = type->get<std::string>();
    // For a client line, the client's types are accepted and the owner's are the wrong-side ones;
    // for an owner line it is the reverse. A client line typed hello is thus refused as a message
    // a client does not send, while an unlisted type is refused as unknown.
    const auto &mine = fromClient ? std::span<const std::string_view>(kClientTypes)
                                  : std::span<const std::string_view>(kOwnerTypes);
    const auto &theirs = fromClient ? std::span<const std::string_view>(kOwnerTypes)
                                    : std::span<const std::string_view>(kClientTypes);
    if (std::find(mine.begin(), mine.end(), name) != mine.end()) return name;
    if (std::find(theirs.begin(), theirs.end(), name) != theirs.end())
        return unexpected(
            std::string(fromClient ? "a client does not send " : "an owner does not send ") +
            quoteText(name) + " messages");
    return unexpected("unknown message type " + quoteText(name));
}

}  // namespace

std::string_view streamName(Stream stream) {
    // Any stream that is not Stdout is named stderr.
    return stream == Stream::Stdout ? "stdout" : "stderr";
}

std::string helloLine(const Hello &hello) {
    // ordered_json keeps the keys in the order written, so every built line starts with its type.
    return line({{"type", "hello"},
                 {"version", kProtocolVersion},
                 {"program", hello.program},
                 {"pid", hello.pid},
                 {"port", hello.port}});
}

// The standard input bytes travel as base64 text and the terminal flags as a nested object of
// three booleans, which is the shape readRequest() demands.
std::string requestLine(const Request &request) {
    return line({{"type", "request"},
                 {"version", kProtocolVersion},
                 {"args", request.args},
                 {"stdin", base64Encode(request.input)},
                 {"terminal",
                  {{"stdin", request.terminal.in},
                   {"stdout", request.terminal.out},
                   {"stderr", request.terminal.err}}}});
}

std::string cancelLine() {
    return line({{"type", "cancel"}});
}

std::string outputLine(Stream stream, std::span<const std::uint8_t> data) {
    return line({{"type", "output"}, {"stream", streamName(stream)}, {"data", base64Encode(data)}});
}

std::string exitLine(int code) {
    // A code outside 0 to 255 is sent as 1, so exitLine(300) and exitLine(-1) both send code 1,
    // and every built exit line passes readExit().
    return line({{"type", "exit"}, {"code", code >= 0 && code <= 255 ? code : 1}});
}

std::string errorLine(std::string_view message) {
    return line({{"type", "error"}, {"message", message}});
}

std::optional<std::string> checkRequest(const Request &request) {
    // The checks run in this order and the first failure is returned. Arguments are numbered from
    // 1, so a bad third argument is reported as argument 3.
    if (request.args.size() > kMaxArguments)
        return "more than " + std::to_string(kMaxArguments) + " arguments";
    for (std::size_t i = 0; i < request.args.size(); ++i) {
        const std::string &arg = request.args[i];
        const std::string which = "argument " + std::to_string(i + 1);
        if (arg.size() > kMaxArgumentBytes)
            return which + " is longer than " + std::to_string(kMaxArgumentBytes) + " bytes";
        // NUL bytes are refused before the UTF-8 check, which would accept them as ASCII.
        if (arg.find('\0') != std::string::npos) return which + " contains a NUL character";
        if (!isUtf8(arg)) return which + " is not UTF-8 text";
    }
    if (request.input.size() > kMaxInputBytes)
        return "standard input longer than " + std::to_string(kMaxInputBytes) + " bytes";
    // Each bound alone still lets the whole exceed a line (256 long arguments and the
    // largest input together).
    if (requestLine(request).size() - 1 > kMaxLineBytes)
        return "request longer than " + std::to_string(kMaxLineBytes) + " bytes as a line";
    return std::nullopt;
}

// typeOf() admits only request and cancel here, so whatever is not a request is a cancel, which
// may carry no field but its type.
Expected<ClientMessage> parseClientLine(std::string_view text) {
    auto doc = readDocument(text);
    if (!doc) return unexpected(doc.error());
    const auto type = typeOf(*doc, true);
    if (!type) return unexpected(type.error());
    if (*type == "request") return readRequest(*doc);
    if (auto fields = checkFields(*doc, "cancel", {"type"}, false); !fields)
        return unexpected(fields.error());
    return ClientMessage{Cancel{}};
}

// Likewise, with the four owner types, error is what remains as the last case.
Expected<OwnerMessage> parseOwnerLine(std::string_view text) {
    auto doc = readDocument(text);
    if (!doc) return unexpected(doc.error());
    const auto type = typeOf(*doc, false);
    if (!type) return unexpected(type.error());
    if (*type == "hello") return readHello(*doc);
    if (*type == "output") return readOutput(*doc);
    if (*type == "exit") return readExit(*doc);
    return readError(*doc);
}

}  // namespace brimel::service

// The owner protocol without sockets: base64, the line splitter, the exact line of every
// message, round trips, and a table of broken lines in both directions with their exact
// error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/Base64.h"
#include "service/LineReader.h"
#include "service/Protocol.h"

using namespace brimel::service;

namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Parsers take a line without its newline, while builders end each line with one; this checks the
// newline is there and removes it.
std::string stripped(std::string line) {
    EXPECT_EQ(line.back(), '\n');
    line.pop_back();
    return line;
}

// A request line as the builder writes it, with `replace` put in place of `pattern`.
std::string requestWith(std::string_view pattern, std::string_view replace) {
    // The template uses the builder's field order and spacing, so each broken case differs from a
    // valid request only by the replaced text.
    std::string line = R"({"type":"request","version":1,"args":["get","htpc"],"stdin":"",)"
                       R"("terminal":{"stdin":false,"stdout":true,"stderr":true}})";
    // Only the first match is replaced; each pattern used occurs once in the template. A missing
    // pattern fails the test instead of leaving the line valid by accident.
    const auto at = line.find(pattern);
    EXPECT_NE(at, std::string::npos) << pattern;
    line.replace(at, pattern.size(), replace);
    return line;
}

}  // namespace

TEST(OwnerBase64, KnownTextsBothWays) {
    // RFC 4648's test vectors, and every byte value.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    // Each pair is checked both ways: encoding must give the exact padded text, and decoding that
    // text must give the bytes back.
    for (const auto &[plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(bytes(plain)), encoded);
        EXPECT_EQ(base64Decode(encoded), bytes(plain));
    }
    // All 256 byte values round-trip in one buffer, so no byte is lost or altered.
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(base64Decode(base64Encode(all)), all);
    // 0xFB 0xFF splits into six-bit groups 111110, 111111 and 1111 padded to 111100, that is 62,
    // 63 and 60. These must come out as '+', '/' and '8', followed by one '='.
    EXPECT_EQ(base64Encode(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
}

TEST(OwnerBase64, RefusesEverythingButTheOneEncoding) {
    // The refused forms are missing or partial padding, lengths that are not a multiple of four,
    // padding alone or in the middle, whitespace and newlines, the characters '-' and '_', and
    // bytes outside ASCII. In "Zh==", Z and h give 011001 100001, so after the first byte the four
    // bits 0001 remain and are not zero.
    for (const char *text :
         {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm=v", "Zm 9v", "Zm9v\n",
          "Zh==",  // unused bits not zero
          "Zm9=",  // likewise with one padding character
          "Zm9v-_==", "Zm9\xC3\xA9"})
        EXPECT_FALSE(base64Decode(text).has_value()) << text;
}

TEST(OwnerLineReader, SplitsAcrossReadsAndStopsAtTheBound) {
    // A bound of 8 bytes keeps limit cases small. next returns a line without its newline, or
    // nothing while no full line is buffered.
    LineReader reader(8);
    reader.append("ab");
    EXPECT_FALSE(reader.next());
    reader.append("c\n\nde");
    EXPECT_EQ(reader.next(), "abc");
    // An empty line between two newlines is still a line, returned as "".
    EXPECT_EQ(reader.next(), "");
    EXPECT_FALSE(reader.next());
    // The two bytes "de" wait in the buffer for the rest of their line.
    EXPECT_EQ(reader.buffered(), 2u);
    reader.append("fghij\n");  // "defghij": seven bytes, within the bound
    EXPECT_EQ(reader.next(), "defghij");
    EXPECT_FALSE(reader.tooLong());

    LineReader exact(8);
    // Exactly eight bytes before the newline are allowed: the bound counts the line's content, not
    // its newline.
    exact.append("12345678\n");
    EXPECT_EQ(exact.next(), "12345678");

    // Nine bytes with no newline yet: refused before the line ends, and for good.
    LineReader over(8);
    // The ninth byte alone already exceeds the bound, so the reader refuses without waiting for a
    // newline. Once tooLong holds, later lines are never returned.
    over.append("123456789");
    EXPECT_FALSE(over.next());
    EXPECT_TRUE(over.tooLong());
    over.append("\nok\n");
    EXPECT_FALSE(over.next());

    // A long line that came with its newline in one read.
    LineReader whole(8);
    // The "ok" before the long line is still delivered. The reader then stops at the long one, so
    // the final "ok" is never returned.
    whole.append("ok\n123456789\nok\n");
    EXPECT_EQ(whole.next(), "ok");
    EXPECT_FALSE(whole.next());
    EXPECT_TRUE(whole.tooLong());
}

TEST(OwnerProtocol, BuildersWriteTheExactLines) {
    // Builders write keys in a fixed order with no spaces, so these exact strings are the wire
    // format. In the request, the input "on\n" becomes "b24K".
    EXPECT_EQ(helloLine({"brimel", 1234, "1-1"}),
              "{\"type\":\"hello\",\"version\":1,\"program\":\"brimel\",\"pid\":1234,\"port\":\"1-"
              "1\"}\n");
    EXPECT_EQ(requestLine({{"--json", "get", "htpc"}, bytes("on\n"), {false, true, true}}),
              "{\"type\":\"request\",\"version\":1,\"args\":[\"--json\",\"get\",\"htpc\"],"
              "\"stdin\":\"b24K\","
              "\"terminal\":{\"stdin\":false,\"stdout\":true,\"stderr\":true}}\n");
    EXPECT_EQ(cancelLine(), "{\"type\":\"cancel\"}\n");
    EXPECT_EQ(outputLine(Stream::Stderr, bytes("busy\n")),
              "{\"type\":\"output\",\"stream\":\"stderr\",\"data\":\"YnVzeQo=\"}\n");
    EXPECT_EQ(exitLine(130), "{\"type\":\"exit\",\"code\":130}\n");
    // Exit codes outside 0 to 255, such as 256 and -1, are written as 1.
    EXPECT_EQ(exitLine(256), "{\"type\":\"exit\",\"code\":1}\n");
    EXPECT_EQ(exitLine(-1), "{\"type\":\"exit\",\"code\":1}\n");
    // The quote and newline in the message are escaped as \" and \n, so the message stays on one
    // line.
    EXPECT_EQ(errorLine("bad \"x\"\n"), "{\"type\":\"error\",\"message\":\"bad \\\"x\\\"\\n\"}\n");
    // Text that is not UTF-8 cannot break a line: the bad byte becomes U+FFFD.
    EXPECT_EQ(errorLine("\xFF"), "{\"type\":\"error\",\"message\":\"\xEF\xBF\xBD\"}\n");
}

TEST(OwnerProtocol, EveryMessageReadsBackAsBuilt) {
    // The arguments include multibyte UTF-8, a tab and an empty string, and the standard input
    // includes NUL, 0xFF and a newline. These exercise the JSON escapes and the base64 field on
    // values that could not go into a line raw.
    const Request request{{"edid", "write", "-", "caf\xC3\xA9", "tab\there", ""},
                          {0x00, 0xFF, 0x0A, 0x80, 0x7F},
                          {true, false, true}};
    // parseClientLine gives either a Request or a Cancel, or an error text; the round trip must
    // reproduce the request field for field.
    const auto readRequest = parseClientLine(stripped(requestLine(request)));
    ASSERT_TRUE(readRequest) << readRequest.error();
    EXPECT_EQ(std::get<Request>(*readRequest), request);
    const auto readCancel = parseClientLine(stripped(cancelLine()));
    ASSERT_TRUE(readCancel);
    EXPECT_TRUE(std::holds_alternative<Cancel>(*readCancel));

    // pid 2147483647 is the largest accepted, since 2147483648 is refused further below. The empty
    // chunk must round-trip as empty data.
    const std::vector<OwnerMessage> owner = {
        Hello{"brimel-demo", 2147483647, "1-2.3"},
        OutputChunk{Stream::Stdout, bytes("line\n")},
        OutputChunk{Stream::Stderr, {}},
        Exit{0},
        Exit{255},
        OwnerError{"no request within 10000 ms"},
    };
    for (const OwnerMessage &message : owner) {
        // Each alternative is written by its own builder, then parsed back and compared with the
        // value it came from.
        const std::string line = std::visit(
            [](const auto &m) -> std::string {
                using T = std::decay_t<decltype(m)>;
                if constexpr (std::is_same_v<T, Hello>) return helloLine(m);
                if constexpr (std::is_same_v<T, OutputChunk>) return outputLine(m.stream, m.data);
                if constexpr (std::is_same_v<T, Exit>) return exitLine(m.code);
                if constexpr (std::is_same_v<T, OwnerError>) return errorLine(m.message);
            },
            message);
        const auto read = parseOwnerLine(stripped(line));
        ASSERT_TRUE(read) << line << read.error();
        EXPECT_EQ(*read, message) << line;
    }
}

TEST(OwnerProtocol, ReadersTakeAnyOrderAndSpacingOfValidJson) {
    const auto request = parseClientLine(
        R"( { "terminal" : {"stderr":false,"stdin":true,"stdout":false}, "stdin":"eA==",)"
        R"( "args":["\u0067et"], "version":1, "type":"request" } )");
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(std::get<Request>(*request), (Request{{"get"}, {'x'}, {true, false, false}}));
}

// One refused line and the exact error text the parser must give for it.
struct BrokenLine {
    std::string line;
    std::string error;
};

TEST(OwnerProtocol, BrokenClientLinesAreRefusedWithWhatIsWrong) {
    // One byte over the 4096-byte argument bound.
    const std::string longArg(4097, 'a');
    std::string manyArgs = "[";
    // Builds a JSON array of 257 "a" strings, one over the 256-argument bound, with commas only
    // between elements.
    for (int i = 0; i < 257; ++i) manyArgs += i ? ",\"a\"" : "\"a\"";
    manyArgs += "]";
    // Trailing data after the object and bytes that are not UTF-8 count as invalid JSON. Duplicate
    // fields are caught even inside terminal. Unknown types are quoted with control characters and
    // quotes written as \x escapes, cut to 40 characters plus "...". The version is judged before
    // an unexpected field, a 20-digit version is reported whole, and 1.0 is no integer. Arguments
    // are numbered from 1. A line of spaces gets the length error, so the bound is checked before
    // the JSON.
    const std::vector<BrokenLine> cases = {
        {"", "not valid JSON"},
        {"hello world", "not valid JSON"},
        {R"({"type":"cancel"} {})", "not valid JSON"},
        {"{\"type\":\"cancel\",\"x\":\"\xC3\x28\"}", "not valid JSON"},  // not UTF-8
        {R"(["request"])", "not a JSON object"},
        {R"("request")", "not a JSON object"},
        {R"({"type":"cancel","type":"cancel"})", "duplicate field \"type\""},
        {requestWith(R"("stdout":true)", R"("stdout":true,"stdout":false)"),
         "duplicate field \"stdout\""},
        {R"({})", "missing field \"type\""},
        {R"({"type":1})", "field \"type\" must be a string"},
        {R"({"type":"Cancel"})", "unknown message type \"Cancel\""},
        {R"({"type":"a\nb\"c"})", "unknown message type \"a\\x0ab\\x22c\""},
        {R"({"type":")" + std::string(50, 'x') + "\"}",
         "unknown message type \"" + std::string(40, 'x') + "\"..."},
        {R"({"type":"hello","version":1,"program":"x","pid":1,"port":"1-1"})",
         "a client does not send \"hello\" messages"},
        {R"({"type":"cancel","version":1})", "unexpected field \"version\" in a cancel message"},
        {requestWith(R"("version":1)", R"("version":2)"),
         "unsupported protocol version 2 (this program speaks version 1)"},
        {requestWith(R"("version":1)", R"("version":0,"extra":true)"),
         "unsupported protocol version 0 (this program speaks version 1)"},
        {requestWith(R"("version":1)", R"("version":18446744073709551615)"),
         "unsupported protocol version 18446744073709551615 (this program speaks version 1)"},
        {requestWith(R"("version":1)", R"("version":1.0)"), "field \"version\" must be an integer"},
        {requestWith(R"("version":1)", R"("version":"1")"), "field \"version\" must be an integer"},
        {requestWith(R"("version":1,)", ""), "missing field \"version\" in a request message"},
        {requestWith(R"("stdin":"",)", R"("stdin":"","env":{},)"),
         "unexpected field \"env\" in a request message"},
        {requestWith(R"("stdin":"",)", ""), "missing field \"stdin\" in a request message"},
        {requestWith(R"(,"terminal":{"stdin":false,"stdout":true,"stderr":true})", ""),
         "missing field \"terminal\" in a request message"},
        {requestWith(R"(["get","htpc"])", R"("get htpc")"),
         "field \"args\" must be an array of strings"},
        {requestWith(R"(["get","htpc"])", R"(["get",1])"),
         "field \"args\" must be an array of strings"},
        {requestWith(R"(["get","htpc"])", R"(["get",["htpc"]])"),
         "field \"args\" must be an array of strings"},
        {requestWith(R"(["get","htpc"])", R"(["get",{"a":[]}])"),
         "field \"args\" must be an array of strings"},
        {requestWith(R"(["get","htpc"])", manyArgs), "more than 256 arguments"},
        {requestWith(R"("htpc")", "\"" + longArg + "\""), "argument 2 is longer than 4096 bytes"},
        {requestWith(R"("htpc")", R"("ht\u0000pc")"), "argument 2 contains a NUL character"},
        {requestWith(R"("stdin":"")", R"("stdin":null)"), "field \"stdin\" must be a string"},
        {requestWith(R"("stdin":"")", R"("stdin":"Zg")"), "field \"stdin\" is not valid base64"},
        {requestWith(R"("stdin":"")", R"("stdin":"Zm9v\nYmFy")"),
         "field \"stdin\" is not valid base64"},
        {requestWith(
             R"("stdin":"")",
             "\"stdin\":\"" + base64Encode(std::vector<std::uint8_t>(512 * 1024 + 1)) + "\""),
         "standard input longer than 524288 bytes"},
        {requestWith(R"("stdout":true,)", ""),
         "field \"terminal\" must be an object of three booleans: stdin, stdout and stderr"},
        {requestWith(R"("stdout":true)", R"("stdout":1)"),
         "field \"terminal\" must be an object of three booleans: stdin, stdout and stderr"},
        {requestWith(R"("stderr":true)", R"("stderr":true,"tty":true)"),
         "field \"terminal\" must be an object of three booleans: stdin, stdout and stderr"},
        {requestWith(R"("stderr":true)", R"("stderr":true,"x":{})"),
         "field \"terminal\" must be an object of three booleans: stdin, stdout and stderr"},
        {requestWith(R"({"stdin":false,"stdout":true,"stderr":true})", "[false,true,true]"),
         "field \"terminal\" must be an object of three booleans: stdin, stdout and stderr"},
        {std::string(kMaxLineBytes + 1, ' '), "line longer than 1048576 bytes"},
    };
    // Only the first 200 characters of a case are printed with a failure, since some lines run
    // past a megabyte.
    for (const BrokenLine &c : cases) {
        const auto read = parseClientLine(c.line);
        ASSERT_FALSE(read) << c.line.substr(0, 200);
        EXPECT_EQ(read.error(), c.error) << c.line.substr(0, 200);
    }
}

TEST(OwnerProtocol, BrokenOwnerLinesAreRefusedWithWhatIsWrong) {
    // Owner lines follow the same rules in the other direction. A request is refused as coming
    // from an owner. The version is judged before the extra field "new". pid must lie from 1 to
    // 2147483647. stream may not be "stdin". Exit code 1e0 is refused even though it equals 1.
    const std::vector<BrokenLine> cases = {
        {R"({"type":"request"})", "an owner does not send \"request\" messages"},
        {R"({"type":"bye"})", "unknown message type \"bye\""},
        {R"({"type":"hello","version":2,"program":"brimel","pid":1,"port":"1-1","new":1})",
         "unsupported protocol version 2 (this program speaks version 1)"},
        {R"({"type":"hello","program":"brimel","pid":1,"port":"1-1"})",
         "missing field \"version\" in a hello message"},
        {R"({"type":"hello","version":1,"program":"brimel","pid":1})",
         "missing field \"port\" in a hello message"},
        {R"({"type":"hello","version":1,"program":null,"pid":1,"port":"1-1"})",
         "field \"program\" must be a string"},
        {R"({"type":"hello","version":1,"program":"b","pid":0,"port":"1-1"})",
         "field \"pid\" must be a positive integer"},
        {R"({"type":"hello","version":1,"program":"b","pid":2147483648,"port":"1-1"})",
         "field \"pid\" must be a positive integer"},
        {R"({"type":"hello","version":1,"program":"b","pid":-5,"port":"1-1"})",
         "field \"pid\" must be a positive integer"},
        {R"({"type":"hello","version":1,"program":"b","pid":1,"port":11})",
         "field \"port\" must be a string"},
        {R"({"type":"output","stream":"stdin","data":""})",
         "field \"stream\" must be \"stdout\" or \"stderr\""},
        {R"({"type":"output","stream":1,"data":""})",
         "field \"stream\" must be \"stdout\" or \"stderr\""},
        {R"({"type":"output","stream":"stdout","data":"!"})", "field \"data\" is not valid base64"},
        {R"({"type":"output","stream":"stdout","data":[]})", "field \"data\" must be a string"},
        {R"({"type":"output","stream":"stdout"})", "missing field \"data\" in an output message"},
        {R"({"type":"exit","code":256})", "field \"code\" must be an integer from 0 to 255"},
        {R"({"type":"exit","code":-1})", "field \"code\" must be an integer from 0 to 255"},
        {R"({"type":"exit","code":1e0})", "field \"code\" must be an integer from 0 to 255"},
        {R"({"type":"exit","code":0,"signal":2})",
         "unexpected field \"signal\" in an exit message"},
        {R"({"type":"error","message":["x"]})", "field \"message\" must be a string"},
        {R"({"type":"error"})", "missing field \"message\" in an error message"},
    };
    for (const BrokenLine &c : cases) {
        const auto read = parseOwnerLine(c.line);
        ASSERT_FALSE(read) << c.line;
        EXPECT_EQ(read.error(), c.error) << c.line;
    }
}

TEST(OwnerProtocol, RequestsOutsideTheBoundsCannotBeSent) {
    // checkRequest returns the problem text or nullopt. The client's refusal to send, in the
    // client tests, carries the same text after its own prefix.
    const std::vector<std::pair<Request, std::string>> cases = {
        {{std::vector<std::string>(257, "a"), {}, {}}, "more than 256 arguments"},
        {{{"get", std::string(4097, 'x')}, {}, {}}, "argument 2 is longer than 4096 bytes"},
        {{{std::string("a\0b", 3)}, {}, {}}, "argument 1 contains a NUL character"},
        {{{"ok", "caf\xE9"}, {}, {}}, "argument 2 is not UTF-8 text"},
        {{{"\xED\xA0\x80"}, {}, {}}, "argument 1 is not UTF-8 text"},  // a surrogate
        {{{"\xC0\xAF"}, {}, {}}, "argument 1 is not UTF-8 text"},      // overlong '/'
        {{{}, std::vector<std::uint8_t>(512 * 1024 + 1), {}},
         "standard input longer than 524288 bytes"},
        // Each bound kept, all together longer than a line.
        {{std::vector<std::string>(200, std::string(4096, 'a')),
          std::vector<std::uint8_t>(300000),
          {}},
         "request longer than 1048576 bytes as a line"},
    };
    // Each bound is tested alone, apart from the last row. There, 200 arguments of 4096 bytes make
    // 819200 bytes and 300000 input bytes encode to 400000, together 1219200, beyond the
    // 1048576-byte line.
    for (const auto &[request, problem] : cases) EXPECT_EQ(checkRequest(request), problem);

    // At the bounds exactly, the request is sent and read back whole.
    const Request largest{std::vector<std::string>(256, std::string(1000, 'a')),
                          std::vector<std::uint8_t>(512 * 1024, 0x5A),
                          {}};
    // 256 arguments of 1000 bytes are 256000 bytes, and 524288 input bytes encode to 699052. With
    // quotes, commas and the other fields that stays under 1048576, so the request passes and
    // reads back whole.
    EXPECT_EQ(checkRequest(largest), std::nullopt);
    const auto read = parseClientLine(stripped(requestLine(largest)));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(std::get<Request>(*read), largest);
}

// Strict parsing of the command line's numbers and port paths.
#include "cli/Values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "cli/Context.h"

namespace brimel::cli {

namespace {

// The failure exits with kExitUsage under "invalid-value", and the text is passed through
// printable before it is repeated.
[[noreturn]] void refuse(const std::string &what, std::string_view text, const std::string &need) {
    throw Failure{kExitUsage, "invalid-value", what + ": '" + printable(text) + "' " + need};
}

}  // namespace

std::string numberText(double value) {
    char text[32];
    // %.6g keeps 6 significant digits: 0.1 gives "0.1", 86400 gives "86400", and 1000000 gives
    // "1e+06".
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

double numberValue(const std::string &what, std::string_view text, double min, double max,
                   const std::string &unit) {
    const std::string range =
        "give " + unit + " from " + numberText(min) + " to " + numberText(max);
    double value = 0;
    const char *end = text.data() + text.size();
    // The fixed format takes no exponent, so "1e3" stops at "1" and fails the end check. isfinite
    // refuses "inf" and "nan", which from_chars can parse.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        refuse(what, text, "is not a number; " + range);
    // For example, "0.05" for --interval parses but is refused as out of range.
    if (value < min || value > max) refuse(what, text, "is out of range; " + range);
    return value;
}

long wholeValue(const std::string &what, std::string_view text, long min, long max,
                const std::string &unit) {
    const std::string range =
        "give " + unit + " from " + std::to_string(min) + " to " + std::to_string(max);
    long value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Overflow, such as "99999999999999999999", is tested before the general error check, so it
    // reads "out of range" rather than "not a whole number".
    if (text.empty() || ec == std::errc::result_out_of_range)
        refuse(what, text, "is out of range; " + range);
    // Trailing text such as "12x" or "1.5" leaves ptr short of the end.
    if (ec != std::errc() || ptr != end) refuse(what, text, "is not a whole number; " + range);
    if (value < min || value > max) refuse(what, text, "is out of range; " + range);
    return value;
}

// "1-2.3" passes. "-1" fails on the dash at 0, "1-" on nothing after the dash, "1-2-3" on the
// second dash, "1.2-3" on a dot before the dash, and "1-2..3" on the doubled dot.
std::string checkedPort(const std::string &what, std::string_view text) {
    // digits, then '-', then digits joined by single dots
    bool ok = !text.empty();
    const auto dash = text.find('-');
    if (dash == std::string_view::npos || dash == 0) ok = false;
    for (std::size_t i = 0; ok && i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') continue;
        if (i == dash) continue;
        // A dot is allowed only after the first port digit, not last, and not right after another
        // dot.
        if (c == '.' && i > dash + 1 && i + 1 < text.size() && text[i - 1] != '.') continue;
        ok = false;
    }
    // This catches a path that ends at the dash or in a dot, which the loop lets through.
    if (ok && (dash + 1 >= text.size() || text.back() == '.')) ok = false;
    if (!ok)
        throw Failure{kExitUsage, "invalid-value",
                      what + ": '" + printable(text) +
                          "' is not a USB port path such as 1-2.3 ('brimelctl list' shows the "
                          "ports of the attached Brimels)"};
    // A valid path is returned as given, unchanged.
    return std::string(text);
}

}  // namespace brimel::cli

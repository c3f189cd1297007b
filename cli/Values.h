// Values from the command line, checked strictly before anything is sent: numbers in
// their ranges, whole numbers, port paths. A bad value ends the run with a usage failure
// that names the option, repeats the value and says what is taken.
#pragma once

#include <string>
#include <string_view>

namespace brimel::cli {

// A decimal number from `min` to `max` ("--interval: 'x' is not a number; give seconds
// from 0.1 to 86400"). `unit` names what the number counts.
double numberValue(const std::string &what, std::string_view text, double min, double max,
                   const std::string &unit);
// A whole number from `min` to `max`.
long wholeValue(const std::string &what, std::string_view text, long min, long max,
                const std::string &unit);
// A USB port path as sysfs names it: bus, '-', and port numbers joined by '.' (1-2.3).
std::string checkedPort(const std::string &what, std::string_view text);
// A number for a message: at most 6 significant digits, no trailing zeros.
std::string numberText(double value);

}  // namespace brimel::cli

// The named display primaries and white points of HDR mastering metadata, and their
// recognition in three primaries sent in any order, within a stated tolerance.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brimel {

// A CIE 1931 chromaticity.
struct Chromaticity {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Chromaticity &, const Chromaticity &) = default;
};

// Red, green and blue primaries, in that order.
using PrimaryTriple = std::array<Chromaticity, 3>;

enum class PrimarySet : std::uint8_t { Bt709, P3, Bt2020 };
enum class WhitePoint : std::uint8_t { D65, Dci };

inline constexpr std::array<PrimarySet, 3> kPrimarySets{PrimarySet::Bt709, PrimarySet::P3,
                                                        PrimarySet::Bt2020};
inline constexpr std::array<WhitePoint, 2> kWhitePoints{WhitePoint::D65, WhitePoint::Dci};

// How far each coordinate may be from a named value and still be recognised as it.
// Sources round the published values differently (three, four or five decimals, or
// their own derivation of D65), which moves a coordinate by up to about 0.001; two
// different named coordinates differ by at least 0.019 in x or y (the blue primaries
// of BT.709 and BT.2020), so 0.002 accepts every rounding without ever matching two
// names.
inline constexpr double kChromaticityTolerance = 0.002;

// The coordinates of a named set (red, green, blue) and of a named white point.
PrimaryTriple primariesOf(PrimarySet set);
Chromaticity whiteOf(WhitePoint white);

// True when every coordinate lies within the tolerance of the other's.
bool sameChromaticity(Chromaticity a, Chromaticity b);

// The named set the three primaries make, in whatever order they were sent.
std::optional<PrimarySet> recognisePrimaries(const PrimaryTriple &sent);
std::optional<WhitePoint> recogniseWhite(Chromaticity white);

// Which of the three sent primaries is red, green and blue: red has the largest x, green
// the larger y of the other two, blue is the one left (ties go to the earlier index).
// Result: the indices of red, green and blue in `sent`.
std::array<std::size_t, 3> primaryRoles(const PrimaryTriple &sent);

// The primaries reordered as red, green, blue.
PrimaryTriple inRgbOrder(const PrimaryTriple &sent);

}  // namespace brimel

// Named primaries and white points; recognition within the tolerance and role order.
#include "infoframes/ColourPrimaries.h"

#include <algorithm>
#include <cmath>

namespace brimel {

PrimaryTriple primariesOf(PrimarySet set) {
    switch (set) {
        case PrimarySet::Bt709:  // ITU-R BT.709
            return {{{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}}};
        case PrimarySet::P3:  // SMPTE RP 431-2 (shared by DCI-P3 and Display P3)
            return {{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}};
        case PrimarySet::Bt2020:  // ITU-R BT.2020
            return {{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}};
    }
    return {};
}

Chromaticity whiteOf(WhitePoint white) {
    switch (white) {
        case WhitePoint::D65:
            return {0.3127, 0.3290};
        case WhitePoint::Dci:
            return {0.314, 0.351};
    }
    return {};
}

bool sameChromaticity(Chromaticity a, Chromaticity b) {
    // The margin absorbs the binary representation of decimal coordinates, so a value
    // exactly the tolerance away counts as inside.
    constexpr double kLimit = kChromaticityTolerance + 1e-9;
    return std::fabs(a.x - b.x) <= kLimit && std::fabs(a.y - b.y) <= kLimit;
}

std::optional<PrimarySet> recognisePrimaries(const PrimaryTriple &sent) {
    for (PrimarySet set : kPrimarySets) {
        const PrimaryTriple named = primariesOf(set);
        // Every order of the three sent primaries is tried against red, green, blue.
        std::array<std::size_t, 3> order{0, 1, 2};
        do {
            if (sameChromaticity(sent[order[0]], named[0]) &&
                sameChromaticity(sent[order[1]], named[1]) &&
                sameChromaticity(sent[order[2]], named[2])) {
                return set;
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
    return std::nullopt;
}

std::optional<WhitePoint> recogniseWhite(Chromaticity white) {
    for (WhitePoint w : kWhitePoints) {
        if (sameChromaticity(white, whiteOf(w))) return w;
    }
    return std::nullopt;
}

std::array<std::size_t, 3> primaryRoles(const PrimaryTriple &sent) {
    std::size_t red = 0;
    for (std::size_t i = 1; i < 3; ++i) {
        if (sent[i].x > sent[red].x) red = i;
    }
    std::array<std::size_t, 2> rest{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i != red) rest[n++] = i;
    }
    const bool firstIsGreen = sent[rest[0]].y >= sent[rest[1]].y;
    return {red, firstIsGreen ? rest[0] : rest[1], firstIsGreen ? rest[1] : rest[0]};
}

PrimaryTriple inRgbOrder(const PrimaryTriple &sent) {
    const auto roles = primaryRoles(sent);
    return {sent[roles[0]], sent[roles[1]], sent[roles[2]]};
}

}  // namespace brimel

// The test EDIDs of tests/data/edid and the built-in tables as byte vectors, for the EDID
// model's tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "edid/BuiltinEdids.h"
#include "edid/EdidText.h"

namespace brimel::testdata {

using Bytes = std::vector<std::uint8_t>;

// The names of the test EDIDs (files under tests/data/edid).
inline const std::vector<std::string> kTestEdids = {"tv-4k-hdr.hex", "tv-1080p-hdmi.hex",
                                                    "monitor-dvi-128.hex", "avr-audio.hex",
                                                    "vendor-blocks.hex"};

// The bytes of a test EDID; empty when the file is missing or not hexadecimal text.
inline Bytes testEdid(const std::string &name) {
    std::ifstream in(std::string(BRIMEL_SOURCE_DIR) + "/tests/data/edid/" + name);
    std::stringstream text;
    text << in.rdbuf();
    EdidImage image{};
    const int count = EdidTextToBytes(text.str(), image);
    if (count <= 0) return {};
    return Bytes(image.begin(), image.begin() + count);
}

inline Bytes tableBytes(int item) {
    const auto table = builtinEdid(item);
    return table ? Bytes(table->begin(), table->end()) : Bytes();
}

// Recomputes the checksum of every whole block.
inline void fixChecksums(Bytes &b) {
    for (std::size_t start = 0; start + 128 <= b.size(); start += 128) {
        unsigned sum = 0;
        for (std::size_t i = start; i < start + 127; ++i) sum += b[i];
        b[start + 127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    }
}

}  // namespace brimel::testdata

// A suite of brimelctl tests written once and run both ways: each call opening the Brimel
// itself, and each call sent to an owner that holds it (the rigs' way is the parameter).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/cli/CliRig.h"

namespace brimel::cli::test {

class BothWays : public ::testing::TestWithParam<Way> {
    WayScope scope_{GetParam()};
};

inline std::string wayName(const ::testing::TestParamInfo<Way> &info) {
    return info.param == Way::Direct ? "Direct" : "ThroughOwner";
}

}  // namespace brimel::cli::test

// Declares the suite `Suite` and runs its TEST_Ps both ways.
#define BRIMEL_BOTH_WAYS(Suite)                                                         \
    class Suite : public ::brimel::cli::test::BothWays {};                              \
    INSTANTIATE_TEST_SUITE_P(Ways, Suite,                                               \
                             ::testing::Values(::brimel::cli::test::Way::Direct,        \
                                               ::brimel::cli::test::Way::ThroughOwner), \
                             ::brimel::cli::test::wayName)

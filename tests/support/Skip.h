#pragma once
// Tests that need a service or a tool skip without it, except under CI=true, where a
// missing service is a fault of the machine and fails the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace morvadel::testing {

inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

//! True when the variable is set to something other than "" or "0".
inline bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value && std::string(value) != "0";
}

} // namespace morvadel::testing

//! Skips the running test (in SetUp or a test body) unless condition holds; fails it under CI=true.
#define MORVADEL_REQUIRE(condition, reason)                                     \
    do {                                                                        \
        if (!(condition)) {                                                     \
            if (::morvadel::testing::InCi()) FAIL() << "CI=true, but " << reason; \
            GTEST_SKIP() << reason;                                             \
        }                                                                       \
    } while (0)

//! The services scripts/test-services starts.
#define MORVADEL_REQUIRE_JACK()                                              \
    MORVADEL_REQUIRE(::morvadel::testing::EnvSet("MORVADEL_TEST_JACK"),      \
                     "no JACK server (MORVADEL_TEST_JACK is not set; run through scripts/test-services)")
#define MORVADEL_REQUIRE_PULSE()                                             \
    MORVADEL_REQUIRE(::morvadel::testing::EnvSet("MORVADEL_TEST_PULSE"),     \
                     "no PulseAudio server (MORVADEL_TEST_PULSE is not set; run through scripts/test-services)")

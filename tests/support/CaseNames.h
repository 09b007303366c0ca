#pragma once

// Readable names for parameterised cases: give the case a `name` member and
// pass test::ByCaseName{} as INSTANTIATE_TEST_SUITE_P's name generator, and
// the test reads Suite/Fixture.Test/Name rather than Suite/Fixture.Test/3.

#include <gtest/gtest.h>
#include <string>

namespace hitvane::test {

struct ByCaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        return info.param.name;
    }
};

} // namespace hitvane::test

#include "parameters/ParameterTable.h"
#include "support/ParameterReference.h"

#include <gtest/gtest.h>

#include <iterator>

using krobtest::expectedParameters;

// What code reads from the table directly, without the parameter layout (ids by index, kinds,
// defaults, labels, the pairs), agrees with the reference as the layout does.
TEST (ParameterTable, AgreesWithTheReference)
{
    using namespace solbrak;
    ASSERT_EQ (numParameters, krobtest::numExpectedParameters);
    for (int i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterTable[i];
        const auto& r = expectedParameters[i];
        SCOPED_TRACE (r.id);
        EXPECT_STREQ (idOf (i), r.id);
        EXPECT_EQ (parameterIndex (r.id), i);
        EXPECT_EQ ((int) row.kind, (int) r.kind);
        EXPECT_EQ (row.automatable, r.automatable);
        EXPECT_FLOAT_EQ (row.defaultValue, (float) r.defaultValue);
        EXPECT_STREQ (row.label(), r.label);
    }
    EXPECT_EQ (parameterIndex ("nosuch"), -1);
    EXPECT_EQ (findParameter (""), nullptr);

    ASSERT_EQ (parameterPairs.size(), (int) std::size (krobtest::expectedPairs));
    for (int i = 0; i < parameterPairs.size(); ++i)
    {
        EXPECT_STREQ (parameterPairs[i].main, krobtest::expectedPairs[i].main);
        EXPECT_STREQ (parameterPairs[i].side, krobtest::expectedPairs[i].side);
    }
}

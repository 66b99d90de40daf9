// The LIN channel lookup and the numbering table.
#include "database/binding.h"
#include "tests/database/database_fixture.h"

namespace {

using LookupsTest = DatabaseTest;

// Relies on the fixture's reset, since a binding done by another test would leave other values in
// the variables.
TEST_F(LookupsTest, BeforeInitialisationTheLinVariablesHoldTheirPositions) {
  EXPECT_EQ(getLinChannel(11), 2);
  EXPECT_EQ(getLinChannel(12), 3);
  EXPECT_EQ(getLinChannel(13), 4);
  EXPECT_EQ(getLinChannel(15), 1);  // "LIN" itself
  // Values that match no LIN variable fall back to 1.
  EXPECT_EQ(getLinChannel(0), 1);
  EXPECT_EQ(getLinChannel(-1), 1);
}

TEST_F(LookupsTest, AfterInitialisationTheHostsValuesCountAllTheir32Bits) {
  // The answers must be in place before bindCatalogue, which stores them in the variables. LIN2
  // and LIN4 share 200 so that the order of the tests decides.
  host.findIndices = {{u"LIN2 (Velmo 3G)", 200},
                      {u"LIN3 (Velmo 3G)", 65536 + 3},
                      {u"LIN4 (Velmo 3G)", 200},
                      {u"LIN", 7}};
  vexlo::bindCatalogue();
  EXPECT_EQ(getLinChannel(65539), 3);
  EXPECT_EQ(getLinChannel(3), 1);    // the low 16 bits alone do not match
  EXPECT_EQ(getLinChannel(200), 2);  // LIN2 is tested first
  EXPECT_EQ(getLinChannel(LIN_Index), 1);
  // 11 was LIN2's value before the binding; it no longer matches anything.
  EXPECT_EQ(getLinChannel(11), 1);
}

TEST_F(LookupsTest, Numbering) {
  EXPECT_EQ(numberingCount(), 2);
  EXPECT_EQ(numberAtPosition(1), 1);
  EXPECT_EQ(numberAtPosition(2), 2);
  // Positions outside 1 to 2 give 1, even at the limits of int32_t, where an unchecked subtraction
  // could overflow.
  EXPECT_EQ(numberAtPosition(0), 1);
  EXPECT_EQ(numberAtPosition(3), 1);
  EXPECT_EQ(numberAtPosition(-5), 1);
  EXPECT_EQ(numberAtPosition(INT32_MIN), 1);
  EXPECT_EQ(numberAtPosition(INT32_MAX), 1);
  EXPECT_EQ(positionOfNumber(1), 1);
  EXPECT_EQ(positionOfNumber(2), 2);
  EXPECT_EQ(positionOfNumber(7), 1);
  EXPECT_EQ(positionOfNumber(0), 1);
  EXPECT_EQ(positionOfNumber(-1), 1);
  EXPECT_TRUE(host.calls().empty());
}

}  // namespace

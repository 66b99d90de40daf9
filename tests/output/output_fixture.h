// Output tests run against a host double installed as the module's host.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_services.h"
#include "tests/support/host_double.h"

class OutputTest : public testing::Test {
 protected:
  void SetUp() override { vexlo::storeHostServices(host.context(), &host.table); }

  // The one text printed; fails the test when there was not exactly one print, or when it was not
  // called with the context and 0, 0.
  std::u16string onlyPrint() {
    const std::vector<PrintCall> prints = host.callsTo<PrintCall>();
    EXPECT_EQ(prints.size(), 1u) << "every operation ends in exactly one print";
    if (prints.size() != 1) return u"<not exactly one print>";
    EXPECT_EQ(prints[0].context, host.context());
    EXPECT_EQ(prints[0].zero1, 0);
    EXPECT_EQ(prints[0].zero2, 0);
    return prints[0].text;
  }

  HostDouble host;
};

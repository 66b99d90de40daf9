// The ObjectIndex variables and the binding by name.
#include "database/binding.h"

#include <algorithm>
#include <map>

#include "tests/database/database_fixture.h"
#include "vexlo/entry_points.h"

namespace {

// Taken during static initialisation, before any test has run: the variables' load-time values.
// They are constant-initialised, so they are in place before any dynamic initialiser reads them.
const std::vector<ObjectIndex> kLoadTimeValues = [] {
  // Copies the values out through the catalogue's pointers, because the tests below bind again and
  // overwrite the variables themselves.
  std::vector<ObjectIndex> values;
  for (const auto& entry : catalogueEntries()) values.push_back(*entry.variable);
  return values;
}();

using BindingTest = DatabaseTest;

// Positions count from 0 within each kind, not across the catalogue: Ethernet is network 24, while
// the first database message after it is 0 again.
TEST_F(BindingTest, AtLoadEveryVariableHoldsItsPosition) {
  ASSERT_EQ(kLoadTimeValues.size(), catalogueEntries().size());
  for (size_t i = 0; i < kLoadTimeValues.size(); ++i) {
    EXPECT_EQ(kLoadTimeValues[i], catalogueEntries()[i].position) << catalogueEntries()[i].name;
  }
  // Known positions, as the module saw them at load.
  auto loadValueOf = [](const ObjectIndex* variable) {
    for (size_t i = 0; i < catalogueEntries().size(); ++i) {
      if (catalogueEntries()[i].variable == variable) return kLoadTimeValues[i];
    }
    // No position is negative, so a variable missing from the catalogue fails its comparison
    // instead of passing by chance.
    return ObjectIndex{-1};
  };
  EXPECT_EQ(loadValueOf(&DB_Data_4_HS_CAN_Index), 64);
  EXPECT_EQ(loadValueOf(&HS_CAN2__Velmo_3G__Index), 9);
  EXPECT_EQ(loadValueOf(&DG__27_Security_Access_Index), 5);
  EXPECT_EQ(loadValueOf(&Ethernet_Index), 24);
  EXPECT_EQ(loadValueOf(&LIN2__Velmo_3G__Index), 11);
  EXPECT_EQ(loadValueOf(&MG_DTC_Resp_ABS_HS_CAN_Index), 0);
  EXPECT_EQ(loadValueOf(&TX_DTC_Resp_ABS_HS_CAN_Index), 0);
  EXPECT_EQ(loadValueOf(&DB_Report_Message_Velmo_Index), 0);
  EXPECT_EQ(loadValueOf(&DB_Data_10_HS_CAN_Index), 69);
}

TEST_F(BindingTest, IssuesOneFindPerEntryInCatalogueOrderWithTheNamesWhole) {
  // The host hands out 1000, 1001 and so on in call order, so entry i must end up holding 1000 +
  // i. That one number shows both that the calls came in catalogue order and that each result
  // landed in the right variable.
  int32_t next = 1000;
  host.onFindObject = [&](int32_t, const VexloWChar*, ObjectIndex* index) { *index = next++; };
  vexlo::bindCatalogue();

  const auto& entries = catalogueEntries();
  // Compares the complete list of host calls, so binding may make no other kind of call in
  // between.
  ASSERT_EQ(host.entries(), std::vector<std::string>(entries.size(), "hostFindObject"));
  const auto calls = host.callsTo<FindObjectCall>();
  // Networks, then database messages, MG_, TX_ and jobs: the kinds never go back.
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_LE(calls[i - 1].objectKind, calls[i].objectKind) << "call " << i;
  }
  for (size_t i = 0; i < calls.size(); ++i) {
    const auto& entry = entries[i];
    EXPECT_EQ(calls[i].context, host.context());
    EXPECT_EQ(calls[i].objectKind, entry.kind) << entry.name;
    EXPECT_EQ(calls[i].name, u16(entry.name.c_str())) << entry.name;
    // The host receives the address of the variable itself and writes the index straight into it.
    EXPECT_EQ(calls[i].indexAddress, entry.variable) << entry.name;
    EXPECT_EQ(*entry.variable, 1000 + static_cast<int32_t>(i)) << entry.name;
  }
  EXPECT_EQ(calls[0].name, u"HS CAN");
  EXPECT_EQ(calls[9].name, u"HS CAN2 (Velmo 3G)");
  EXPECT_EQ(calls[4].name, u"ISO9141/KW2K");
  // The job of 289 units reaches the host whole; the double reads up to the terminator.
  const auto longest = std::find_if(calls.begin(), calls.end(), [](const FindObjectCall& call) {
    return call.name.compare(0, 31, u"DG_$22_Read_Data_By_Identifier_") == 0;
  });
  ASSERT_NE(longest, calls.end());
  // Length and tail are checked together: the 26 units compared below are the very end of the
  // name, which a cut at any fixed buffer size would lose.
  EXPECT_EQ(longest->name.size(), 289u);
  EXPECT_EQ(longest->name.substr(longest->name.size() - 26), u"RESPONSE_RESPONSE_RESPONSE");
}

TEST_F(BindingTest, NamesAreSpelledAsTheHostKnowsThem) {
  // A few spelled out here rather than read from the catalogue, so a slip there shows.
  const auto& e = catalogueEntries();
  // Subscripts are written as the start of a kind plus a position in it: networks start at 0,
  // database messages at 25, the MG_ entry is 95, the TX_ entry 96, and jobs start at 97. An entry
  // added to an earlier kind shifts all the later starts.
  EXPECT_EQ(e[4].name, "ISO9141/KW2K");
  EXPECT_EQ(e[23].name, "HS CAN (KLIX A)");
  EXPECT_EQ(e[25].name, "DB_Report_Message_Velmo");
  EXPECT_EQ(e[25 + 42].name, "DB_Trigger_Velmo");
  EXPECT_EQ(e[25 + 64].name, "DB_Data_4_HS_CAN");
  EXPECT_EQ(e[25 + 69].name, "DB_Data_10_HS_CAN");
  EXPECT_EQ(e[95].name, "MG_DTC_Resp_ABS_HS_CAN");
  EXPECT_EQ(e[96].name, "TX_DTC_Resp_ABS_HS_CAN");
  EXPECT_EQ(e[97 + 4].name, "DG_$2E_Write_Data_By_Identifier");
  EXPECT_EQ(e[97 + 7].name, "DG_$2E_Write_Data_By_Identifier_djn6");
  // Identifiers replace what C++ does not allow in a name, here the dollar sign, space and
  // parentheses, with one underscore each. Hence "HS CAN2 (Velmo 3G)" ends in an underscore, and
  // its variable has two before Index.
  EXPECT_EQ(e[97 + 6].identifier.find('$'), std::string::npos);
  EXPECT_EQ(e[9].identifier, "HS_CAN2__Velmo_3G_");
  EXPECT_EQ(e[97 + 5].identifier, "DG__27_Security_Access");
}

TEST_F(BindingTest, AHostThatWritesNothingLeavesEveryVariableAtItsPosition) {
  // Leaves the index pointer untouched, as for a name the host does not fill in. Other tests here
  // change the same global variables, so the positions must hold after binding whichever test ran
  // earlier.
  host.onFindObject = [](int32_t, const VexloWChar*, ObjectIndex*) {};
  vexlo::bindCatalogue();
  EXPECT_EQ(host.callsTo<FindObjectCall>().size(), catalogueEntries().size());
  for (const auto& entry : catalogueEntries()) {
    EXPECT_EQ(*entry.variable, entry.position) << entry.name;
  }
  EXPECT_EQ(DB_Data_4_HS_CAN_Index, 64);
  EXPECT_EQ(HS_CAN2__Velmo_3G__Index, 9);
  EXPECT_EQ(DG__27_Security_Access_Index, 5);
  // Accessors then address objects by position.
  HS_CAN2__Velmo_3G__Request16();
  DB_Data_4_HS_CAN rec = {};
  DB_Data_4_HS_CAN_Init(&rec);
  EXPECT_EQ(host.callsTo<ValueAccessCall>().at(0).index, 9u);
  EXPECT_EQ(host.callsTo<ObjectInitCall>().at(0).index, 64u);
}

TEST_F(BindingTest, HostIndicesReachTheHostAsTheirLow16Bits) {
  // Each index exceeds 16 bits or is negative: 65537 is 0x10001 and goes out as 1, 0x12345 as
  // 0x2345, -1 as 0xFFFF, and 65537 + 65536, which is 0x20001, again as 1.
  host.findIndices = {{u"HS CAN", 65537},
                      {u"DB_Trigger_Velmo", 0x12345},
                      {u"TX_DTC_Resp_ABS_HS_CAN", -1},
                      {u"DG_$27_Security_Access", 65537 + 65536}};
  vexlo::bindCatalogue();
  // The variable keeps the full value; the cut to 16 bits shows only in the calls to the host.
  EXPECT_EQ(HS_CAN_Index, 65537);
  HS_CAN_Request16();
  DB_Trigger_Velmo trigger = {};
  DB_Trigger_Velmo_Init(&trigger);
  DB_Trigger_Velmo_Transmit(&trigger);
  TX_DTC_Resp_ABS_HS_CAN tx = {};
  TX_DTC_Resp_ABS_HS_CAN_Transmit(&tx);
  DG__27_Security_Access_Request44();
  const auto access = host.callsTo<ValueAccessCall>();
  // Calls are recorded in order, so 0 is the network request and 1 the job request. Among the
  // transmits below, 0 is the trigger message and 1 the TX_ object.
  EXPECT_EQ(access.at(0).index, 1u);
  EXPECT_EQ(access.at(1).index, 1u);
  EXPECT_EQ(host.callsTo<ObjectInitCall>().at(0).index, 0x2345u);
  EXPECT_EQ(host.callsTo<ObjectRawValuesCall>().at(0).index, 0x2345u);
  EXPECT_EQ(host.callsTo<ObjectTransmitCall>().at(0).index, 0x2345u);
  EXPECT_EQ(host.callsTo<ObjectTransmitCall>().at(1).index, 0xFFFFu);
}

TEST_F(BindingTest, InitialisationBindsAgainOnEveryCallInTheSameOrder) {
  HostDouble second;
  // The counter runs on across both initialisations, so the second pass writes count + i to entry
  // i. Ethernet, entry 24, therefore ends at count + 24 and not at 24.
  int32_t next = 0;
  second.onFindObject = [&](int32_t, const VexloWChar*, ObjectIndex* index) { *index = next++; };
  KPXVexloExtensionInit(second.context(), &second.table);
  KPXVexloExtensionInit(second.context(), &second.table);
  const auto calls = second.callsTo<FindObjectCall>();
  const size_t count = catalogueEntries().size();
  ASSERT_EQ(calls.size(), 2 * count);
  // Whole call records are compared, so the second pass must repeat the first call for call.
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i], calls[i + count]);
  // The last network's variable holds what the second binding wrote for it.
  EXPECT_EQ(Ethernet_Index, static_cast<int32_t>(count) + 24);
  // Initialisation was given the second host's context and table, so the fixture's own host must
  // see nothing.
  EXPECT_TRUE(host.calls().empty());
}

}  // namespace

// Diagnostic job and network accessors, table-driven over every job and network, and
// the edge cases of both Parts.
#include <cstring>

#include "tests/database/database_fixture.h"
#include "vexlo/entry_points.h"

namespace {

struct JobCase {
  const char* identifier;
  int32_t position;
  ObjectIndex* variable;
  int32_t (*getInt[7])();  // codes 36, 37, 38, 39, 41, 42, 43
  double (*getDouble40)();
  int32_t (*request[3])();  // codes 44, 45, 46
};
struct NetworkCase {
  const char* identifier;
  int32_t position;
  ObjectIndex* variable;
  int32_t (*request16)();
  int32_t (*request21)(void*);
};

#define VEXLO_VA_KIND_1(identifier, position)
#define VEXLO_VA_KIND_2(identifier, position)
#define VEXLO_VA_KIND_3(identifier, position)
#define VEXLO_VA_KIND_6(identifier, position)                                                      \
  jobs.push_back(JobCase{                                                                          \
      #identifier,                                                                                 \
      position,                                                                                    \
      &identifier##_Index,                                                                         \
      {identifier##_GetInt36, identifier##_GetInt37, identifier##_GetInt38, identifier##_GetInt39, \
       identifier##_GetInt41, identifier##_GetInt42, identifier##_GetInt43},                       \
      identifier##_GetDouble40,                                                                    \
      {identifier##_Request44, identifier##_Request45, identifier##_Request46}});
#define VEXLO_VA_KIND_0(identifier, position)                                \
  networks.push_back(NetworkCase{#identifier, position, &identifier##_Index, \
                                 identifier##_Request16, identifier##_Request21});

struct Cases {
  std::vector<JobCase> jobs;
  std::vector<NetworkCase> networks;
};

const Cases& cases() {
  static const Cases all = [] {
    std::vector<JobCase> jobs;
    std::vector<NetworkCase> networks;
#define VEXLO_CATALOGUE_ENTRY(kind, position, identifier, name, signalCount, dataCapacity, widths) \
  VEXLO_VA_KIND_##kind(identifier, position)
#include "vexlo/catalogue_entries.inc"
#undef VEXLO_CATALOGUE_ENTRY
    return Cases{jobs, networks};
  }();
  return all;
}

using ValueAccessorsTest = DatabaseTest;

TEST_F(ValueAccessorsTest, EveryJobAccessorSendsItsCodeWithTheJobsIndex) {
  ASSERT_EQ(cases().jobs.size(), 8u);
  const int32_t intCodes[7] = {36, 37, 38, 39, 41, 42, 43};
  const int32_t requestCodes[3] = {44, 45, 46};
  host.onValueAccess = [](int32_t code, uint32_t index, void* buffer) -> int32_t {
    if (code == 40) {
      const double value = index + 0.25;
      std::memcpy(buffer, &value, sizeof value);
    } else if (code < 44) {
      const int32_t value = -(code * 1000 + static_cast<int32_t>(index));
      std::memcpy(buffer, &value, sizeof value);
    }
    return code * 10;  // the service's own result
  };
  for (const auto& job : cases().jobs) {
    SCOPED_TRACE(job.identifier);
    *job.variable = 0x70000 + job.position + 100;  // low 16 bits: position + 100
    const int64_t index = job.position + 100;
    host.clear();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(job.getInt[i](), -(intCodes[i] * 1000 + index));
    EXPECT_EQ(job.getDouble40(), index + 0.25);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(job.request[i](), requestCodes[i] * 10);
    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 11u);
    const int32_t order[11] = {36, 37, 38, 39, 41, 42, 43, 40, 44, 45, 46};
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(calls[i].integers, (std::vector<int64_t>{order[i], index}));
      EXPECT_EQ(calls[i].pointerWasNull, order[i] >= 44);
      EXPECT_EQ(calls[i].context, host.context());
    }
  }
}

TEST_F(ValueAccessorsTest, GetDouble40ReturnsTheDoubleTheHostWrote) {
  host.findIndices = {{u"DG_Read_Data_By_Identifier_1098", 321}};
  KPXVexloExtensionInit(host.context(), &host.table);
  host.clear();
  host.onValueAccess = [](int32_t, uint32_t, void* buffer) {
    *static_cast<double*>(buffer) = -6.125;
    return 0;
  };
  EXPECT_EQ(DG_Read_Data_By_Identifier_1098_GetDouble40(), -6.125);
  EXPECT_EQ(host.calls().at(0).integers, (std::vector<int64_t>{40, 321}));
}

TEST_F(ValueAccessorsTest, Request45SendsANullBufferAndReturnsTheServicesResult) {
  host.onValueAccess = [](int32_t, uint32_t, void*) { return -12345; };
  EXPECT_EQ(DG__2E_Write_Data_By_Identifier_djn6_Request45(), -12345);
  const auto call = host.calls().at(0);
  EXPECT_EQ(call.integers, (std::vector<int64_t>{45, 7}));
  EXPECT_TRUE(call.pointerWasNull);
}

TEST_F(ValueAccessorsTest, BeforeInitialisationJob5AddressesIndex5) {
  DG__27_Security_Access_GetInt36();
  DG__27_Security_Access_Request46();
  EXPECT_EQ(host.calls().at(0).integers, (std::vector<int64_t>{36, 5}));
  EXPECT_EQ(host.calls().at(1).integers, (std::vector<int64_t>{46, 5}));
}

TEST_F(ValueAccessorsTest, AnUnwrittenBufferReadsAsZero) {
  host.onValueAccess = [](int32_t, uint32_t, void*) { return 1; };
  EXPECT_EQ(DG__27_Security_Access_GetInt43(), 0);
  EXPECT_EQ(DG__27_Security_Access_GetDouble40(), 0.0);
}

TEST_F(ValueAccessorsTest, EveryNetworkAccessorSendsItsCodeWithTheNetworksIndex) {
  ASSERT_EQ(cases().networks.size(), 25u);
  host.onValueAccess = [](int32_t code, uint32_t index, void*) {
    return static_cast<int32_t>(code * 1000 + index);
  };
  int target = 0;
  for (const auto& network : cases().networks) {
    SCOPED_TRACE(network.identifier);
    host.clear();
    EXPECT_EQ(network.request16(), 16000 + network.position);
    EXPECT_EQ(network.request21(&target), 21000 + network.position);
    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].integers, (std::vector<int64_t>{16, network.position}));
    EXPECT_TRUE(calls[0].pointerWasNull);
    EXPECT_EQ(calls[1].integers, (std::vector<int64_t>{21, network.position}));
    EXPECT_EQ(calls[1].pointer, &target);
  }
}

TEST_F(ValueAccessorsTest, NetworkEdgeCasesOfPart35) {
  host.findIndices = {{u"HS CAN", 40}, {u"HS CAN2 (Velmo 3G)", 41}};
  KPXVexloExtensionInit(host.context(), &host.table);
  host.clear();
  host.onValueAccess = [](int32_t, uint32_t, void*) { return -77; };
  EXPECT_EQ(HS_CAN_Request16(), -77);
  char area[4];
  EXPECT_EQ(HS_CAN2__Velmo_3G__Request21(area), -77);
  EXPECT_EQ(HS_CAN2__Velmo_3G__Request21(nullptr), -77);
  const auto calls = host.calls();
  EXPECT_EQ(calls[0].integers, (std::vector<int64_t>{16, 40}));
  EXPECT_TRUE(calls[0].pointerWasNull);
  EXPECT_EQ(calls[1].integers, (std::vector<int64_t>{21, 41}));
  EXPECT_EQ(calls[1].pointer, area);
  EXPECT_TRUE(calls[2].pointerWasNull);
  // Ethernet was not known to the host: still its position.
  Ethernet_Request16();
  EXPECT_EQ(host.calls().back().integers, (std::vector<int64_t>{16, 24}));
}

}  // namespace

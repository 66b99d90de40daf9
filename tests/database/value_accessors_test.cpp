// Diagnostic job and network accessors, table-driven over every job and network, and their edge
// cases.
#include <cstring>

#include "tests/database/database_fixture.h"
#include "vexlo/entry_points.h"

namespace {

// One row per diagnostic job. VEXLO_VA_KIND_6 fills it by position, so the fields here and the
// values in that macro must keep the same order. The row holds the address of the job's index
// variable, not its value, which lets a test write a new index and see the accessors follow it.
struct JobCase {
  const char* identifier;
  int32_t position;
  ObjectIndex* variable;
  // Code 40 is left out because its accessor returns a double and has its own field. Entry i pairs
  // with intCodes[i] in the test below.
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

// The catalogue list also holds kinds that these tests do not cover. They need an empty macro,
// since VEXLO_VA_KIND_##kind has to name an existing macro for every entry in the list.
#define VEXLO_VA_KIND_1(identifier, position)
#define VEXLO_VA_KIND_2(identifier, position)
#define VEXLO_VA_KIND_3(identifier, position)
// Appends to a vector that must be called jobs at the place of expansion, as it is inside cases().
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

// Built on the first call and shared by the tests after that. The rows hold addresses and function
// pointers only, so they stay right when initialisation or a test changes an index.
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
  // Each answer is computed from the code and the index, so an accessor wired to the wrong code or
  // job gives a wrong number. Code 36 with index 103 writes -36103, while the call itself returns
  // 360.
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
    // The upper half of the variable must not reach the host. At position 3 the variable holds
    // 0x70067 and the host is expected to see 0x67, which is 103.
    const int32_t index = job.position + 100;
    host.clear();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(job.getInt[i](), -(intCodes[i] * 1000 + index));
    // A quarter is exact in binary, so comparing doubles for equality is sound here.
    EXPECT_EQ(job.getDouble40(), index + 0.25);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(job.request[i](), requestCodes[i] * 10);
    // Eleven calls and no other host service. The assertion is fatal because the loop below
    // indexes calls up to 10.
    ASSERT_EQ(host.entries(), std::vector<std::string>(11, "hostValueAccess"));
    const auto calls = host.callsTo<ValueAccessCall>();
    // The order in which the loops above ran: the seven integer getters first, then code 40, then
    // the three requests. It is not numeric order.
    const int32_t order[11] = {36, 37, 38, 39, 41, 42, 43, 40, 44, 45, 46};
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(calls[i].code, order[i]);
      EXPECT_EQ(calls[i].index, static_cast<uint32_t>(index));
      // The getters for codes below 44 hand the host a buffer to fill. The requests from 44 on
      // send null and return the host's result instead.
      EXPECT_EQ(calls[i].buffer == nullptr, order[i] >= 44);
      EXPECT_EQ(calls[i].context, host.context());
    }
  }
}

TEST_F(ValueAccessorsTest, GetDouble40ReturnsTheDoubleTheHostWrote) {
  // Initialisation looks the object up by this name and binds it to 321, so the accessor must send
  // 321 and no longer its catalogue position.
  host.findIndices = {{u"DG_Read_Data_By_Identifier_1098", 321}};
  KPXVexloExtensionInit(host.context(), &host.table);
  // Drops the calls recorded during initialisation, so that entries() below holds the accessor's
  // call alone.
  host.clear();
  host.onValueAccess = [](int32_t, uint32_t, void* buffer) {
    *static_cast<double*>(buffer) = -6.125;
    // The host's result of 0 differs from the value in the buffer, which shows that the getter
    // returns the buffer.
    return 0;
  };
  EXPECT_EQ(DG_Read_Data_By_Identifier_1098_GetDouble40(), -6.125);
  ASSERT_EQ(host.entries(), std::vector<std::string>{"hostValueAccess"});
  const auto call = host.callsTo<ValueAccessCall>().at(0);
  EXPECT_EQ(call.code, 40);
  EXPECT_EQ(call.index, 321u);
}

TEST_F(ValueAccessorsTest, Request45SendsANullBufferAndReturnsTheServicesResult) {
  host.onValueAccess = [](int32_t, uint32_t, void*) { return -12345; };
  EXPECT_EQ(DG__2E_Write_Data_By_Identifier_djn6_Request45(), -12345);
  ASSERT_EQ(host.entries(), std::vector<std::string>{"hostValueAccess"});
  const auto call = host.callsTo<ValueAccessCall>().at(0);
  EXPECT_EQ(call.code, 45);
  // This test binds no index, so the job sends the one it starts with, its position 7.
  EXPECT_EQ(call.index, 7u);
  EXPECT_EQ(call.buffer, nullptr);
}

TEST_F(ValueAccessorsTest, BeforeInitialisationJob5AddressesIndex5) {
  DG__27_Security_Access_GetInt36();
  DG__27_Security_Access_Request46();
  const auto calls = host.callsTo<ValueAccessCall>();
  ASSERT_EQ(host.entries().size(), 2u);
  EXPECT_EQ(calls.at(0).code, 36);
  EXPECT_EQ(calls.at(0).index, 5u);
  EXPECT_EQ(calls.at(1).code, 46);
  EXPECT_EQ(calls.at(1).index, 5u);
}

TEST_F(ValueAccessorsTest, AnUnwrittenBufferReadsAsZero) {
  // The host reports 1 but writes nothing. The getters must therefore clear their buffer before
  // the call: without that they would return stack leftovers, and if they returned the host's
  // result they would give 1.
  host.onValueAccess = [](int32_t, uint32_t, void*) { return 1; };
  EXPECT_EQ(DG__27_Security_Access_GetInt43(), 0);
  EXPECT_EQ(DG__27_Security_Access_GetDouble40(), 0.0);
}

TEST_F(ValueAccessorsTest, EveryNetworkAccessorSendsItsCodeWithTheNetworksIndex) {
  ASSERT_EQ(cases().networks.size(), 25u);
  host.onValueAccess = [](int32_t code, uint32_t index, void*) {
    // The sum is unsigned because index is, and is cast back to the result type. Code 16 at
    // position 24 gives 16024.
    return static_cast<int32_t>(code * 1000 + index);
  };
  int target = 0;
  for (const auto& network : cases().networks) {
    SCOPED_TRACE(network.identifier);
    host.clear();
    EXPECT_EQ(network.request16(), 16000 + network.position);
    EXPECT_EQ(network.request21(&target), 21000 + network.position);
    ASSERT_EQ(host.entries(), std::vector<std::string>(2, "hostValueAccess"));
    const auto calls = host.callsTo<ValueAccessCall>();
    const uint32_t index = static_cast<uint32_t>(network.position);
    EXPECT_EQ(calls[0].code, 16);
    EXPECT_EQ(calls[0].index, index);
    EXPECT_EQ(calls[0].buffer, nullptr);
    EXPECT_EQ(calls[1].code, 21);
    EXPECT_EQ(calls[1].index, index);
    // Request21 hands on the caller's pointer unchanged, whereas Request16 takes no argument and
    // sends null.
    EXPECT_EQ(calls[1].buffer, &target);
  }
}

TEST_F(ValueAccessorsTest, NetworkAccessorsPassTheBoundIndexAndTheHostsResult) {
  // The host knows only these two networks, so one run covers both bound and unbound indices.
  host.findIndices = {{u"HS CAN", 40}, {u"HS CAN2 (Velmo 3G)", 41}};
  KPXVexloExtensionInit(host.context(), &host.table);
  host.clear();
  host.onValueAccess = [](int32_t, uint32_t, void*) { return -77; };
  EXPECT_EQ(HS_CAN_Request16(), -77);
  char area[4];
  EXPECT_EQ(HS_CAN2__Velmo_3G__Request21(area), -77);
  // A null area is no reason to skip the call: it still reaches the host, as null, and the host's
  // result comes back.
  EXPECT_EQ(HS_CAN2__Velmo_3G__Request21(nullptr), -77);
  const auto calls = host.callsTo<ValueAccessCall>();
  ASSERT_EQ(host.entries(), std::vector<std::string>(3, "hostValueAccess"));
  EXPECT_EQ(calls[0].code, 16);
  EXPECT_EQ(calls[0].index, 40u);
  EXPECT_EQ(calls[0].buffer, nullptr);
  EXPECT_EQ(calls[1].code, 21);
  EXPECT_EQ(calls[1].index, 41u);
  EXPECT_EQ(calls[1].buffer, area);
  EXPECT_EQ(calls[2].buffer, nullptr);
  // Ethernet was not known to the host: still its position.
  Ethernet_Request16();
  // Asked for again because calls above is a copy taken before this fourth call.
  const auto ethernet = host.callsTo<ValueAccessCall>().back();
  ASSERT_EQ(host.entries().size(), 4u);
  EXPECT_EQ(ethernet.code, 16);
  EXPECT_EQ(ethernet.index, 24u);
}

}  // namespace

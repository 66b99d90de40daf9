// The identifiers that carry diagnostic messages as ISO 15765-2 segments, and who answers whom.
#pragma once

#include <cstdint>
#include <vector>

// A diagnostic identifier that a project database declares, with the identifier of its flow
// control when the database pairs it with one.
struct DiagnosticId {
  uint32_t id = 0;
  bool extended = false;
  bool hasPartner = false;
  uint32_t partner = 0;
};

// A network's diagnostic identifiers: those of its database, or, when it declares none, the OBD
// requests and responses 0x7E0 to 0x7EF (11-bit).
struct DiagnosticIds {
  std::vector<DiagnosticId> declared;
};

bool isDiagnosticId(const DiagnosticIds& ids, uint32_t id, bool extended);

// The identifier that sends the flow control for a message on `id`: by default a request on
// 0x7E0 + n is answered on 0x7E8 + n and the other way round. False when `id` is no diagnostic
// identifier or has no partner.
bool flowControlIdOf(const DiagnosticIds& ids, uint32_t id, bool extended, uint32_t& partner);

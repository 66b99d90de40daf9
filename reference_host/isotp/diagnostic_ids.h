// The identifiers that carry diagnostic messages as ISO 15765-2 segments, and who answers whom.
#pragma once

#include <cstdint>

// True for the diagnostic identifiers: 0x7E0 to 0x7EF (11-bit), the OBD requests and responses,
// which the project defines no others in place of.
bool isDiagnosticId(uint32_t id, bool extended);

// The identifier that sends the flow control for a message on `id`: a request on 0x7E0 + n is
// answered on 0x7E8 + n and the other way round. False when `id` is no diagnostic identifier.
bool flowControlIdOf(uint32_t id, bool extended, uint32_t& partner);

// The module's records held against the project's database messages, so that a module built from
// one database and run with another says so rather than reading one signal as another.
//
// What a host can know of a module's records: the names it binds (hostFindObject, in the order of
// its catalogue), and at each load the data capacity and the number of signal slots of the record
// (hostObjectInit). So the records are checked twice:
//  - at initialisation, once the module has bound its objects, when it asked for exactly the names
//    of this host's catalogue in its order: it was built from that catalogue, whose slot widths and
//    data capacities (and, where the catalogue describes its messages, signal names and
//    identifiers) are those of its records. Every bound database message that differs from the
//    project's (a --database file's) is told in one note, which names the message and what
//    differs;
//  - at the first load of each database message that initialisation did not check (a module of
//    another catalogue): its record's slot count and data capacity against the project's message.
#pragma once

#include <cstdint>

#include "core/host_core.h"

// After the module's binding; called with the host's lock held.
void checkBoundRecords(HostCore& core);
// At a load (`entry` is the host entry): `slots` signal slots, `capacity` data bytes. Called with
// the host's lock held.
void checkLoadedRecord(HostCore& core, const char* entry, HostObject& message, int32_t capacity,
                       int32_t slots);

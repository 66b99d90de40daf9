// A host that records every call the module makes through the 24 table entries, with the
// arguments decoded into the entry's own struct (host_calls.h), and answers as each test scripts
// it. The HostContext handed to the module is
// the double's own address, so several doubles may exist side by side.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/host_calls.h"
#include "vexlo/host_table.h"

struct HostDouble {
  HostDouble();
  HostDouble(const HostDouble&) = delete;
  HostDouble& operator=(const HostDouble&) = delete;

  HostFunctionTable table;  // all 24 entries filled
  HostContext context() { return this; }

  // Scripted answers; each may be left empty. Defaults: results 0, nothing written.
  std::function<int32_t(int32_t code, uint32_t index, void* buffer)> onValueAccess;
  std::function<int32_t(int32_t network, uint32_t id, int32_t length, uint32_t flags,
                        const uint8_t* data)>
      onTransmitMessage;
  std::function<int32_t(const VexloWChar* command, VexloWChar* response, int32_t capacity)>
      onCommand;
  std::function<int32_t(int32_t kind, uint32_t index, const uint8_t* data, int32_t length,
                        int32_t network, const void* values, int32_t count)>
      onObjectTransmit;  // both the physical and the raw entry
  // Default find: writes findIndices[name] when present, else leaves the variable alone.
  std::function<void(int32_t kind, const VexloWChar* name, ObjectIndex* index)> onFindObject;
  std::function<int32_t(const VexloWChar* window, const VexloWChar* panel)> onWindowPanel;
  std::function<void(int32_t kind, uint32_t index, void* hostBlock, int32_t* network,
                     int32_t* dataLength, int32_t capacity, void* hostExtra, uint32_t* id,
                     uint32_t* flags, uint8_t* data, double* values, int32_t valueCapacity,
                     int32_t* countWritten, int64_t* hostValue64, int32_t* hostValue32)>
      onObjectInit;
  std::function<void(int32_t kind, uint32_t index, uint64_t* raws, int32_t capacity,
                     int32_t* countWritten)>
      onObjectRawValues;
  std::function<int32_t(uint32_t id, int32_t secondKey, VexloWChar* buffer, int32_t capacity)>
      onMessageName;
  std::function<int32_t(const VexloWChar* panel, const VexloWChar* tag, int32_t kind,
                        const void* value)>
      onPanelControl;
  std::function<int32_t(int32_t kind, uint32_t index, const void* values, int32_t count,
                        uint8_t* data, int32_t length)>
      onObjectEncode;  // both the physical and the raw entry
  std::vector<std::pair<std::u16string, ObjectIndex>> findIndices;
  // Runs for every call as it is recorded, under the double's lock, so in the calls' order.
  std::function<void(const RecordedCall& call)> onRecord;

  // Everything recorded so far, in call order; thread-safe.
  std::vector<RecordedCall> calls() const;
  // The calls of one entry, in order, e.g. callsTo<PrintCall>().
  template <typename Call>
  std::vector<Call> callsTo() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Call> matching;
    for (const auto& call : calls_) {
      if (const Call* match = std::get_if<Call>(&call)) matching.push_back(*match);
    }
    return matching;
  }
  // The entry names of all calls, in order.
  std::vector<std::string> entries() const;
  // The printed texts, concatenated, as UTF-8.
  std::string printed() const;
  void clear();

  // Used by the entry trampolines.
  void record(RecordedCall call);

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedCall> calls_;
};

// UTF-16 <-> UTF-8 for assertions.
std::u16string toU16(const VexloWChar* text);
std::u16string toU16(const VexloWChar* text, size_t units);
std::u16string u16(const char* utf8);
std::string utf8(const std::u16string& text);
// Copies UTF-16 text into a module-side buffer, terminated.
void copyWide(VexloWChar* out, const std::u16string& text);

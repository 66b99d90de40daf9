// A host that records every call the module makes through the 24 table entries, with the
// arguments decoded, and answers as each test scripts it. The HostContext handed to the module is
// the double's own address, so several doubles may exist side by side.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "vexlo/host_table.h"

struct HostCall {
  std::string entry;               // e.g. "hostValueAccess", "hostEntry2C"
  HostContext context = nullptr;   // as the module passed it
  std::vector<int64_t> integers;   // integer arguments, in order
  std::vector<std::u16string> texts;  // UTF-16 text arguments, in order
  std::vector<uint8_t> data;       // data bytes passed, as many as the call's data length
  std::vector<double> values;      // physical values passed (count taken from the call)
  std::vector<uint64_t> rawValues; // raw values passed (count taken from the call)
  const void* pointer = nullptr;   // the buffer / value / data pointer exactly as passed
  bool pointerWasNull = false;     // the value array pointer was null
};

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

  // Everything recorded so far, in call order; thread-safe.
  std::vector<HostCall> calls() const;
  std::vector<HostCall> callsTo(const std::string& entry) const;
  // The printed texts, concatenated, as UTF-8.
  std::string printed() const;
  void clear();

  // Used by the entry trampolines.
  void record(HostCall call);

 private:
  mutable std::mutex mutex_;
  std::vector<HostCall> calls_;
};

// UTF-16 <-> UTF-8 for assertions.
std::u16string toU16(const VexloWChar* text);
std::u16string toU16(const VexloWChar* text, size_t units);
std::u16string u16(const char* utf8);
std::string utf8(const std::u16string& text);
// Copies UTF-16 text into a module-side buffer, terminated.
void copyWide(VexloWChar* out, const std::u16string& text);

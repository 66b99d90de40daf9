// A project database file: networks, their messages and signals, as database/convert_database.py
// writes them (docs/project-database.md). Read whole and checked before the module is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct DatabaseSignal {
  // What decoding reads for every frame comes first, so that it shares a cache line or two.
  int length = 0;  // 1 to 64 bits
  bool motorola = false;
  bool isSigned = false;
  bool isFloat = false;  // IEEE single (32 bits) or double (64 bits)
  // The scaled integer raw x factorUnits + offsetUnits stays within 2^53 for every raw value of
  // the signal's width: one division gives the physical value, without overflow checks.
  bool smallExactScaling = false;
  // Within the frame's first 8 bytes the signal is read from one 64-bit word, little-endian for
  // Intel, byte-swapped for Motorola: (word >> wordShift) & lengthMask.
  bool inFirstWord = false;
  int wordShift = 0;
  uint64_t lengthMask = 0;
  // A signed integer signal's sign bit, else 0: (bits ^ signBit) - signBit sign-extends.
  uint64_t signBit = 0;
  // physical = (raw * factorUnits + offsetUnits) / divisor, exact when the decimal texts allow it.
  bool exactScaling = false;
  int64_t factorUnits = 1;
  int64_t offsetUnits = 0;
  double divisor = 1;
  // Where the bits lie: a window of up to 9 bytes from firstByte. Intel: the lowest bit's place in
  // the first byte. Motorola: the place of the signal's last bit in the window, counted from the
  // first byte's most significant bit.
  int firstByte = 0;
  int windowBit = 0;

  std::string name;
  int startBit = 0;  // bit 0 = least significant bit of byte 0; Motorola: the most significant bit
  std::string factorText = "1";
  std::string offsetText = "0";
  double factor = 1;
  double offset = 0;
  double minimum = 0;
  double maximum = 0;
  std::string unit;
  std::vector<std::pair<int64_t, std::string>> valueNames;  // by raw value
  bool isMultiplexer = false;
  int multiplexer = -1;  // the signal that selects this one, or -1
  // With extended multiplexing: the multiplexers of the same parent before this one, of which none
  // may be followed for this one to be.
  std::vector<int> earlierSiblings;
  std::vector<std::pair<int64_t, int64_t>> multiplexerValues;  // inclusive ranges
};

struct DatabaseMessage {
  std::string name;
  uint32_t id = 0;
  bool extended = false;
  bool fd = false;
  int length = 0;
  int cycleTime = 0;
  std::string sender;
  // Of multiplexers that share a parent (or have none), only the first that is selected is
  // followed, as canmatrix decodes extended multiplexing.
  bool extendedMultiplexing = false;
  // A diagnostic message travels as ISO 15765-2 segments; its flow control comes on
  // flowControlId, when the database pairs it with one.
  enum DiagnosticRole { kNotDiagnostic, kDiagnosticRequest, kDiagnosticResponse };
  DiagnosticRole diagnostic = kNotDiagnostic;
  bool hasFlowControlId = false;
  uint32_t flowControlId = 0;
  std::vector<DatabaseSignal> signals;
  std::vector<int> decodeOrder;  // every multiplexer before the signals it selects
  bool multiplexed = false;      // some signal depends on a multiplexer
  bool inFirstWord = false;      // every signal lies in the first 8 bytes
  // In the first 8 bytes, not multiplexed, every signal with smallExactScaling: most messages of
  // classic CAN, decoded from one word by a loop that calls nothing.
  bool plainDecoding = false;
};

struct DatabaseNetwork {
  std::string name;          // the host network it is bound to
  std::string databaseName;  // the database's own name for it
  std::string source;        // the file it was converted from
  std::string file;          // the project database file it was read from
  std::vector<DatabaseMessage> messages;
};

struct ProjectFile {
  std::vector<DatabaseNetwork> networks;
};

enum { kDatabaseMaxLength = 64, kDatabaseMaxSignals = 1024 };

// A signal of the plainest layout: Intel byte order, unsigned, factor 1, offset 0, the range of its
// width. The host describes the signals of the messages its catalogue invents so.
DatabaseSignal plainDatabaseSignal(const std::string& name, int startBit, int length);
// What decoding needs of a message whose signals are complete: the order in which they are decoded
// and how. False when its multiplexers select each other.
bool finishDatabaseMessage(DatabaseMessage& message);

// False with one line naming `name` and the item in `error`.
bool parseProjectFile(const std::string& text, const std::string& name, ProjectFile& file,
                      std::string& error);
bool readProjectFile(const std::string& path, ProjectFile& file, std::string& error);

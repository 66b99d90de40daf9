/*
 * Reads and writes BLF logs in blocks, as a stream within a stream: the file is a run of objects,
 * and its container objects hold, stored or deflated, the bytes of the frame objects. For reading,
 * stepFile moves a state machine over the input and fills `inner`, from which takeFrame cuts the
 * frame objects; another source may fill that buffer instead. A call that runs short of input
 * leaves the state ready for the next one. For writing, objects gather in `pending` and go in
 * containers to `output`; finishBlfWriter must run before the final blfFileHeader, whose sizes it
 * completes.
 */
#include "logs/blf.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "logs/adler32.h"
#include "logs/log_text.h"

struct BlfInflater {
  // Zeroed, so that zlib finds null allocator pointers and uses its own allocation.
  z_stream stream{};
  bool ready = false;
  // inflateEnd runs only for a stream that inflateInit2 accepted; `ready` records that.
  ~BlfInflater() {
    if (ready) inflateEnd(&stream);
  }
};

// Defined here and not in the header because deleting the inflater needs the complete BlfInflater,
// which is known only from this point on.
BlfReader::BlfReader() = default;
BlfReader::~BlfReader() = default;
BlfWriter::BlfWriter() = default;
BlfWriter::~BlfWriter() = default;

namespace {
const uint32_t kExtendedBit = 0x80000000u;
const uint8_t kMessageTransmitted = 0x01;
const uint8_t kMessageRemote = 0x80;
const uint8_t kFdMessageFd = 0x1, kFdMessageBitrateSwitch = 0x2, kFdMessageErrorState = 0x4;
const uint32_t kFd64Remote = 0x10, kFd64Fd = 0x1000, kFd64BitrateSwitch = 0x2000,
               kFd64ErrorState = 0x4000;
const uint8_t kFd64TransmitRequest = 2;  // the direction byte: 0 Rx, 1 Tx, 2 a request to send
const uint32_t kTimeTenMicros = 1, kTimeNanos = 2;
// The container's method field; stepObjectHeader refuses other values before it takes the
// container's header.
const uint16_t kMethodStored = 0, kMethodDeflate = 2;

// The fixed part of the header: signature, its size, versions, sizes, counts and two times.
const size_t kFileHeaderFields = 72;
// Signature 4, header size 4, versions 8, file size 8, uncompressed size 8 and two counts of 4
// come first: 40 bytes. Two times of 16 bytes then end the fixed part at 72.
const size_t kFileHeaderStartTime = 40;

// Built byte by byte, so neither the host's byte order nor the alignment of `p` matters; the
// objects begin at any offset.
uint16_t le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
  // 24 would not fit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t le64(const uint8_t* p) {
  return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32;
}

void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
void put64(std::vector<uint8_t>& out, uint64_t value) {
  put32(out, static_cast<uint32_t>(value));
  put32(out, static_cast<uint32_t>(value >> 32));
}
void putZeros(std::vector<uint8_t>& out, size_t count) {
  out.insert(out.end(), count, 0);
}

const uint8_t* inputBytes(const BlfReader& reader) {
  return reinterpret_cast<const uint8_t*>(inputAt(reader.input));
}

std::string containerName(const BlfReader& reader) {
  return "container " + std::to_string(reader.containers) + " at byte " +
         std::to_string(reader.containerAt);
}

// The object last begun, by its number and its offset in the stream of objects, and the
// container that holds its first byte while that is known.
std::string objectName(const BlfReader& reader) {
  std::string name = "object " + std::to_string(reader.objectNumber) + " at byte " +
                     std::to_string(reader.objectAt) + " of the objects";
  // `marks` is a ring that keeps the newest containers, so no more than its size are still known,
  // whatever markCount has reached.
  size_t known = std::min(reader.markCount, reader.marks.size());
  // From the newest mark back, the first one that does not begin after the object holds its first
  // byte. With marks at 0 and 1050, an object at 1040 belongs to the container at 0 even if it
  // runs on into the next.
  for (size_t i = 0; i < known; ++i) {
    const BlfReader::ContainerMark& mark =
        reader.marks[(reader.markCount - 1 - i) % reader.marks.size()];
    if (mark.streamAt <= reader.objectAt) {
      return name + " (container " + std::to_string(mark.number) + " at byte " +
             std::to_string(mark.fileAt) + ")";
    }
  }
  // The object's container has already left the ring, so the name goes without it.
  return name;
}

// SYSTEMTIME: year, month, weekday, day, hour, minute, second, milliseconds.
CaptureStart startOf(const uint8_t* time) {
  CaptureStart start;
  // The weekday at byte 4 is passed over, since the date alone fixes the day. Milliseconds of 1000
  // or more make the time unknown, even where the conversion accepts them.
  start.known =
      localEpochMicros(le16(time), le16(time + 2), le16(time + 6), le16(time + 8), le16(time + 10),
                       le16(time + 12), le16(time + 14) * 1000, start.epochMicros) &&
      le16(time + 14) < 1000;
  return start;
}

// Writes 16 bytes in either case, so the fields after it stay in place; an unknown time is all
// zeros. Microseconds are cut to milliseconds: 1999 gives 1.
void putSystemTime(std::vector<uint8_t>& out, bool known, int64_t epochMicros) {
  LocalTime t{};
  if (!known || !localTimeOf(epochMicros, t)) {
    putZeros(out, 16);
    return;
  }
  for (int value :
       {t.year, t.month, t.weekday, t.day, t.hour, t.minute, t.second, t.micros / 1000}) {
    put16(out, static_cast<uint32_t>(value));
  }
}

// kStepped means progress, so the caller steps again. kStepNeedInput and kInnerFull leave the
// stage as it is, and the same step runs again once there is input or room.
enum Step { kStepped, kStepNeedInput, kStepEnd, kStepFault, kInnerFull };

Step stepFileHeader(BlfReader& reader, std::string& fault) {
  size_t available = inputAvailable(reader.input);
  // Nothing is taken until the whole fixed part is there, so a header split between blocks is read
  // afresh from its first byte on the next call.
  if (available < kFileHeaderFields) {
    if (!reader.input.ended) return kStepNeedInput;
    fault = available == 0 ? "empty file: no BLF header" : "the file ends inside its header";
    return kStepFault;
  }
  const uint8_t* at = inputBytes(reader);
  if (std::memcmp(at, "LOGG", 4) != 0) {
    fault = "not a BLF file: it does not begin with 'LOGG'";
    return kStepFault;
  }
  uint32_t headerSize = le32(at + 4);
  if (headerSize < kFileHeaderFields) {
    fault = "the file header's size " + std::to_string(headerSize) + " is less than its fields";
    return kStepFault;
  }
  reader.start = startOf(at + kFileHeaderStartTime);
  inputTake(reader.input, kFileHeaderFields);
  // What the header has beyond the known fields is skipped: a size of 144 leaves 72 bytes. The
  // size was checked above, so the difference cannot wrap.
  reader.skipOuter = headerSize - kFileHeaderFields;
  reader.paddingAfter = 0;
  reader.stage = BlfReader::kSkipping;
  return kStepped;
}

Step stepObjectHeader(BlfReader& reader, std::string& fault) {
  size_t available = inputAvailable(reader.input);
  std::string where = "at byte " + std::to_string(reader.input.taken);
  if (available < kBlfObjectHeaderBase) {
    if (!reader.input.ended) return kStepNeedInput;
    // The file may end here, between two objects, and nowhere else without a fault, save inside
    // the padding that stepSkip lets go.
    if (available == 0) {
      reader.stage = BlfReader::kDone;
      return kStepEnd;
    }
    fault = "the file ends inside the header of the object " + where;
    return kStepFault;
  }
  const uint8_t* at = inputBytes(reader);
  if (std::memcmp(at, "LOBJ", 4) != 0) {
    fault = "no object " + where + ": 'LOBJ' expected";
    return kStepFault;
  }
  uint32_t headerSize = le16(at + 4);
  uint32_t objectSize = le32(at + 8);
  uint32_t type = le32(at + 12);
  // An object smaller than its own header would make the sizes computed below wrap, and the reader
  // would lose its place in the file.
  if (headerSize < kBlfObjectHeaderBase || objectSize < headerSize) {
    fault = "the object " + where + " has size " + std::to_string(objectSize) + ", header size " +
            std::to_string(headerSize);
    return kStepFault;
  }
  if (type != kBlfLogContainer) {
    // Objects outside containers are of no use to a reader of frames: python-can passes them too.
    ++reader.passedOver;
    // The object's header has not been taken yet, so the skip counts the whole object.
    reader.skipOuter = objectSize;
    // The padding is the remainder itself, not what is missing to a multiple of four: an object of
    // 49 bytes is followed by 1 byte, one of 51 by 3. The writer pads by the same rule.
    reader.paddingAfter = objectSize % 4;
    reader.stage = BlfReader::kSkipping;
    return kStepped;
  }
  std::string name = "container " + std::to_string(reader.containers + 1) + " " + where;
  if (headerSize > kBlfLongestObjectHeader || objectSize < headerSize + kBlfContainerHeader) {
    fault = name + ": size " + std::to_string(objectSize) + " and header size " +
            std::to_string(headerSize) + " leave no room for a container";
    return kStepFault;
  }
  // Up to here only the base header was sure to be in the block; the container's own fields lie
  // after the object's header, and the reads below need them all.
  if (available < headerSize + kBlfContainerHeader) {
    if (!reader.input.ended) return kStepNeedInput;
    fault = "the file ends inside the header of " + name;
    return kStepFault;
  }
  uint16_t method = le16(at + headerSize);
  if (method != kMethodStored && method != kMethodDeflate) {
    fault = name + ": compression method " + std::to_string(method) + " is not zlib's";
    return kStepFault;
  }
  ++reader.containers;
  reader.containerAt = reader.input.taken;
  // The mark's stream offset is that of the first byte this container will add: what the parser
  // has taken plus what still waits in `inner`. With 1000 taken and 50 waiting it is 1050.
  reader.marks[reader.markCount++ % reader.marks.size()] = {
      reader.innerTaken + (reader.innerEnd - reader.innerStart), reader.containerAt,
      reader.containers};
  reader.method = method;
  reader.expectedSize = le32(at + headerSize + 8);
  reader.producedSize = 0;
  reader.payloadLeft = objectSize - headerSize - kBlfContainerHeader;
  reader.paddingAfter = objectSize % 4;
  reader.streamEnded = false;
  reader.zlibHeaderRead = false;
  reader.zlibWrapHave = 0;
  // An Adler-32 starts at 1, not 0.
  reader.adler = 1;
  // One zlib stream serves all the containers. The reset drops the last one's window and state but
  // keeps the memory that inflateInit2 set up.
  if (method == kMethodDeflate) inflateReset(&reader.inflater->stream);
  inputTake(reader.input, headerSize + kBlfContainerHeader);
  reader.stage = BlfReader::kContainerPayload;
  return kStepped;
}

// The container's end: its padding follows.
Step finishContainer(BlfReader& reader, std::string& fault) {
  // Too much output is refused in stepPayload, so what is caught here is a container that gave
  // less than its header says.
  if (reader.producedSize != reader.expectedSize) {
    fault = containerName(reader) + ": " + std::to_string(reader.producedSize) +
            " bytes uncompressed, its header says " + std::to_string(reader.expectedSize);
    return kStepFault;
  }
  // The payload is used up, and only the padding set with the container's header is left for
  // stepSkip to pass.
  reader.skipOuter = 0;
  reader.stage = BlfReader::kSkipping;
  return kStepped;
}

// Up to `wanted` bytes of zlib's header or trailer from the payload; kStepped once they are
// there.
Step takeZlibWrap(BlfReader& reader, size_t wanted, std::string& fault) {
  // zlibWrapHave keeps the count between calls, because even two bytes may come in two blocks. The
  // payload's end limits the read too, so that it does not run into the next object.
  size_t n = static_cast<size_t>(std::min<unsigned long long>(
      std::min(wanted - reader.zlibWrapHave, inputAvailable(reader.input)), reader.payloadLeft));
  std::memcpy(reader.zlibWrap + reader.zlibWrapHave, inputBytes(reader), n);
  inputTake(reader.input, n);
  reader.payloadLeft -= n;
  reader.zlibWrapHave += n;
  if (reader.zlibWrapHave == wanted) return kStepped;
  // Asked before the input's end: a payload that is used up cannot be completed by more input.
  if (reader.payloadLeft == 0) {
    fault = containerName(reader) + ": its compressed data ends before zlib's stream does";
    return kStepFault;
  }
  if (!reader.input.ended) return kStepNeedInput;
  fault = "the file ends inside " + containerName(reader) + ", " +
          std::to_string(reader.payloadLeft) + " bytes short";
  return kStepFault;
}

// zlib's header: deflate with a window zlib can use, no preset dictionary, its check bits right.
Step stepZlibHeader(BlfReader& reader, std::string& fault) {
  Step step = takeZlibWrap(reader, 2, fault);
  if (step != kStepped) return step;
  unsigned method = reader.zlibWrap[0] & 0x0F;
  unsigned window = reader.zlibWrap[0] >> 4;
  bool dictionary = (reader.zlibWrap[1] & 0x20) != 0;
  // The two bytes, read as one big-endian number, must be a multiple of 31. For 0x78 0x9C that is
  // 30876 = 31 * 996, with method 8, window 7 (32 KB) and no dictionary bit.
  if ((reader.zlibWrap[0] << 8 | reader.zlibWrap[1]) % 31 != 0 || method != 8 || window > 7 ||
      dictionary) {
    fault = containerName(reader) + ": its compressed data is corrupted (zlib: incorrect header)";
    return kStepFault;
  }
  reader.zlibHeaderRead = true;
  // The trailer is gathered in the same buffer and has to start from its first byte.
  reader.zlibWrapHave = 0;
  return kStepped;
}

// zlib's trailer, the Adler-32 of what the payload gave, ends the payload.
Step stepZlibTrailer(BlfReader& reader, std::string& fault) {
  Step step = takeZlibWrap(reader, 4, fault);
  if (step != kStepped) return step;
  if (reader.payloadLeft > 0) {
    fault = containerName(reader) + ": zlib's stream ends " + std::to_string(reader.payloadLeft) +
            " bytes before the container does";
    return kStepFault;
  }
  // Big-endian, unlike the numbers of BLF itself, so le32 does not serve here.
  uint32_t sum = static_cast<uint32_t>(reader.zlibWrap[0]) << 24 |
                 static_cast<uint32_t>(reader.zlibWrap[1]) << 16 |
                 static_cast<uint32_t>(reader.zlibWrap[2]) << 8 | reader.zlibWrap[3];
  if (sum != reader.adler) {
    fault =
        containerName(reader) + ": its compressed data is corrupted (zlib: incorrect data check)";
    return kStepFault;
  }
  return finishContainer(reader, fault);
}

Step stepPayload(BlfReader& reader, std::string& fault) {
  bool deflated = reader.method == kMethodDeflate;
  // These three tests come before the one for room: zlib's header, its trailer and a container's
  // end need none, so a container that just fills `inner` can still be finished.
  if (deflated && !reader.zlibHeaderRead) return stepZlibHeader(reader, fault);
  if (deflated && reader.streamEnded) return stepZlibTrailer(reader, fault);
  if (!deflated && reader.payloadLeft == 0) return finishContainer(reader, fault);
  size_t room = reader.inner.size() - reader.innerEnd;
  if (room == 0) return kInnerFull;
  // Never more than the container says: what lies beyond it is refused, not read.
  unsigned long long allowed = reader.expectedSize - reader.producedSize;
  size_t available = inputAvailable(reader.input);
  size_t in = static_cast<size_t>(std::min<unsigned long long>(reader.payloadLeft, available));
  // With the payload used up (payloadLeft 0), a deflated container goes on, since zlib may still
  // owe output. With payload due but none in the block, the step waits or reports the cut file.
  if (in == 0 && reader.payloadLeft > 0) {
    if (!reader.input.ended) return kStepNeedInput;
    fault = "the file ends inside " + containerName(reader) + ", " +
            std::to_string(reader.payloadLeft) + " bytes short";
    return kStepFault;
  }
  std::string tooMuch = containerName(reader) + ": more than the " +
                        std::to_string(reader.expectedSize) +
                        " bytes uncompressed that its header says";
  size_t consumed = 0;
  size_t produced = 0;
  uint8_t* out = reader.inner.data() + reader.innerEnd;
  if (!deflated) {
    // Payload is left, or the container would have been finished above, so these bytes go beyond
    // the stated size.
    if (allowed == 0) {
      fault = tooMuch;
      return kStepFault;
    }
    consumed = produced =
        static_cast<size_t>(std::min<unsigned long long>(std::min(in, room), allowed));
    std::memcpy(out, inputBytes(reader), produced);
  } else {
    // Called with no input left too: zlib may hold output that the buffer had no room for. Once
    // the container's size is reached, one byte more is asked for, to find that there is none.
    uint8_t beyond = 0;
    bool atSize = allowed == 0;
    z_stream& stream = reader.inflater->stream;
    stream.next_in = const_cast<Bytef*>(inputBytes(reader));
    // zlib counts in uInt, so a step gives it at most 2^30 bytes; the rest stays in the input for
    // the next step.
    stream.avail_in = static_cast<uInt>(std::min<size_t>(in, 1u << 30));
    // At the stated size, output goes to a byte of its own, so that nothing reaches `inner` while
    // zlib reads on to the end of its stream.
    stream.next_out = atSize ? &beyond : out;
    // Limited by what the container may still give: with 100 bytes stated and 60 produced, at most
    // 40 are asked for, however much room there is. producedSize therefore stays within
    // expectedSize.
    stream.avail_out = atSize ? 1
                              : static_cast<uInt>(std::min<unsigned long long>(
                                    std::min<size_t>(room, 1u << 30), allowed));
    uInt inBefore = stream.avail_in, outBefore = stream.avail_out;
    int result = inflate(&stream, Z_NO_FLUSH);
    // zlib may stop before the end of its input, at the end of its stream for one; only what it
    // used is taken, so the trailer's bytes remain for stepZlibTrailer.
    consumed = inBefore - stream.avail_in;
    produced = outBefore - stream.avail_out;
    if (atSize && produced > 0) {
      fault = tooMuch;
      return kStepFault;
    }
    if (result == Z_STREAM_END) {
      reader.streamEnded = true;
    } else if (result == Z_BUF_ERROR && in == 0) {
      // No progress without more input, and the container has no more.
      fault = containerName(reader) + ": its compressed data ends before zlib's stream does";
    } else if (result != Z_OK) {
      fault = containerName(reader) + ": its compressed data is corrupted (zlib: " +
              (stream.msg != nullptr ? stream.msg : "no progress") + ")";
    }
  }
  // What zlib gave before it found a fault is kept, so that the frames before a fault are the
  // same however the file was cut into blocks.
  inputTake(reader.input, consumed);
  reader.payloadLeft -= consumed;
  // Raw inflate checks no sum, so it is carried on here over each piece and compared in
  // stepZlibTrailer.
  if (deflated) reader.adler = adler32Of(reader.adler, out, produced);
  reader.innerEnd += produced;
  reader.producedSize += produced;
  return fault.empty() ? kStepped : kStepFault;
}

Step stepSkip(BlfReader& reader, std::string& fault) {
  size_t available = inputAvailable(reader.input);
  // The object is passed in pieces as blocks come, so it may be far larger than the input buffer.
  // Unlike padding, bytes of the object itself must be there.
  if (reader.skipOuter > 0) {
    size_t n = static_cast<size_t>(std::min<unsigned long long>(reader.skipOuter, available));
    inputTake(reader.input, n);
    reader.skipOuter -= n;
    if (reader.skipOuter > 0) {
      if (!reader.input.ended) return kStepNeedInput;
      fault = "the file ends inside the object before byte " + std::to_string(reader.input.taken);
      return kStepFault;
    }
    available -= n;
  }
  // Padding that the file's end cuts off is no loss.
  size_t n = static_cast<size_t>(std::min<unsigned long long>(reader.paddingAfter, available));
  inputTake(reader.input, n);
  reader.paddingAfter -= n;
  if (reader.paddingAfter > 0 && !reader.input.ended) return kStepNeedInput;
  reader.paddingAfter = 0;
  reader.stage = BlfReader::kObjectHeader;
  return kStepped;
}

// One step of the stage the reader is in; the steps themselves choose the next stage. After kDone
// it gives kStepEnd however often it is called.
Step stepFile(BlfReader& reader, std::string& fault) {
  switch (reader.stage) {
    case BlfReader::kFileHeader:
      return stepFileHeader(reader, fault);
    case BlfReader::kObjectHeader:
      return stepObjectHeader(reader, fault);
    case BlfReader::kContainerPayload:
      return stepPayload(reader, fault);
    case BlfReader::kSkipping:
      return stepSkip(reader, fault);
    case BlfReader::kDone:
      break;
  }
  return kStepEnd;
}

// Moves what is left of the inner stream to the front and adds what the file gives, up to the
// buffer's end or the end of a container. A fault found after some bytes were added waits until
// they are taken.
BlfFill fillInner(BlfReader& reader) {
  if (!reader.laterFault.empty()) {
    reader.fault = reader.laterFault;
    return kBlfFillFault;
  }
  // The unread rest, such as the first half of an object, moves to the front, so the next
  // container's bytes join on to it. Pointers into `inner` taken before this call are stale
  // afterwards.
  if (reader.innerStart > 0) {
    std::memmove(reader.inner.data(), reader.inner.data() + reader.innerStart,
                 reader.innerEnd - reader.innerStart);
    reader.innerEnd -= reader.innerStart;
    reader.innerStart = 0;
  }
  size_t before = reader.innerEnd;
  for (;;) {
    // Stops between containers once there are bytes to parse. A run of small containers read in
    // one go could push the mark of a waiting object out of the ring before objectName needs it.
    if (reader.stage == BlfReader::kObjectHeader && reader.innerEnd > before) return kBlfFilled;
    std::string fault;
    Step step = stepFile(reader, fault);
    if (step == kStepped) continue;
    bool added = reader.innerEnd > before;
    switch (step) {
      case kStepFault:
        if (added) {
          reader.laterFault = fault;
          return kBlfFilled;
        }
        reader.fault = fault;
        return kBlfFillFault;
      case kInnerFull:
        return kBlfFilled;
      case kStepNeedInput:
        // Bytes already added go to the parser first; if they do not suffice, the next call adds
        // nothing and reports the need for input. The file's end is held back in the same way.
        return added ? kBlfFilled : kBlfFillNeedInput;
      default:
        return added ? kBlfFilled : kBlfFillEnd;
    }
  }
}

// The fixed part of each frame object after the object's header; its data follows it.
size_t fixedBody(uint32_t type) {
  switch (type) {
    case kBlfCanMessage:
    case kBlfCanMessage2:
      return 16;
    case kBlfCanFdMessage:
      return 20;
    case kBlfCanFdMessage64:
      return 40;
    case kBlfCanError:
      return 4;
    case kBlfCanErrorExt:
      return 32;
    case kBlfCanFdError64:
      return 1;
    default:
      return 0;
  }
}

// Only the two CAN FD objects have data behind the fixed part; a classic message's 8 bytes are
// already within its 16.
size_t dataAfterBody(uint32_t type) {
  return type == kBlfCanFdMessage || type == kBlfCanFdMessage64 ? kLoggedFrameMaxData : 0;
}

enum Parsed { kParsedFrame, kParsedNone, kParsedBad };

// One frame object, whole up to its data, at `at`: the frame, nothing (a request to send), or a
// reason why it cannot be read.
Parsed parseFrameObject(const uint8_t* at, uint32_t type, uint32_t headerSize, uint32_t objectSize,
                        LoggedFrame& frame, std::string& reason) {
  // Field by field: clearing the 64 data bytes too cost a fifth of the parsing.
  frame.id = 0;
  frame.channel = 0;
  frame.length = 0;
  frame.extended = frame.fd = frame.bitrateSwitch = frame.errorStateIndicator = false;
  frame.remote = frame.errorFrame = frame.transmitted = false;
  uint32_t timeFlags = le32(at + 16);
  uint64_t stamp = le64(at + 24);
  // Either unit, kept below 2^62 microseconds.
  const uint64_t kLatest = uint64_t(1) << 62;
  // Units of 10 microseconds are capped before the product, which could otherwise wrap. Any other
  // flag is read as nanoseconds, rounded half up: 1234500 gives 1235 microseconds, 1234499 gives
  // 1234.
  uint64_t micros = timeFlags == kTimeTenMicros ? std::min(stamp, kLatest / 10) * 10
                                                : stamp / 1000 + (stamp % 1000 >= 500 ? 1 : 0);
  frame.micros = static_cast<int64_t>(std::min(micros, kLatest));
  const uint8_t* body = at + headerSize;
  size_t room = objectSize - headerSize - fixedBody(type);  // for data
  // Bit 31 of the raw number marks an extended identifier and the low 29 bits are the identifier:
  // 0x80000123 is 0x123, extended.
  auto takeId = [&](uint32_t raw) {
    frame.extended = (raw & kExtendedBit) != 0;
    frame.id = raw & 0x1FFFFFFFu;
  };
  auto takeData = [&](const uint8_t* data, size_t length) {
    frame.length = static_cast<uint8_t>(length);
    std::memcpy(frame.data, data, length);
  };
  switch (type) {
    case kBlfCanMessage:
    case kBlfCanMessage2: {
      frame.channel = le16(body);
      frame.transmitted = (body[2] & kMessageTransmitted) != 0;
      frame.remote = (body[2] & kMessageRemote) != 0;
      takeId(le32(body + 4));
      // The byte is a DLC, which may go up to 15 in classic CAN while the data stays at 8 bytes.
      uint8_t length = std::min<uint8_t>(body[3], 8);
      // A remote frame asks for a length but carries no data, so the object's data bytes are
      // ignored.
      if (frame.remote) {
        frame.length = length;
      } else {
        takeData(body + 8, length);
      }
      return kParsedFrame;
    }
    case kBlfCanFdMessage: {
      frame.channel = le16(body);
      frame.transmitted = (body[2] & kMessageTransmitted) != 0;
      takeId(le32(body + 4));
      uint8_t fdFlags = body[13];
      uint8_t valid = body[14];
      frame.fd = (fdFlags & kFdMessageFd) != 0;
      frame.bitrateSwitch = (fdFlags & kFdMessageBitrateSwitch) != 0;
      frame.errorStateIndicator = (fdFlags & kFdMessageErrorState) != 0;
      // CAN FD has no remote frames, so the remote bit counts only where the FD bit is clear; this
      // object may hold a classic frame too.
      frame.remote = !frame.fd && (body[2] & kMessageRemote) != 0;
      if (frame.remote) {
        frame.length = std::min<uint8_t>(body[3], 8);
        return kParsedFrame;
      }
      // Two limits: what the frame's kind allows, and what the object has. An object of 64 bytes
      // with a header of 32 has 64 - 32 - 20 = 12 bytes for data, so a count of 16 is refused.
      if (valid > (frame.fd ? kLoggedFrameMaxData : 8) || valid > room) {
        reason = std::to_string(valid) + " data bytes do not fit the frame or the object";
        return kParsedBad;
      }
      takeData(body + 20, valid);
      return kParsedFrame;
    }
    case kBlfCanFdMessage64: {
      frame.channel = body[0];
      takeId(le32(body + 4));
      uint32_t flags = le32(body + 12);
      uint8_t valid = body[2];
      uint8_t direction = body[34];
      // Nothing has been on the bus yet, so there is no frame. The caller's frame is partly
      // overwritten by now, and takeFrame goes on to the next object.
      if (direction == kFd64TransmitRequest) return kParsedNone;
      frame.transmitted = direction == 1;
      frame.fd = (flags & kFd64Fd) != 0;
      frame.bitrateSwitch = (flags & kFd64BitrateSwitch) != 0;
      frame.errorStateIndicator = (flags & kFd64ErrorState) != 0;
      frame.remote = !frame.fd && (flags & kFd64Remote) != 0;
      if (frame.remote) {
        frame.length = std::min<uint8_t>(body[1], 8);
        return kParsedFrame;
      }
      if (valid > (frame.fd ? kLoggedFrameMaxData : 8) || valid > room) {
        reason = std::to_string(valid) + " data bytes do not fit the frame or the object";
        return kParsedBad;
      }
      takeData(body + 40, valid);
      return kParsedFrame;
    }
    case kBlfCanErrorExt:
      frame.errorFrame = true;
      frame.channel = le16(body);
      takeId(le32(body + 16));
      takeData(body + 24, std::min<uint8_t>(body[10], 8));
      return kParsedFrame;
    case kBlfCanError:
      frame.errorFrame = true;
      frame.channel = le16(body);
      return kParsedFrame;
    case kBlfCanFdError64:
      frame.errorFrame = true;
      frame.channel = body[0];
      return kParsedFrame;
    default:
      return kParsedNone;
  }
}
}  // namespace

// Sets up the buffers and zlib; the stage and the counters are not set here, so the reader has to
// be a new one.
void startBlfReader(BlfReader& reader, size_t capacity, size_t innerCapacity) {
  startInputBlocks(reader.input, capacity);
  // At least 4096 bytes, since a frame object's header, fixed body and data must lie in the buffer
  // in one piece before takeFrame can parse them.
  reader.inner.assign(std::max<size_t>(innerCapacity, 4096), 0);
  reader.inflater.reset(new BlfInflater);
  // Raw deflate: zlib's header and checksum are the reader's own (zlibHeaderRead).
  reader.inflater->ready = inflateInit2(&reader.inflater->stream, -MAX_WBITS) == Z_OK;
  // The fault is kept in the reader, so the first takeBlfFrame call reports it.
  if (!reader.inflater->ready) reader.fault = "zlib cannot start";
}

namespace {
// The objects' parser, whichever half gives it the objects.
template <typename Fill>
CaptureTake takeFrame(BlfReader& reader, LoggedFrame& frame, Fill fill) {
  // A fault is final: each later call returns it again and reads nothing more.
  if (!reader.fault.empty()) return kCaptureFault;
  for (;;) {
    size_t available = reader.innerEnd - reader.innerStart;
    const uint8_t* at = reader.inner.data() + reader.innerStart;
    // The object parsed last is skipped here and not when its frame was returned. The skip may
    // reach over several fills, the object's own bytes first and then its padding.
    if (reader.skipInner > 0 || reader.paddingInner > 0) {
      unsigned long long& skip = reader.skipInner > 0 ? reader.skipInner : reader.paddingInner;
      size_t n = static_cast<size_t>(std::min<unsigned long long>(skip, available));
      reader.innerStart += n;
      reader.innerTaken += n;
      skip -= n;
      // With nothing to skip in the buffer, control goes on to the fill below.
      if (n > 0) continue;
    } else if (available >= kBlfObjectHeaderBase) {
      // Counted in `objects` only once it is parsed or passed over, so waiting for more bytes and
      // coming here again gives the same number.
      reader.objectNumber = reader.objects + 1;
      reader.objectAt = reader.innerTaken;
      if (std::memcmp(at, "LOBJ", 4) != 0) {
        reader.fault = objectName(reader) + ": 'LOBJ' expected";
        return kCaptureFault;
      }
      uint32_t headerSize = le16(at + 4);
      uint32_t objectSize = le32(at + 8);
      uint32_t type = le32(at + 12);
      size_t fixed = fixedBody(type);
      if (headerSize < kBlfObjectHeaderBase || objectSize < headerSize) {
        reader.fault = objectName(reader) + ": size " + std::to_string(objectSize) +
                       ", header size " + std::to_string(headerSize);
        return kCaptureFault;
      }
      if (fixed == 0) {
        ++reader.objects;
        ++reader.passedOver;
        reader.skipInner = objectSize;
        reader.paddingInner = objectSize % 4;
        continue;
      }
      // Stricter than the test above, for frame objects only: the header must hold the time stamp,
      // and the object the fixed part that the parser reads unchecked.
      if (headerSize < kBlfObjectHeaderV1 || headerSize > kBlfLongestObjectHeader ||
          objectSize < headerSize + fixed) {
        reader.fault = objectName(reader) + ": size " + std::to_string(objectSize) +
                       " and header size " + std::to_string(headerSize) +
                       " do not hold a frame object of type " + std::to_string(type);
        return kCaptureFault;
      }
      // Waits only for the bytes the parser may read, not for the whole object. A
      // kBlfCanFdMessage64 of 200 bytes with a header of 32 needs 32 + 40 + 64 = 136; the other 64
      // are skipped as they come.
      size_t whole = std::min<size_t>(objectSize, headerSize + fixed + dataAfterBody(type));
      if (available >= whole) {
        std::string reason;
        Parsed parsed = parseFrameObject(at, type, headerSize, objectSize, frame, reason);
        if (parsed == kParsedBad) {
          reader.fault = objectName(reader) + ": " + reason;
          return kCaptureFault;
        }
        ++reader.objects;
        reader.skipInner = objectSize;
        reader.paddingInner = objectSize % 4;
        if (parsed == kParsedFrame) return kCaptureFrame;
        ++reader.passedOver;
        continue;
      }
    }
    // Reached when the buffer holds too little to go on. On a fault the fill has to have set the
    // reader's `fault` itself, as only the result is passed on here.
    switch (fill()) {
      case kBlfFilled:
        continue;
      case kBlfFillNeedInput:
        return kCaptureNeedMore;
      case kBlfFillFault:
        return kCaptureFault;
      case kBlfFillEnd:
        break;
    }
    // The file has ended: only an object's padding may be cut off, and a few zero bytes after
    // the last object are padding too.
    available = reader.innerEnd - reader.innerStart;
    // Read again, because the fill may have moved the bytes.
    at = reader.inner.data() + reader.innerStart;
    bool zeros = std::all_of(at, at + available, [](uint8_t b) { return b == 0; });
    if (reader.skipInner > 0 || !zeros) {
      // With bytes still to skip, the cut object is the one begun last and its name stands.
      // Otherwise the leftover bytes begin a new object, too short to have been named above.
      if (reader.skipInner == 0) {
        reader.objectNumber = reader.objects + 1;
        reader.objectAt = reader.innerTaken;
      }
      reader.fault = objectName(reader) + ": the file ends inside it";
      return kCaptureFault;
    }
    return kCaptureEnd;
  }
}
}  // namespace

CaptureTake takeBlfFrame(BlfReader& reader, LoggedFrame& frame) {
  return takeFrame(reader, frame, [&reader] { return fillInner(reader); });
}

// The parsing half alone: the feed puts the objects into `parser.inner` and answers as fillInner
// does, so both ways share the rules of takeFrame.
CaptureTake takeBlfFrameFrom(BlfReader& parser, LoggedFrame& frame, BlfObjectFeed& feed) {
  return takeFrame(parser, frame, [&] { return feed.fill(parser); });
}

// The inflating half alone. It only appends to `inner`: the caller has to make room after
// kBlfFilled. Unlike fillInner it reports a fault at once, so bytes added by the same call may
// stand in `inner` beside it.
BlfFill inflateBlfObjects(BlfReader& reader, size_t maxMarks, std::string& fault) {
  size_t marksBefore = reader.markCount;
  for (;;) {
    // Between containers, so that the next one's mark goes with the objects it holds.
    if (reader.stage == BlfReader::kObjectHeader && reader.markCount - marksBefore >= maxMarks) {
      return kBlfFilled;
    }
    Step step = stepFile(reader, fault);
    switch (step) {
      case kStepped:
        continue;
      case kInnerFull:
        return kBlfFilled;
      case kStepNeedInput:
        return kBlfFillNeedInput;
      case kStepEnd:
        return kBlfFillEnd;
      case kStepFault:
        return kBlfFillFault;
    }
  }
}

bool blfReaderBetweenObjects(const BlfReader& reader) {
  // Padding still due after the last object does not count against this, as its loss is no fault
  // at the file's end either.
  return reader.stage == BlfReader::kObjectHeader && inputAvailable(reader.input) == 0 &&
         reader.innerStart == reader.innerEnd && reader.skipInner == 0;
}

namespace {
void putObjectHeader(std::vector<uint8_t>& out, uint32_t type, size_t bodySize, int64_t micros) {
  out.insert(out.end(), {'L', 'O', 'B', 'J'});
  put16(out, kBlfObjectHeaderV1);
  put16(out, 1);  // header version
  // The size covers header and body but not the padding, which a reader works out from this
  // number.
  put32(out, static_cast<uint32_t>(kBlfObjectHeaderV1 + bodySize));
  put32(out, type);
  put32(out, kTimeNanos);
  put16(out, 0);  // client
  put16(out, 0);  // object version
  // Negative times become 0, as the field is unsigned; microseconds are written as nanoseconds, to
  // match the flag above.
  put64(out, static_cast<uint64_t>(micros < 0 ? 0 : micros) * 1000);
}

// The first `size` bytes of the pending objects as one container.
void writeContainer(BlfWriter& writer, size_t size) {
  const uint8_t* payload = writer.pending.data();
  size_t payloadSize = size;
  uint16_t method = kMethodStored;
  if (writer.level != 0) {
    // compress2 needs room for the worst case, and sets compressedSize to what it really used.
    uLongf compressedSize = compressBound(static_cast<uLong>(size));
    writer.compressed.resize(compressedSize);
    // If compression fails, the payload stays as it is and the container is written as stored, so
    // no frame is lost.
    if (compress2(writer.compressed.data(), &compressedSize, payload, static_cast<uLong>(size),
                  writer.level) == Z_OK) {
      payload = writer.compressed.data();
      payloadSize = compressedSize;
      method = kMethodDeflate;
    }
  }
  size_t objectSize = kBlfObjectHeaderBase + kBlfContainerHeader + payloadSize;
  std::vector<uint8_t>& out = writer.output;
  out.insert(out.end(), {'L', 'O', 'B', 'J'});
  put16(out, kBlfObjectHeaderBase);
  put16(out, 1);
  put32(out, static_cast<uint32_t>(objectSize));
  put32(out, kBlfLogContainer);
  put16(out, method);
  putZeros(out, 6);
  put32(out, static_cast<uint32_t>(size));
  putZeros(out, 4);
  out.insert(out.end(), payload, payload + payloadSize);
  putZeros(out, objectSize % 4);
  // The file size counts the padding, the uncompressed size does not. 1001 bytes of payload make
  // an object of 1033 and 1 byte of padding: 1034 in the file. If they came from 5000 bytes, the
  // uncompressed size grows by 5032.
  writer.fileSize += objectSize + objectSize % 4;
  writer.uncompressedSize += kBlfObjectHeaderBase + kBlfContainerHeader + size;
  writer.pending.erase(writer.pending.begin(), writer.pending.begin() + static_cast<long>(size));
}
}  // namespace

void startBlfWriter(BlfWriter& writer, const CaptureStart& start, int level) {
  writer.start = start;
  writer.level = level;
  writer.fileSize = kBlfFileHeaderBytes;
  writer.uncompressedSize = kBlfFileHeaderBytes;
  // Room for a full container and the object that overruns it, so `pending` need not grow: the
  // longest object written is 138 bytes, from a length of 63 (32 + 40 + 63, and 3 of padding).
  writer.pending.reserve(kBlfContainerPayload + 256);
  // Made after the sizes are set, since it reads them. These are the figures of an empty file;
  // blfFileHeader later gives a header of the same length, which can take this one's place.
  std::vector<uint8_t> header = blfFileHeader(writer);
  writer.output.insert(writer.output.end(), header.begin(), header.end());
}

void writeBlfFrame(BlfWriter& writer, const LoggedFrame& frame) {
  std::vector<uint8_t>& out = writer.pending;
  size_t before = out.size();
  uint32_t id = frame.id | (frame.extended ? kExtendedBit : 0);
  uint8_t length = std::min<uint8_t>(frame.length, kLoggedFrameMaxData);
  if (frame.errorFrame) {
    putObjectHeader(out, kBlfCanErrorExt, 32, frame.micros);
    put16(out, frame.channel);
    // These 8 zeros put the length at byte 10 of the body, where the parser looks for it; the
    // identifier follows at 16 and the data at 24.
    putZeros(out, 2 + 4 + 2);  // length, flags, error code and position
    out.push_back(std::min<uint8_t>(length, 8));
    putZeros(out, 1 + 4);  // reserved, frame length
    put32(out, id);
    putZeros(out, 4);  // extended flags, reserved
    out.insert(out.end(), frame.data, frame.data + std::min<uint8_t>(length, 8));
    putZeros(out, 8 - std::min<uint8_t>(length, 8));
  } else if (frame.fd || length > 8) {
    putObjectHeader(out, kBlfCanFdMessage64, 40 + length, frame.micros);
    out.push_back(static_cast<uint8_t>(frame.channel));
    out.push_back(static_cast<uint8_t>(dlcOfLength(length)));
    out.push_back(length);
    out.push_back(0);  // transmissions
    put32(out, id);
    put32(out, 0);  // frame length
    put32(out, kFd64Fd | (frame.bitrateSwitch ? kFd64BitrateSwitch : 0) |
                   (frame.errorStateIndicator ? kFd64ErrorState : 0));
    // 18 zeros after the flags, which end at byte 16, bring the direction to byte 34, where
    // parseFrameObject reads it.
    putZeros(out, 16 + 2);  // bit timings, offsets, bit count
    out.push_back(frame.transmitted ? 1 : 0);
    putZeros(out, 1 + 4);  // extended data offset, CRC
    out.insert(out.end(), frame.data, frame.data + length);
  } else {
    putObjectHeader(out, kBlfCanMessage, 16, frame.micros);
    put16(out, frame.channel);
    out.push_back(static_cast<uint8_t>((frame.transmitted ? kMessageTransmitted : 0) |
                                       (frame.remote ? kMessageRemote : 0)));
    out.push_back(length);
    put32(out, id);
    if (frame.remote) {
      // The length is kept but the data is zeros, as a remote frame carries none; the object still
      // has its full 16 bytes of body.
      putZeros(out, 8);
    } else {
      out.insert(out.end(), frame.data, frame.data + length);
      putZeros(out, 8 - length);
    }
  }
  // Counted from this object's first byte, not from the start of `pending`. A classic message has
  // 48 bytes and needs none; a CAN FD frame of 5 bytes has 77 and gets 1.
  putZeros(out, (out.size() - before) % 4);
  ++writer.objectCount;
  // The greatest time, not the last one written, so frames out of order do not move the file's end
  // time back.
  if (frame.micros > writer.lastMicros) writer.lastMicros = frame.micros;
  // Containers of a fixed payload, as python-can writes them: an object may go on in the next.
  if (out.size() >= kBlfContainerPayload) writeContainer(writer, kBlfContainerPayload);
}

void finishBlfWriter(BlfWriter& writer) {
  // The last container may be shorter than the others, and with nothing pending none is written.
  // Only after this do fileSize and uncompressedSize cover all the frames.
  while (!writer.pending.empty()) {
    writeContainer(writer, std::min<size_t>(writer.pending.size(), kBlfContainerPayload));
  }
}

std::vector<uint8_t> blfFileHeader(const BlfWriter& writer) {
  std::vector<uint8_t> header;
  header.insert(header.end(), {'L', 'O', 'G', 'G'});
  put32(header, kBlfFileHeaderBytes);
  // Application 5 (python-can's) 0.0.0, format version 2.6.8.1.
  header.insert(header.end(), {5, 0, 0, 0, 2, 6, 8, 1});
  put64(header, writer.fileSize);
  put64(header, writer.uncompressedSize);
  put32(header, static_cast<uint32_t>(writer.objectCount));
  put32(header, 0);  // objects read
  putSystemTime(header, writer.start.known, writer.start.epochMicros);
  // The end time is the start moved on by the latest frame's time; without a known start both are
  // zeros.
  putSystemTime(header, writer.start.known, writer.start.epochMicros + writer.lastMicros);
  // Zeros fill the header up to the size it states, so its length does not depend on the figures
  // in it.
  header.resize(kBlfFileHeaderBytes, 0);
  return header;
}

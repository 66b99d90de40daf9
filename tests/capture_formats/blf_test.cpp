/*
 * Checks the BLF reader, the writer and the threaded BlfPipeline on files built byte by byte here.
 * Body builders feed object(), whose results are joined to one stream; blfFile cuts that stream
 * into containers without regard to object borders and notes where each begins, and damagedFiles
 * uses those offsets to break a good file at known places. The tests feed the bytes in pieces and
 * compare frames as strings, starts and faults. The plain reader is in turn the measure for the
 * pipeline, which must give the same frames, faults and answers about whole records.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

#include "capture_fixture.h"
#include "logs/blf_pipeline.h"
#include "logs/log_text.h"

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Bytes = std::vector<uint8_t>;

// Little-endian: 0x123 in 4 bytes gives 23 01 00 00. A count above 8 goes on with zeros, which the
// builders use for runs such as 16 + 2 bytes; shifting a 64-bit value by 64 or more would be
// undefined.
void put(Bytes& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0);
}

void set32(std::string& file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
}

uint32_t get32(const std::string& file, size_t at) {
  uint32_t value = 0;
  // From the highest byte down. The cast to uint8_t keeps a byte of 0x80 or more from being
  // sign-extended where char is signed.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(file[at + i]);
  return value;
}

// An inner object: header of version 1 (32 bytes) or 2 (40 bytes), its body, its padding.
Bytes object(uint32_t type, const Bytes& body, uint64_t stamp, uint32_t timeFlags = 2,
             int version = 1) {
  Bytes out = {'L', 'O', 'B', 'J'};
  uint32_t header = version == 1 ? 32 : 40;
  put(out, header, 2);
  put(out, static_cast<uint64_t>(version), 2);
  put(out, header + body.size(), 4);
  put(out, type, 4);
  put(out, timeFlags, 4);
  put(out, 0, 4);  // client or status, object version
  put(out, stamp, 8);
  if (version == 2) put(out, 0, 8);
  out.insert(out.end(), body.begin(), body.end());
  // The padding is the size's remainder by 4, not the gap to the next multiple of 4: a size of 53
  // gets 1 zero, so the next object begins at 54. The size field above leaves it out.
  out.insert(out.end(), (header + body.size()) % 4, 0);
  return out;
}

// The data field is 8 bytes whatever the DLC, so the body has 16 bytes and a version 1 object 48,
// the number on which the positions and frame counts in the damage tests rest. The top bit of the
// identifier marks an extended one.
Bytes canMessage(uint16_t channel, uint8_t flags, uint8_t dlc, uint32_t id, Bytes data) {
  Bytes body;
  put(body, channel, 2);
  body.push_back(flags);
  body.push_back(dlc);
  put(body, id, 4);
  data.resize(8);
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

// The count of valid bytes, at offset 14 of the body, is apart from the DLC, and the data field is
// 64 bytes even for a request with none, so the body has 84 bytes.
Bytes canFdMessage(uint16_t channel, uint8_t flags, uint8_t dlc, uint32_t id, uint8_t fdFlags,
                   Bytes data) {
  Bytes body;
  put(body, channel, 2);
  body.push_back(flags);
  body.push_back(dlc);
  put(body, id, 4);
  put(body, 0, 4);  // frame length
  body.push_back(0);
  body.push_back(fdFlags);
  body.push_back(static_cast<uint8_t>(data.size()));
  put(body, 0, 5);
  data.resize(64);
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

// Unlike the other frame bodies this one ends with just the data given, after 40 fixed bytes, so
// the object's size varies with the frame.
Bytes canFd64(uint8_t channel, uint8_t dlc, uint32_t id, uint32_t flags, uint8_t direction,
              const Bytes& data) {
  Bytes body = {channel, dlc, static_cast<uint8_t>(data.size()), 0};
  put(body, id, 4);
  put(body, 0, 4);
  put(body, flags, 4);
  put(body, 0, 16 + 2);
  body.push_back(direction);
  put(body, 0, 1 + 4);
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

Bytes canErrorExt(uint16_t channel, uint8_t dlc, uint32_t id, Bytes data) {
  Bytes body;
  put(body, channel, 2);
  put(body, 0, 2 + 4 + 2);
  body.push_back(dlc);
  body.push_back(0);
  put(body, 0, 4);
  put(body, id, 4);
  put(body, 0, 4);
  data.resize(8);
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

// Each byte equals its position, so a byte lost or doubled where a container or piece is cut shows
// in the frame's text.
Bytes range(int count) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(i));
  return bytes;
}

Bytes join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct BlfFile {
  std::string bytes;
  std::vector<size_t> containers;  // file offsets
};

// The stream of inner objects cut into containers of `payload` bytes, compressed or stored.
BlfFile blfFile(const Bytes& stream, size_t payload, bool compress) {
  Bytes out = {'L', 'O', 'G', 'G'};
  put(out, 144, 4);
  out.resize(40, 0);
  // The date begins at byte 40 as eight 16-bit numbers: year, month, weekday, day, hour, minute,
  // second, millisecond, so the 2 is a Tuesday and the 14 the day. The file size at 16 and the
  // object count at 32 stay 0, so the reader has to do without them.
  for (int value : {2023, 11, 2, 14, 22, 13, 20, 123}) put(out, static_cast<uint64_t>(value), 2);
  out.resize(144, 0);
  BlfFile file;
  for (size_t at = 0; at < stream.size(); at += payload) {
    size_t size = std::min(payload, stream.size() - at);
    Bytes data(stream.begin() + static_cast<long>(at),
               stream.begin() + static_cast<long>(at + size));
    if (compress) {
      uLongf length = compressBound(static_cast<uLong>(size));
      Bytes packed(length);
      // EXPECT, because ASSERT returns without a value and so works only in void functions.
      // compress2 sets length to the size it used, hence the resize after it.
      EXPECT_EQ(compress2(packed.data(), &length, data.data(), static_cast<uLong>(size), 6), Z_OK);
      packed.resize(length);
      data = packed;
    }
    file.containers.push_back(out.size());
    // Counted from the container's start, the object size is at 8, the method at 16 (2 for zlib, 0
    // for stored), the uncompressed size at 24 and the payload at 32. damagedFiles writes to these
    // offsets, so a change here must be made there too.
    size_t objectSize = 32 + data.size();
    out.insert(out.end(), {'L', 'O', 'B', 'J'});
    put(out, 16, 2);
    put(out, 1, 2);
    put(out, objectSize, 4);
    put(out, 10, 4);
    put(out, compress ? 2 : 0, 2);
    put(out, 0, 6);
    put(out, size, 4);
    put(out, 0, 4);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), objectSize % 4, 0);
  }
  file.bytes.assign(out.begin(), out.end());
  return file;
}

// Frames of every kind among objects that are none, in both header versions and time units.
Bytes everyKindOfObject() {
  // Nine of the twelve objects give frames; the text, the marker and the request to send do not.
  // The marker's 53 bytes and 1 of padding would expose a reader that rounds up to a multiple of
  // 4: it would look for the next object 2 bytes too far on.
  return join({
      object(1, canMessage(1, 0, 3, 0x123, {1, 2, 3}), 1000000),
      object(86, canMessage(2, 1, 8, 0x98DAF110, range(8)), 150, 1, 2),
      object(65, Bytes(1000, 0xEE), 1600000),  // application text
      object(100, canFdMessage(1, 0, 9, 0x200, 0x3, range(12)), 2000000),
      object(100, canFdMessage(1, 0x80, 4, 0x201, 0, {}), 2100000),
      object(101, canFd64(2, 15, 0x9F000000, 0x5000, 1, range(64)), 3000000),
      object(101, canFd64(1, 2, 0x300, 0x1000, 2, {9, 9}), 3100000),  // a request to send
      object(101, canFd64(1, 3, 0x301, 0x10, 0, {}), 3200000),
      object(101, canFd64(1, 0, 0x302, 0x1000, 0, {}), 3300000),
      object(96, Bytes(21, 0), 3900000),  // a global marker, of an odd size
      object(73, canErrorExt(1, 0, 0, {}), 4000000),
      object(2, {1, 0, 0, 0}, 4100000),
  });
}

// Times are in microseconds whatever the object's unit: a stamp of 1000000 with time flag 2 counts
// nanoseconds and gives 1000, while 150 with flag 1 counts tens of microseconds and gives 1500.
// DLC 9 stands for 12 bytes and 15 for 64; a request shows its length and no data.
const std::vector<std::string> kEveryKindOfFrame = {
    "1000 1 123 - 3 010203",
    "1500 2 18DAF110 XT 8 0001020304050607",
    "2000 1 200 FB 12 000102030405060708090A0B",
    "2100 1 201 R 4 -",
    "3000 2 1F000000 XFET 64 "
    "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D"
    "2E2F303132333435363738393A3B3C3D3E3F",
    "3200 1 301 R 3 -",
    "3300 1 302 F 0 -",
    "4000 1 0 ! 0 -",
    "4100 1 0 ! 0 -",
};

TEST(BlfReader, ReadsEveryFrameObjectAcrossContainersAndPassesOverTheRest) {
  // Containers of 100 bytes: most objects go on in the next container.
  for (bool compress : {true, false}) {
    for (size_t payload : {size_t(100), size_t(128 * 1024)}) {
      BlfFile file = blfFile(everyKindOfObject(), payload, compress);
      for (size_t piece : {size_t(1), size_t(7), SIZE_MAX}) {
        CaptureRead read = readCapture(CaptureFormat::kBlf, file.bytes, piece);
        EXPECT_THAT(read.fault, IsEmpty());
        EXPECT_EQ(read.frames, kEveryKindOfFrame)
            << (compress ? "compressed" : "stored") << ", containers of " << payload
            << ", pieces of " << piece;
        int64_t start = 0;
        ASSERT_TRUE(localEpochMicros(2023, 11, 14, 22, 13, 20, 123000, start));
        EXPECT_EQ(read.start.epochMicros, start);
      }
    }
  }
}

// The text object of 3 MiB spans containers of 1 MiB, while the reader is given 64 KiB. It must
// pass over such an object bit by bit, and the unchanged capacities show that neither buffer was
// grown to hold it.
TEST(BlfReader, KeepsItsMemoryThroughAHugeObjectAndLongContainers) {
  Bytes stream =
      join({object(1, canMessage(1, 0, 1, 0x1, {1}), 1000), object(65, Bytes(3 << 20, 0x11), 2000),
            object(1, canMessage(1, 0, 1, 0x2, {2}), 3000)});
  BlfFile file = blfFile(stream, 1 << 20, true);
  CaptureReader reader;
  startCaptureReader(reader, CaptureFormat::kBlf, 64 * 1024);
  size_t inputBefore = reader.blf.input.buffer.capacity();
  size_t innerBefore = reader.blf.inner.capacity();
  size_t fed = 0;
  std::vector<std::string> frames;
  LoggedFrame frame;
  for (CaptureTake take; (take = takeCapturedFrame(reader, frame)) != kCaptureEnd;) {
    ASSERT_NE(take, kCaptureFault) << captureFault(reader);
    if (take == kCaptureFrame) {
      frames.push_back(frameText(frame));
      continue;
    }
    size_t room = 0;
    char* space = captureReadSpace(reader, room);
    // Once the file is used up n is 0, and reporting 0 bytes is how the reader learns of the end;
    // without that the loop would never see kCaptureEnd.
    size_t n = std::min(room, file.bytes.size() - fed);
    std::memcpy(space, file.bytes.data() + fed, n);
    fed += n;
    captureReadDone(reader, n);
  }
  EXPECT_THAT(frames, ElementsAre("1 1 1 - 1 01", "3 1 2 - 1 02"));
  EXPECT_EQ(reader.blf.input.buffer.capacity(), inputBefore);
  EXPECT_EQ(reader.blf.inner.capacity(), innerBefore);
  EXPECT_EQ(capturePassedOver(reader), 1);
}

// 400 frames in containers of 2000 bytes (about 40 frames each), compressed.
struct ManyFrames {
  BlfFile file;
  std::vector<std::string> frames;
  // Kept uncompressed, so that an object can be damaged and the containers built anew around it.
  Bytes stream;
};

ManyFrames manyFrames() {
  ManyFrames many;
  // Identifier, data and time all follow i, so a lost or swapped frame shows: frame 399 is at 3990
  // microseconds with identifier 18F and data 8F01. The stamp counts nanoseconds, hence i * 10000
  // against i * 10 in the text.
  for (int i = 0; i < 400; ++i) {
    Bytes data = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
    Bytes one = object(1, canMessage(1, 0, 2, static_cast<uint32_t>(i), data), i * 10000ull);
    many.stream.insert(many.stream.end(), one.begin(), one.end());
    char text[64];
    std::snprintf(text, sizeof text, "%d 1 %X - 2 %02X%02X", i * 10, i, i & 0xFF, i >> 8);
    many.frames.push_back(text);
  }
  many.file = blfFile(many.stream, 2000, true);
  return many;
}

struct DamagedFile {
  std::string name;
  std::string bytes;
  std::string fault;
};

// The file of manyFrames damaged in each way a reader must refuse, with (part of) the fault that
// names where.
std::vector<DamagedFile> damagedFiles(const ManyFrames& many) {
  const std::string& good = many.file.bytes;
  size_t second = many.file.containers[1];
  size_t third = many.file.containers[2];
  std::string container2 = "container 2 at byte " + std::to_string(second);
  using Case = DamagedFile;
  std::vector<Case> cases;
  cases.push_back({"no signature", "LOGX" + good.substr(4), "not a BLF file"});
  cases.push_back({"truncated header", good.substr(0, 50), "the file ends inside its header"});
  cases.push_back(
      {"truncated container", good.substr(0, second + 100), "the file ends inside " + container2});
  cases.push_back(
      {"truncated object header", good.substr(0, third + 10),
       "the file ends inside the header of the object at byte " + std::to_string(third)});
  std::string corrupted = good;
  for (size_t i = second + 40; i < second + 50; ++i)
    corrupted[i] = static_cast<char>(~corrupted[i]);
  cases.push_back({"corrupted", corrupted, container2 + ": its compressed data is corrupted"});
  // zlib's header and trailer, which the reader checks itself.
  size_t payloadEnd = second + get32(good, second + 8);
  std::string header = good;
  // zlib's first two bytes, read as one big-endian number, must be a multiple of 31. Flipping this
  // bit changes the number by 256, which is no multiple of 31.
  header[second + 32] = static_cast<char>(header[second + 32] ^ 0x01);
  cases.push_back({"zlib header", header,
                   container2 + ": its compressed data is corrupted (zlib: "
                                "incorrect header)"});
  std::string checksum = good;
  checksum[payloadEnd - 1] = static_cast<char>(checksum[payloadEnd - 1] ^ 0x01);
  cases.push_back({"checksum", checksum,
                   container2 + ": its compressed data is corrupted (zlib: incorrect data check)"});
  std::string shorter = good;
  // Taking 5 bytes away cuts off the 4 of the checksum and one of the data before it.
  set32(shorter, second + 8, get32(good, second + 8) - 5);
  cases.push_back(
      {"compressed size too small", shorter, container2 + ": its compressed data ends before"});
  std::string longer = good;
  // The 4 bytes added to the payload are padding or the next container's, and zlib's stream ends
  // before them.
  set32(longer, second + 8, get32(good, second + 8) + 4);
  cases.push_back(
      {"compressed size too large", longer, container2 + ": zlib's stream ends 4 bytes before"});
  std::string fewer = good;
  // The second container holds 2000 bytes uncompressed. Its header says 1999 here and 2001 in the
  // next case, so both directions of the mismatch are covered.
  set32(fewer, second + 24, get32(good, second + 24) - 1);
  cases.push_back({"uncompressed size too small", fewer, container2 + ": more than the 1999"});
  std::string more = good;
  set32(more, second + 24, get32(good, second + 24) + 1);
  cases.push_back(
      {"uncompressed size too large", more, container2 + ": 2000 bytes uncompressed, its header"});
  std::string method = good;
  method[second + 16] = 3;
  cases.push_back({"unknown method", method, container2 + ": compression method 3"});
  std::string garbage = good;
  garbage[third] = 'X';
  cases.push_back({"no object at the file's level", garbage,
                   "no object at byte " + std::to_string(third) + ": 'LOBJ' expected"});
  // Damage inside the stream of objects, in intact containers: object 101 begins at byte 4800.
  auto damagedStream = [&](const std::function<void(Bytes&)>& damage) {
    // The damage starts at byte 4800, in the third container, whose content is bytes 4000 to 5999.
    // The first two containers come out as before, so the offset in third still holds for the
    // rebuilt file.
    Bytes stream = many.stream;
    damage(stream);
    return blfFile(stream, 2000, true).bytes;
  };
  cases.push_back({"object without signature", damagedStream([](Bytes& s) { s[4800] = 'X'; }),
                   "object 101 at byte 4800 of the objects (container 3 at byte " +
                       std::to_string(third) + "): 'LOBJ' expected"});
  cases.push_back({"object cut off", damagedStream([](Bytes& s) { s.resize(4800 + 30); }),
                   "object 101 at byte 4800 of the objects (container 3 at byte " +
                       std::to_string(third) + "): the file ends inside it"});
  // Byte 8 is the low byte of the size: 40 less the 32 of the header leaves 8 bytes, where this
  // type of message has 16.
  cases.push_back({"object too small for its type",
                   damagedStream([](Bytes& s) { s[4800 + 8] = 40; }),
                   "object 101 at byte 4800 of the objects (container 3 at byte " +
                       std::to_string(third) + "): size 40 and header size 32 do not hold"});
  cases.push_back({"data beyond the object", damagedStream([](Bytes& s) {
                     // A whole CAN FD object goes in before object 101 and takes its number. It
                     // claims 65 valid bytes where its data field has 64. This case has to stay
                     // last, since the test below takes it by cases.back().
                     Bytes fd = object(100, canFdMessage(1, 0, 15, 0x5, 1, range(64)), 0);
                     fd[32 + 14] = 65;  // valid data bytes
                     s.insert(s.begin() + 4800, fd.begin(), fd.end());
                   }),
                   "object 101 at byte 4800 of the objects (container 3 at byte " +
                       std::to_string(third) + "): 65 data bytes do not fit"});
  return cases;
}

TEST(BlfReader, RefusesADamagedFileAtItsPositionAfterTheFramesBeforeIt) {
  ManyFrames many = manyFrames();
  std::vector<DamagedFile> cases = damagedFiles(many);
  for (const DamagedFile& c : cases) {
    for (size_t piece : {size_t(3), SIZE_MAX}) {
      CaptureRead read = readCapture(CaptureFormat::kBlf, c.bytes, piece);
      EXPECT_THAT(read.fault, HasSubstr(c.fault)) << c.name;
      EXPECT_THAT(read.fault, ::testing::Not(HasSubstr("and then more"))) << c.name;
      ASSERT_LE(read.frames.size(), many.frames.size()) << c.name;
      EXPECT_EQ(read.frames, firstOf(many.frames, read.frames.size())) << c.name;
    }
  }
  // Where the damage is in the third container, the frames that the first two hold whole come
  // first; where it is in the 101st object, the 100 before it.
  auto named = [&](const std::string& name) {
    return std::find_if(cases.begin(), cases.end(),
                        [&](const DamagedFile& c) { return c.name == name; })
        ->bytes;
  };
  // Two containers hold 4000 bytes, and 4000 / 48 is 83: the 84th frame begins at 3984 and ends in
  // the damaged third container, so it does not come out.
  EXPECT_EQ(readCapture(CaptureFormat::kBlf, named("no object at the file's level")).frames.size(),
            2 * 2000 / 48);
  EXPECT_EQ(readCapture(CaptureFormat::kBlf, cases.back().bytes).frames.size(), 100u);
}

TEST(BlfWriter, WritesWhatItsReaderReadsBackInContainersThatObjectsSpan) {
  // Every kind of frame, and enough of them for several containers.
  std::vector<std::string> expected = kEveryKindOfFrame;
  BlfFile every = blfFile(everyKindOfObject(), 128 * 1024, false);
  CaptureReader reader;
  startCaptureReader(reader, CaptureFormat::kBlf, 4096);
  std::vector<LoggedFrame> frames;
  size_t fed = 0;
  LoggedFrame frame;
  for (CaptureTake take; (take = takeCapturedFrame(reader, frame)) != kCaptureEnd;) {
    ASSERT_NE(take, kCaptureFault) << captureFault(reader);
    if (take == kCaptureFrame) {
      frames.push_back(frame);
      continue;
    }
    size_t room = 0;
    char* space = captureReadSpace(reader, room);
    size_t n = std::min(room, every.bytes.size() - fed);
    std::memcpy(space, every.bytes.data() + fed, n);
    fed += n;
    captureReadDone(reader, n);
  }
  for (int i = 0; i < 5000; ++i) {
    // The list grows by one a round, so the index is i itself: frame 9 + i copies frame i, and the
    // nine kinds come round in turn. Only the time is new, 5000000 + i.
    LoggedFrame more = frames[static_cast<size_t>(i) % frames.size()];
    more.micros = 5000000 + i;
    frames.push_back(more);
    expected.push_back(frameText(more));
  }
  for (int level : {6, 0}) {
    CaptureStart start;
    start.known = true;
    start.epochMicros = 1700000000123000;
    BlfWriter writer;
    startBlfWriter(writer, start, level);
    for (const LoggedFrame& one : frames) writeBlfFrame(writer, one);
    finishBlfWriter(writer);
    std::string bytes(writer.output.begin(), writer.output.end());
    // The header is asked for after finishing, as the file's size and object count are known only
    // then, and it replaces the first 144 bytes of the output.
    std::vector<uint8_t> header = blfFileHeader(writer);
    ASSERT_EQ(header.size(), 144u);
    bytes.replace(0, header.size(), std::string(header.begin(), header.end()));
    EXPECT_EQ(get32(bytes, 16), bytes.size()) << "the file's size in its header";
    EXPECT_EQ(get32(bytes, 32), frames.size()) << "the count of objects";
    CaptureRead read = readCapture(CaptureFormat::kBlf, bytes, 4093);
    EXPECT_THAT(read.fault, IsEmpty());
    EXPECT_EQ(read.frames, expected) << "level " << level;
    EXPECT_EQ(read.start.epochMicros, start.epochMicros);
  }
}
// The pipelined reader fed as readCapture feeds the reader, in pieces of `piece` bytes, with chunks
// of `chunkBytes` between its threads; passedOver and, at every want of more, whether every record
// was whole.
struct PipelinedRead {
  CaptureRead read;
  long long passedOver = 0;
  std::vector<bool> whole;
};

PipelinedRead readPipelined(const std::string& bytes, size_t piece, size_t chunkBytes,
                            size_t chunks = 3, size_t capacity = 4096) {
  BlfPipeline reader(capacity, chunkBytes, chunks);
  PipelinedRead result;
  size_t fed = 0;
  LoggedFrame frame;
  for (;;) {
    CaptureTake take = reader.take(frame);
    if (take == kCaptureNeedMore) {
      // Asked before more input goes in, since the answer describes the input taken so far.
      result.whole.push_back(reader.recordsWhole());
      size_t room = 0;
      char* space = reader.readSpace(room);
      size_t n = std::min(std::min(piece, room), bytes.size() - fed);
      std::memcpy(space, bytes.data() + fed, n);
      fed += n;
      reader.readDone(n);
      continue;
    }
    if (take == kCaptureFrame) {
      result.read.frames.push_back(frameText(frame));
      continue;
    }
    if (take == kCaptureFault) {
      result.read.fault = reader.fault();
      // A fault has to be final: asking again must give a fault again, or the added words make the
      // comparison of the fault texts fail.
      if (reader.take(frame) != kCaptureFault) result.read.fault += " (and then more)";
    }
    result.read.start = reader.start();
    result.passedOver = reader.passedOver();
    return result;
  }
}

// What the reader of blf.h says at each want of more: whether every record was whole.
std::vector<bool> wholeAtEachWant(const std::string& bytes, size_t piece) {
  CaptureReader reader;
  startCaptureReader(reader, CaptureFormat::kBlf, 4096);
  std::vector<bool> whole;
  size_t fed = 0;
  LoggedFrame frame;
  for (CaptureTake take; (take = takeCapturedFrame(reader, frame)) != kCaptureEnd;) {
    if (take == kCaptureFault) break;
    if (take == kCaptureFrame) continue;
    whole.push_back(captureRecordsWhole(reader));
    size_t room = 0;
    char* space = captureReadSpace(reader, room);
    size_t n = std::min(std::min(piece, room), bytes.size() - fed);
    std::memcpy(space, bytes.data() + fed, n);
    fed += n;
    captureReadDone(reader, n);
  }
  return whole;
}

TEST(BlfPipeline, ReadsTheFramesInOrderAcrossContainersAndChunksOfAnySize) {
  // Chunks of 64 bytes cut most objects in two, containers of 100 bytes too, and each cuts the
  // other's pieces anew; 400 frames check the order over many of both.
  ManyFrames many = manyFrames();
  struct File {
    std::string name;
    std::string bytes;
    std::vector<std::string> frames;
  };
  std::vector<File> files = {{"many frames", many.file.bytes, many.frames}};
  for (bool compress : {true, false}) {
    for (size_t payload : {size_t(100), size_t(128 * 1024)}) {
      files.push_back({std::string(compress ? "compressed" : "stored") + " containers of " +
                           std::to_string(payload),
                       blfFile(everyKindOfObject(), payload, compress).bytes, kEveryKindOfFrame});
    }
  }
  int64_t start = 0;
  ASSERT_TRUE(localEpochMicros(2023, 11, 14, 22, 13, 20, 123000, start));
  for (const File& file : files) {
    for (size_t chunk : {size_t(64), size_t(1000), size_t(64 * 1024)}) {
      // Every piece is a hand-over between the threads, which costs a switch: the single reader's
      // tests take the input byte by byte, these in pieces that still cut through containers.
      for (size_t piece : {size_t(257), SIZE_MAX}) {
        PipelinedRead pipelined = readPipelined(file.bytes, piece, chunk);
        std::string where = file.name + ", chunks of " + std::to_string(chunk) + ", pieces of " +
                            std::to_string(piece);
        EXPECT_THAT(pipelined.read.fault, IsEmpty()) << where;
        EXPECT_EQ(pipelined.read.frames, file.frames) << where;
        EXPECT_EQ(pipelined.read.start.epochMicros, start) << where;
        // Objects that are no frames, and requests to send: three in every kind of object.
        EXPECT_EQ(pipelined.passedOver, file.frames.size() == many.frames.size() ? 0 : 3) << where;
        // Both readers get a capacity of 4096 and the same pieces, so they should want more at the
        // same points, and the two lists are compared entry by entry.
        EXPECT_EQ(pipelined.whole, wholeAtEachWant(file.bytes, piece)) << where;
      }
    }
  }
}

TEST(BlfPipeline, RefusesADamagedFileWhereTheReaderDoesAfterTheSameFrames) {
  // A fault that the inflating thread finds ahead of the parser waits until the frames before it
  // are taken, and names the same position.
  ManyFrames many = manyFrames();
  for (const DamagedFile& c : damagedFiles(many)) {
    for (size_t piece : {size_t(257), SIZE_MAX}) {
      CaptureRead alone = readCapture(CaptureFormat::kBlf, c.bytes, piece);
      // Checks the plain reader first; the pipeline is then held to its whole fault text, not just
      // a part of it.
      ASSERT_THAT(alone.fault, HasSubstr(c.fault)) << c.name;
      for (size_t chunk : {size_t(64), size_t(64 * 1024)}) {
        CaptureRead read = readPipelined(c.bytes, piece, chunk).read;
        EXPECT_EQ(read.fault, alone.fault) << c.name << ", chunks of " << chunk;
        EXPECT_EQ(read.frames, alone.frames) << c.name << ", chunks of " << chunk;
      }
    }
  }
}

TEST(BlfPipeline, StopsWhileItsInflatingThreadIsAhead) {
  // The whole file fed at once: the inflating thread fills every chunk it may while the parser
  // takes a few frames, or none, and the reader is dropped there.
  ManyFrames many = manyFrames();
  for (size_t taken : {size_t(0), size_t(1), size_t(150)}) {
    for (int round = 0; round < 20; ++round) {
      // Two chunks of 256 bytes hold little of the 19200 bytes of objects, so the inflating thread
      // cannot run to the end; even 150 frames take just 7200. Leaving the scope must end that
      // thread wherever it is, and a failure would show as a hang or crash, not as a failed check.
      BlfPipeline reader(many.file.bytes.size(), 256, 2);
      size_t room = 0;
      char* space = reader.readSpace(room);
      ASSERT_GE(room, many.file.bytes.size());
      std::memcpy(space, many.file.bytes.data(), many.file.bytes.size());
      reader.readDone(many.file.bytes.size());
      reader.readDone(0);
      LoggedFrame frame;
      for (size_t i = 0; i < taken; ++i) {
        ASSERT_EQ(reader.take(frame), kCaptureFrame);
        EXPECT_EQ(frameText(frame), many.frames[i]);
      }
    }
  }
}
}  // namespace

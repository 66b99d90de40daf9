// The socketcand protocol's elements as the host cuts, reads and writes them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "socketcand/protocol.h"

namespace {
// Every element that `text` holds, fed in pieces of `piece` bytes; "!" + the reason for a
// malformed one, after which nothing more is taken.
std::vector<std::string> elementsOf(const std::string& text, size_t piece) {
  // One reader serves the whole text, so an element cut by a piece boundary has to be completed
  // from what earlier feeds left in it.
  SocketcandReader reader;
  std::vector<std::string> out;
  // The step may carry `at` past the end, which ends the loop, and std::min trims the last piece:
  // 16 bytes in pieces of 7 are fed as 7, 7 and 2. An empty text feeds nothing and yields no
  // elements.
  for (size_t at = 0; at < text.size(); at += piece) {
    socketcandFeed(reader, text.data() + at, std::min(piece, text.size() - at));
    std::string element;
    std::string error;
    // One piece can complete several elements, so the reader is drained before the next feed. With
    // a single take for each feed, a stream that arrives in one piece would yield just its first
    // element.
    for (;;) {
      SocketcandTake take = socketcandTake(reader, element, error);
      if (take == kSocketcandNeedMore) break;
      // Elements taken before the fault stay in the list ahead of its reason, so a case can check
      // both, as in {"hi", "!text outside '< >'"}.
      if (take == kSocketcandMalformed) {
        out.push_back("!" + error);
        return out;
      }
      out.push_back(element);
    }
  }
  // An element still open when the text ends leaves no trace here: the reader just asks for more,
  // and that is not reported as a fault.
  return out;
}

// The stream mixes the spacings that a peer may use: elements that touch, a line break and blanks
// between them, and brackets with and without inner blanks. The expected texts carry neither the
// brackets nor the blanks next to them.
TEST(SocketcandReader, CutsElementsWhereverTheBytesArriveSplit) {
  const std::string stream = "< hi >< open can0 >\r\n  <rawmode> < send 123 2 1 ff >";
  const std::vector<std::string> expected = {"hi", "open can0", "rawmode", "send 123 2 1 ff"};
  // Pieces of 1 byte part every bracket from its text, while 64 exceeds the 52 bytes of the
  // stream, so there all four elements come out of a single feed.
  for (size_t piece : {1, 2, 3, 7, 64}) EXPECT_EQ(elementsOf(stream, piece), expected) << piece;
  // The second element never gets its '>', so it must be held back rather than delivered short or
  // refused.
  EXPECT_EQ(elementsOf("< hi > < open ca", 4), (std::vector<std::string>{"hi"}));
}

// Each case ends with the reason of its refusal. A well-formed element before the fault must still
// be delivered first, as the second case checks.
TEST(SocketcandReader, RefusesWhatIsNoElement) {
  const struct {
    std::string text;
    std::vector<std::string> elements;
  } kCases[] = {
      {"hello\n", {"!text outside '< >'"}},
      {"< hi > x < ok >", {"hi", "!text outside '< >'"}},
      {"< open < can0 >", {"!'<' inside an element"}},
      {std::string("< hi \x01 >"), {"!a control or non-ASCII character inside an element"}},
      {"< \xC3\xA4 >", {"!a control or non-ASCII character inside an element"}},
      {"< " + std::string(2000, 'a'), {"!an element longer than 1024 characters"}},
  };
  // In pieces of 100 the short cases arrive whole, while the 2002 bytes of the last one take up to
  // 21 feeds. It has no '>' at all, so the reader must refuse it by its length alone instead of
  // buffering on and waiting for the end.
  for (const auto& c : kCases) EXPECT_EQ(elementsOf(c.text, 100), c.elements) << c.text;
}

// Every round feeds one complete element and takes it out again, so nothing is pending at the end.
// About 800000 bytes pass through, and a reader that kept the consumed ones would hold them all.
TEST(SocketcandReader, KeepsItsBufferSmallOverALongStream) {
  SocketcandReader reader;
  std::string element;
  std::string error;
  for (int i = 0; i < 100000; ++i) {
    // 8 is the length of the text without its terminating zero, which would otherwise reach the
    // reader as a control character.
    socketcandFeed(reader, "< echo >", 8);
    ASSERT_EQ(socketcandTake(reader, element, error), kSocketcandElement);
  }
  // The bound is below eight of these elements, not zero, so the reader may drop consumed bytes
  // late, but not let them pile up.
  EXPECT_LT(reader.buffer.size(), 64u);
}

// One row of the table: an element and what the parser must make of it. Rows are filled by
// position, so a new field belongs at the end with a default; one put in between would shift the
// values of the existing rows. A row that needs `errorClass` has to spell out `fd` and `fdFlags`
// before it.
struct Parse {
  // The text between the brackets, without them, as the reader hands it out.
  std::string element;
  bool ok;
  // Compared for refused elements too: "send 123 41" fails on its length but must still be known
  // as a send. An unknown word and the empty element give kSocketcandOther.
  SocketcandVerb verb;
  uint32_t id;
  // Follows from the way the identifier is written as well as from its value: "00000123" is
  // extended because of its 8 digits although 0x123 would fit 11 bits, and "800" because it is
  // above 7FF.
  bool extended;
  std::vector<uint8_t> data;
  std::string text;  // the bus, the error text, or the reason of a refusal
  bool fd = false;
  uint8_t fdFlags = 0;
  // Read as hex, so "error 20" gives 0x20. It stays 0 for a complaint, even for one that starts
  // with a digit, such as "9 data bytes do not fit".
  uint32_t errorClass = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Parse;
// without it a failure would show the raw bytes of the row. The quotes make an empty element or a
// trailing blank visible.
void PrintTo(const Parse& c, std::ostream* out) {
  *out << "'" << c.element << "'";
}

// Holds no state; it just ties the row type to the parameterised test.
class SocketcandParseTest : public testing::TestWithParam<Parse> {};

TEST_P(SocketcandParseTest, ReadsTheArgumentsOrSaysWhy) {
  const Parse& c = GetParam();
  SocketcandCommand command;
  std::string error;
  // An assertion, because after a wrong verdict the comparisons below would look at a command that
  // was not filled as the row expects.
  ASSERT_EQ(parseSocketcandElement(c.element, command, error), c.ok) << error;
  EXPECT_EQ(command.verb, c.verb);
  // For a refused element just the verb and the reason count; the other values in such a row are
  // placeholders that are not compared.
  if (!c.ok) {
    EXPECT_EQ(error, c.text);
    return;
  }
  // The verbs that carry a frame are checked by the frame, the others by their text and error
  // class. A new verb with a frame has to be added here, or its identifier and data would go
  // unchecked.
  if (c.verb == kSocketcandSend || c.verb == kSocketcandFrame || c.verb == kSocketcandFdSend ||
      c.verb == kSocketcandFdFrame) {
    EXPECT_EQ(command.frame.id, c.id);
    EXPECT_EQ(command.frame.extended, c.extended);
    // Compares as many bytes as the frame's length says, so a wrong length fails here as well.
    EXPECT_EQ(std::vector<uint8_t>(command.frame.data, command.frame.data + command.frame.length),
              c.data);
    EXPECT_EQ(command.frame.fd, c.fd);
    EXPECT_EQ(command.frame.fdFlags, c.fdFlags);
  } else {
    EXPECT_EQ(command.text, c.text);
    EXPECT_EQ(command.errorClass, c.errorClass);
  }
}

// Each row becomes a test of its own, numbered by its position. Several rows sit just past a
// limit: length 41 in hex is 65 bytes, 130 hex digits are 65 bytes, and identifier 20000000 is one
// above the highest, 1FFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Elements, SocketcandParseTest,
    testing::Values(
        // As python-can writes them: hex without padding, the length in hex.
        Parse{"send 123 3 11 22 33", true, kSocketcandSend, 0x123, false, {0x11, 0x22, 0x33}, ""},
        Parse{"send 5 1 a", true, kSocketcandSend, 5, false, {0x0A}, ""},
        Parse{"send 7FF 0 ", true, kSocketcandSend, 0x7FF, false, {}, ""},
        Parse{"send 18DAF110 2 2 10", true, kSocketcandSend, 0x18DAF110, true, {2, 0x10}, ""},
        Parse{"send 00000123 0", true, kSocketcandSend, 0x123, true, {}, ""},
        Parse{"send 800 0", true, kSocketcandSend, 0x800, true, {}, ""},
        Parse{"send 321 C 0 1 2 3 4 5 6 7 8 9 a b",
              true,
              kSocketcandSend,
              0x321,
              false,
              {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
              ""},
        // Whether 9 bytes fit is the bus's question, not the parser's.
        Parse{"send 123 9 1 2 3 4 5 6 7 8 9",
              true,
              kSocketcandSend,
              0x123,
              false,
              {1, 2, 3, 4, 5, 6, 7, 8, 9},
              ""},
        Parse{"send 123 3 11 22",
              false,
              kSocketcandSend,
              0,
              false,
              {},
              "length 3 announces 3 bytes, 2 follow"},
        Parse{"send 123 41",
              false,
              kSocketcandSend,
              0,
              false,
              {},
              "length '41' is not a hex number up to 40 (64 bytes)"},
        Parse{"send 20000000 0",
              false,
              kSocketcandSend,
              0,
              false,
              {},
              "identifier '20000000' is not 1 to 8 hex digits up to 1FFFFFFF"},
        Parse{"send 12G 0",
              false,
              kSocketcandSend,
              0,
              false,
              {},
              "identifier '12G' is not 1 to 8 hex digits up to 1FFFFFFF"},
        Parse{"send 123 1 100",
              false,
              kSocketcandSend,
              0,
              false,
              {},
              "data byte '100' is not 1 or 2 hex digits"},
        Parse{"send 123",
              false,
              kSocketcandSend,
              0,
              false,
              {},
              "send needs an identifier, a length and the bytes"},
        // As a socketcand server writes them, and with the data in several words.
        Parse{"frame 123 1700000000.000001 112233",
              true,
              kSocketcandFrame,
              0x123,
              false,
              {0x11, 0x22, 0x33},
              ""},
        Parse{"frame 1FFFFFFF 1.5", true, kSocketcandFrame, 0x1FFFFFFF, true, {}, ""},
        Parse{
            "frame 123 1.0 11 2233", true, kSocketcandFrame, 0x123, false, {0x11, 0x22, 0x33}, ""},
        Parse{"frame 123 1.0 123",
              false,
              kSocketcandFrame,
              0,
              false,
              {},
              "data '123' has an odd number of hex digits"},
        Parse{"frame 123 x 11",
              false,
              kSocketcandFrame,
              0,
              false,
              {},
              "timestamp 'x' is not SECONDS.MICROSECONDS"},
        Parse{"frame 123 1.0 " + std::string(130, '0'),
              false,
              kSocketcandFrame,
              0,
              false,
              {},
              "more than 64 data bytes"},
        // CAN FD as current daemons write it: the length in decimal, the flags in hex (bit-rate
        // switch 1, error state 2), the timestamp of a received frame before or after the flags.
        Parse{"fdsend 123 01 12 0 1 2 3 4 5 6 7 8 9 a b",
              true,
              kSocketcandFdSend,
              0x123,
              false,
              {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
              "",
              true,
              1},
        Parse{"fdsend 18DAF110 3 2 AA BB",
              true,
              kSocketcandFdSend,
              0x18DAF110,
              true,
              {0xAA, 0xBB},
              "",
              true,
              3},
        Parse{"fdsend 123 00 0", true, kSocketcandFdSend, 0x123, false, {}, "", true, 0},
        Parse{"fdsend 123 00 65",
              false,
              kSocketcandFdSend,
              0,
              false,
              {},
              "length '65' is not a decimal number up to 64"},
        Parse{"fdsend 123 00 C 1",
              false,
              kSocketcandFdSend,
              0,
              false,
              {},
              "length 'C' is not a decimal number up to 64"},
        Parse{"fdsend 123 00 12 1 2",
              false,
              kSocketcandFdSend,
              0,
              false,
              {},
              "length 12 announces 12 bytes, 2 follow"},
        Parse{"fdsend 123 100 0",
              false,
              kSocketcandFdSend,
              0,
              false,
              {},
              "flags '100' are not 1 or 2 hex digits"},
        Parse{"fdsend 123 00",
              false,
              kSocketcandFdSend,
              0,
              false,
              {},
              "fdsend needs an identifier, the flags, a length and the bytes"},
        Parse{"fdframe 7E8 01 1700000000.000001 00112233445566778899AABB",
              true,
              kSocketcandFdFrame,
              0x7E8,
              false,
              {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB},
              "",
              true,
              1},
        Parse{"fdframe 0000ABCD 1.000000 02 0102",
              true,
              kSocketcandFdFrame,
              0xABCD,
              true,
              {1, 2},
              "",
              true,
              2},
        Parse{"fdframe 123 1.0 2.0 11",
              false,
              kSocketcandFdFrame,
              0,
              false,
              {},
              "flags '2.0' are not 1 or 2 hex digits"},
        Parse{"fdframe 123 01 x 11",
              false,
              kSocketcandFdFrame,
              0,
              false,
              {},
              "timestamp 'x' is not SECONDS.MICROSECONDS"},
        Parse{"fdframe 123 01",
              false,
              kSocketcandFdFrame,
              0,
              false,
              {},
              "fdframe needs an identifier, the flags and a timestamp"},
        // A daemon's report of an error frame on its bus, with or without the frame's time and
        // data; an error with words besides those is a complaint.
        Parse{"error 004 1700000000.000001",
              true,
              kSocketcandErrorFrame,
              0,
              false,
              {},
              "004 1700000000.000001",
              false,
              0,
              4},
        Parse{"error 20", true, kSocketcandErrorFrame, 0, false, {}, "20", false, 0, 0x20},
        Parse{"error 004 1.5 0000080000000000",
              true,
              kSocketcandErrorFrame,
              0,
              false,
              {},
              "004 1.5 0000080000000000",
              false,
              0,
              4},
        Parse{"error 9 data bytes do not fit",
              true,
              kSocketcandError,
              0,
              false,
              {},
              "9 data bytes do not fit"},
        Parse{"open can0", true, kSocketcandOpen, 0, false, {}, "can0"},
        Parse{"open", false, kSocketcandOpen, 0, false, {}, "open needs one bus name"},
        Parse{
            "error could not open bus", true, kSocketcandError, 0, false, {}, "could not open bus"},
        Parse{"rawmode now", false, kSocketcandRawMode, 0, false, {}, "rawmode takes no arguments"},
        Parse{"hi", true, kSocketcandHi, 0, false, {}, ""},
        Parse{"frobnicate 1 2", true, kSocketcandOther, 0, false, {}, ""},
        Parse{"", false, kSocketcandOther, 0, false, {}, "an empty element"}));

// `data` is a local copy that is gone on return, so the frame must hold the bytes itself. `micros`
// counts microseconds and matters just for the elements that carry a time: 2500000 is written as
// 2.500000.
CanFrame frameOf(uint32_t id, bool extended, std::vector<uint8_t> data, int64_t micros = 0) {
  CanFrame frame =
      makeFrame(id, extended, false, data.data(), static_cast<int>(data.size()), data.size());
  frame.micros = micros;
  return frame;
}

// Identifiers are written with 3 digits, or 8 when extended, and the width carries meaning:
// extended 0x5 becomes 00000005, since a bare 5 would be read back as an 11-bit identifier.
TEST(SocketcandWriting, FramesAndSendsAsPeersReadThem) {
  EXPECT_EQ(socketcandFrameElement(frameOf(0x7E8, false, {0x10, 0x14, 0xAB}, 1700000000000001)),
            " < frame 7E8 1700000000.000001 1014AB >");
  EXPECT_EQ(socketcandFrameElement(frameOf(0x5, true, {}, 2500000)),
            " < frame 00000005 2.500000  >");
  EXPECT_EQ(socketcandSendElement(frameOf(0x18DAF110, true, {0x02, 0x3E})),
            "< send 18DAF110 2 02 3E >");
  EXPECT_EQ(socketcandSendElement(frameOf(0x7FF, false, {})), "< send 7FF 0 >");
  // CAN FD: "fdsend" with the length in decimal, for CAN FD frames and anything over 8 bytes;
  // "fdframe" with the flags before the timestamp.
  CanFrame fd = frameOf(0x123, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 3000042);
  // `fd` is set after the frame is built, so the same helper serves both kinds of frame.
  fd.fd = true;
  fd.fdFlags = kFdBitRateSwitch;
  EXPECT_EQ(socketcandSendElement(fd), "< fdsend 123 01 12 00 01 02 03 04 05 06 07 08 09 0A 0B >");
  EXPECT_EQ(socketcandFdFrameElement(fd), " < fdframe 123 01 3.000042 000102030405060708090A0B >");
  CanFrame shortFd = frameOf(0x18DAF110, true, {0x02, 0x3E});
  shortFd.fd = true;
  // The two flags combine to 1 | 2 = 3, written as 03. With just 2 bytes, it is the `fd` mark and
  // not the length that selects fdsend here.
  shortFd.fdFlags = kFdBitRateSwitch | kFdErrorState;
  EXPECT_EQ(socketcandSendElement(shortFd), "< fdsend 18DAF110 03 2 02 3E >");
  // The opposite case: the frame is not marked as CAN FD, but its 16 bytes exceed 8, so fdsend is
  // used with flags 00.
  EXPECT_EQ(socketcandSendElement(frameOf(0x321, false, std::vector<uint8_t>(16, 0xEE))),
            "< fdsend 321 00 16 EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE EE >");
  // Brackets in the text would end the element early or make it malformed, and so would a control
  // character, so they are replaced: '<' and '>' by parentheses, the line break by '?'.
  EXPECT_EQ(socketcandErrorElement("bus <x> \n"), " < error bus (x) ? >");

  // What the host writes, it reads back.
  CanFrame sent = frameOf(0x1ABCDEF, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  sent.fd = true;
  sent.fdFlags = kFdErrorState;
  // The time is not compared, because a send element does not carry one.
  for (const std::string& text : {socketcandSendElement(sent), socketcandFdFrameElement(sent)}) {
    SocketcandCommand command;
    std::string error;
    // The fdframe text starts with a blank and the send text does not, so the bracket is searched
    // for. The length then leaves out both brackets: " < hi >" has 7 characters and '<' at 1, so 4
    // are taken from 2 on, " hi ". The parser therefore has to accept the blanks at both ends.
    size_t open = text.find('<');
    ASSERT_TRUE(
        parseSocketcandElement(text.substr(open + 1, text.size() - open - 2), command, error))
        << error;
    EXPECT_EQ(command.frame.id, sent.id);
    EXPECT_TRUE(command.frame.extended);
    EXPECT_TRUE(command.frame.fd);
    EXPECT_EQ(command.frame.fdFlags, kFdErrorState);
    EXPECT_EQ(std::vector<uint8_t>(command.frame.data, command.frame.data + command.frame.length),
              std::vector<uint8_t>(sent.data, sent.data + sent.length));
  }
}
}  // namespace

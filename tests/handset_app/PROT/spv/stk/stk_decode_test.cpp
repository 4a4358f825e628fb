// The proactive command decoder: commands and malformed variants against
// their results and the record fields they fill.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "handset_app/PROT/spv/stk/stk_decode.h"
#include "handset_app/PROT/spv/stk/stk_tables.h"
#include "handset_app/ids/message_ids.h"
#include "tests/handset_app/PROT/spv/stk/stk_encoder.h"

namespace stk_testing {
namespace {

// Runs the decoder on byte strings put together with the encoder's helpers, then compares the
// result code, the decoder's own fields and the record it filled. A Decode object holds all of one
// run: its constructor clears the record, connects profile, record and control answer, and decodes
// at once; its destructor releases the menu items. Results, above all the item list, can therefore
// be read only while that object lives.
struct Decoded {
  uint8_t result;
  StkDecoder d;
  uint8_t record[kStkRecordSize];
};

struct Decode {
  Decoded out{};
  // Mode 0 decodes a proactive command; the control answer tests pass mode 1 and an answer to
  // fill. The command is often a temporary that is gone after construction, so what the tests read
  // later must not point into it.
  explicit Decode(const Bytes& command, const uint8_t* profile = kStkDefaultProfile, uint8_t mode = 0,
               StkControlAnswer* control = nullptr, uint8_t kind = kStkControlCall) {
    std::memset(out.record, 0, sizeof out.record);
    out.d.profile = profile;
    // The decoder points into this same object. A copied Decode would go on using the source's
    // record and release the same items again, so keep each one where it was built.
    out.d.record = out.record;
    out.d.control = control;
    out.d.control_kind = kind;
    out.result = stk4_DecodeObject(&out.d, command.data(), command.size(), mode);
  }
  ~Decode() { stk5_3ReleaseItemsStructure(&out.d); }
  template <class T>
  const T& As() const {
    // Nothing checks that T belongs to the decoded command; the caller must name the record type
    // that fits the command type it sent.
    return *reinterpret_cast<const T*>(out.record);
  }
};

// The two spaces at the end are deliberate: the display text test expects them to be dropped.
const Bytes kText = Tlv(0x8D, Text8("Hello  "));

TEST(StkDecode, CommandsAndMalformedVariantsGiveTheirResults) {
  struct Case {
    const char* what;
    // Bit 0x80 of a tag marks comprehension as required, so 0x70 and 0xF0 are the same unknown
    // object. Without the bit the command goes on with result 0x01, with it the result is 0x32. A
    // malformed icon, 0x1E or 0x9E, is ignored or refused in the same way.
    Bytes command;
    // Missing data gives 0x36 and a bad length inside the command 0x32. In the row with an object
    // past its parent, the outer length 11 covers 5 bytes of details, 4 of devices and the 2-byte
    // head of the text, so its 4 value bytes lie outside.
    uint8_t result;
  } const cases[] = {
      {"display text", Command(1, 0x21, 0x80, {kText}), 0x00},
      {"display text without its text", Command(1, 0x21, 0x80, {}), 0x36},
      {"unknown object", Command(1, 0x21, 0, {kText, Tlv(0x70, {1})}), 0x01},
      {"unknown object, comprehension required", Command(1, 0x21, 0, {kText, Tlv(0xF0, {1})}), 0x32},
      {"unknown object before the text", Command(1, 0x21, 0, {Tlv(0x70, {1}), kText}), 0x01},
      {"icon of length 3", Command(1, 0x21, 0, {kText, Tlv(0x1E, {0, 1, 2})}), 0x00},
      {"icon of length 3, comprehension required", Command(1, 0x21, 0, {kText, Tlv(0x9E, {0, 1, 2})}), 0x32},
      {"padding between objects", Tlv(0xD0, Cat({Details(1, 0x21, 0), Bytes{0, 0xFF}, Devices(), Bytes{0}, kText})),
       0x00},
      {"length form 0x82", Bytes{0xD0, 0x82, 0x00, 0x0B, 0x81, 0x03, 0x01, 0x21, 0x00, 0x82, 0x02, 0x81, 0x02,
                                 0x8D, 0x00},
       0x32},
      {"object length 0x82", Bytes{0xD0, 0x0B, 0x81, 0x03, 0x01, 0x21, 0x00, 0x82, 0x02, 0x81, 0x02, 0x8D, 0x82},
       0x32},
      {"lengths past the end of the data", Bytes{0xD0, 0x20, 0x81, 0x03, 0x01, 0x21, 0x00, 0x82, 0x02, 0x81, 0x02},
       0x36},
      {"an object past its parent", Bytes{0xD0, 0x0B, 0x81, 0x03, 0x01, 0x21, 0x00, 0x82, 0x02, 0x81, 0x02, 0x8D,
                                          0x04, 0x04, 0x41, 0x42, 0x43},
       0x32},
      {"unknown type 0x15", Command(1, 0x15, 0, {}), 0x31},
      {"unknown type 0x29", Command(1, 0x29, 0, {}), 0x31},
      {"unknown type 0x34", Command(1, 0x34, 0, {}), 0x31},
      {"more time", Command(2, 0x02, 0, {}), 0x00},
      {"more time with an object", Command(2, 0x02, 0, {Tlv(0x05, {'a'})}), 0x01},
      {"missing device identities", Tlv(0xD0, Cat({Details(1, 0x21, 0), kText})), 0x36},
      {"text string too long", Command(1, 0x23, 0, {Tlv(0x8D, Bytes(242, 0x04)), Tlv(0x91, {1, 5})}), 0x32},
      {"nothing", Bytes{}, 0x36},
  };
  for (const Case& c : cases) {
    Decode r(c.command);
    EXPECT_EQ(r.out.result, c.result) << c.what;
  }
}

TEST(StkDecode, DisplayTextAndGetInputFillTheirFields) {
  {
    // Qualifier 0x81 sets both ends of the byte: 0x01 gives the priority and 0x80 the wait for the
    // user to clear. The object 0xAB has no value; its presence alone sets immediate.
    Decode r(Command(7, 0x21, 0x81, {kText, Tlv(0xAB, {}), Tlv(0x9E, {0x01, 0x05})}));
    ASSERT_EQ(r.out.result, 0x00);
    const auto& t = r.As<StkDisplayTextRecord>();
    EXPECT_EQ(r.out.d.command_id, APPI_STK_DISPLAY_TEXT_IND);
    EXPECT_EQ(t.number, 7);
    EXPECT_EQ(t.priority, 1);
    EXPECT_EQ(t.wait_clear, 1);
    EXPECT_EQ(t.immediate, 1);
    EXPECT_EQ(t.text.coding, kStkText8Bit);
    EXPECT_STREQ(reinterpret_cast<const char*>(t.text.text), "Hello");
    EXPECT_EQ(t.icon.qualifier, 0x01);
    EXPECT_EQ(t.icon.id, 0x05);
  }
  {
    // Qualifier 0x86 is 0x80 for help, 0x04 for hidden input and 0x02 for UCS2. Bit 0x01 is clear,
    // so alphabet_input stays 0.
    Decode r(Command(3, 0x23, 0x86, {Tlv(0x8D, Text8("PIN?")), Tlv(0x91, {4, 8}), Tlv(0x17, Text8("12"))}));
    ASSERT_EQ(r.out.result, 0x00);
    const auto& t = r.As<StkGetInputRecord>();
    EXPECT_EQ(t.number, 3);
    EXPECT_EQ(t.alphabet_input, 0);
    EXPECT_EQ(t.alphabet, kStkTextUcs2);
    EXPECT_EQ(t.hidden, 1);
    EXPECT_EQ(t.help, 1);
    EXPECT_EQ(t.min_length, 4);
    EXPECT_EQ(t.max_length, 8);
    EXPECT_EQ(t.default_text.coding, kStkText8Bit);
    EXPECT_STREQ(reinterpret_cast<const char*>(t.default_text.text), "12");
  }
}

TEST(StkDecode, PackedTextWithCarriageReturnPaddingCountsSevenCharacters) {
  // Eight characters in seven bytes, the last a carriage return.
  Bytes packed = Pack7(std::string("ABCDEFG\r"));
  ASSERT_EQ(packed.size(), 7u);
  // The leading 0x00 is the coding byte for packed 7-bit text, and the count is taken with it in
  // front.
  Bytes value{0x00};
  value.insert(value.end(), packed.begin(), packed.end());
  EXPECT_EQ(stk_Gsm7Characters(value.data(), value.size()), 7u);
  Decode r(Command(1, 0x21, 0, {Tlv(0x8D, value)}));
  ASSERT_EQ(r.out.result, 0x00);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.As<StkDisplayTextRecord>().text.text), "ABCDEFG");
  Bytes eight = Pack7(std::string("ABCDEFGH"));
  Bytes value8{0x00};
  value8.insert(value8.end(), eight.begin(), eight.end());
  EXPECT_EQ(stk_Gsm7Characters(value8.data(), value8.size()), 8u);
}

Bytes Item(uint8_t id, const std::string& text, uint8_t tag = 0x8F) {
  Bytes v{id};
  v.insert(v.end(), text.begin(), text.end());
  return Tlv(tag, v);
}

TEST(StkDecode, SetUpMenuTakesAtMostSixtyOneItems) {
  {
    Decode r(Cat({Command(1, 0x25, 0x80, {Tlv(0x85, {'T', 'o', 'o', 'l', 's'}), Item(1, "News"), Item(2, "Mail"),
                                         Tlv(0x18, {0x24, 0x23})})}));
    ASSERT_EQ(r.out.result, 0x00);
    const auto& m = r.As<StkMenuRecord>();
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(m.help, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(m.alpha.text), "Tools");
    ASSERT_NE(r.out.d.items, nullptr);
    EXPECT_EQ(r.out.d.items->id, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.out.d.items->text), "News");
    // The next action list is matched to the items by position: 0x24 goes to the first, 0x23 to
    // the second.
    EXPECT_EQ(r.out.d.items->next_action, 0x24);
    ASSERT_NE(r.out.d.items->next, nullptr);
    EXPECT_EQ(r.out.d.items->next->next_action, 0x23);
    EXPECT_EQ(r.out.d.items->next->next, nullptr);
  }
  // Long commands need the two-byte length: keep the items short.
  struct Case {
    int items;
    uint8_t tag;
    // The 62nd item is one too many. With tag 0x0F it is left out and the result is 0x01; with
    // 0x8F comprehension is required and the command fails with 0x32.
    uint8_t result;
  } const cases[] = {{61, 0x8F, 0x00}, {62, 0x0F, 0x01}, {62, 0x8F, 0x32}};
  for (const Case& c : cases) {
    Bytes body = Cat({Details(1, 0x25, 0), Devices(), Tlv(0x85, {'M'})});
    Bytes items;
    for (int i = 1; i <= c.items; ++i) {
      // Only the last item takes the case's tag. Empty items need 2 bytes each, so 62 of them come
      // to 124.
      const Bytes it = Tlv(i == c.items ? c.tag : 0x8F, {});
      items.insert(items.end(), it.begin(), it.end());
    }
    body.insert(body.end(), items.begin(), items.end());
    Decode r(Tlv(0xD0, body));
    EXPECT_EQ(r.out.result, c.result) << c.items;
    // The limit holds for the refused command too, not just for the accepted ones.
    EXPECT_LE(r.out.d.item_count, kStkItemsMax);
  }
}

TEST(StkDecode, PollIntervalsBecomeTicksAndShortOnesThreePointFourSeconds) {
  struct Case {
    uint8_t unit, interval;
    uint8_t echo_unit, echo_interval;
    // A second has 128 ticks, so 30 seconds give 3840 and one minute 7680. Anything above zero but
    // under 3.4 seconds is raised to 34 tenths, which is 435.2 ticks, rounded up to 436. Zero is
    // not raised and stays 0.
    uint32_t ticks;
  } const cases[] = {
      {1, 2, 2, 34, 436}, {2, 33, 2, 34, 436}, {2, 34, 2, 34, 436}, {1, 30, 1, 30, 3840},
      {0, 1, 0, 1, 7680}, {1, 0, 1, 0, 0},     {2, 75, 2, 75, 960},
  };
  for (const Case& c : cases) {
    Decode r(Command(1, 0x03, 0, {Tlv(0x84, {c.unit, c.interval})}));
    ASSERT_EQ(r.out.result, 0x00);
    // The unit and interval kept are those really used: 2 seconds come back as unit 2, interval
    // 34.
    EXPECT_EQ(r.out.d.poll_unit, c.echo_unit);
    EXPECT_EQ(r.out.d.poll_interval, c.echo_interval);
    EXPECT_EQ(r.As<StkPollRecord>().word, c.ticks) << int(c.unit) << " " << int(c.interval);
  }
}

TEST(StkDecode, SetUpCallSplitsTheNumberAtAPause) {
  // 01234 pause 5, BCD with the first digit in the low nibble.
  Decode r(Command(4, 0x10, 0x00, {Tlv(0x05, {'C', 'a', 'l', 'l', '?'}), Tlv(0x86, {0x81, 0x10, 0x32, 0xC4, 0xF5}),
                                   Tlv(0x84, {0x01, 0x1E}), Tlv(0x05, {'D', 'i', 'a', 'l'})}));
  ASSERT_EQ(r.out.result, 0x00);
  const auto& c = r.As<StkSetUpCallRecord>();
  EXPECT_EQ(c.number, 4);
  EXPECT_EQ(c.type, 0x10);
  EXPECT_EQ(c.ton_npi, 0x01);
  // The bytes 10 32 C4 F5 read low nibble first as 0 1 2 3 4 C 5 F. C is the pause that ends the
  // number and starts the tones as P, and F is filler.
  EXPECT_STREQ(reinterpret_cast<const char*>(c.digits), "01234");
  EXPECT_STREQ(reinterpret_cast<const char*>(c.dtmf), "P5");
  EXPECT_STREQ(reinterpret_cast<const char*>(c.confirm_alpha.text), "Call?");
  EXPECT_STREQ(reinterpret_cast<const char*>(c.setup_alpha.text), "Dial");
  // The duration of 30 seconds is kept in tenths.
  EXPECT_EQ(c.redial, 300u);
}

TEST(StkDecode, ControlAnswersKeepTheirFirstByteAndFollowAChangeOfKind) {
  {
    StkControlAnswer a{};
    // A value the answer does not contain, so the 0x00 checked below must have been written by the
    // decoder.
    a.result = 0xEE;
    Decode r(Bytes{0x00, 0x00}, kStkDefaultProfile, 1, &a);
    EXPECT_EQ(r.out.result, 0x00);
    EXPECT_EQ(a.result, 0x00);
  }
  {
    StkControlAnswer a{};
    // The first byte is the result and the second the length of what follows: 5 for tag, length
    // and three address bytes.
    Decode r(Cat({Bytes{0x02, 0x05}, Tlv(0x86, {0x81, 0x21, 0x43})}), kStkDefaultProfile, 1, &a);
    EXPECT_EQ(r.out.result, 0x00);
    EXPECT_EQ(a.result, 0x02);
    EXPECT_EQ(a.address_length, 3);
    EXPECT_FALSE(r.out.d.control_changed);
  }
  {
    StkControlAnswer a{};
    // The request was a call, but the answer carries an SS string, tag 0x89, so the kind changes
    // and the change is flagged.
    Decode r(Cat({Bytes{0x02, 0x04}, Tlv(0x89, {0x81, 0x21})}), kStkDefaultProfile, 1, &a, kStkControlCall);
    EXPECT_EQ(r.out.result, 0x00);
    EXPECT_TRUE(r.out.d.control_changed);
    EXPECT_EQ(r.out.d.control_kind, kStkControlSs);
    EXPECT_EQ(a.ss_length, 2);
  }
  {
    StkControlAnswer a{};
    // Length 9 is announced but only two bytes follow, which counts as missing data.
    Decode r(Bytes{0x00, 0x09, 0x86, 0x03}, kStkDefaultProfile, 1, &a);
    EXPECT_EQ(r.out.result, 0x36);
  }
}

}  // namespace
}  // namespace stk_testing

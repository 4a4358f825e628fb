// The kit drive's timers, clock and device calls on a small kernel: WCTR
// and the MMI are recorders on one task, so the timers the drive starts
// are WCTR's and what it sends is recorded.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/kit_drive.h"
#include "handset_app/WAP/wctr/porting_layer.h"
#include "handset_app/WAP/wctr/small_calls.h"
#include "handset_app/browser/builtin/builtin_decks.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/image/image_decoder.h"
#include "handset_app/browser/net/devmgmt/mmc.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/clock.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

using Peers = handset_testing::SideTask<1, handset_testing::RecordedDeliveries<PID_WCTR>, handset_testing::Recorded<PID_MMI>>;

// SetUp builds the layers from the bottom up: the board fixture, a clean recorder, the process
// table, the kernel, and then the defaults of the WAP data section. Tests move the clock by hand
// with Advance and read the effects back through WaitFor and Expiries, which wait in real time
// because the recording task runs beside the test.
class KitDrive : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so this check keeps the
    // kernel from starting on a half-built fixture.
    if (HasFatalFailure()) return;
    // The recorder is shared by all tests in the process; messages left from an earlier one would
    // be counted by WaitFor and Expiries.
    handset_testing::MessageRecorder::Get().Clear();
    processes_.fill(RtkProcessIndex{});
    processes_[PID_WCTR] = Peers::Of(PID_WCTR);
    processes_[PID_MMI] = Peers::Of(PID_MMI);
    // The process table must be filled before this call, because the kernel is started with a
    // pointer to it and its size.
    RtkInitWithTables(handset_testing::KernelTables(kTasks, 2, processes_.data(), static_cast<uint8_t>(processes_.size())).Program());
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    // The browser reset test later reads and changes an option byte in this RAM image, so the
    // section has to hold its defaults first.
    ASSERT_TRUE(eep::FillDefaults(eep::HEE_WAP_DATA_SECTION, eep::RamImage(eep::HEE_WAP_DATA_SECTION)));
  }
  // The order is the reverse of SetUp: the drive's two timers are stopped while the kernel still
  // runs, then the kernel goes, then the timer device, and the board last.
  void TearDown() override {
    wctr_DevTimerCancel();
    wctr_StopClock();
    RtkStop();
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }
  // Waits up to five seconds for count messages with this op. The result can hold other messages
  // too, so callers filter by op again.
  static std::vector<handset_testing::RecordedMessage> WaitFor(uint16_t op, size_t count = 1) {
    return handset_testing::MessageRecorder::Get().WaitUntil(
        [&](const auto& got) {
          size_t n = 0;
          for (const auto& m : got) n += m.op == op;
          return n >= count;
        },
        std::chrono::seconds(5));
  }
  // Returns how often the timer has expired, even if the wait of two seconds runs out. Asking for
  // one more than expected therefore checks that no further expiry arrives: with at_least 2 and
  // one expiry it waits the full time and returns 1.
  static size_t Expiries(RtkTimerId id, size_t at_least) {
    const auto got = handset_testing::MessageRecorder::Get().WaitUntil(
        [&](const auto& all) {
          size_t n = 0;
          for (const auto& m : all) n += m.timer == id;
          return n >= at_least;
        },
        std::chrono::seconds(2));
    size_t n = 0;
    for (const auto& m : got) n += m.timer == id;
    return n;
  }
  // There are 128 ticks to a second. Multiplying before dividing keeps fractions of a second: 20
  // ticks are 156.25 ms.
  static void Advance(int ticks) { plat::board::Clock::Advance(ticks * plat::board::kSeconds / 128); }

  // The table is indexed by process id and ends at PID_WCTR, so a process with a higher id needs a
  // larger array.
  std::array<RtkProcessIndex, PID_WCTR + 1> processes_{};
  // Peers is declared as SideTask<1, ...> and stands at index 1 here; the task count of 2 passed
  // in SetUp has to follow this array.
  static inline const RtkTaskDefinition kTasks[] = {{"Task0", 1, 4096, nullptr, 0xFD, 0xFF}, Peers::Definition("Peers", 60)};
};

TEST_F(KitDrive, TimerScheduleRoundsUpToTicks) {
  struct Case {
    uint32_t ms, ticks;
  };
  // Ticks are ms * 128 / 1000 rounded up: 125 ms is exactly 16, 100 ms is 12.8 and becomes 13, and
  // 1 ms is 0.128 and becomes 1. A delay of 0 still leaves a running timer.
  for (const Case c : {Case{125, 16}, Case{100, 13}, Case{0, 0}, Case{1000, 128}, Case{1, 1}}) {
    wctr_DevTimerSchedule(c.ms);
    EXPECT_TRUE(wctr_KitTimerRunning());
    const uint32_t left = RtkTimerExtractValue(wctr_BrowserTimerId());
    // One tick above the computed value is accepted as well.
    EXPECT_TRUE(left == c.ticks || left == c.ticks + 1) << c.ms << " ms: " << left;
  }
  wctr_DevTimerCancel();
  EXPECT_FALSE(wctr_KitTimerRunning());
  EXPECT_EQ(RtkTimerExtractValue(wctr_BrowserTimerId()), 0u);
  // A second schedule replaces the first: one expiry.
  wctr_DevTimerSchedule(125);
  wctr_DevTimerSchedule(250);
  // The first schedule would end at 16 ticks and the second ends at 32. After 20 ticks an expiry
  // could only come from the replaced one; after 40 the second is due.
  Advance(20);
  EXPECT_EQ(Expiries(wctr_BrowserTimerId(), 1), 0u);
  Advance(20);
  EXPECT_EQ(Expiries(wctr_BrowserTimerId(), 1), 1u);
  // Another 40 ticks are longer than the whole 32-tick period, so a timer that restarted itself
  // would show a second expiry.
  Advance(40);
  EXPECT_EQ(Expiries(wctr_BrowserTimerId(), 2), 1u);
}

// The elapsed time is made of the counted wraps and the part of the clock timer that has already
// run. The test calls the wrap handler itself, one tick early, and checks that the sum does not
// jump.
TEST_F(KitDrive, ElapsedClockCountsAndWraps) {
  wctr_OnClockWrap();  // starts the clock timer (wrap count 1)
  const uint32_t t0 = wctr_ElapsedMilliseconds();
  Advance(128);
  const uint32_t t1 = wctr_ElapsedMilliseconds();
  // 128 ticks are 1000 ms. One tick is about 7.8 ms, so the tolerance of 10 allows for a single
  // tick.
  EXPECT_NEAR(static_cast<double>(t1 - t0), 1000.0, 10.0);
  // Together with the 128 ticks above this makes kWctrClockWrapTicks - 1, which leaves one tick
  // before the timer's end.
  Advance(static_cast<int>(kWctrClockWrapTicks) - 129);  // just before the wrap
  const uint32_t before = wctr_ElapsedMilliseconds();
  wctr_OnClockWrap();  // the next wrap continues from there
  const uint32_t after = wctr_ElapsedMilliseconds();
  EXPECT_NEAR(static_cast<double>(after) - static_cast<double>(before), 0.0, 20.0);
  // The first call set the wrap count to 1 and the second raises it to 2, so the time is two full
  // wraps with nearly nothing of the new period used.
  EXPECT_NEAR(static_cast<double>(after), 2.0 * kWctrWrapMillis, 20.0);
  // The handler has started the timer again for a whole period; one tick less is accepted.
  EXPECT_EQ(RtkTimerExtractValue(wctr_ClockWrapTimerId()) + 1 >= kWctrClockWrapTicks, true);
}

TEST_F(KitDrive, CurrentTimeFromTheClockRecord) {
  wctr_SetClockRecord(0);
  EXPECT_EQ(wctr_DevCurrentTimeSeconds(), 0u);
  // On 1 January 1970 the result is 0 even with 10:00 set, the same as for an empty record. From
  // the next midnight the full count applies, 86400.
  wctr_SetClockRecord(clk_Make(1970, 1, 1, 10, 0));
  EXPECT_EQ(wctr_DevCurrentTimeSeconds(), 0u);
  wctr_SetClockRecord(clk_Make(1970, 1, 2, 0, 0));
  EXPECT_EQ(wctr_DevCurrentTimeSeconds(), 86400u);
  // 2027-01-01 is day 20819 after 1970-01-01: 20819 * 86400 + 9000 seconds for 02:30 gives
  // 1798770600.
  wctr_SetClockRecord(clk_Make(2027, 1, 1, 2, 30));
  EXPECT_EQ(wctr_DevCurrentTimeSeconds(), 1798770600u);  // 2027-01-01 02:30 as seconds since 1970
}

// The filter keeps digits and the characters + p # * w, and drops spaces, brackets and hyphens. A
// text with nothing left returns 0 and sends no message, and a long one is cut to 80 characters.
TEST_F(KitDrive, CallSendsOnlyDialCharacters) {
  EXPECT_EQ(wctr_DevCall("+33 (1) 23-45 p#*w9"), 1);
  EXPECT_EQ(wctr_DevCall("no digits here"), 0);
  EXPECT_EQ(wctr_DevCall(std::string(200, '1').c_str()), 1);
  // The refused call stands between the two accepted ones, so a message sent for it would take the
  // second place and fail the comparison of texts[1].
  const auto got = WaitFor(MAPI_WCTR_WML_CALL_ASER_IND, 2);
  std::vector<std::string> texts;
  for (const auto& m : got)
    if (m.op == MAPI_WCTR_WML_CALL_ASER_IND) {
      EXPECT_EQ(m.pid, PID_MMI);
      // The dial text starts at byte 8 of the message and is read as a C string, so the sender has
      // to terminate it within the message.
      texts.emplace_back(reinterpret_cast<const char*>(m.bytes.data() + 8));
    }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "+3312345p#*w9");
  EXPECT_EQ(texts[1], std::string(80, '1'));
}

TEST_F(KitDrive, DeactivateReportsTheCauseThenSix) {
  // The cause set here travels at byte 8 of a 12-byte message. Once it is reported, the stored
  // cause reads 6 and no longer 2.
  wctr_SetTerminateCause(2);
  wctr_DevDeactivate();
  const auto got = WaitFor(MAPI_WCTR_DEACTIVATE_ASER_IND);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().bytes.size(), 12u);
  EXPECT_EQ(got.back().bytes[8], 2);
  EXPECT_EQ(wctr_TerminateCause(), 6);
}

TEST_F(KitDrive, ErrorRingAndNames) {
  for (int i = 0; i < 20; ++i) wctr_DevReportError(0x0101, static_cast<int16_t>(i), static_cast<uint16_t>(100 + i));
  uint8_t next = 0;
  const WctrErrorReport* ring = wctr_ErrorRing(&next);
  // A full ring shows 20 and not 0; the clearing happens only when the next report arrives.
  EXPECT_EQ(next, 20);
  EXPECT_EQ(ring[19].line, 119);
  wctr_DevReportError(0x3601, 7, 8);  // the 21st clears the ring
  ring = wctr_ErrorRing(&next);
  EXPECT_EQ(next, 1);
  EXPECT_EQ(ring[0].file, 7);
  EXPECT_EQ(ring[1].line, 0);
  EXPECT_STREQ(wctr_ErrorName(0x2A02), "kErrorMemFreeMultiUse");
  // A code without a name gets this fixed text, not a null pointer.
  EXPECT_STREQ(wctr_ErrorName(0x7777), "UNKnown DevReportError");
}

TEST_F(KitDrive, RevisionsRandomAndBrowserReset) {
  const std::string rev = wctr_PortingRevisions();
  // The exact length makes the test fail when a module or revision is added or changes its width;
  // update it together with the table.
  EXPECT_EQ(rev.size(), 862u);
  // rfind with position 0 matches only at the start, so this is a prefix check.
  EXPECT_EQ(rev.rfind("iaddr$Revision: 1.2 $ibook$Revision: 1.2 $", 0), 0u);
  EXPECT_NE(rev.find("iinit$Revision: 1.1 $ilife$Revision: 1.1 $"), std::string::npos);
  uint8_t a[6] = {}, b[6] = {};
  wctr_DevGenerateRandomBytes(a, sizeof a);
  wctr_DevGenerateRandomBytes(b, sizeof b);
  // Two equal draws of six random bytes have a chance of 1 in 2^48, so a match points to a
  // generator that repeats itself.
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  // This points into the RAM image itself, so what the reset changes is visible through the same
  // pointer.
  uint8_t* options = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_WAP_DATA_USER_FEATURES);
  options[3] |= 0x04;
  wctr_DevBrowserReset();
  EXPECT_EQ(options[3] & 0x04, 0);
  // The reset clears bit 0x04 and the two lowest bits are set afterwards.
  EXPECT_EQ(options[3], 0x03);
}

}  // namespace

namespace {

TEST_F(KitDrive, StartedKitTakesTheImageSwitch) {
  // The porting layer goes in before the kit starts; the other tests that start the kit keep this
  // order too.
  ASSERT_EQ(wctr_InstallPortingLayer(), 0);
  const int started = wcr3_3FctClientInit();
  char value[8] = {};
  uint32_t length = sizeof value;
  // The setting is the inverse of the switch: enabling false stores "1" under disable.images, and
  // enabling true stores "0".
  wcr_ShowImageEnable(false);
  ASSERT_EQ(UPGetObject("browser:disable.images", value, &length, 0), 0);
  EXPECT_STREQ(value, "1");
  // The length is passed by address, so it is set back to the buffer's size before the next read.
  length = sizeof value;
  wcr_ShowImageEnable(true);
  ASSERT_EQ(UPGetObject("browser:disable.images", value, &length, 0), 0);
  EXPECT_STREQ(value, "0");
  EXPECT_EQ(wctr_DevClipboardGetMaxSize(), 0u);
  // A second start frees the first heap.
  EXPECT_EQ(wcr3_3FctClientInit(), started);
  // One free is enough after two starts, since the second start released the first heap.
  wctr_FreeKitHeap();
}

// The kit's start puts the content registry and the markup compiler in
// place of the least forms, and the porting table opens conversions only
// for sets it can convert.
TEST_F(KitDrive, StartInstallsTheContentRegistry) {
  ASSERT_EQ(wctr_InstallPortingLayer(), 0);
  DevITextContext context{};
  // Both calls go through the porting table before the kit has started: set 17 opens, the unknown
  // number 9999 is refused with 0.
  EXPECT_EQ(browser_DevOps().DevITextConversionContextInit(17, 1, &context), 1);
  EXPECT_EQ(browser_DevOps().DevITextConversionContextInit(9999, 1, &context), 0);
  // The number of registered types is checked through the line that the start prints, so standard
  // output is captured around it.
  testing::internal::CaptureStdout();
  wcr3_3FctClientInit();
  std::fflush(stdout);
  std::string log = testing::internal::GetCapturedStdout();
  // The kit's 30 types and the 8 device plug-in types of the porting table.
  EXPECT_NE(log.find("content registry: 38 types, converters and the markup compiler in place"), std::string::npos)
      << log;
  const BrowserNeighbours& n = browser_Neighbours();
  ASSERT_NE(n.ContentTypeGetName(25), nullptr);
  EXPECT_STREQ(n.ContentTypeGetName(25), "text/html");
  EXPECT_STREQ(n.ContentTypeGetName(9), "application/vnd.wap.wmlc");
  EXPECT_EQ(n.ContentTypeGetFlags(25) & 0x0002u, 0x0002u);
  // The deck queries read compiled decks: the browser menu's card.
  uint32_t size = 0;
  const char* menu = BuiltinResourceFind(20490, &size);
  ASSERT_NE(menu, nullptr);
  // The deck queries take a memory handle and not a pointer, so the built-in deck is copied into a
  // block of the kit's heap, which exists only after the start above.
  HZN32MID page = HZN32AllocMID(size, 0);
  ASSERT_NE(page, kNoMID);
  std::memcpy(HZN32GetMIDData(page), menu, size);
  EXPECT_EQ(n.DeckTagIs(page, n.DeckRootElement(page), "wml"), 1);
  uint32_t card = n.DeckFirstCard(page);
  EXPECT_EQ(n.DeckTagIs(page, card, "card"), 1);
  HZN32MID title = n.DeckAttributeText(page, card, "title");
  ASSERT_NE(title, kNoMID);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(title)), "Menu");
  // The title's text is a block of its own. Both blocks are released before the heap that holds
  // them is freed.
  HZN32MemDecUseCount(title);
  HZN32MemDecUseCount(page);
  wctr_FreeKitHeap();
}

// The kit's start gives the image decoders their memory services: a
// picture decodes in the kit's heap through the decoder table.
TEST_F(KitDrive, StartInstallsTheImageServices) {
  ASSERT_EQ(wctr_InstallPortingLayer(), 0);
  wcr3_3FctClientInit();
  const ImageMemServices* svc = ImageMemServicesGet();
  // The decoders get all their memory through this table, so it must be filled before one of them
  // is called.
  ASSERT_NE(svc->memAlloc, nullptr);
  // A WBMP of 8 x 2: the first row alternates, the second is white.
  const uint8_t wbmp[] = {0, 0, 8, 2, 0xAA, 0xFF};
  ImageMemRef data;
  svc->memAlloc(&data, 0, sizeof wbmp);
  ASSERT_FALSE(svc->memIsNull(data));
  // A block is reached through its handle: lock it for an address, copy, then unlock.
  std::memcpy(svc->memLock(data), wbmp, sizeof wbmp);
  svc->memUnlock(data);
  int row = -1;
  // The first decoder whose detect accepts the data wins, so the table's order matters; this
  // picture must be taken by row 0.
  for (int i = 0; i < NumImageDecoders && row < 0; ++i)
    if (ImageDecoders[i]->detect(svc, data)) row = i;
  ASSERT_EQ(row, 0);
  const ImageDecoderDesc& d = *ImageDecoders[row];
  // A decode runs as begin, decode, end. begin makes a state from the data, decode fills pixels
  // and mask, and end closes the state; the pixels stay with the caller, who frees them below.
  ImageMemRef state = d.begin(svc, data);
  ASSERT_FALSE(svc->memIsNull(state));
  ImageMemRef pixels, mask;
  uint32_t delay = 1;
  uint16_t w = 0, h = 0;
  ASSERT_EQ(d.decode(svc, state, &delay, 0, &pixels, &mask, 0, 0, &w, &h), 0);
  d.end(svc, state);
  // 8 x 2 pixels at two bytes each are 32 bytes.
  ASSERT_EQ(svc->memSize(pixels), 8u * 2 * 2);
  const auto* p = static_cast<const uint16_t*>(svc->memAddress(pixels));
  // A set bit becomes 0xFFFF and a clear bit 0, the highest bit first: 0xAA is 10101010 and gives
  // the alternating row, 0xFF the white one.
  EXPECT_EQ(std::vector<uint16_t>(p, p + 16), (std::vector<uint16_t>{0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF,
                                                                      0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                                      0xFFFF}));
  svc->memFree(0, pixels);
  if (!svc->memIsNull(mask)) svc->memFree(0, mask);
  // The page layout reaches the same decoders through the page's picture calls.
  const BrowserNeighbours& n = browser_Neighbours();
  // The page opens the same data block by its handle, so the block is freed only after
  // PageImageClose.
  HZN32MID picture = n.PageImageOpen(data.handle);
  ASSERT_NE(picture, kNoMID);
  HZN32MID framePixels = kNoMID, frameMask = kNoMID;
  ASSERT_EQ(n.PageImageFrame(picture, 1, 128, 96, &framePixels, &frameMask, &w, &h, &delay), 0);
  // The call passes 128 and 96, yet the small picture keeps its own size and is not enlarged.
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 2);
  const auto* q = static_cast<const uint16_t*>(HZN32GetMIDData(framePixels));
  EXPECT_EQ(std::vector<uint16_t>(q, q + 8), (std::vector<uint16_t>{0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0}));
  n.PageImageClose(picture);
  // The frame's blocks are still held after the picture is closed, so they are released
  // separately.
  DocMemFreeMID(framePixels);
  DocMemFreeMID(frameMask);
  svc->memFree(0, data);
  wctr_FreeKitHeap();
}

}  // namespace

#include "handset_app/WAP/wctr/config_objects.h"
#include "handset_app/WAP/wctr/support.h"

namespace {

TEST(WapSupport, StateWord) {
  wcr_SetState(0x0202, 0);
  // A query may name part of the state: 0x002 matches 0x0202. 0x203 does not, as its last digit
  // differs, and 0 matches nothing.
  EXPECT_EQ(wpi_IsState(0x202), 1);
  EXPECT_EQ(wpi_IsState(0x002), 1);
  EXPECT_EQ(wpi_IsState(0x203), 0);
  EXPECT_EQ(wpi_IsState(0), 0);
  // With kWpiAuxOnly the state word stays as it was and only the auxiliary value changes.
  wcr_SetState(kWpiAuxOnly, 7);
  EXPECT_EQ(wcr_State(), 0x0202);
  EXPECT_EQ(wcr_StateAux(), 7);
  wcr_SetState(0x0030, 9);
  // A new value replaces only the hex digits it sets: 0x0030 turns 0x0202 into 0x0232, and 1 then
  // turns that into 0x0231. Combining the bits would have given 0x0233.
  EXPECT_EQ(wcr_State(), 0x0232);
  EXPECT_EQ(wcr_StateAux(), 9);
  wcr_SetState(1, 4);  // kind 1 keeps the auxiliary value
  EXPECT_EQ(wcr_State(), 0x0231);
  EXPECT_EQ(wcr_StateAux(), 9);
}

TEST(WapSupport, GotoRulesAndToken) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case c : {Case{"www.example.com", "http://www.example.com"}, Case{"go https://a.example/", "https://a.example/"},
                       Case{"device:status", "device:status"}, Case{"x http://a https://b", "http://a https://b"},
                       Case{"", ""}, Case{"http://", "http://http://"}}) {
    wcr_SetGotoUrl(c.in);
    EXPECT_EQ(wcr_GotoUrl(), c.out) << c.in;
  }
  char text[] = "a$b@c_~";
  wcr_MapCharacters(text, sizeof text - 1);
  // The literals are split because a hex escape takes in every hex digit that follows: "\x02b"
  // would be read as one character.
  EXPECT_EQ(std::string(text), "a\x02" "b\x80" "c\x11\xEF");
  EXPECT_TRUE(wcr_StoreToken(200, "abc123", 6));
  EXPECT_STREQ(wcr_Token(), "abc123");
  // Line breaks, spaces, tabs and an empty text are refused, as is a result other than 200 below.
  // A refusal leaves the earlier token in place.
  for (const char* bad : {"ab\r\nSet: x", "a b", "tab\t", ""}) EXPECT_FALSE(wcr_StoreToken(200, bad, std::strlen(bad))) << bad;
  EXPECT_FALSE(wcr_StoreToken(403, "other", 5));
  EXPECT_STREQ(wcr_Token(), "abc123");
  const std::string long_token(200, 't');
  EXPECT_TRUE(wcr_StoreToken(200, long_token.c_str(), long_token.size()));
  // A token that is too long is accepted but cut to 127 characters.
  EXPECT_EQ(std::strlen(wcr_Token()), 127u);
  EXPECT_STREQ(wcr3_34GetUserAgent(), "KELDRAN KLD-R4820 SW_V0.1.0");
}

TEST(WapSupport, ObjectHeader) {
  char buffer[11];
  // "text/plain" has 10 characters and its terminator makes 11, so a size of 10 is refused.
  int32_t size = 11;
  EXPECT_EQ(wctr_DevGetObjectHeader("proxy..1.bearer..0.gprs.apn", "Content-Type", buffer, &size), 0);
  EXPECT_EQ(size, 11);
  EXPECT_STREQ(buffer, "text/plain");
  size = 10;
  EXPECT_EQ(wctr_DevGetObjectHeader("proxy..1.bearer..0.gprs.apn", "Content-Type", buffer, &size), -106);
  // A null buffer asks only for the size needed, which comes back through the same variable.
  size = 0;
  EXPECT_EQ(wctr_DevGetObjectHeader("proxy..1.bearer..0.gprs.apn", "Content-Type", nullptr, &size), 0);
  EXPECT_EQ(size, 11);
  // The two failures have different results: a known object without this header gives -1, an
  // unknown object gives kStsMMCBadObject.
  EXPECT_EQ(wctr_DevGetObjectHeader("proxy..1.bearer..0.gprs.apn", "Content-Length", nullptr, &size), -1);
  EXPECT_EQ(wctr_DevGetObjectHeader("no.such", "Content-Type", nullptr, &size), kStsMMCBadObject);
}

TEST_F(KitDrive, ProxylessObjectsReachTheKit) {
  ASSERT_EQ(wctr_InstallPortingLayer(), 0);
  wcr3_3FctClientInit();
  wcr3_28MakeProxylessModeEvent();
  char value[16] = {};
  uint32_t length = sizeof value;
  ASSERT_EQ(UPGetObject("browser:pxlogical..0.port..0.service..0", value, &length, 0), 0);
  EXPECT_STREQ(value, "HTTP");
  length = sizeof value;
  ASSERT_EQ(UPGetObject("browser:pxlogical..0.pxphysical..0.pxaddrtype", value, &length, 0), 0);
  EXPECT_STREQ(value, "IPV4");
  wctr_FreeKitHeap();
}

}  // namespace

#include "handset_app/WAP/wctr/name_lookup.h"

namespace {

// The proxyless objects clear the WAP control's own proxy at index 0 but
// leave a provisioned one (its first physical proxy has an id) whole, so a
// restart keeps what provisioning mapped.
TEST_F(KitDrive, ProxylessObjectsKeepAProvisionedProxy) {
  ASSERT_EQ(wctr_InstallPortingLayer(), 0);
  wcr3_3FctClientInit();
  auto set = [](const char* key, const char* value) {
    // The stored length includes the terminator.
    return UPSetObject(key, value, static_cast<uint16_t>(std::strlen(value) + 1));
  };
  auto get = [](const char* key) {
    char value[32] = {};
    // One byte less than the buffer is offered, so the last zero stays and the string is
    // terminated.
    uint32_t length = sizeof value - 1;
    return UPGetObject(key, value, &length, 0) == 0 ? std::string(value) : std::string("(absent)");
  };
  const std::string px = "browser:pxlogical..0.";
  // The own proxy comes first: its objects are cleared by the event, so the second pass starts
  // from absent ones and sets them all again.
  for (bool provisioned : {false, true}) {
    SCOPED_TRACE(provisioned ? "provisioned" : "own");
    ASSERT_EQ(set((px + "proxy-id").c_str(), "labproxy"), 0);
    ASSERT_EQ(set((px + "pxphysical..0.pxaddr").c_str(), "127.0.0.5"), 0);
    ASSERT_EQ(set((px + "port..0.portnbr").c_str(), "8888"), 0);
    if (provisioned) {
      // This id is the only difference between the two passes and decides whether the proxy is
      // kept.
      ASSERT_EQ(set((px + "pxphysical..0.physical-proxy-id").c_str(), "labproxy0"), 0);
    }
    wcr3_28MakeProxylessModeEvent();
    EXPECT_EQ(get((px + "proxy-id").c_str()), provisioned ? "labproxy" : "(absent)");
    EXPECT_EQ(get((px + "pxphysical..0.pxaddr").c_str()), provisioned ? "127.0.0.5" : "(absent)");
    EXPECT_EQ(get((px + "port..0.portnbr").c_str()), provisioned ? "8888" : "(absent)");
  }
  wctr_FreeKitHeap();
}

TEST_F(KitDrive, NameLookup) {
  uint32_t address = 0;
  int count = 0;
  int32_t request = -1;
  EXPECT_EQ(wctr_DevDnsResolveHostname("10.1.2.3", 0, &request, &address, &count), 3);
  // A dotted address is converted without a lookup, with its first number in the highest byte: 10
  // is 0x0A.
  EXPECT_EQ(address, 0x0A010203u);
  EXPECT_EQ(count, 1);
  // A null name and a name of 500 characters both end with 0.
  EXPECT_EQ(wctr_DevDnsResolveHostname(nullptr, 0, &request, &address, &count), 0);
  EXPECT_EQ(wctr_DevDnsResolveHostname(std::string(500, 'a').c_str(), 0, &request, &address, &count), 0);
  // No name server in the handset's resolv.conf: not found.
  EXPECT_EQ(wctr_DevDnsResolveHostname("host.example", 0, &request, &address, &count), 0);
}

}  // namespace

#include "handset_app/WAP/wctr/client_id.h"

namespace {

TEST(ClientId, FromTheOwnNumber) {
  uint8_t buffer[32];
  size_t length = 0;
  wctr_SetOwnNumber(nullptr);
  EXPECT_EQ(wctr_DevGetClientID(buffer, sizeof buffer, &length), -1);
  wctr_SetOwnNumber("+3312");
  // A null buffer asks for the length only.
  EXPECT_EQ(wctr_DevGetClientID(nullptr, 0, &length), 0);
  EXPECT_EQ(length, 10u);  // 4 digits + 6
  ASSERT_EQ(wctr_DevGetClientID(buffer, sizeof buffer, &length), 0);
  // The number's digits stand from byte 4 on, one value per byte. Byte 2 is 1 for a number with a
  // leading + and 2 for one without, as the check on "0612" shows.
  const uint8_t want[] = {2, 0, 1, 1, 3, 3, 1, 2, 0, 0};
  ASSERT_EQ(length, sizeof want);
  EXPECT_EQ(std::memcmp(buffer, want, sizeof want), 0);
  EXPECT_EQ(wctr_DevGetClientID(buffer, 9, &length), -1);  // below the length needed
  EXPECT_EQ(wctr_DevGetClientID(buffer, 5, &length), -1);
  wctr_SetOwnNumber("0612");
  ASSERT_EQ(wctr_DevGetClientID(buffer, sizeof buffer, &length), 0);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(buffer[2], 2);
  // A + is accepted only in front of digits; a letter, an empty number and a + in the middle are
  // refused, and so are the 41 digits below.
  for (const char* bad : {"+", "12a4", "", "1+2"}) {
    wctr_SetOwnNumber(bad);
    EXPECT_EQ(wctr_DevGetClientID(buffer, sizeof buffer, &length), -1) << bad;
  }
  wctr_SetOwnNumber(std::string(41, '1').c_str());
  EXPECT_EQ(wctr_DevGetClientID(buffer, sizeof buffer, &length), -1);
}

}  // namespace

// A session suspended while a management session waits for its
// confirmation: the time-out stops, and the resume starts it again with
// what was left; without a pending confirmation nothing changes.
TEST_F(KitDrive, ASuspendedSessionKeepsAPendingConfirmationsTimeOut) {
  ASSERT_EQ(wctr_InstallPortingLayer(), 0);
  wcr3_3FctClientInit();
  Advance(8);
  // This record is global, so it is reset before the test and again at its end.
  MMCContext = MMCContextRecord{};
  MMCTimerStart(60000);
  ASSERT_NE(MMCContext.timerId, 0u);
  // No confirmation is pending yet, so this suspend must leave the timer running and the session
  // unmarked.
  wcr3_KitSuspend();
  EXPECT_EQ(MMCContext.suspended, 0);
  EXPECT_NE(MMCContext.timerId, 0u);
  MMCContext.confirmPending = 1;
  Advance(128);  // a second of the time-out runs
  wcr3_KitSuspend();
  EXPECT_EQ(MMCContext.suspended, 1);
  EXPECT_EQ(MMCContext.timerId, 0u);
  // 128 ticks are one second, so 60000 - 1000 ms remain; the tolerance covers rounding to ticks.
  EXPECT_NEAR(static_cast<double>(MMCContext.remaining), 59000.0, 100.0);
  // While suspended there is no timer, only the saved remainder, so this time cannot shorten it.
  Advance(1280);  // ten seconds away from the browser do not count
  wcr3_KitResume();
  EXPECT_EQ(MMCContext.suspended, 0);
  ASSERT_NE(MMCContext.timerId, 0u);
  EXPECT_NEAR(static_cast<double>(TimerGetRemaining(MMCContext.timerId)), 59000.0, 100.0);
  // The timer is stopped before the record is cleared, because the record holds the id needed to
  // stop it.
  MMCTimerStop();
  MMCContext = MMCContextRecord{};
  wctr_FreeKitHeap();
}

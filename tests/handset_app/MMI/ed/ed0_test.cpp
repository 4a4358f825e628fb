// The editor interface module: the predictive-text menu's add-word test and
// entry-mode tasks, the engineering action forwarded to MAT with its result
// text, and the edit-buffer tests; EDP and MAT are recording processes.
#include "handset_app/MMI/ed/ed0.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <optional>
#include <utility>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/TAT/tatman/mat.h"
#include "handset_app/hw/bat/bat_adc.h"
#include "handset_app/hw/bat/hbat.h"
#include "handset_app/hw/devinfo.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/eep/dfd/dfd_flash.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/layouts/edp_layouts.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/PROT/spv/edp/p9_res.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/board/device.h"
#include "platform/devices/board_devices.h"
#include "platform/devices/lcd_device.h"

namespace {

using Side = handset_testing::RecordingTask<2, PID_EDP, PID_MAT>;

class EdDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& row : processes_) row = {};
    Side::Place(processes_);
    handset_testing::MessageRecorder::Get().Clear();
    RtkInitWithTables(handset_testing::KernelTables(kTasks, processes_).HwMutexes());
    lk_SetEditorSubMode(0);
  }
  void TearDown() override { RtkStop(); }

  static MccRecord Op(uint16_t operation) {
    MccRecord r{};
    r.v_attrib1 = LK_MOD_ED;
    r.v_attrib2 = operation;
    return r;
  }
  // The menu type and selection of the next menu answer to EDP, none when
  // nothing comes.
  std::optional<std::pair<int, int>> Answer(size_t index) {
    const auto got = handset_testing::MessageRecorder::Get().WaitUntil(
        [index](const auto& g) { return g.size() > index; }, std::chrono::seconds(2));
    if (got.size() <= index || got[index].op != APPI_EDP_P9_ENTERMENU_RSP) return std::nullopt;
    const auto params = got[index].params();
    return std::pair<int, int>{params[4], params[5]};
  }

  RtkProcessIndex processes_[PID_MAT + 1]{};
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
      {"T1", 1, 4096, nullptr, 0xFF, 0xFF},
      Side::Definition("Recorder", 60),
  };
};

// Test 8 holds in sub-mode 2 (the language list asked for), test 9 in
// sub-mode 3 (the add word asked for).
TEST_F(EdDefaultsTest, TheSubModeTestsHoldInTheirModeOnly) {
  const MccRecord languages = Op(8);
  const MccRecord add_word = Op(9);
  const MccRecord other = Op(17);
  for (uint8_t mode : {0, 1, 2, 3, 4}) {
    lk_SetEditorSubMode(mode);
    EXPECT_EQ(ed0_4if(nullptr, &languages), mode == 2 ? 1 : 0) << int(mode);
    EXPECT_EQ(ed0_4if(nullptr, &add_word), mode == 3 ? 1 : 0) << int(mode);
    EXPECT_EQ(ed0_4if(nullptr, &other), 0);
  }
}

// The entry-mode list: its six items in the menu's order, and the sub-mode
// that makes the next choice an entry mode.
TEST_F(EdDefaultsTest, TheModeListNamesTheSixEntries) {
  const MccRecord task = Op(55);
  ed0_5task(&task);
  ASSERT_EQ(DspList.count, 6);
  const char* const kNames[] = {"ABC mode", "P9 mode", "Symbolic", "Number", "Add word", "Language select"};
  for (uint16_t i = 0; i < 6; ++i) {
    ASSERT_NE(DspList.items[i].text1, nullptr);
    EXPECT_STREQ(DspList.items[i].text1, kNames[i]);
  }
  EXPECT_EQ(lk_GetEditorSubMode(), 1);
  lk_ReleaseList(&DspList);
}

// The entry-language list names the five languages in their own words.
TEST_F(EdDefaultsTest, TheLanguageListNamesEachLanguage) {
  p9_LoadResources();
  const MccRecord task = Op(56);
  ed0_5task(&task);
  ASSERT_EQ(DspList.count, 5);
  const char* const kNames[] = {"English", "Italiano", "Fran\xC3\xA7" "ais", "Deutsch", "Espa\xC3\xB1ol"};
  for (uint16_t i = 0; i < 5; ++i) {
    ASSERT_NE(DspList.items[i].text1, nullptr);
    EXPECT_STREQ(DspList.items[i].text1, kNames[i]);
  }
  lk_ReleaseList(&DspList);
}

// Each task's answer to EDP (menu type, selection) and the sub-mode after.
TEST_F(EdDefaultsTest, TheEntryModeTasksSetTheEditorsMode) {
  struct Case {
    uint16_t task;
    uint8_t sub_mode;
    uint16_t item;
    std::optional<std::pair<int, int>> answer;
    uint8_t sub_mode_after;
  };
  const Case cases[] = {
      {57, 3, 0, std::pair{0, 0}, 0},  // reset
      {59, 0, 0, std::pair{3, 1}, 0},  // add word entered
      {58, 1, 0, std::pair{1, 0}, 0},  // ABC mode
      {58, 1, 3, std::pair{1, 3}, 0},  // number
      {58, 1, 4, std::pair{1, 4}, 3},  // add word
      {58, 1, 5, std::nullopt, 2},     // language select: the language list next
      {58, 2, 4, std::pair{2, 4}, 0},  // a language of the language list
      {58, 0, 1, std::pair{2, 1}, 0},
  };
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "task " << c.task << " item " << c.item);
    lk_SetEditorSubMode(c.sub_mode);
    DspList.current = c.item;
    const MccRecord task = Op(c.task);
    ed0_5task(&task);
    EXPECT_EQ(lk_GetEditorSubMode(), c.sub_mode_after);
    if (c.answer) {
      EXPECT_EQ(Answer(sent), c.answer);
      ++sent;
    }
  }
  EXPECT_EQ(handset_testing::MessageRecorder::Get().WaitUntil(
                [sent](const auto& g) { return g.size() > sent; }, std::chrono::milliseconds(50)).size(),
            sent);
}

// EDP's indication kept (ip 5), then sent to MAT (bs 1) with its row and
// the typed characters; MAT's answer copied (ip 8) and shown (task 3).
TEST_F(EdDefaultsTest, ActionGoesToMatAndItsTextToTheEditBuffer) {
  ed0_0init();
  auto* ind = static_cast<EdpDbgStrInd*>(RtkGetMemory(sizeof(EdpDbgStrInd)));
  std::memset(RtkParams(&ind->header), 0, sizeof(EdpDbgStrInd) - sizeof(RtkMessage));
  ind->index = 12;
  std::memcpy(ind->parameters, "0600", 4);
  MccRecord r = Op(5);
  ed0_3ip(&ind->header, &r);
  RtkReleaseMemory(ind);
  r = Op(1);
  ed0_1bs(&r);
  const auto got = handset_testing::MessageRecorder::Get().WaitUntil([](const auto& g) { return !g.empty(); });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].op, MAT_DO_ACTION_REQ);
  EXPECT_EQ(got[0].bytes.size(), sizeof(MatDoActionReq));
  EXPECT_EQ(got[0].half(8), 12);
  EXPECT_EQ(got[0].text(10), "0600");

  auto* screen = static_cast<MatScreenMsg*>(RtkGetMemory(sizeof(MatScreenMsg)));
  std::memset(RtkParams(&screen->header), 0, sizeof(MatScreenMsg) - sizeof(RtkMessage));
  std::memcpy(screen->text, "Command\0#*8012\0Parameter out\0of Range\0\0\0", 41);
  r = Op(8);
  ed0_3ip(&screen->header, &r);
  RtkReleaseMemory(screen);
  r = Op(3);
  ed0_5task(&r);
  lk3_1SetEditBufferPosition(1);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "Command");
  lk3_1SetEditBufferPosition(2);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "#*8012");
  lk3_1SetEditBufferPosition(2);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "Parameter out");
}

// The activation string (ip 2) takes no more than the message holds.
TEST_F(EdDefaultsTest, ActivationStringIsBoundedByItsMessage) {
  ed0_0init();
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(32));
  std::memset(RtkParams(m), 'x', 24);
  RtkParams(m)[10] = 3;  // the kind byte at 18
  MccRecord r = Op(2);
  ed0_3ip(m, &r);
  RtkReleaseMemory(m);
  EXPECT_EQ(std::string(ed_State().string), "xxxx");
  EXPECT_EQ(ed_State().string_kind, 3);
}

// Tests 13 and 21 read the edit buffer.
TEST_F(EdDefaultsTest, EditBufferTests) {
  struct Case {
    const char* text;
    uint16_t test, operand;
    uint8_t result;
  };
  const Case cases[] = {
      {"2", 13, 2, 1}, {"9", 13, 2, 1}, {"1", 13, 1, 1}, {"1", 13, 2, 0}, {"0", 13, 2, 0}, {"22", 13, 2, 0},
      {"0", 21, 0, 0}, {"1", 21, 0, 1}, {"5", 21, 0, 1}, {"6", 21, 0, 0}, {"30", 21, 0, 0}, {"31", 21, 0, 1},
      {"-1", 21, 0, 1},
  };
  for (const Case& c : cases) {
    lk3_0InitEditBuffer();
    lk3_1SetEditBufferPosition(1);
    lk3_2WriteEditBuffer(c.text);
    MccRecord r = Op(c.test);
    r.v_attrib3 = c.operand;
    EXPECT_EQ(ed0_4if(nullptr, &r), c.result) << c.text << " test " << c.test;
  }
}

// The watchdog error log at the start of the data flash: a count, then
// records of 648 bytes (minute at 0, date word at 4, code at 8).
void SeedLog(uint32_t count, int records) {
  uint8_t* f = eep::FlashRegion();
  std::memset(f, 0, 4 + 648 * 6);
  for (int i = 0; i < 4; ++i) f[i] = static_cast<uint8_t>(count >> (24 - 8 * i));
  for (int k = 1; k <= records; ++k) {
    uint8_t* r = f + 4 + 648 * (k - 1);
    r[0] = static_cast<uint8_t>(10 + k);                        // minute
    r[4] = 27, r[5] = 1, r[6] = static_cast<uint8_t>(k), r[7] = 9;  // date word
    const uint32_t code = k == 3 ? 0xFFFFFFFF : 0x57476500u + static_cast<uint32_t>(k);
    for (int i = 0; i < 4; ++i) r[8 + i] = static_cast<uint8_t>(code >> (24 - 8 * i));
  }
}
std::vector<std::string> PageLines() {
  std::vector<std::string> out;
  for (size_t i = 0; i < kTatPageLines; ++i) out.emplace_back(ed_State().log_text + i * kTatLineCells);
  return out;
}

TEST_F(EdDefaultsTest, WatchdogLogPagesNewestFirst) {
  ed0_0init();
  MccRecord show = Op(70), next = Op(72), back = Op(73), activation = Op(1);
  SeedLog(5, 5);
  ed0_5task(&show);
  EXPECT_EQ(PageLines(), (std::vector<std::string>{"Error (05/99)", "05: 0x57476505", "27/01/05 09:15", "04: 0x57476504",
                                                  "27/01/04 09:14", "03: watchdog ", "27/01/03 09:13"}));
  ed0_5task(&next);
  ed0_5task(&show);
  EXPECT_EQ(PageLines(), (std::vector<std::string>{"Error (05/99)", "02: 0x57476502", "27/01/02 09:12", "01: 0x57476501",
                                                  "27/01/01 09:11", "", ""}));
  // No third page; back to the first.
  ed0_5task(&next);
  EXPECT_EQ(ed_State().log_page, 1);
  ed0_5task(&back);
  ed0_5task(&show);
  EXPECT_EQ(PageLines().at(1), "05: 0x57476505");
  // An activation starts from the first page again.
  ed0_5task(&next);
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(16));
  std::memset(RtkParams(m), 0, 8);
  ed0_3ip(m, &activation);
  RtkReleaseMemory(m);
  EXPECT_EQ(ed_State().log_page, 0);

  struct Case {
    uint32_t count;
    std::string title;
  };
  for (const Case& c : {Case{150, "Error (150/99)"}, Case{0xFFFFFFFF, "Error (00/99)"}, Case{0, "Error (00/99)"}}) {
    ed0_0init();
    SeedLog(c.count, 0);
    ed0_5task(&show);
    const std::vector<std::string> lines = PageLines();
    EXPECT_EQ(lines.at(0), c.title) << c.count;
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << c.count;
  }
  MccRecord clear = Op(71);
  SeedLog(5, 5);
  ed0_5task(&clear);
  ed0_0init();
  ed0_5task(&show);
  EXPECT_EQ(PageLines().at(0), "Error (00/99)");
  EXPECT_EQ(PageLines().at(1), "");
}

// Five 6-bit melody levels packed most significant first into the first
// four bytes of block 0x0F02; the last byte's two low bits are kept.
TEST(EdMelodyLevels, PackIntoTheirBits) {
  struct Case {
    uint8_t levels[6];
    uint8_t bytes[4];
  };
  const Case cases[] = {
      {{0, 63, 0, 0, 0, 0}, {0xFC, 0x00, 0x00, 0x03}},
      {{0, 63, 63, 0, 0, 0}, {0xFF, 0xF0, 0x00, 0x03}},
      {{0, 63, 63, 5, 0, 0}, {0xFF, 0xF1, 0x40, 0x03}},
      {{0, 63, 63, 5, 33, 0}, {0xFF, 0xF1, 0x61, 0x03}},
      {{0, 63, 63, 5, 33, 64}, {0xFF, 0xF1, 0x61, 0x03}},  // low six bits: 0
      {{0, 63, 63, 5, 33, 1}, {0xFF, 0xF1, 0x61, 0x07}},
      {{0, 1, 2, 3, 4, 5}, {0x04, 0x20, 0xC4, 0x17}},
  };
  for (const Case& c : cases) {
    uint8_t bytes[4] = {0xAA, 0xAA, 0xAA, 0x03};
    ed_PackMelodyLevels(c.levels, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), std::vector<uint8_t>(c.bytes, c.bytes + 4)) << int(c.levels[5]);
  }
}

}  // namespace


namespace {

// Task 63 keeps the activation string's first character and a "#".
TEST_F(EdDefaultsTest, SpeedDialStringIsCutToItsKey) {
  ed0_0init();
  std::snprintf(ed_State().string, sizeof ed_State().string, "%s", "7123");
  MccRecord cut = Op(63);
  ed0_5task(&cut);
  EXPECT_EQ(std::string(ed_State().string), "7#");
  ed_State().string[0] = '\0';
  ed0_5task(&cut);
  EXPECT_EQ(std::string(ed_State().string), "");
}

}  // namespace

namespace {

// The battery handler behind a port that keeps its messages to itself in
// a queue and drops the rest.
std::vector<std::pair<RtkMessageId, std::vector<uint8_t>>> g_hbat_queue;
void HbatNoTimer(RtkMessageId, uint32_t) {}
void HbatNoStop(RtkMessageId) {}
void HbatSend(uint8_t pid, RtkMessageId id, const void* params, uint16_t length) {
  const auto* p = static_cast<const uint8_t*>(params);
  if (pid == PID_HBAT) g_hbat_queue.emplace_back(id, std::vector<uint8_t>(p, p + length));
}
int HbatGpio(uint8_t) { return 1; }
void HbatDrive(uint8_t, unsigned long) {}
constexpr HbatPort kHbatPort = {HbatNoTimer, HbatNoStop, HbatSend, HbatGpio, HbatDrive};

void HbatDeliver(RtkMessageId id, std::vector<uint8_t> params) {
  g_hbat_queue.emplace_back(id, std::move(params));
  while (!g_hbat_queue.empty()) {
    auto m = std::move(g_hbat_queue.front());
    g_hbat_queue.erase(g_hbat_queue.begin());
    hbat_Handle(m.first, m.second.data(), static_cast<uint16_t>(m.second.size()));
  }
}

// Task 21: the voltage of the newest reading through the calibration pair,
// the type and the charge state; task 22 ends the screen.
TEST_F(EdDefaultsTest, BatteryScreenShowsTheNewestReading) {
  constexpr uint16_t kLow = 400, kHigh = 600;
  hbat_SetPort(&kHbatPort);
  hbat_SetCalibration(kLow, kHigh);
  hbat_CreateProcess();
  ed0_0init();
  MccRecord show = Op(21), hide = Op(22);
  ed0_5task(&show);
  const auto lines = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 3; ++i) {
      lk3_1SetEditBufferPosition(i == 0 ? 1 : 2);
      const char* t = lk3_3ReadEditBuffer();
      out.emplace_back(t != nullptr ? t : "");
    }
    return out;
  };
  // No reading yet.
  EXPECT_EQ(lines(), (std::vector<std::string>{" Volt   : 0.00 V", " Type  : 1000 mAh", " Stat  : Discharge"}));
  EXPECT_EQ(ed_State().battery_screen, 1);
  HbatDeliver(MOBI_HBAT_INIT_REQ, {0});
  HbatDeliver(MOBI_HBAT_START_DISCHARGE_REQ, {});
  g_hbat_queue.clear();
  // 3870 mV: 400 + 670 * 200 / 1000 counts.
  const uint16_t count = bat_MvToCountWide(3870, kLow, kHigh);
  ASSERT_EQ(hbat_CurrentState(), kHbatDischarge);
  uint8_t bytes[2];
  std::memcpy(bytes, &count, sizeof count);
  HbatDeliver(HBAT_ADC_VOLT1_IND, {bytes[0], bytes[1]});
  ASSERT_EQ(hbat_CurrentReading().volt_count, count);
  ed0_5task(&show);
  EXPECT_EQ(lines()[0], " Volt   : 3.87 V");
  ed0_5task(&hide);
  EXPECT_EQ(ed_State().battery_screen, 0);
  hbat_SetPort(nullptr);
  adc_SetResultHandler(nullptr);
}

// The SIM service table list: two bits a service, four services a byte
// from the lowest bits; "?" for the reserved services 8 and 20 whatever
// their bits.
TEST_F(EdDefaultsTest, ServiceTableListMarksEachService) {
  std::memset(DirSharedText.service_table, 0, sizeof DirSharedText.service_table);
  DirSharedText.service_table[0] = 0x03;  // service 1 (CHV1)
  DirSharedText.service_table[1] = 0xC0;  // service 8 (RFU)
  DirSharedText.service_table[4] = 0xFF;  // services 17 to 20
  MccRecord build = Op(16);
  build.v_attrib3 = 0;
  ed0_5task(&build);
  ASSERT_EQ(DspList.count, 50);
  const auto text = [](int service) { return std::string(DspList.items[service - 1].text1); };
  EXPECT_EQ(text(1), "[*] CHV1");
  EXPECT_EQ(text(2), "[_] ADN");
  EXPECT_EQ(text(8), "[?] RFU");
  EXPECT_EQ(text(17), "[*] SPN");
  EXPECT_EQ(text(20), "[?] RFU");
  EXPECT_EQ(text(50), "[_] RPLMN_LUAT");
  // Without a customer service profile every service is offered.
  build.v_attrib3 = 1;
  ed0_5task(&build);
  ASSERT_EQ(DspList.count, 40);
  EXPECT_EQ(std::string(DspList.items[0].text1), "[*] CFU");
  EXPECT_EQ(std::string(DspList.items[39].text1), "[*] Info Number");
  MccRecord release = Op(15);
  ed0_5task(&release);
  std::memset(DirSharedText.service_table, 0, sizeof DirSharedText.service_table);
}

}  // namespace

namespace {

// The board with its display, version table and a root folder of its own.
class EdBoardTest : public EdDefaultsTest {
 protected:
  void SetUp() override {
    EdDefaultsTest::SetUp();
    root_ = std::make_unique<handset_testing::TempRoot>("ed-board");
    ASSERT_TRUE(root_->ok()) << root_->error();
    std::string err;
    plat::board::Clock::SetVirtual(true);
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    lcd_OpenDevice();
  }
  void TearDown() override {
    lcd_CloseDevice();
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
    root_.reset();
    EdDefaultsTest::TearDown();
  }
  static int Contrast() {
    const auto lcd = std::dynamic_pointer_cast<plat::devices::LcdDevice>(
        plat::board::FindDevice(plat::devices::LcdDevice::kNode));
    return lcd != nullptr ? lcd->GetState().contrast : -1;
  }
  static std::vector<std::string> Slots(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
      lk3_1SetEditBufferPosition(i == 0 ? 1 : 2);
      const char* t = lk3_3ReadEditBuffer();
      out.emplace_back(t != nullptr ? t : "");
    }
    return out;
  }
  std::unique_ptr<handset_testing::TempRoot> root_;
};

// Up from 15 wraps to 1, down from 1 to 15; each change sets the display's
// contrast to 56 + level and shows the level. A level outside 1..15 stays.
TEST_F(EdBoardTest, BrightnessWrapsAndSetsTheContrast) {
  ed0_0init();
  struct Case {
    uint8_t from;
    uint16_t operand;
    uint8_t to;
    int contrast;
  };
  const Case cases[] = {{15, 1, 1, 57}, {1, 2, 15, 71}, {7, 1, 8, 64}, {7, 2, 6, 62}, {0, 1, 0, 62}, {16, 2, 16, 62}};
  for (const Case& c : cases) {
    ed_State().brightness = c.from;
    MccRecord r = Op(6);
    r.v_attrib3 = c.operand;
    ed0_5task(&r);
    EXPECT_EQ(ed_State().brightness, c.to) << int(c.from) << " " << c.operand;
    EXPECT_EQ(Contrast(), c.contrast) << int(c.from) << " " << c.operand;
  }
  ed_State().brightness = 15;
  MccRecord up = Op(6);
  up.v_attrib3 = 1;
  ed0_5task(&up);
  EXPECT_EQ(Slots(2), (std::vector<std::string>{"LCD BRIGHTNESS", "Level = 1"}));
}

// Task 9: one text of the software version, the build date and the
// version table's entries, each label between its control characters.
TEST_F(EdBoardTest, SoftwareVersionScreen) {
  devinfo_InitSoftwareVersion();
  MccRecord r = Op(9);
  ed0_5task(&r);
  const std::string text = Slots(1)[0];
  const std::string head = std::string("\x1F") + "S/W Ver : \x1C" + ga_devinfo_SoftwareVersion[0] + "\n\x1D" +
                           "Build Date : \x1C\n" + devinfo_GetBuildDate();
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_LE(text.size(), 500u);
  char name[DEVINFO_NAME_SIZE] = {}, value[DEVINFO_VALUE_SIZE] = {};
  char* names[DEVINFO_MAX_ENTRIES] = {name};
  char* values[DEVINFO_MAX_ENTRIES] = {value};
  if (devinfo_GetVersionEntries(names, values, -1) == 0 && name[0] != '\0') {
    EXPECT_NE(text.find(std::string("\n\x1D") + name + " :\x1C " + value), std::string::npos) << text;
  }
}

// Task 10: the selected certificate in its text form, at most 889 bytes;
// a missing one shows the viewer's notice.
TEST_F(EdBoardTest, CertificateViewIsBounded) {
  DspList.current = 0;
  MccRecord r = Op(10);
  ed0_5task(&r);
  EXPECT_EQ(Slots(1)[0], "Certificate [cacert1.pem] does not exist");
  const std::string host = root_->path() + "/data/certs";
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + host + "/k.pem -out " + host +
                              "/cacert2.pem -days 1 -subj /CN=engineering-view >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no openssl";
  DspList.current = 1;
  ed0_5task(&r);
  const std::string text = Slots(1)[0];
  EXPECT_EQ(text.size(), 889u);
  EXPECT_EQ(text.substr(0, 12), "Certificate:");
}

}  // namespace

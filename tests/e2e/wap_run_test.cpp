// The handset booted whole by tools/run-handset: the main menu's WAP item
// initialises the WAP control process and starts a browsing session on the
// kit (start mode 0, {0, 1} posted), with the factory profile's proxyless
// objects; the session's inactivity time-out (one minute, written before
// boot) makes the wap module end it. After a reboot the objects are read
// out of the record-store file by a decoder of the test's own.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "tests/e2e/booted_screens_fixture.h"
#include "tests/e2e/e2e_addresses.h"
#include "tests/e2e/multi_tap.h"
#include "tests/e2e/ring_levels.h"
#include "tests/support/board_keys.h"
#include "tests/support/run_tool.h"

namespace {

using namespace handset_testing::board_keys;

// A record of the kit's persistent store: subsystem byte, a zero, 16-bit
// hash, six 32-bit segment lengths (big-endian), the segments (0 the
// store's name, 1 to 5 its data).
struct StoreRecord {
  uint8_t subsystem;
  std::string segment[6];
};

// The record-store file: a 204800-byte area starting with the magic
// 0xDEADC0DE; 200 four-byte slots at 44 hold the offset of each record's
// block (0: none); a block is {16-bit store, 16-bit id, next, previous,
// 32-bit size counting the 16-byte header} and then the record's bytes,
// all in the board's (little-endian) order.
std::vector<StoreRecord> StoreRecords(const std::vector<uint8_t>& file) {
  std::vector<StoreRecord> records;
  auto le32 = [&](size_t at) -> uint32_t {
    return at + 4 > file.size() ? 0
                                : file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t{file[at + 3]} << 24;
  };
  auto le16 = [&](size_t at) -> uint16_t {
    return at + 2 > file.size() ? 0 : static_cast<uint16_t>(file[at] | file[at + 1] << 8);
  };
  if (file.size() != 204800 || le32(0) != 0xDEADC0DEu) return records;
  for (uint16_t id = 1; id < 200; ++id) {
    const uint32_t block = le32(44 + 4u * id);
    if (block == 0 || block + 16 > file.size() || le16(block) != 0 || le16(block + 2) != id) continue;
    const uint32_t size = le32(block + 12);
    if (size < 16 || size > file.size() - block) continue;
    const uint8_t* r = file.data() + block + 16;
    const size_t length = size - 16;
    auto be = [&](size_t at) { return uint32_t{r[at]} << 24 | r[at + 1] << 16 | r[at + 2] << 8 | r[at + 3]; };
    if (length < 28) continue;
    uint32_t lengths[6], total = 28;
    for (int n = 0; n < 6; ++n) total += lengths[n] = be(4 + 4 * n);
    if (total > length) continue;
    StoreRecord record{r[0], {}};
    size_t at = 28;
    for (int n = 0; n < 6; ++n) {
      record.segment[n].assign(reinterpret_cast<const char*>(r + at), lengths[n]);
      at += lengths[n];
    }
    records.push_back(record);
  }
  return records;
}

// The entries of the key store `name` (subsystem 1): its segment 1 holds
// its size word, then {key length, value length, key, value} padded to 4
// bytes, all big-endian. Empty when the file holds none.
std::map<std::string, std::string> DecodeKeyStore(const std::vector<uint8_t>& file, const std::string& name) {
  std::map<std::string, std::string> entries;
  for (const StoreRecord& record : StoreRecords(file)) {
    if (record.subsystem != 1 || record.segment[0].c_str() != name) continue;
    const std::string& area = record.segment[1];
    const uint8_t* r = reinterpret_cast<const uint8_t*>(area.data());
    auto be = [&](size_t at) { return uint32_t{r[at]} << 24 | r[at + 1] << 16 | r[at + 2] << 8 | r[at + 3]; };
    if (area.size() < 4) continue;
    const size_t end = be(0) < area.size() ? be(0) : area.size();
    size_t at = 4;
    while (at + 8 <= end) {
      const size_t key_length = be(at), value_length = be(at + 4);
      if (key_length > end - at - 8 || value_length > end - at - 8 - key_length) break;
      std::string key(reinterpret_cast<const char*>(r + at + 8), key_length);
      std::string value(reinterpret_cast<const char*>(r + at + 8 + key_length), value_length);
      at += (key_length + value_length + 11) & ~size_t{3};
      while (!value.empty() && value.back() == '\0') value.pop_back();
      entries[name + key] = value;
    }
  }
  return entries;
}

// The remembered form values (subsystem 5 stores named "#" and 12
// letters): field name and value, from data segments 1 and 2.
std::vector<std::pair<std::string, std::string>> AutofillEntries(const std::vector<uint8_t>& file) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const StoreRecord& record : StoreRecords(file)) {
    const std::string name = record.segment[0].c_str();
    if (record.subsystem != 5 || name.size() != 13 || name[0] != '#') continue;
    entries.emplace_back(record.segment[2].c_str(), record.segment[3].c_str());
  }
  return entries;
}

// The editors' cursors blink with the ticks: the cell after the text is
// left out of the comparisons.
const std::vector<look_testing::MaskRect> kAddressCursor = {{36, 14, 10, 20}};
const std::vector<look_testing::MaskRect> kNumberCursor = {{108, 60, 12, 50}};
// The Go To URL page's field: its cursor at the start, after "file:" and
// after the typed address.
const std::vector<look_testing::MaskRect> kFieldCursorStart = {{2, 30, 4, 20}};
const std::vector<look_testing::MaskRect> kFieldCursorFile = {{24, 30, 4, 20}};
const std::vector<look_testing::MaskRect> kFieldCursorTyped = {{84, 30, 4, 20}};

class WapRun : public handset_testing::BootedScreensRun {
 protected:
  WapRun() : BootedScreensRun("e2e-wap") {}
  // Writes `hex` at byte 0 of a settings block before the boot.
  bool WriteBlock(uint16_t block, const std::string& hex) {
    char name[8];
    std::snprintf(name, sizeof name, "0x%04x", block);
    const handset_testing::RunResult r = handset_testing::RunProgram(
        {HANDSET_BUILD "/bin/eep_write", "--root", dir_.path() + "/root", "--block", std::string(name) + ":0=" + hex},
        dir_.path());
    return r.status == 0;
  }
  bool InactivityMinutes(int minutes) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "%02x%02x", minutes & 0xFF, minutes >> 8);
    return WriteBlock(eep::block::HEE_WAP_INACTIVITY_TIMEOUT, hex);
  }
  // The fourth key tone chosen (the default is none).
  bool KeyTones() { return WriteBlock(eep::block::HEE_ORVEX_SOUND_SETTINGS, "04"); }
  size_t Find(const std::string& text, size_t from = 0) const { return out_.find(text, from); }
  // WAP, Browser, with the control's sends and the kit's trace on, and the
  // first page given time to come.
  void OpenBrowserTraced() {
    Line("tracetxon WCTR");
    Line("upvprint");
    Line("printon WCTR");
    OpenWap();
    Key(kSelect);
    Line("sleep 3");
  }
  // Back in the idle screen.
  void Idle() {
    Key(kEnd);
    Line("sleep 1");
  }
  // Item `n` (1 up) of the menu on screen.
  void Item(int n) {
    for (int i = 1; i < n; ++i) Key(kDown);
    Key(kSelect);
  }
};

// The WAP menu's screens: the bookmark list (ten empty entries), the
// typed address's editor, the profile selection (the chosen profile is
// ticked the next time) and a profile's dial-up number kept by its editor.
TEST_F(WapRun, TheWapMenuShowsBookmarksAddressAndProfiles) {
  WaitClock();
  OpenWap();
  Shot("e2e_wap_menu");
  Item(2);
  Shot("e2e_wap_bookmarks");
  Key(kSelect);
  Shot("e2e_wap_bookmark_menu");
  Key(kSelect);
  Shot("e2e_wap_bookmark_empty_refused");
  Line("sleep 2.5");
  Idle();
  OpenWap();
  Item(4);
  Shot("e2e_wap_profiles_menu");
  Item(1);
  Shot("e2e_wap_profile_selection");
  Item(2);
  Line("sleep 2.5");
  Idle();
  OpenWap();
  Item(4);
  Item(1);
  Shot("e2e_wap_profile_selection_second");
  Idle();
  OpenWap();
  Item(4);
  Item(2);
  Shot("e2e_wap_profile_edit_list");
  Item(2);
  Shot("e2e_wap_profile_edit_menu");
  Item(3);
  for (const char* digit : {"5", "5", "5", "0", "1"}) Key(digit);
  Key(kSelect);
  Line("sleep 2.5");
  // Back in the profile's menu on the same item.
  Key(kSelect);
  Shot("e2e_wap_profile_number_kept", kNumberCursor);
  Key(kSelect);
  Line("sleep 2.5");
  Idle();
  OpenWap();
  Item(3);
  Shot("e2e_wap_goto_url", kAddressCursor);
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

TEST_F(WapRun, TheMainMenuStartsABrowsingSessionThatItsInactivityEnds) {
  ASSERT_TRUE(InactivityMinutes(1));
  WaitClock();
  Line("tracetxon WCTR");
  Line("tracerxon WCTR");
  Line("tracetxon WNET");
  Line("tracerxon WNET");
  Line("upvprint");
  Line("printon WCTR");
  OpenWap();
  Key(kSelect);
  Line("sleep 4");
  Line("wap state");
  Shot("e2e_wap_browser_page");
  Line("sleep 64");
  Line("wap state");
  // The browser gave the screen back: the idle screen, its clock a
  // minute or so on.
  Shot("e2e_wap_idle_after_inactivity", {{36, 4, 56, 22}});
  Line("board watchdog reset");
  Line("wait-boot boot: starting handset_app (boot 2)");
  Line("sleep 6");
  Line("wap state");
  ASSERT_TRUE(Run()) << out_;
  const size_t init = Find("MAPI_WCTR_INIT_HSER_CNF");
  ASSERT_NE(init, std::string::npos) << out_;
  ASSERT_NE(Find("UPPostEvent {0, 1} = 0"), std::string::npos) << out_;
  // The kit's start puts the content registry, converters and compiler in
  // place: the kit's 30 types and the 8 device plug-in types.
  EXPECT_NE(Find("content registry: 38 types, converters and the markup compiler in place"), std::string::npos)
      << out_;
  const size_t started = Find("MAPI_WCTR_ACTIVATE_HSER_CNF", init);
  ASSERT_NE(started, std::string::npos) << out_;
  // The debug shell's answers come on another stream than the traces.
  const size_t active = Find("wap state: A 2 B 0 C 2 aux 0, s_wcr_Activated");
  ASSERT_NE(active, std::string::npos) << out_;
  const size_t ended = Find("wap state: A 5 B 0 C 1 aux 0, s_wcr_Deactivated", active);
  EXPECT_NE(ended, std::string::npos) << out_;
  const size_t idle = Find("MAPI_WCTR_DEACTIVATE_ASER_IND", started);
  ASSERT_NE(idle, std::string::npos) << out_;
  EXPECT_NE(Find("MAPI_WCTR_DEACTIVATE_HSER_CNF", idle), std::string::npos) << out_;
  // The factory profile has no proxy: the proxyless objects, then the bearer event and the start.
  EXPECT_NE(Find("browser:pxlogical..0.port..0.service..0 = HTTP (0)"), std::string::npos) << out_;
  EXPECT_NE(Find("browser:pxlogical..0.pxphysical..0.pxaddrtype = IPV4 (0)"), std::string::npos) << out_;
  EXPECT_NE(Find("UPPostEvent {44, 0} = 0"), std::string::npos) << out_;

  // Reset by the board's watchdog and booted again: the WAP control waits
  // for its initialisation anew, and the kit's "browser:" store in the
  // record-store file holds the objects the start wrote.
  ASSERT_NE(ended, std::string::npos);
  EXPECT_NE(Find("wap state: A 1 B 0 C 0", ended), std::string::npos) << out_;
  std::ifstream in(dir_.path() + "/root/data/wap/records.dat", std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::map<std::string, std::string> browser = DecodeKeyStore(file, "browser:");
  auto value = [&](const std::string& key) {
    auto it = browser.find(key);
    return it == browser.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(value("browser:pxlogical..0.port..0.service..0"), "HTTP");
  EXPECT_EQ(value("browser:pxlogical..0.pxphysical..0.pxaddrtype"), "IPV4");
  CompareShots();
}

// Menu -> WAP -> Home page: the browser owns the screen with the built-in
// page (the indicator bar, the card's title line, its text, the soft-key
// bar with the window manager's label and the security icon); a key
// reaches the kit and its tone is heard; the end key (the power key's
// type, 9) posts 209 with reason 8, the kit closes the browser, the
// session ends and the idle screen returns.
TEST_F(WapRun, TheBrowserScreenTakesKeysWithTonesUntilTheEndKey) {
  ASSERT_TRUE(KeyTones());
  WaitClock();
  Line("tracetxon WCTR");
  Line("tracerxon WCTR");
  Line("upvprint");
  Line("printon WCTR");
  OpenWap();
  Key(kSelect);
  Line("sleep 2");
  Line("wap state");
  Shot("e2e_wap_browser_page");
  Line("board record start");
  Line("board record --loudspeaker start");
  Line("sleep 0.5");
  Key("5");
  Line("sleep 0.5");
  Line("board record stop " + dir_.path() + "/key-earpiece.wav");
  Line("board record --loudspeaker stop " + dir_.path() + "/key-loudspeaker.wav");
  Line("board audio status");
  // The key went to the focused address field: once the multi-tap time
  // (at most 2 s) has run, its letter stands before the cursor.
  Line("sleep 2.5");
  Shot("e2e_wap_browser_page_after_key");
  Key("power");
  Line("sleep 3");
  Line("wap state");
  Shot("e2e_wap_idle_after_end_key");
  ASSERT_TRUE(Run()) << out_;
  const size_t active = Find("wap state: A 2 B 0 C 2 aux 0, s_wcr_Activated");
  ASSERT_NE(active, std::string::npos) << out_;
  const size_t five = Find("UPPostEvent {1, 53} = 0", active);
  ASSERT_NE(five, std::string::npos) << out_;
  const size_t posted = Find("UPPostEvent {1, 209} = 0", five);
  ASSERT_NE(posted, std::string::npos) << out_;
  const size_t closed = Find("*** DevDeactivate() ***", posted);
  ASSERT_NE(closed, std::string::npos) << out_;
  const size_t asked = Find("MAPI_WCTR_DEACTIVATE_ASER_IND", active);
  ASSERT_NE(asked, std::string::npos) << out_;
  EXPECT_NE(Find("MAPI_WCTR_DEACTIVATE_HSER_CNF", asked), std::string::npos) << out_;
  EXPECT_NE(Find("wap state: A 5 B 0 C 1", closed), std::string::npos) << out_;
  // The session's own end command closes nothing a second time.
  EXPECT_EQ(Find("*** DevDeactivate() ***", closed + 1), std::string::npos) << out_;
  // The key's tone on the ringer's output.
  const std::string ringer = ring_testing::Ringer(out_);
  ASSERT_TRUE(ringer == "earpiece" || ringer == "loudspeaker") << out_;
  const ring_testing::Levels tone = ring_testing::Measure(dir_.path() + "/key-" + ringer + ".wav", dir_.path());
  EXPECT_GT(tone.rms_db, -70) << "the key's tone on the " << ringer;
  CompareShots();
}

// Menu -> WAP -> Home page with a home page that keeps the handset
// waiting: the session's start-up picture stays on the screen until the
// page comes, then the page replaces it.
TEST_F(WapRun, TheStartUpPictureShowsUntilTheHomePageComes) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  extra_ = {"--web-peers", "--web-address", web};
  WaitClock();
  // A first session starts the kit, whose store takes the home page.
  OpenBrowserTraced();
  Key("power");
  Line("sleep 3");
  Line("browserobj set browser:homepage http://" + web + ":8080/cgi-bin/slow?4");
  OpenWap();
  Key(kSelect);
  Line("sleep 1");
  Shot("e2e_wap_splash");
  Line("sleep 6");
  Shot("e2e_wap_slow_home_page");
  ASSERT_TRUE(Run()) << out_;
  EXPECT_NE(Find("browserobj set browser:homepage: ok"), std::string::npos) << out_;
  std::ifstream log(dir_.path() + "/state/web/lighttpd-access.log");
  const std::string access((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(access.find("\"GET /cgi-bin/slow?4 HTTP/1.1\" 200"), std::string::npos) << access << "\n" << out_;
  CompareShots();
}

// Keys of a running session go to the kit as its key codes: "5" as its
// digit (on the focused field it starts the text entry, where the held
// "5" repeats until it is released), the right soft key as 213 and the
// power key, the browser's end key, as 209.
TEST_F(WapRun, KeysOfABrowsingSessionReachTheKit) {
  WaitClock();
  Line("tracetxon WCTR");
  Line("tracerxon WCTR");
  Line("upvprint");
  Line("printon WCTR");
  OpenWap();
  Key(kSelect);
  Line("sleep 4");
  Line("wap state");
  Key("5");
  Line("board key hold 5");
  Line("sleep 2");
  Line("board key release 5");
  Line("sleep 1");
  Key(kEnd);
  Key("power");
  Line("sleep 2");
  ASSERT_TRUE(Run()) << out_;
  const size_t active = Find("wap state: A 2 B 0 C 2 aux 0, s_wcr_Activated");
  ASSERT_NE(active, std::string::npos) << out_;
  const size_t first = Find("UPPostEvent {1, 53} = 0", active);
  ASSERT_NE(first, std::string::npos) << out_;
  const size_t second = Find("UPPostEvent {1, 53} = 0", first + 1);
  ASSERT_NE(second, std::string::npos) << out_;
  const size_t soft = Find("UPPostEvent {1, 213} = 0", second);
  ASSERT_NE(soft, std::string::npos) << out_;
  // The repeats end with the release, before the soft key.
  EXPECT_EQ(Find("UPPostEvent {1, 53}", soft), std::string::npos) << out_;
  EXPECT_NE(Find("UPPostEvent {1, 209} = 0", soft), std::string::npos) << out_;
}

// The browser's own pages on the booted handset, each opened from a link
// of the one before: the home page editor with its variables (the
// default address in the field), the browser menu, the settings menu in
// a window over it, the security menu and the authentication preference,
// whose choice is kept across a reboot; the alert inbox, empty.
TEST_F(WapRun, TheBuiltInPagesOpenFromTheirLinksAndKeepTheirChoices) {
  WaitClock();
  // The link `downs` rows below the focused one, and its page.
  auto follow = [&](int downs) {
    for (int i = 0; i < downs; ++i) Key(kDown);
    Key(kSelect);
    Line("sleep 2");
  };
  auto editor = [&] {
    OpenWap();
    Key(kSelect);
    Line("sleep 3");
  };
  // The editor's Menu link, the menu's Settings, the settings' Security,
  // its Authentication.
  editor();
  Shot("e2e_wap_home_editor");
  follow(5);
  Shot("e2e_wap_main_menu");
  follow(5);
  Shot("e2e_wap_settings");
  follow(1);
  Shot("e2e_wap_security_menu");
  follow(1);
  Shot("e2e_wap_authentication_on");
  // Its OFF link.
  follow(1);
  Key("power");
  Line("sleep 3");
  Line("board watchdog reset");
  Line("wait-boot boot: starting handset_app (boot 2)");
  Line("wait-count 2 ras send rcf");
  Line("sleep 2");
  editor();
  follow(5);
  follow(5);
  follow(1);
  follow(1);
  Shot("e2e_wap_authentication_off_after_reboot");
  Key("power");
  Line("sleep 3");
  // The menu's Alert Inbox.
  editor();
  follow(5);
  follow(6);
  Shot("e2e_wap_alert_inbox_empty");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// Each preference page opens from its link of the settings menu, and the
// back key returns to the menu with its first link focused again. The
// pages of links and of one check box are shot; the pages whose choices
// are inline selects are only opened (their options after the first are
// drawn without their texts).
TEST_F(WapRun, EachPreferencePageOpensFromTheSettingsMenu) {
  WaitClock();
  auto follow = [&](int downs) {
    for (int i = 0; i < downs; ++i) Key(kDown);
    Key(kSelect);
    Line("sleep 2");
  };
  OpenWap();
  Key(kSelect);
  Line("sleep 3");
  follow(5);
  follow(5);
  // The settings menu's links from Scroll Mode to Resend Data Prompt.
  const char* const pages[] = {nullptr, "key_press_timeout", nullptr, "downloads", nullptr, nullptr, nullptr};
  for (int k = 0; k < 7; ++k) {
    follow(k + 2);
    if (pages[k] != nullptr) Shot(std::string("e2e_wap_pref_") + pages[k]);
    Key("dual");
    Line("sleep 2");
  }
  Shot("e2e_wap_settings_after_back", {}, "e2e_wap_settings");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// The editor's Save (the link under the field) keeps the default address
// as the home page: the page that says so, whose OK goes home.
TEST_F(WapRun, TheHomePageEditorSavesTheDefaultAddress) {
  WaitClock();
  OpenWap();
  Key(kSelect);
  Line("sleep 3");
  Key(kDown);
  Key(kSelect);
  Line("sleep 2");
  Shot("e2e_wap_home_set");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// The default address kept as the home page and gone to from the page
// that says so: its name has no address here, and the request ends on the
// no-response page with the lookup's message.
TEST_F(WapRun, GoingHomeToTheDefaultAddressShowsTheNoResponsePage) {
  WaitClock();
  OpenBrowserTraced();
  Key(kDown);
  Key(kSelect);
  Line("sleep 2");
  Key(kLeftSoft);
  Line("sleep 4");
  Shot("e2e_wap_no_response");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// The visited pages of the web peers in the history list, newest first:
// the XHTML page by its title element, the WML deck by its card's title
// (the built-in pages on the way are not listed); its Clear asks first,
// and "Yes" closes the question.
TEST_F(WapRun, TheHistoryListsTheVisitedPagesAndClears) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  extra_ = {"--web-peers", "--web-address", web};
  WaitClock();
  OpenWap();
  Key(kSelect);
  Line("sleep 3");
  Line("wap go http://" + web + ":8080/wmlc/index.wmlc");
  Line("sleep 3");
  Line("wap go http://" + web + ":8080/xhtml/index.html");
  Line("sleep 3");
  Line("wap go internal:historylist/start");
  Line("sleep 2");
  Shot("e2e_wap_history_list");
  Line("wap go internal:clear-history");
  Line("sleep 2");
  Shot("e2e_wap_history_clear");
  // "Yes": the confirmation closes and the browser goes home.
  Key(kLeftSoft);
  Line("sleep 3");
  Shot("e2e_wap_history_cleared");
  ASSERT_TRUE(Run()) << out_;
  EXPECT_NE(Find("wap go: sent"), std::string::npos) << out_;
  CompareShots();
}

// The Go To URL page from the browser's menu: the address typed with
// multi-tap (the mode labels ABC, abc, 123 and WWW on the way), the deck
// of the browser's data folder shown; its link runs a unit compiled by
// wmlsc whose Dialogs.prompt page takes the typed answer, which the
// script keeps and shows on the card its WMLBrowser.go asks for.
TEST_F(WapRun, AScriptOfATypedFileDeckPromptsAndGoesOn) {
  const std::string folder = dir_.path() + "/root/data/wap/browser";
  handset_testing::RunTool(dir_.path(), {"/bin/mkdir", "-p", folder});
  handset_testing::RunTool(dir_.path(), {"/bin/cp", SCRIPT_DECK, folder + "/s.wmlc"});
  handset_testing::RunTool(dir_.path(), {"/bin/cp", SCRIPT_UNIT, folder + "/s.wmlsc"});
  ASSERT_FALSE(HasFailure());
  WaitClock();
  Line("tracetxon WCTR");
  OpenWap();
  Key(kSelect);
  Line("wait-in " + dir_.path() + "/stderr MAPI_WCTR_ACTIVATE_HSER_CNF");
  Line("sleep 4.5");
  Line("wap go internal:main-menu");
  Line("sleep 1.5");
  Shot("e2e_wap_script_menu");
  Item(3);
  Line("sleep 1.5");
  Shot("e2e_wap_script_goto");
  // Select edits the field; the offered "http://" deleted by the clear
  // key: the field starts in capitals; "#" shifts to small letters.
  Key(kSelect);
  for (int i = 0; i < 7; ++i) Key("dual");
  Line("sleep 1");
  Shot("e2e_wap_script_capitals", kFieldCursorStart);
  Key(kHash);
  Key(kHash);
  Shot("e2e_wap_script_small", kFieldCursorStart);
  for (const std::string& key : e2e::MultiTapKeys("file:")) Key(key.c_str());
  Line("sleep 2.5");
  // The mode list: the digits; from there the address mode (WWW, its
  // symbol table dismissed) and back to the letters.
  Key(kEnd);
  Shot("e2e_wap_script_modes", kFieldCursorFile);
  Key("3");
  Shot("e2e_wap_script_digits", kFieldCursorFile);
  Key(kEnd);
  Shot("e2e_wap_script_modes_digits", kFieldCursorFile);
  Key("2");
  Shot("e2e_wap_script_www", kFieldCursorFile);
  Key(kEnd);
  Key(kEnd);
  Shot("e2e_wap_script_modes_letters", kFieldCursorFile);
  Key("1");
  Shot("e2e_wap_script_letters", kFieldCursorFile);
  for (const std::string& key : e2e::MultiTapKeys("///data/wap/browser/s.wmlc")) Key(key.c_str());
  Line("sleep 2.5");
  Shot("e2e_wap_script_typed", kFieldCursorTyped);
  // The page's own Go (the left soft key) ends the editing and opens the
  // typed deck.
  Key(kLeftSoft);
  Line("sleep 2");
  Shot("e2e_wap_script_deck");
  Key(kSelect);
  Line("sleep 2");
  Shot("e2e_wap_script_prompt");
  Key(kSelect);
  for (const std::string& key : e2e::MultiTapKeys("ann")) Key(key.c_str());
  Line("sleep 2.5");
  Key(kSelect);
  // The script runs on and asks for its card; no trace marks the card
  // shown, and a loaded machine takes seconds over it.
  Line("sleep 5");
  Shot("e2e_wap_script_answer");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// A deck of the browser's data folder whose link asks for a call: the
// MMI asks first, the number shown. No gives the page back with its
// session running; the link again and Yes dial the number through the
// dialler, and the simulator's switch sees the line go off hook and the
// number's keys, none before the Yes.
TEST_F(WapRun, APagesCallLinkAsksFirstThenDialsTheNumber) {
  const std::string folder = dir_.path() + "/root/data/wap/browser";
  handset_testing::RunTool(dir_.path(), {"/bin/mkdir", "-p", folder});
  handset_testing::RunTool(dir_.path(), {"/bin/cp", CALL_DECK, folder + "/c.wmlc"});
  ASSERT_FALSE(HasFailure());
  WaitClock();
  Line("tracetxon WCTR");
  OpenWap();
  Key(kSelect);
  Line("wait-in " + dir_.path() + "/stderr MAPI_WCTR_ACTIVATE_HSER_CNF");
  Line("sleep 4.5");
  Line("wap go file:///data/wap/browser/c.wmlc");
  Line("sleep 2");
  Shot("e2e_wap_call_page");
  Key(kSelect);
  Line("sleep 1.5");
  Shot("e2e_wap_call_confirm");
  Key(kBack);
  Line("sleep 1.5");
  Shot("e2e_wap_call_page_after_no", {}, "e2e_wap_call_page");
  Line("wap state");
  Key(kSelect);
  Line("sleep 1.5");
  Shot("e2e_wap_call_confirm_again", {}, "e2e_wap_call_confirm");
  Key(kLeftSoft);
  Line("wait switch uplink ext=4711 key 2 press");
  Line("sleep 1");
  Key(kEnd);
  Line("sleep 1");
  ASSERT_TRUE(Run()) << out_;
  std::ifstream in(dir_.path() + "/state/call-server.log");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // After No the session runs on, activated, with the browser shown.
  EXPECT_NE(Find("wap state: A 2 B 0 C 2"), std::string::npos) << out_;
  const size_t off = log.find("switch uplink ext=4711 hook off report");
  ASSERT_NE(off, std::string::npos) << log;
  EXPECT_EQ(log.find("switch uplink ext=4711 hook off report", off + 1), std::string::npos) << log;
  size_t at = off;
  for (const char* k : {"4", "7", "1", "2"}) {
    at = log.find(std::string("switch uplink ext=4711 key ") + k + " press", at);
    ASSERT_NE(at, std::string::npos) << k << "\n" << log;
  }
  EXPECT_EQ(log.find("switch uplink ext=4711 key 4 press"), log.find("switch uplink ext=4711 key 4 press", off))
      << log;
  CompareShots();
}

// The settings' preference pages on the booted handset: the scroll mode's
// selects are lists of their options (the left soft key names the choice),
// starting on the mode in force (smooth), and Down then Select picks the
// second; the title region's choices are check boxes, both ticked as the
// title is shown and wrapped, that Select clears and ticks again (the
// label says which).
TEST_F(WapRun, ThePreferencePagesPickAndTickTheirOptions) {
  WaitClock();
  OpenWap();
  Key(kSelect);
  Line("sleep 3");
  Line("wap go internal:scroll-mode");
  Line("sleep 2");
  Shot("e2e_wap_scroll_mode");
  Key(kDown);
  Key(kSelect);
  Line("sleep 1");
  Shot("e2e_wap_scroll_mode_picked");
  Line("wap go internal:title-region");
  Line("sleep 2");
  Shot("e2e_wap_title_region");
  Key(kSelect);
  Line("sleep 1");
  Shot("e2e_wap_title_region_cleared");
  Key(kSelect);
  Line("sleep 1");
  Shot("e2e_wap_title_region_ticked", {}, "e2e_wap_title_region");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// The Go To URL field takes an address whose name has no host here; after
// the session ends and the handset boots again, typing its first letter
// into the field offers the address again in a list under the field.
TEST_F(WapRun, AnAddressTypedIntoTheFieldIsOfferedAfterAReboot) {
  WaitClock();
  auto field = [&] {
    Line("wap go internal:main-menu");
    Line("sleep 1.5");
    Item(3);
    Line("sleep 1.5");
    // Editing, the offered "http://" deleted, small letters.
    Key(kSelect);
    for (int i = 0; i < 7; ++i) Key("dual");
    Key(kHash);
    Key(kHash);
  };
  Line("tracetxon WCTR");
  OpenWap();
  Key(kSelect);
  Line("wait-in " + dir_.path() + "/stderr MAPI_WCTR_ACTIVATE_HSER_CNF");
  Line("sleep 3");
  field();
  for (const std::string& key : e2e::MultiTapKeys("wap.ab")) Key(key.c_str());
  Line("sleep 2.5");
  Key(kLeftSoft);
  Line("sleep 3");
  Key("power");
  Line("sleep 3");
  Line("board watchdog reset");
  Line("wait-boot boot: starting handset_app (boot 2)");
  Line("wait-count 2 ras send rcf");
  Line("sleep 2");
  OpenWap();
  Key(kSelect);
  Line("sleep 3");
  field();
  Key("9");
  Line("sleep 2.5");
  Shot("e2e_wap_autofill_offered", kFieldCursorStart);
  ASSERT_TRUE(Run()) << out_;
  std::ifstream in(dir_.path() + "/root/data/wap/records.dat", std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The home page editor's field was left with its address too.
  auto entries = AutofillEntries(file);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"input", "http://localhost/"}, {"url", "wap.ab"}}))
      << out_;
  CompareShots();
}

}  // namespace

// A push handed in by the console as the kit would report it: listed in
// the WAP menu's push inbox, opened as its view (title, date and time;
// marked read), and its record still in the inbox file after a reboot,
// read back by the inbox test's own decoder.
TEST_F(WapRun, APushIsListedViewedAndKeptAcrossAReboot) {
  WaitClock();
  Line("wappush \"Evening news\" http://push.example/news");
  Line("sleep 1");
  OpenWap();
  Item(5);
  Shot("e2e_wap_push_inbox");
  Key(kSelect);
  Line("sleep 1");
  // The header's date and time lines; the time's seconds depend on the
  // run, and the view text below steps through its lines.
  Shot("e2e_wap_push_view", {{40, 38, 88, 18}, {0, 60, 128, 50}});
  Idle();
  Line("board watchdog reset");
  Line("wait-boot boot: starting handset_app (boot 2)");
  Line("wait-count 2 ras send rcf");
  Line("sleep 2");
  OpenWap();
  Item(5);
  // Still listed, now read.
  Shot("e2e_wap_push_inbox_after_reboot");
  ASSERT_TRUE(Run()) << out_;
  const auto rows = handset_testing::Rows(handset_testing::RunTool(
      dir_.path(), {"/usr/bin/python3", PUSH_FILE_PY, dir_.path() + "/root/phone/wap/wappush.dat"}));
  ASSERT_EQ(rows.size(), 2u) << out_;
  EXPECT_EQ(rows[0][1], "31320");
  EXPECT_EQ(rows[1][1], "1");  // read
  EXPECT_EQ(rows[1][3], "Evening news");
  EXPECT_EQ(rows[1][4], "http://push.example/news");
  // Stamped with the handset's clock (the switch's day).
  EXPECT_EQ(rows[1][5].substr(0, 6), "270104");
  CompareShots();
}

// The lab page's select of the web peers (inside its form, so a pop-up
// control): Select opens its options over the page, Down and Select pick
// the second, which the closed control then shows.
TEST_F(WapRun, AFormsSelectOpensAsAPopUpAndPicks) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  extra_ = {"--web-peers", "--web-address", web};
  WaitClock();
  StartBrowsing();
  Line("wap go http://" + web + ":8080/xhtml/index.html");
  Line("sleep 3");
  for (int i = 0; i < 5; ++i) Key(kDown);
  Line("sleep 1");
  Shot("e2e_wap_popup_closed");
  Key(kSelect);
  Line("sleep 1");
  Shot("e2e_wap_popup_open");
  Key(kDown);
  Line("sleep 1");
  Shot("e2e_wap_popup_moved");
  Key(kSelect);
  Line("sleep 1");
  Shot("e2e_wap_popup_picked");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// Seven addresses of the web peers' decks visited: the history list is
// longer than its screen, and Down to its last entry scrolls it, the bar's
// thumb at the bottom of its track.
TEST_F(WapRun, TheHistoryScrollsWithItsBar) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  extra_ = {"--web-peers", "--web-address", web};
  WaitClock();
  StartBrowsing();
  for (const char* path : {"/wmlc/index.wmlc", "/wmlc/next.wmlc", "/wmlc/leave.wmlc", "/wmlc/index.wmlc?2",
                           "/wmlc/next.wmlc?2", "/wmlc/leave.wmlc?2", "/wmlc/index.wmlc?3"}) {
    Line("wap go http://" + web + ":8080" + path);
    Line("sleep 3");
  }
  Line("wap go internal:historylist/start");
  Line("sleep 2");
  Shot("e2e_wap_history_long");
  for (int i = 0; i < 6; ++i) Key(kDown);
  // Each Down draws the list again: under a sanitizer and load the last
  // one may still be drawing a second later.
  Line("sleep 3");
  Shot("e2e_wap_history_scrolled");
  ASSERT_TRUE(Run()) << out_;
  CompareShots();
}

// The web peers' road deck: Down leaves the first link drawn as plain link
// text on the page; Select edits the name field and Select (the soft key's
// "OK") ends the editing on the page; Down twice and Select pick the
// second option of the inline select, and "Send" posts the field and the
// picked option, as the echo's log shows.
TEST_F(WapRun, ARoadDecksFieldAndInlineSelectAreSent) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  extra_ = {"--web-peers", "--web-address", web};
  WaitClock();
  StartBrowsing();
  Line("wap go http://" + web + ":8080/wmlc/road.wmlc");
  Line("sleep 3");
  Key(kDown);
  Line("sleep 1");
  Shot("e2e_wap_road_field");
  // A capital first, then small letters.
  Key(kSelect);
  for (const std::string& key : e2e::MultiTapKeys("ann")) Key(key.c_str());
  Line("sleep 2.5");
  Key(kSelect);
  Line("sleep 2");
  Shot("e2e_wap_road_typed");
  Key(kDown);
  Key(kDown);
  Key(kSelect);
  Line("sleep 1");
  Shot("e2e_wap_road_chosen");
  Key(kDown);
  Key(kSelect);
  Line("sleep 3");
  Shot("e2e_wap_road_reply");
  ASSERT_TRUE(Run()) << out_;
  std::ifstream in(dir_.path() + "/state/web/lighttpd-error.log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("form echo: POST /cgi-bin/echo body b'n=Ann&s=blue'"), std::string::npos) << log << "\n" << out_;
  CompareShots();
}

// Each preference page's choice, picked with the keys and confirmed with
// the right soft key (key kind 15: the board's f21), is kept in the key
// stores of the record-store file, and after a reboot each page shows it
// picked again.
TEST_F(WapRun, EachPreferenceChoiceIsShownAgainAfterAReboot) {
  constexpr const char* kRightSoft = "f21";
  struct Page {
    const char* address;
    int downs;  // from the first option to the one picked
    const char* shot;
  };
  const Page pages[] = {
      {"internal:security-prompt", 0, "e2e_wap_secure_prompt_off"},
      {"internal:circuit-prompt", 1, "e2e_wap_circuit_prompt_no"},
      {"internal:scroll-mode", 0, "e2e_wap_scroll_mode_block"},
      {"internal:httpSendReferer", 1, "e2e_wap_referrer_off"},
      {"internal:timeout", 1, "e2e_wap_timeout_60"},
      {"internal:set-repost", 1, "e2e_wap_repost_off"},
  };
  auto open = [&](const char* address) {
    Line(std::string("wap go ") + address);
    Line("sleep 2");
  };
  WaitClock();
  OpenWap();
  Key(kSelect);
  Line("sleep 3");
  for (const Page& page : pages) {
    open(page.address);
    for (int i = 0; i < page.downs; ++i) Key(kDown);
    Key(kSelect);
    Key(kRightSoft);
    Line("sleep 1");
  }
  Key("power");
  Line("sleep 3");
  Line("board watchdog reset");
  Line("wait-boot boot: starting handset_app (boot 2)");
  Line("wait-count 2 ras send rcf");
  Line("sleep 2");
  OpenWap();
  Key(kSelect);
  Line("sleep 3");
  for (const Page& page : pages) {
    open(page.address);
    Shot(page.shot);
  }
  Key("power");
  Line("sleep 2");
  ASSERT_TRUE(Run()) << out_;
  std::ifstream in(dir_.path() + "/root/data/wap/records.dat", std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto browser = DecodeKeyStore(file, "browser:");
  const auto ui = DecodeKeyStore(file, "ui:");
  const std::pair<std::string, std::string> kept[] = {
      {"browser:ui.SecurityPrompt", "OFF"}, {"browser:bearer.csd.prompt", "f"}, {"browser:http.referer", "0"},
      {"browser:http.timeout", "60"},       {"ui:RepostPrompt", "OFF"},
      // Block scrolling at the medium speed: its time and distance.
      {"ui:scroll.time", "800"},            {"ui:scroll.dist", "0"},
  };
  for (const auto& [key, value] : kept) {
    const auto& store = key.rfind("ui:", 0) == 0 ? ui : browser;
    const auto found = store.find(key);
    ASSERT_NE(found, store.end()) << key << "\n" << out_;
    EXPECT_EQ(found->second, value) << key;
  }
  CompareShots();
}

// The clear key goes back through the pages seen: from the browser menu
// to the home page editor it was opened from; at the first page there is
// nothing before it, and the session goes on. The board's f16 is the
// end key (kind 9), which ends the session.
TEST_F(WapRun, TheClearKeyGoesBackThroughTheHistory) {
  WaitClock();
  OpenBrowserTraced();
  for (int i = 0; i < 5; ++i) Key(kDown);
  Key(kSelect);
  Line("sleep 2");
  Shot("e2e_wap_back_menu", {}, "e2e_wap_main_menu");
  Key("dual");
  Line("sleep 2");
  Shot("e2e_wap_back_editor", {}, "e2e_wap_home_editor");
  Key("dual");
  Line("sleep 2");
  Line("wap state");
  Key(kBack);
  Line("sleep 2");
  Line("wap state");
  ASSERT_TRUE(Run()) << out_;
  const size_t first = Find("UPPostEvent {1, 224} = 0");
  ASSERT_NE(first, std::string::npos) << out_;
  const size_t second = Find("UPPostEvent {1, 224} = 0", first + 1);
  ASSERT_NE(second, std::string::npos) << out_;
  const size_t going = Find("wap state: A 2 B 0 C 2 aux 0, s_wcr_Activated", second);
  ASSERT_NE(going, std::string::npos) << out_;
  EXPECT_EQ(Find("UPPostEvent {1, 209}", first), Find("UPPostEvent {1, 209}", going)) << out_;
  const size_t ended = Find("UPPostEvent {1, 209} = 0", going);
  ASSERT_NE(ended, std::string::npos) << out_;
  EXPECT_NE(Find("s_wcr_Deactivated", ended), std::string::npos) << out_;
  CompareShots();
}

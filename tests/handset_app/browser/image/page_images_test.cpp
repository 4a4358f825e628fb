// The page layout's pictures in the running kit: a compiled deck in the
// browser's data folder whose img elements are fetched through the request
// manager, kept in the image store, decoded by the image decoders and
// blitted; alt texts for what cannot be shown; every handle given back
// when the page goes while its GIF runs on the kit's timers over the
// board's virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/guards.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/image/image_decoder.h"
#include "handset_app/browser/layout/layout_install.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_view.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "handset_app/browser/nav/engine.h"
#include "platform/board/clock.h"
#include "platform/fs/root_fs.h"
#include "tests/handset_app/browser/core/kit_recorder.h"
#include "tests/support/temp_root.h"

namespace {

std::string ReadHostFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Blit {
  int16_t x, y, w, h;
  std::vector<uint8_t> image;
  int64_t ms;
};

struct Screen {
  std::vector<Blit> blits;
  std::vector<std::string> texts;
  // When the screen was checked (the porting layer shows what was drawn).
  std::vector<int64_t> checks;
  uint32_t scheduled = 0;
  int64_t start = 0;
  static Screen*& Current() {
    static Screen* current = nullptr;
    return current;
  }
};

int64_t BoardMs() { return plat::board::Clock::Now() / plat::board::kMillis; }

class PagePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.ok()) << root.error();
    plat::board::Clock::SetVirtual(true);
    screen.start = BoardMs();
    Screen::Current() = &screen;
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetDisplaySize = [](int16_t* w, int16_t* h) {
      *w = 128;
      *h = 96;
    };
    ops.DevIFontTextMeasure = [](const char*, int32_t bytes, const void*, int16_t* w, int16_t* h, int16_t* b) {
      *w = static_cast<int16_t>(5 * bytes);
      *h = 12;
      *b = 10;
    };
    ops.DevIFontTextDraw = [](int16_t, int16_t, const char* text, int32_t bytes, const void*) {
      Screen::Current()->texts.push_back(std::string(text, static_cast<size_t>(bytes)));
    };
    ops.DevBitBlt = [](int16_t x, int16_t y, int16_t w, int16_t h, int16_t, int16_t, const void* image,
                       size_t length) {
      const auto* p = static_cast<const uint8_t*>(image);
      Screen::Current()->blits.push_back(Blit{x, y, w, h, std::vector<uint8_t>(p, p + length), BoardMs()});
    };
    ops.DevCheckScreen = [] { Screen::Current()->checks.push_back(BoardMs()); };
    ops.DevGetTickCount = [] { return static_cast<uint32_t>(BoardMs()) + 1; };
    ops.DevTimerSchedule = [](uint32_t ms) { Screen::Current()->scheduled = ms; };
    ops.DevTimerCancel = [] { Screen::Current()->scheduled = 0; };
    browser_InstallDevOps(ops);
    BrowserEarlyGlobalsClear();
    area.assign(1024 * 1024 / 4, 0);
    keys = browser_StoreKeys();
    WmlDeckQueriesInstall();
    ImageMemServicesInstall();
    ImagePageCallsInstall();
    WindowManagerInstall();
    LayoutOpsInstall();
    LayoutInstall();
    LayoutViewOpsInstall();
    BrowserNeighbours n = browser_Neighbours();
    n.ContentTypeGetName = [](int id) -> const char* { return id == kContentWml ? "application/vnd.wap.wmlc" : nullptr; };
    browser_InstallNeighbours(n);
    NavEngineInit();
    ASSERT_EQ(UPStart(area.data(), 1024 * 1024, kKitRevisions), 1);
    // The pictures and the deck in the browser's data folder.
    const std::string host = root.path() + "/data/wap/browser";
    ASSERT_EQ(std::system(("mkdir -p " + host + "/img").c_str()), 0);
    ASSERT_EQ(std::system((std::string(PAGE_FIXTURE_PYTHON) + " " + PAGE_FIXTURE + " " + host + "/img").c_str()), 0);
    ASSERT_EQ(std::rename((host + "/img/pic.wbmp").c_str(), (host + "/pic.wbmp").c_str()), 0);
    const std::string deck = ReadHostFile(std::string(PAGE_DECK_DIR) + "/pictures.wmlc");
    ASSERT_FALSE(deck.empty());
    std::ofstream(host + "/pictures.wmlc", std::ios::binary) << deck;
  }
  void TearDown() override {
    UPStop(nullptr);
    browser_InstallNeighbours(BrowserNeighbours{});
    browser_InstallStoreKeys(keys);
    BrowserEarlyGlobalsClear();
    Screen::Current() = nullptr;
    plat::board::Clock::SetVirtual(false);
  }
  void Drive() {
    for (int turn = 0; turn < 50; ++turn) {
      if (UPProcessEvents(0) == 1) break;
    }
  }
  void Go(const char* url) {
    ASSERT_EQ(UPPostEvent(0, 5), 0);
    Drive();
    ASSERT_EQ(UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>(url)), 0);
    Drive();
  }
  // The board's clock moved to each armed expiry until nothing is armed.
  void RunTimers(int64_t until) {
    for (int turn = 0; turn < 200 && BoardMs() < until; ++turn) {
      if (screen.scheduled == 0) {
        plat::board::Clock::Advance((until - BoardMs()) * plat::board::kMillis);
        break;
      }
      plat::board::Clock::Advance(screen.scheduled * plat::board::kMillis);
      UPHandleTimer();
      Drive();
    }
  }
  template <typename F>
  void Inside(F&& f) {
    BrowserOutermostEntry(1, [&] { f(); });
  }
  bool Drew(const std::string& text) const {
    for (const std::string& t : screen.texts) {
      if (t == text) return true;
    }
    return false;
  }

  handset_testing::TempRoot root{"page-pictures"};
  Screen screen;
  KitRecorder rec;
  std::vector<uint32_t> area;
  BrowserStoreKeyOps keys;
};

TEST_F(PagePictures, EachPictureIsDrawnAndTheAltTextStandsForTheRest) {
  Go("file:///data/wap/browser/pictures.wmlc");
  std::string texts;
  for (const std::string& t : screen.texts) texts += "[" + t + "]";
  EXPECT_GE(screen.blits.size(), 6u) << texts;
  EXPECT_TRUE(Drew("Pictures"));
  for (const char* alt : {"Gone", "Broken", "Far"}) EXPECT_TRUE(Drew(alt)) << alt;
  for (const char* alt : {"wbmp", "gif", "jpeg", "png", "bmp", "cbmp"}) EXPECT_FALSE(Drew(alt)) << alt;
  // Every picture's body came from the store, kept under its address.
  Inside([] {
    uint32_t length = 0;
    EXPECT_NE(browser_Neighbours().ImageStoreLookup("file:///data/wap/browser/img/photo.jpg", &length), kNoMID);
    EXPECT_GT(length, 0u);
    EXPECT_EQ(browser_Neighbours().ImageStoreLookup("file:///data/wap/browser/img/missing.png", &length), kNoMID);
  });
}

TEST_F(PagePictures, EveryHandleIsGivenBackWhenThePageGoes) {
  // Each round shows a card, leaves it (while the GIF still runs) for the
  // large picture's card and lets the timers settle. Only the history
  // grows from round to round, by as much for the pictures' card as for a
  // card of text under an address of the same length; the image store is
  // full after the first pictures round.
  auto rounds = [&](const char* url, int count) {
    std::vector<uint32_t> free;
    for (int round = 0; round < count; ++round) {
      Go(url);
      RunTimers(BoardMs() + 115);
      Go("file:///data/wap/browser/pictures.wmlc#big");
      RunTimers(BoardMs() + 2000);
      EXPECT_EQ(TimerCount(), 0);
      Inside([&] {
        HZN32CompactHeap(0xFFFFFFFF);
        free.push_back(HZN32FreeBytes());
      });
    }
    return free;
  };
  std::vector<uint32_t> text = rounds("file:///data/wap/browser/pictures.wmlc#w", 3);
  std::vector<uint32_t> pictures = rounds("file:///data/wap/browser/pictures.wmlc#c", 3);
  ASSERT_EQ(screen.blits.size() >= 6u, true) << screen.texts.size();
  EXPECT_EQ(text[1] - text[2], pictures[1] - pictures[2]);
  EXPECT_EQ(text[0] - text[1], text[1] - text[2]);
  EXPECT_TRUE(rec.reports.empty());
}

}  // namespace

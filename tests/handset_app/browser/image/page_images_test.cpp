// The card layout's pictures in the running kit: a compiled deck in the
// browser's data folder whose img elements are fetched through the request
// manager, kept in the image store, decoded by the image decoders and
// blitted on lines of their own; alt texts for what cannot be shown; the
// GIF's frames on the kit's timers over the board's virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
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

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// What a frame decoded straight from the file looks like: its pixels with
// the masked ones marked.
struct Frame {
  uint16_t w = 0, h = 0;
  std::vector<uint16_t> pixels;
  std::vector<bool> opaque;
};

// A blit's compact bitmap as the porting layer's blitter draws it: a
// blit of odd width from the corner copies one column less.
Frame FromBlit(const Blit& b) {
  Frame f;
  const uint8_t* d = b.image.data();
  if (b.image.size() < 16 || d[0] != 'C' || d[1] != 'F' || d[2] != 16) return f;
  const uint32_t stride = Be16(d + 4);
  const int copied = (b.w & 1) != 0 ? b.w - 1 : b.w;
  f.w = static_cast<uint16_t>(std::min<int>(Be16(d + 6), copied));
  f.h = Be16(d + 8);
  const bool keyed = (d[3] & 0x02) != 0;
  const uint16_t key = Be16(d + 12);
  EXPECT_GE(b.image.size(), 16u + stride * f.h);
  EXPECT_EQ(stride % 4, 0u) << "rows of an even number of pixels";
  for (uint32_t y = 0; y < f.h; ++y) {
    for (uint32_t x = 0; x < f.w; ++x) {
      const uint16_t v = Be16(d + 16 + y * stride + 2 * x);
      f.pixels.push_back(v);
      f.opaque.push_back(!keyed || v != key);
    }
  }
  return f;
}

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
    ops.DevBitBlt = [](int16_t x, int16_t y, int16_t w, int16_t h, int16_t sx, int16_t sy, const void* image,
                       size_t length) {
      EXPECT_EQ(sx, 0);
      EXPECT_EQ(sy, 0);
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
  // The frames a decoder gives for a file, as the layout asks for them.
  std::vector<Frame> Decoded(const std::string& file, int frames) {
    std::vector<Frame> out;
    const std::string bytes = ReadHostFile(root.path() + "/data/wap/browser/" + file);
    Inside([&] {
      const ImageMemServices* svc = ImageMemServicesGet();
      ImageMemRef data;
      data.handle = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 1);
      std::memcpy(HZN32GetMIDData(data.handle), bytes.data(), bytes.size());
      for (const ImageDecoderDesc* d : ImageDecoders) {
        if (!d->detect(svc, data)) continue;
        uint16_t fw = 0, fh = 0;
        d->info(svc, data, &fw, &fh);
        ImageMemRef state = d->begin(svc, data), px, mask;
        for (int k = 0; k < frames; ++k) {
          uint32_t delay = 0;
          uint16_t w = 0, h = 0;
          if (d->decode(svc, state, &delay, k == 0, &px, &mask, 128, 96, &w, &h) != kImageOk) break;
          if (w == 0) w = fw, h = fh;
          Frame f;
          f.w = w < 128 ? w : 128;
          f.h = h < 96 ? h : 96;
          const auto* p = static_cast<const uint16_t*>(svc->memAddress(px));
          const auto* m = svc->memIsNull(mask) ? nullptr : static_cast<const uint8_t*>(svc->memAddress(mask));
          for (uint32_t y = 0; y < f.h; ++y) {
            for (uint32_t x = 0; x < f.w; ++x) {
              const bool on = m == nullptr || (m[y * ((w + 7) / 8) + x / 8] >> (x % 8) & 1) != 0;
              f.opaque.push_back(on);
              f.pixels.push_back(on ? p[y * w + x] : 0);
            }
          }
          out.push_back(f);
        }
        svc->memFree(0, px);
        svc->memFree(0, mask);
        d->end(svc, state);
        break;
      }
      HZN32FreeMID(data.handle);
    });
    return out;
  }
  static void ExpectSame(const Frame& want, const Blit& got, const char* name) {
    SCOPED_TRACE(name);
    Frame drawn = FromBlit(got);
    ASSERT_GE(drawn.w, want.w) << "columns the blitter leaves out";
    ASSERT_EQ(drawn.h, want.h);
    EXPECT_EQ(got.h, static_cast<int16_t>(want.h));
    // Columns drawn beyond the picture are see-through.
    Frame f;
    f.w = want.w;
    f.h = want.h;
    for (uint32_t y = 0; y < drawn.h; ++y) {
      for (uint32_t x = 0; x < drawn.w; ++x) {
        const size_t at = y * drawn.w + x;
        if (x < want.w) {
          f.pixels.push_back(drawn.pixels[at]);
          f.opaque.push_back(drawn.opaque[at]);
        } else {
          EXPECT_FALSE(drawn.opaque[at]) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(f.opaque, want.opaque);
    for (size_t i = 0; i < f.pixels.size(); ++i) {
      if (!f.opaque[i]) f.pixels[i] = 0;
    }
    EXPECT_EQ(f.pixels, want.pixels);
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

TEST_F(PagePictures, EachPictureIsBlittedOnItsOwnLineAndTheAltTextStandsForTheRest) {
  const struct {
    const char* file;
    const char* name;
  } order[] = {{"pic.wbmp", "wbmp"},    {"img/anim.gif", "gif"}, {"img/photo.jpg", "jpeg"},
               {"img/pic.png", "png"},  {"img/pic.bmp", "bmp"},  {"img/pic.cbmp", "cbmp"}};
  Go("file:///data/wap/browser/pictures.wmlc");
  std::string texts;
  for (const std::string& t : screen.texts) texts += "[" + t + "]";
  ASSERT_EQ(screen.blits.size(), 6u) << texts;
  EXPECT_TRUE(Drew("Pictures"));
  for (const char* alt : {"Gone", "Broken", "Far"}) EXPECT_TRUE(Drew(alt)) << alt;
  for (const char* alt : {"wbmp", "gif", "jpeg", "png", "bmp", "cbmp"}) EXPECT_FALSE(Drew(alt)) << alt;
  // Below the card's title line (16 px) and the text line (12 px) from
  // row 1, each line as tall as its picture and a row between.
  int32_t y = 1 + 16 + 12;
  for (size_t k = 0; k < 6; ++k) {
    std::vector<Frame> want = Decoded(order[k].file, 1);
    ASSERT_EQ(want.size(), 1u) << order[k].name;
    const Blit& b = screen.blits[k];
    EXPECT_EQ(b.x, 2) << order[k].name;
    EXPECT_EQ(b.y, y) << order[k].name;
    ExpectSame(want[0], b, order[k].name);
    y += want[0].h + 1;
  }
  // Every picture's body came from the store, kept under its address.
  Inside([] {
    uint32_t length = 0;
    EXPECT_NE(browser_Neighbours().ImageStoreLookup("file:///data/wap/browser/img/photo.jpg", &length), kNoMID);
    EXPECT_GT(length, 0u);
    EXPECT_EQ(browser_Neighbours().ImageStoreLookup("file:///data/wap/browser/img/missing.png", &length), kNoMID);
  });
}

TEST_F(PagePictures, APictureLargerThanTheAreaIsDecodedAtTheAreasSize) {
  Go("file:///data/wap/browser/pictures.wmlc#big");
  ASSERT_EQ(screen.blits.size(), 1u);
  std::vector<Frame> want = Decoded("img/big.png", 1);
  ASSERT_EQ(want.size(), 1u);
  EXPECT_EQ(want[0].w, 128);
  EXPECT_EQ(want[0].h, 96);
  EXPECT_EQ(screen.blits[0].x, 0);
  ExpectSame(want[0], screen.blits[0], "big");
}

TEST_F(PagePictures, APictureDecodedAtItsFullSizeIsCutToTheArea) {
  Go("file:///data/wap/browser/pictures.wmlc#wide");
  ASSERT_EQ(screen.blits.size(), 1u);
  std::vector<Frame> want = Decoded("img/wide.wbmp", 1);
  ASSERT_EQ(want.size(), 1u);
  EXPECT_EQ(want[0].w, 128);
  EXPECT_EQ(want[0].h, 4);
  EXPECT_EQ(screen.blits[0].x, 0);
  ExpectSame(want[0], screen.blits[0], "wide");
}

TEST_F(PagePictures, TheGifStepsItsFramesWithItsDelaysAndStopsAfterItsLoops) {
  Go("file:///data/wap/browser/pictures.wmlc");
  ASSERT_EQ(screen.blits.size(), 6u);
  const int16_t gifY = screen.blits[1].y;
  const int64_t shown = screen.blits[1].ms;
  RunTimers(shown + 3000);
  std::vector<Blit> gif;
  for (const Blit& b : screen.blits) {
    if (b.y == gifY && b.x == screen.blits[1].x) gif.push_back(b);
  }
  std::vector<int64_t> at;
  for (const Blit& b : gif) at.push_back(b.ms - shown);
  // Delays of 10, 100 and 500 ms; loop count 2 plays three times.
  EXPECT_EQ(at, (std::vector<int64_t>{0, 10, 110, 610, 620, 720, 1220, 1230, 1330}));
  std::vector<Frame> want = Decoded("img/anim.gif", 9);
  ASSERT_EQ(want.size(), 9u);
  for (size_t k = 0; k < gif.size() && k < want.size(); ++k) ExpectSame(want[k], gif[k], "gif frame");
  // Each new frame is followed by a screen check, so that it is shown.
  for (size_t k = 1; k < gif.size(); ++k) {
    EXPECT_NE(std::find(screen.checks.begin(), screen.checks.end(), gif[k].ms), screen.checks.end()) << "frame " << k;
  }
  EXPECT_EQ(screen.scheduled, 0u);
  EXPECT_EQ(TimerCount(), 0);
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
  ASSERT_EQ(screen.blits.size() >= 6u, true);
  EXPECT_EQ(text[1] - text[2], pictures[1] - pictures[2]);
  EXPECT_EQ(text[0] - text[1], text[1] - text[2]);
  EXPECT_TRUE(rec.reports.empty());
}

}  // namespace

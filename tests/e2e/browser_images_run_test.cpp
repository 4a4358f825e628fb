// The handset booted whole by tools/run-handset: a browsing session started
// from the WAP menu opens a deck of the browser's data folder by its
// "file:" address (the debug shell's "wap go", the go-to-URL of a running
// session). The deck's WBMP, GIF, JPEG, PNG, BMP and compact bitmap, as
// their usual writers make them, are shot and compared with golden
// pictures, one for each of the GIF's three frames; the shots taken every
// 0.2 s show the frames in order, each for its delay (2 s, 1 s, 1 s), twice
// (loop count 1), and then the last frame stays. The first shot comes
// about a second after the page (the debug shell's session).
// Each frame's shot is also checked against netpbm, djpeg and Pillow.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/support/board_keys.h"
#include "tests/support/run_tool.h"

namespace {

using namespace handset_testing::board_keys;

constexpr int kFrames = 3;
constexpr int kSamples = 50;
constexpr double kSampleSeconds = 0.2;
constexpr int64_t kDelayMs[kFrames] = {2000, 1000, 1000};
// Slack for a frame's time as the shots around its change bound it.
constexpr int64_t kSlackMs = 150;

std::string FrameGolden(int k) { return "e2e_browser_images_frame" + std::to_string(k); }

// When the shot's file was written, in milliseconds.
int64_t WrittenMs(const std::string& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

class BrowserImagesRun : public handset_testing::BootedScreensRun {
 protected:
  BrowserImagesRun() : BootedScreensRun("e2e-browser-images") {}

  // The deck and its pictures in the browser's data folder.
  bool PutDeck() {
    const std::string folder = dir_.path() + "/root/data/wap/browser";
    const std::string img = folder + "/img";
    handset_testing::RunTool(dir_.path(), {"/bin/mkdir", "-p", img});
    handset_testing::RunTool(dir_.path(), {"/bin/cp", IMAGES_DECK, folder + "/images.wmlc"});
    handset_testing::RunTool(dir_.path(), {IMAGES_PYTHON, IMAGES_FIXTURE, img});
    return !HasFailure();
  }
  std::string SamplePath(int i) const { return dir_.path() + "/sample" + std::to_string(i) + ".png"; }
};

TEST_F(BrowserImagesRun, ADeckOfTheDataFolderShowsItsImagesAndTheGifPlaysItsLoops) {
  ASSERT_TRUE(PutDeck());
  WaitClock();
  // The WAP menu's first item starts the session. Once WCTR confirms it,
  // the menu's report shows for 2 s and the idle screen comes back; the
  // page opens after that.
  StartBrowsing();
  Line("wap go file:///data/wap/browser/images.wmlc");
  for (int i = 0; i < kSamples; ++i) {
    Line("board screenshot " + SamplePath(i) + " 1");
    Line("sleep " + std::to_string(kSampleSeconds));
  }
  Line("sleep 2");
  Shot("still", {}, FrameGolden(kFrames - 1));
  ASSERT_TRUE(Run()) << out_;
  ASSERT_NE(out_.find("wap go: sent"), std::string::npos) << out_;

  std::vector<plat::png::Picture565> samples(kSamples);
  std::vector<int64_t> at(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    std::string err;
    ASSERT_TRUE(plat::png::ReadRgb565(SamplePath(i), &samples[i], &err)) << err;
    at[i] = WrittenMs(SamplePath(i));
  }
  // HANDSET_UPDATE_GOLDEN=1: the first three different pictures are the
  // frames' goldens.
  const char* update = std::getenv("HANDSET_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    int k = 0;
    for (int i = 0; i < kSamples && k < kFrames; ++i) {
      if (i > 0 && samples[i].pixels == samples[i - 1].pixels) continue;
      look_testing::ExpectGoldenPicture(FrameGolden(k++), samples[i], scratch_.path());
    }
    ASSERT_EQ(k, kFrames);
  }
  std::vector<plat::png::Picture565> frames(kFrames);
  for (int k = 0; k < kFrames; ++k) {
    std::string err;
    ASSERT_TRUE(plat::png::ReadRgb565(std::string(LOOK_GOLDEN_DIR) + "/" + FrameGolden(k) + ".png", &frames[k], &err))
        << err;
  }

  // Each shot is one of the frames; runs of equal shots.
  struct Span {
    int frame;
    int64_t first, last;
  };
  std::vector<Span> runs;
  for (int i = 0; i < kSamples; ++i) {
    int frame = -1;
    for (int k = 0; k < kFrames; ++k) {
      if (samples[i].width == frames[k].width && samples[i].pixels == frames[k].pixels) frame = k;
    }
    if (frame < 0) {
      look_testing::ExpectGoldenPicture(FrameGolden(0), samples[i], scratch_.path());
      FAIL() << "shot " << i << " is none of the frames\n" << out_;
    }
    if (runs.empty() || runs.back().frame != frame) {
      runs.push_back({frame, at[i], at[i]});
    } else {
      runs.back().last = at[i];
    }
  }
  std::string order, times;
  for (const Span& r : runs) {
    order += std::to_string(r.frame);
    times += " " + std::to_string(r.frame) + ": " + std::to_string(r.first - at[0]) + "-" +
             std::to_string(r.last - at[0]) + " ms";
  }
  ASSERT_EQ(order, "012012") << times << "\n" << out_;
  // A frame shown between two changes: it lasted at least from its first
  // to its last shot, and at most from the shot before it to the shot
  // after it.
  for (size_t i = 1; i + 1 < runs.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    const int64_t delay = kDelayMs[runs[i].frame];
    EXPECT_LT(runs[i].last - runs[i].first, delay + kSlackMs) << times;
    EXPECT_GT(runs[i + 1].first - runs[i - 1].last, delay - kSlackMs) << times;
  }
  // The loop count played out: the last frame stays.
  EXPECT_GT(runs.back().last - runs.back().first, 2000) << times;
  CompareShots();

  // Each frame's shot holds the six pictures as other decoders see them.
  for (int k = 0; k < kFrames; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    int sample = 0;
    while (sample < kSamples && samples[sample].pixels != frames[k].pixels) ++sample;
    ASSERT_LT(sample, kSamples);
    const auto rows = handset_testing::Rows(
        handset_testing::RunTool(dir_.path(), {IMAGES_PYTHON, IMAGES_ORACLE, SamplePath(sample),
                                               dir_.path() + "/root/data/wap/browser/img", std::to_string(k + 1)}),
        ' ');
    const std::vector<std::string> names = {"wbmp", "gif", "jpeg", "png", "bmp", "cbmp"};
    ASSERT_EQ(rows.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(rows[i].size(), 4u);
      EXPECT_EQ(rows[i][0], names[i]);
      EXPECT_EQ(rows[i][3], "0") << names[i] << " at " << rows[i][1] << ", " << rows[i][2];
      // In the page's order: right of the one before on its line, or below.
      if (i > 0) {
        EXPECT_TRUE(std::stoi(rows[i][1]) > std::stoi(rows[i - 1][1]) ||
                    std::stoi(rows[i][2]) > std::stoi(rows[i - 1][2]))
            << names[i] << " at " << rows[i][1] << ", " << rows[i][2] << " after " << names[i - 1] << " at "
            << rows[i - 1][1] << ", " << rows[i - 1][2];
      }
    }
  }
}

}  // namespace

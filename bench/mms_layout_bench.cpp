// The MMS display manager on a slide of 5120 characters (words of 3 to 9
// letters): the whole text laid out for editing, the first view laid out
// for playing, scrolling a played slide from top to bottom (each step
// laying out the next view), and the cursor walked down every line of the
// edit layout. Text is measured with fixed widths, as the device layer's
// fonts do per character.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "libtessan/Mms/tsnmmslib/EV/Globals/dm_display.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_tree.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

constexpr int kChars = 5120;

// A message tree with one text slide, built in a private heap. The display functions measure text
// through the device operations installed here, so these have to be in place before Show.
struct Slide {
  Slide() {
    // The 16 spare bytes let the start be rounded up to a multiple of 16 without running past the
    // end: an address ending in 8 moves up by 8, and the largest move is 15.
    heap.assign(kMmsClientHeapSize + 16, 0);
    auto base = reinterpret_cast<uintptr_t>(heap.data());
    if (MMS_MemMgr_Initialise(reinterpret_cast<void*>((base + 15) & ~uintptr_t{15}), kMmsClientHeapSize) != 1) abort();
    MmsDeviceOps ops;
    ops.DeviceMMSGetClientRect = [](MmsDeviceRect* r) { *r = MmsDeviceRect{0, 18, 121, 109}; };
    ops.DeviceMMSTextMeasure = [](const uint16_t* t, uint16_t n, uint8_t, uint16_t* w, uint16_t* h) {
      int width = 0;
      // A space is 3 wide, other characters 5 or 6 by the lowest bit of their code: 'a' (97) takes
      // 6 and 'b' (98) takes 5, so "a b" measures 14.
      for (uint16_t k = 0; k < n; ++k) width += t[k] == ' ' ? 3 : 5 + (t[k] & 1);
      *w = static_cast<uint16_t>(width);
      *h = 13;
    };
    mms_InstallDeviceOps(ops);
    tree = CreateMsgTree(kMsgTreeSmil);
    slide = CreateSmilSlide();
    slide->text = CreateSmilTextObject();
    slide->text->text = static_cast<uint16_t*>(MMS_MemMgr_Callocate(kChars + 1, 2));
    // A fixed seed gives the same text, and so the same line breaks, in every run. The first step
    // turns 7 into 3429651764; its upper half, 52332, is 0 modulo 7, so the first word has 3
    // letters. The inner bound on k cuts the last word at kChars.
    unsigned seed = 7;
    for (int k = 0; k < kChars;) {
      seed = seed * 1103515245u + 12345u;
      const int word = 3 + static_cast<int>((seed >> 16) % 7);
      for (int c = 0; c < word && k < kChars; ++c) slide->text->text[k++] = static_cast<uint16_t>('a' + (seed >> (c + 3)) % 26);
      if (k < kChars) slide->text->text[k++] = (seed >> 20) % 11 == 0 ? '\n' : ' ';
    }
    slide->text->charCount = kChars;
    pp_AppendToList(&tree->doc->slideList, slide);
    tree->doc->slideCount = 1;
  }
  // The tree lives in the heap vector, which as a member is destroyed only after this body has
  // run, so the tree has to be freed here.
  ~Slide() {
    FreeMsgTree(tree);
    mms_InstallDeviceOps(MmsDeviceOps{});
  }
  // Overwrites the whole editor, including its pointers to an earlier layout, so the caller frees
  // the segments with DM_FreeSegments before calling Show again.
  void Show(DmEditor& e, uint32_t mode) {
    e = DmEditor{};
    e.tree = tree;
    e.mode = mode;
    e.slideNumber = 1;
    e.cursorSlide = mode == kDmEditMode ? slide : nullptr;
    e.display.playSlide = slide;
    if (DM_CreateDisplayInfo(&e) != 0) abort();
  }
  std::vector<uint8_t> heap;
  MsgTree* tree = nullptr;
  SmilSlide* slide = nullptr;
};

void BM_EditLayout(benchmark::State& state) {
  Slide s;
  DmEditor e{};
  for (auto _ : state) {
    s.Show(e, kDmEditMode);
    benchmark::DoNotOptimize(e.display.lineCount);
    DM_FreeSegments(&e.display);
  }
}
BENCHMARK(BM_EditLayout)->Unit(benchmark::kMicrosecond);

void BM_PlayFirstView(benchmark::State& state) {
  Slide s;
  DmEditor e{};
  for (auto _ : state) {
    s.Show(e, kDmPlayMode);
    benchmark::DoNotOptimize(e.display.lineCount);
    DM_FreeSegments(&e.display);
  }
}
BENCHMARK(BM_PlayFirstView)->Unit(benchmark::kMicrosecond);

void BM_PlayScrollToEnd(benchmark::State& state) {
  Slide s;
  DmEditor e{};
  int64_t steps = 0;
  for (auto _ : state) {
    s.Show(e, kDmPlayMode);
    // Starting from -1 lets a position of 0 enter the loop. The end shows only when a call no
    // longer moves the view, so that last call counts as a step too.
    int32_t before = -1;
    while (e.display.scrollPosition != before) {
      before = e.display.scrollPosition;
      DM_ScrollDown(&e);
      ++steps;
    }
    DM_FreeSegments(&e.display);
  }
  state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlayScrollToEnd)->Unit(benchmark::kMicrosecond);

// The layout is made once, outside the timing. After each change of cursorPosition the handler
// runs before the next position down is asked for; a negative answer means that there is no
// further line.
void BM_EditCursorDownEveryLine(benchmark::State& state) {
  Slide s;
  DmEditor e{};
  s.Show(e, kDmEditMode);
  for (auto _ : state) {
    e.cursorPosition = 0;
    DM_CursorHandler(&e);
    for (int32_t next = DM_GetNewCursorPositionDown(&e); next >= 0; next = DM_GetNewCursorPositionDown(&e)) {
      e.cursorPosition = static_cast<uint32_t>(next);
      DM_CursorHandler(&e);
    }
    benchmark::DoNotOptimize(e.display.scrollPosition);
  }
  DM_FreeSegments(&e.display);
}
BENCHMARK(BM_EditCursorDownEveryLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The slide player on a clock the test moves: the timers each slide
// starts, what each expiry shows or hides, the wait for scrolling text,
// pause and resume, restart while paused, and the end of the last slide.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/Globals/engine_time.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

// A pending timer as the engine asked for it: ms is the full length given at creation, not the
// time left, and block is handed back unchanged when the timer expires.
struct Timer {
  uint32_t ms;
  EngineRequest* block;
};
std::map<uint32_t, Timer> g_timers;  // running, by id
// Ids are taken by pre-increment, so the first timer gets 1 and 0 is free to mean an idle slot,
// which Running relies on.
uint32_t g_next = 0;
uint32_t g_now = 1000000;  // seconds since 1970
// Events passed to the owner's complete callback, in order of arrival.
std::vector<uint32_t> g_owner;
std::vector<uint32_t> g_posts;  // the controller's posts
std::vector<uint32_t> g_titleText;  // the text state of every title drawn

int Owner(uint32_t event, uint16_t, DalValue, EngineRequest*) {
  g_owner.push_back(event);
  return 0;
}

class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    g_timers.clear();
    g_next = 0;
    g_now = 1000000;
    g_owner.clear();
    g_posts.clear();
    g_titleText.clear();
    // This counter belongs to the library and outlives a test, so it has to be put back along with
    // the globals above.
    g_TimerToBeIgnoredCount = 0;
    MmsDeviceOps ops;
    ops.DeviceMMSGetClientRect = [](MmsDeviceRect* r) { *r = MmsDeviceRect{0, 18, 121, 109}; };
    // Every character measures 6 wide and 12 high, whatever the font, so three characters measure
    // 18 by 12 and line breaks depend only on the character count.
    ops.DeviceMMSTextMeasure = [](const uint16_t*, uint16_t n, uint8_t, uint16_t* w, uint16_t* h) {
      *w = static_cast<uint16_t>(6 * n);
      *h = 12;
    };
    ops.DeviceMMSCreateTimer = [](uint32_t ms, uint8_t, EngineRequest* b) -> uint32_t {
      g_timers[++g_next] = Timer{ms, b};
      return g_next;
    };
    ops.DeviceMMSKillTimer = [](uint32_t id) { return g_timers.erase(id) != 0 ? 1 : 1; };
    ops.DeviceMMSGetTime = [](EngineDateTime* t) { TIM_ConvertTimeStamp(t, g_now); };
    // Posts are recorded but not delivered. A test that sees ETSN_ScrollDown here must therefore
    // move the text itself if the scrolling is to have an effect.
    ops.mms2_9MapiMmsctrDalPostMsg = [](uint32_t event, uintptr_t) { g_posts.push_back(event); };
    // Only the state number is copied out at the moment of drawing, so the record does not depend
    // on how long the title lives.
    ops.DeviceSetTitle = [](const void* t) {
      g_titleText.push_back(static_cast<const VmTitle*>(t)->textState);
      return 0;
    };
    mms_InstallDeviceOps(ops);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    owner_.complete = Owner;
    ASSERT_EQ(EV_CreateDocument(&owner_, 4, 0), 0u);
    // A shortcut to the library's current editor record. It must be read again whenever the
    // document is closed and a new one created.
    e_ = pEditor;
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp has failed, in which case there may be no
    // document to close.
    if (pEditor != nullptr) EV_Uninitialize();
    Pump();
    DAL_ApplicationUnInitialise();
    mms_InstallDeviceOps(MmsDeviceOps{});
  }
  // Handles queued messages until the queue reports something other than 1, so follow-up messages
  // sent by a handler are worked off too.
  static void Pump() {
    while (DAL_ProcessRTOSMessage(-1) == 1) {
    }
  }
  // A slide of the duration with a text of `chars` characters shown from
  // begin to end.
  void AddSlide(uint32_t duration, uint32_t chars, uint32_t begin, uint32_t end) {
    // The request comes from the library's own heap and carries the matching deallocator in
    // release. The test does not free it after handing it over with the event.
    auto* q = static_cast<EvSlideRequest*>(MMS_MemMgr_Callocate(1, sizeof(EvSlideRequest)));
    q->release = MMS_MemMgr_Deallocate;
    q->duration = duration;
    ASSERT_EQ(EvmDispatchToStateTable(ETSN_InsertNewSlide, reinterpret_cast<DalValue>(q), 0), 0u);
    // Every seventh character is a space, giving words of six letters that lines can break
    // between. Three characters give one short word, 200 give a text taller than the view.
    for (uint32_t i = 0; i < chars; ++i) {
      ASSERT_EQ(EvmDispatchToStateTable(ETSN_Character, i % 7 == 6 ? ' ' : 'a', 0), 0u);
    }
    // The new slide is the current one after the insert, so its text times can be written straight
    // into the record. The null check covers a slide without text, for which begin and end are
    // ignored.
    SmilSlide* s = EvCurrentSlide(e_);
    if (s->text != nullptr) {
      s->text->begin = begin;
      s->text->end = end;
    }
  }
  // Plays from the first slide, as the viewer does once resumed.
  void Play() {
    while (GetPrevLLNode(e_->cursor.slide) != nullptr) e_->cursor.slide = GetPrevLLNode(e_->cursor.slide);
    // The number is kept apart from the cursor's slide pointer, so it has to follow the walk back
    // to the first slide.
    e_->slideNumber = 1;
    // Timers left from editing are stopped first, so that those found after Play were started by
    // playing.
    StopAndFreeAllTimers(e_);
    // The viewer's state is set by hand here instead of through a resume event. EVM_InitPlay then
    // takes playState from 5 to 0, the value checked while a slide is playing.
    e_->mode = 1;
    e_->state = 5;
    e_->playState = 5;
    e_->suspended = 0;
    ASSERT_EQ(EvRebuildDisplay(e_), 0u);
    ASSERT_EQ(EVM_InitPlay(e_), 0u);
  }
  // The running timer of the slot: its length, 0 when idle.
  uint32_t Running(int slot) const {
    // A slot can still hold the id of a timer that was killed or has expired, so the id counts
    // only if it is also found in g_timers.
    const uint32_t id = e_->timers[slot].id;
    const auto it = g_timers.find(id);
    return id == 0 || it == g_timers.end() ? 0 : it->second.ms;
  }
  // The slot's timer runs out after its length.
  void Expire(int slot) {
    const uint32_t id = e_->timers[slot].id;
    ASSERT_NE(id, 0u) << "slot " << slot;
    const Timer t = g_timers[id];
    // The timer is removed before the handler runs, because the handler may start a new one in the
    // same slot. What Running finds afterwards is then the handler's own doing.
    g_timers.erase(id);
    // The clock has whole seconds, so lengths are rounded up: 3000 ms adds 3, 1001 ms adds 2 and
    // 500 ms adds 1.
    g_now += (t.ms + 999) / 1000;
    EVM_TimerHandler(ETSN_Timer, 0, id, t.block);
    Pump();
  }

  // Counted in 32-bit words, hence the division by 4. This gives the library a block of
  // kMmsClientHeapSize bytes with word alignment.
  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
  EngineRequest owner_{};
  EditorRecord* e_ = nullptr;
};

TEST_F(Player, TimersEachTextTimingStarts) {
  struct Case {
    const char* name;
    uint32_t duration, begin, end;
    // Expected timer lengths, where 0 means the timer must not be running.
    uint32_t slideTimer, textBegin, textEnd;
    uint32_t drawState;
    uint32_t visible;
  };
  // In the rows, draw state 0 goes with a visible text, 1 with one still waiting for its begin and
  // 2 with one that is never shown. For 2000 to 4000 only the begin timer runs at first, as the
  // end timer is not started until the text appears.
  const Case cases[] = {
      {"shown for the whole slide", 5000, 0, 5000, 5000, 0, 0, 0, 1},
      {"an end beyond the duration counts as none", 5000, 0, 9000, 5000, 0, 0, 0, 1},
      {"shown later", 5000, 2000, 4000, 5000, 2000, 0, 1, 0},
      {"shown at once, hidden before the end", 5000, 0, 3000, 5000, 0, 3000, 0, 1},
      {"a begin not before its end is never shown", 5000, 3000, 3000, 5000, 0, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddSlide(c.duration, 3, c.begin, c.end);
    Play();
    EXPECT_EQ(Running(kTimerSlide), c.slideTimer);
    // The scroll timer starts even for a text of three characters.
    EXPECT_EQ(Running(kTimerScroll), kScrollFirstMs);
    EXPECT_EQ(e_->timers[kTimerSlide].slideWait, kSlideWaitFirst);
    EXPECT_EQ(Running(kTimerTextBegin), c.textBegin);
    EXPECT_EQ(Running(kTimerTextEnd), c.textEnd);
    EXPECT_EQ(e_->textDrawState, c.drawState);
    EXPECT_EQ(e_->textVisible, c.visible);
    EXPECT_EQ(e_->playState, 0u);
    // Each case gets a new document, otherwise the slides of earlier cases would stay and Play
    // would start from the first of them.
    EV_Uninitialize();
    Pump();
    ASSERT_EQ(EV_CreateDocument(&owner_, 4, 0), 0u);
    e_ = pEditor;
  }
}

TEST_F(Player, ATextShownLaterAndHiddenAgainSetsItsTitleStates) {
  AddSlide(6000, 3, 1000, 4000);
  Play();
  EXPECT_EQ(e_->textDrawState, 1u) << "not yet";
  Expire(kTimerTextBegin);
  EXPECT_EQ(e_->textVisible, 1u);
  EXPECT_EQ(e_->textDrawState, 1u) << "drawn";
  ASSERT_FALSE(g_titleText.empty());
  EXPECT_EQ(g_titleText.back(), 1u);
  // The end timer is measured from the moment the text appears: 4000 less the 1000 already gone
  // leaves 3000.
  EXPECT_EQ(Running(kTimerTextEnd), 3000u);
  Expire(kTimerTextEnd);
  EXPECT_EQ(e_->textVisible, 0u);
  // The last title drawn had state 1 when the text came up and has state 2 once it is hidden.
  EXPECT_EQ(g_titleText.back(), 2u);
}

TEST_F(Player, TheEndOfTheLastSlidePostsPlayCompleteAndLeavesItShown) {
  AddSlide(3000, 3, 0, 0);
  AddSlide(2000, 3, 0, 0);
  Play();
  // The first expiry only moves on to the next slide with that slide's own duration. The owner
  // hears nothing until the last slide has ended.
  Expire(kTimerSlide);
  EXPECT_EQ(e_->slideNumber, 2);
  EXPECT_EQ(Running(kTimerSlide), 2000u);
  EXPECT_TRUE(g_owner.empty());
  Expire(kTimerSlide);
  EXPECT_EQ(e_->playState, 3u);
  EXPECT_EQ(e_->slideNumber, 2);
  EXPECT_EQ(e_->textVisible, 1u);
  ASSERT_FALSE(g_owner.empty());
  EXPECT_EQ(g_owner.back(), ETSN_PlayComplete);
  for (int s = 0; s < kEvTimerSlots; ++s) EXPECT_EQ(Running(s), 0u) << s;
}

TEST_F(Player, AutomaticScrollStepsAndTheSlideWaitsForTheTextEnd) {
  AddSlide(2000, 200, 0, 0);  // many more lines than the view holds
  AddSlide(2000, 3, 0, 0);
  Play();
  // The rest of the test needs a text that overflows the view, so this is checked before any timer
  // expires.
  ASSERT_GT(e_->dm.display.lineCount, e_->dm.display.lastVisibleLine);
  Expire(kTimerScroll);
  EXPECT_EQ(g_posts, std::vector<uint32_t>{ETSN_ScrollDown});
  EXPECT_EQ(Running(kTimerScroll), kScrollStepMs);
  // The duration runs out with the text not seen to its end: 1001 ms waits.
  Expire(kTimerSlide);
  EXPECT_EQ(e_->slideNumber, 1);
  EXPECT_EQ(Running(kTimerSlide), kSlideWaitScrolling);
  EXPECT_EQ(e_->timers[kTimerSlide].slideWait, kSlideWaitScrolling);
  // The text reaches its end: the last step waits 1500 ms, then the slide goes.
  e_->dm.display.lastVisibleLine = e_->dm.display.lineCount;
  Expire(kTimerScroll);
  EXPECT_EQ(Running(kTimerScroll), kScrollLastMs);
  EXPECT_EQ(ScrollLastFlag, 1);
  // Here the scroll timer, not the slide timer, brings on the next slide, and the pending 1001 ms
  // wait gives way to the new slide's 2000 ms.
  Expire(kTimerScroll);
  EXPECT_EQ(e_->slideNumber, 2);
  EXPECT_EQ(Running(kTimerSlide), 2000u);
}

TEST_F(Player, WhileTheUserScrollsTheScrollTimerStaysStopped) {
  AddSlide(4000, 200, 0, 0);
  Play();
  e_->userScrolled = 1;
  // With userScrolled set, the expired timer is neither started again nor does it post a scroll
  // step.
  Expire(kTimerScroll);
  EXPECT_EQ(Running(kTimerScroll), 0u);
  EXPECT_TRUE(g_posts.empty());
}

TEST_F(Player, PauseAndResumeKeepTheElapsedTime) {
  AddSlide(10000, 3, 0, 8000);
  Play();
  g_now += 3;
  // The mode passed in is a request: 1 pauses, 0 resumes, 2 restarts and 3 stops. The resulting
  // playState uses its own numbering, in which 4 marks a restart asked for during a pause.
  ASSERT_EQ(EvmSetPlayMode(e_, 1), 0u);
  EXPECT_EQ(e_->playState, 1u);
  EXPECT_EQ(Running(kTimerSlide), 0u);
  EXPECT_EQ(Running(kTimerTextEnd), 0u);
  g_now += 20;  // paused time does not count
  ASSERT_EQ(EvmSetPlayMode(e_, 0), 0u);
  EXPECT_EQ(e_->playState, 0u);
  // Three seconds were played before the pause, so 10000 becomes 7000 and the text end at 8000
  // becomes 5000. Counting the 20 paused seconds as well would put both times in the past.
  EXPECT_EQ(Running(kTimerSlide), 7000u);
  EXPECT_EQ(Running(kTimerTextEnd), 5000u);
}

TEST_F(Player, ARestartWhilePausedOnlyMarksIt) {
  AddSlide(3000, 3, 0, 0);
  AddSlide(3000, 3, 0, 0);
  Play();
  Expire(kTimerSlide);
  ASSERT_EQ(e_->slideNumber, 2);
  ASSERT_EQ(EvmSetPlayMode(e_, 1), 0u);
  ASSERT_EQ(EvmSetPlayMode(e_, 2), 0u);
  EXPECT_EQ(e_->playState, 4u);
  EXPECT_EQ(e_->slideNumber, 2);
  ASSERT_EQ(EvmSetPlayMode(e_, 0), 0u);
  EXPECT_EQ(e_->playState, 0u);
  EXPECT_EQ(Running(kTimerSlide), 3000u) << "the slide plays again from its start";
  // A restart while playing goes back to the first slide.
  ASSERT_EQ(EvmSetPlayMode(e_, 2), 0u);
  EXPECT_EQ(e_->slideNumber, 1);
  EXPECT_EQ(e_->playState, 0u);
  // A mode outside the known ones is refused with an error code.
  EXPECT_EQ(EvmSetPlayMode(e_, 7), EInvalidPlayMode);
}

TEST_F(Player, ADurationEqualToTheElapsedTimeStartsNoSlideTimer) {
  AddSlide(3000, 3, 0, 0);
  Play();
  // Stopping the timers does not reset the slide's start time, so the second EVM_InitPlay sees 3
  // seconds elapsed. 3000 less 3000 leaves nothing to wait for, and neither timer is started.
  StopAndFreeAllTimers(e_);
  g_now += 3;
  ASSERT_EQ(EVM_InitPlay(e_), 0u);
  EXPECT_EQ(Running(kTimerSlide), 0u);
  EXPECT_EQ(Running(kTimerScroll), 0u);
}

TEST(TimeStamps, ConvertAt1970And1971) {
  EngineDateTime d{};
  // 31536000 is 365 days of 86400 seconds. 1970 was not a leap year, so this is exactly midnight
  // on 1 January 1971.
  TIM_ConvertTimeStamp(&d, 31536000);
  EXPECT_EQ(d.year, 1971);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.hour, 0);
  TIM_ConvertTimeStamp(&d, 0);
  EXPECT_EQ(d.year, 1970);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
}

}  // namespace

namespace {

TEST_F(Player, APreviewPlaysFromTheFirstSlideAndEditComesBack) {
  AddSlide(3000, 3, 0, 0);
  AddSlide(3000, 5, 0, 0);
  // Inserting leaves the editor on the second slide. State and slide are remembered here to
  // compare with what ETSN_Edit restores.
  const uint32_t editState = e_->state;
  LLNode* editSlide = e_->cursor.slide;
  // Asked for while suspended, the preview waits for the resume.
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_Preview, 0, 0), 0u);
  EXPECT_EQ(e_->mode, 0u);
  // The request succeeds but is only noted. The mode stays 0 until the resume, which then starts
  // the preview in mode 2.
  EXPECT_EQ(e_->previewPending, 1);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_Resume, 0, 0), 0u);
  EXPECT_EQ(e_->mode, 2u);
  EXPECT_EQ(e_->state, 5u);
  EXPECT_EQ(e_->slideNumber, 1);
  EXPECT_EQ(Running(kTimerSlide), 3000u);
  Expire(kTimerSlide);
  EXPECT_EQ(e_->slideNumber, 2);
  Expire(kTimerSlide);
  ASSERT_FALSE(g_owner.empty());
  // A preview reports its end with an event of its own, not with ETSN_PlayComplete.
  EXPECT_EQ(g_owner.back(), ETSN_PreviewComplete);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_Edit, 0, 0), 0u);
  EXPECT_EQ(e_->mode, 0u);
  EXPECT_EQ(e_->state, editState);
  EXPECT_EQ(e_->cursor.slide, editSlide);
  EXPECT_EQ(e_->slideNumber, 2);
  EXPECT_NE(Running(kTimerCursor), 0u) << "the cursor blinks again";
}

TEST_F(Player, TheCurrentSlideInfoAndTheRegionSwitch) {
  AddSlide(4000, 3, 500, 3500);
  CurrentSlideInfo info{};
  // Starts at a value other than the expected 1, so the check below shows that the call wrote it.
  uint32_t mask = 9;
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_SetTextFormat, 0x14, 0), 0u);  // large, bold
  ASSERT_EQ(EV_GetCurrentSlideInfo(&info, &mask), 0u);
  EXPECT_EQ(mask, 1u);
  EXPECT_EQ(info.duration, 4000u);
  EXPECT_EQ(info.textBegin, 500u);
  EXPECT_EQ(info.textEnd, 3500u);
  EXPECT_EQ(info.textFormat, 0x14);
  // No background colour was set on this slide, which is reported as -1.
  EXPECT_EQ(info.backgroundColour, -1);
  // Without an image there is nothing to switch.
  const uint32_t order = EV_GetObjectOrder();
  // The call still returns 0 when there is nothing to switch, so the unchanged order is the real
  // check.
  EXPECT_EQ(EV_SwitchTextAndImageRegions(), 0u);
  EXPECT_EQ(EV_GetObjectOrder(), order);
}

}  // namespace

namespace {

TEST_F(Player, CursorKeysMoveByLinesInTheEditView) {
  AddSlide(4000, 60, 0, 0);  // "aaaaaa aaaaaa ..." over several lines
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_Resume, 0, 0), 0u);
  ASSERT_EQ(e_->state, 2u);
  // Typing leaves the cursor behind the last of the 60 characters. The editor is in state 2 there
  // and in state 3 when the cursor stands before the end.
  ASSERT_EQ(e_->cursor.position, 60);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_CursorUp, 0, 0), 0u);
  EXPECT_EQ(e_->state, 3u);
  const uint16_t up = e_->cursor.position;
  EXPECT_LT(up, 60);
  EXPECT_GT(up, 20);
  EXPECT_EQ(e_->lastEvent, ETSN_CursorUp);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_CursorUp, 0, 0), 0u);
  const uint16_t higher = e_->cursor.position;
  EXPECT_LT(higher, up);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_CursorDown, 0, 0), 0u);
  EXPECT_GT(e_->cursor.position, higher);
  // Moving down may or may not reach the end of the text, depending on where the lines break, so
  // the expected state is worked out from the position.
  EXPECT_EQ(e_->state, e_->cursor.position < 60 ? 3u : 2u);
  // At the start of the text up goes nowhere.
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_StartOfSlide, 0, 0), 0u);
  ASSERT_EQ(e_->cursor.position, 0);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_CursorUp, 0, 0), 0u);
  EXPECT_EQ(e_->cursor.position, 0);
  // The end of the first line.
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_EndOfLine, 0, 0), 0u);
  EXPECT_GT(e_->cursor.position, 0);
  EXPECT_LT(e_->cursor.position, 30);
}

}  // namespace

namespace {

TEST_F(Player, CursorKeysScrollAStoppedViewerAndDoNothingInAPlayingOne) {
  AddSlide(4000, 300, 0, 0);
  Play();
  // The scroll position at the start of play, which the playing viewer must keep and to which one
  // step down and one step up must return.
  const int32_t top = e_->dm.display.scrollPosition;
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_CursorDown, 0, 0), 0u);
  EXPECT_EQ(e_->dm.display.scrollPosition, top) << "playing";
  EXPECT_EQ(e_->playState, 0u);
  ASSERT_EQ(EvmSetPlayMode(e_, 3), 0u);
  ASSERT_EQ(e_->playState, 3u);
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_CursorDown, 0, 0), 0u);
  EXPECT_GT(e_->dm.display.scrollPosition, top) << "stopped";
  EXPECT_EQ(e_->userScrolled, 1);
  // Scrolling by key in a stopped viewer must not bring any timer back to life.
  for (int s = 0; s < kEvTimerSlots; ++s) EXPECT_EQ(Running(s), 0u) << s;
  ASSERT_EQ(EVM_SmilEventHandler(ETSN_CursorUp, 0, 0), 0u);
  EXPECT_EQ(e_->dm.display.scrollPosition, top);
}

}  // namespace

namespace {

TEST_F(Player, AStoppedViewerHighlightsTheFirstExtractableItem) {
  // The slide is built by hand because AddSlide can only type the letter a and spaces.
  auto* q = static_cast<EvSlideRequest*>(MMS_MemMgr_Callocate(1, sizeof(EvSlideRequest)));
  q->release = MMS_MemMgr_Deallocate;
  q->duration = 4000;
  ASSERT_EQ(EvmDispatchToStateTable(ETSN_InsertNewSlide, reinterpret_cast<DalValue>(q), 0), 0u);
  for (char c : std::string("see www.example.com now")) {
    // The cast keeps a character with its top bit set from turning into a negative number when
    // widened to the event value.
    ASSERT_EQ(EvmDispatchToStateTable(ETSN_Character, static_cast<unsigned char>(c), 0), 0u);
  }
  Play();
  ASSERT_EQ(EvmSetPlayMode(e_, 3), 0u);
  ASSERT_NE(e_->dm.display.extractList, nullptr);
  EXPECT_NE(e_->dm.display.extract.index, 0);
  // Positions count from 0 and the end is exclusive: "see " takes 0 to 3, and the 15 characters of
  // the item take 4 to 18, so the end is 19.
  EXPECT_EQ(e_->dm.display.extract.start, 4);
  EXPECT_EQ(e_->dm.display.extract.end, 19);
}

}  // namespace

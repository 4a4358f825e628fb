// The slide player: begin and end times of the slide's objects, the slide
// duration with its waits for the text to scroll, automatic scrolling,
// pause, resume, restart and stop, and the slide's sound.
#include <cstdio>

#include "libtessan/Mms/mmscommon/srce/om.h"
#include "libtessan/Mms/mmscommon/srce/omwrapper.h"
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_api.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

// Plays a message's slides by turning the begin and end of text, picture and sound into timers and
// draw states. EVM_InitPlay works out how far the slide has run and arms the timers;
// EvmHandlePlayTimer takes their expiries, updates the states and redraws through EvPlay;
// LeaveSlide moves on or ends the show. A slide gives way once its time is up and its text has
// been seen, so slide and scroll timer meet in slideWait and ScrollLastFlag. Sound goes through
// melodyRequest (0 start, 1 nothing to do, 2 stop). playState is 0 playing, 1 paused, 2
// restarting, 3 stopped, 4 restart asked for while paused.
uint8_t ScrollLastFlag = 0;
// The one block handed to the device with a melody and read back by VM_PlayMelodyComplete.
// StartMelody overwrites it, so a second melody must not be started before the first has
// completed.
SoundEvtHandle soundEvtHandle{};

namespace {

constexpr uint32_t kTitlePlaying = 1;
constexpr uint32_t kTitleEnded = 2;
constexpr uint32_t kTitleSoundFailed = 5;

DisplayInfo& Display(EditorRecord* e) { return e->dm.display; }
SmilSlide* PlaySlide(EditorRecord* e) { return EvCurrentSlide(e); }

// Object types that may go to the melody player. VM_PlayMelody skips a sound of another type and
// returns 0, so the slide plays on silently.
bool Playable(uint32_t t) { return t == 6 || t == 10 || t == 11 || t == 21 || t == 33; }

// storageKind tells which owner the data came from: 1 is an item of the object store, anything
// else a part fetched through PP. The two have different layouts and release functions, so the
// kind must stay with the pointer.
void FreeMelodyData(const MelodyRecord& m) {
  if (m.data == nullptr) return;
  if (m.storageKind == 1) {
    auto* item = static_cast<OmObjectItem*>(m.data);
    item->release(item);
  } else {
    auto* d = static_cast<PPObjectData*>(m.data);
    d->release(d);
  }
}

void FreeMelody(MelodyRecord* m) {
  if (m == nullptr) return;
  FreeMelodyData(*m);
  MMS_MemMgr_Deallocate(m);
}

// The bytes stay inside the item or part and are not copied, so the record has to outlive the
// playing.
void MelodyBytes(const MelodyRecord* m, const uint8_t** data, uint32_t* length) {
  if (m->storageKind == 1) {
    const auto* item = static_cast<const OmObjectItem*>(m->data);
    *data = item->data;
    *length = item->size;
  } else {
    const auto* d = static_cast<const PPObjectData*>(m->data);
    *data = static_cast<const uint8_t*>(d->buffer);
    *length = d->length;
  }
}

// Takes over the record, which is freed when the melody completes. Call it only with no melody in
// the device: VM_PlayMelody checks playing first, and the completion calls it after the finished
// record is gone.
void StartMelody(EditorRecord* e, MelodyRecord* m) {
  e->melody.current = m;
  soundEvtHandle = SoundEvtHandle{VM_PlayMelodyComplete, 0, m};
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  MelodyBytes(m, &data, &length);
  e->melody.handle = mms_DeviceOps().DeviceMMSPlayMelody(static_cast<int>(m->objectType), data, length,
                                                         reinterpret_cast<EngineRequest*>(&soundEvtHandle));
  e->melody.playing = 1;
}

void StopAndFreeSlot(EditorRecord* e, int slot) {
  EditorTimerSlot& s = e->timers[slot];
  // The block is freed here only when StopTimer returns 1; for other results it is left alone. The
  // slot is cleared either way, so a late expiry no longer matches a slot and EvmHandlePlayTimer
  // frees the block it brings.
  if (s.id != 0 && StopTimer(&s.id, slot == kTimerScroll ? 1 : 0) == 1) EvFreeRequest(s.block);
  s.id = 0;
  s.block = nullptr;
}

// Frees the expired slot's block and clears the slot.
void Expired(EditorRecord* e, int slot) {
  EvFreeRequest(e->timers[slot].block);
  e->timers[slot].block = nullptr;
  e->timers[slot].id = 0;
}

// Milliseconds the slide has played, without its pauses. The call also changes state: it starts
// the clock of a new slide and closes an open pause. With a start at second 100, a pause at 104
// and a call at 110, pausedMs becomes 6000, the run is 10000 and the result is 4000.
uint32_t ElapsedMs(EditorRecord* e) {
  const uint32_t now = EvNowSeconds();
  EvPlayTiming& t = e->playTiming;
  // A slideStart of 0 means not started, which is why assigning an empty EvPlayTiming elsewhere
  // makes the next call begin the slide at 0.
  if (t.slideStart == 0) {
    t.slideStart = now;
    e->imageTiming = ImageTiming{0, 0, 3};
    for (auto& s : e->timers) s.extended = 0;
  }
  // pauseTime is cleared once its span is added, or the same pause would be subtracted again at
  // the next call.
  if (t.pauseTime != 0) {
    t.pausedMs += (now > t.pauseTime ? now - t.pauseTime : 0) * 1000;
    t.pauseTime = 0;
  }
  const uint32_t run = now > t.slideStart ? (now - t.slideStart) * 1000 : 0;
  // Both subtractions are guarded because the values are unsigned: a clock set back gives 0
  // instead of a huge elapsed time.
  return run > t.pausedMs ? run - t.pausedMs : 0;
}

uint32_t Replay(EditorRecord* e) { return EvPlay(e); }

// The current extractable item of a stopped viewer highlighted again.
void RedrawHighlight(EditorRecord* e) {
  DmEditor* d = EvDm(e);
  const DmExtractHighlight& h = d->display.extract;
  if (d->display.extractList != nullptr && h.index != 0 && h.length > 0) {
    DM_HighlightExtractObject(d, h.end, h.start, h.index);
  }
  EvDmBack(e);
}

void Refresh(EditorRecord* e) {
  VM_RefreshScreen(EvDm(e));
  EvDmBack(e);
}

// The frame count and loop limit of the slide's picture; the animation
// flag for a GIF of more than one frame.
void ReadAnimation(EditorRecord* e, const SmilImageObject* image) {
  // These defaults stand for a still picture. They remain when the object is not a GIF, cannot be
  // fetched or cannot be parsed, so a failure here costs the animation and not the slide.
  e->frameCount = 1;
  e->loopLimit = 0;
  e->loopCounter = 0;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t type = 0;
  OmObjectItem* item = nullptr;
  PPObjectData* part = nullptr;
  if (image->storageKind == 1) {
    OmObjectAttrib* a = nullptr;
    if (OM_GetAttrib(static_cast<int32_t>(image->objectId), &a) != 0) return;
    type = a->type;
    a->release(a);
    if (type != mms_object::kGif || OM_RetrieveObject(&item, static_cast<int32_t>(image->objectId)) != 0) return;
    data = item->data;
    length = item->size;
  } else if (image->storageKind == 0) {
    PPObjectAttributes* a = nullptr;
    if (PP_GetObjectAttributes(static_cast<uint16_t>(e->session), image->objectId, &a) != 0) return;
    type = a->objectType;
    a->release(a);
    if (type != mms_object::kGif || PP_GetObjectByID(static_cast<uint16_t>(e->session), image->objectId, &part) != 0) {
      return;
    }
    data = static_cast<const uint8_t*>(part->buffer);
    length = part->length;
  } else {
    return;
  }
  uint16_t frames = 1;
  uint16_t loops = 0;
  if (mms_DeviceOps().DeviceImageGetParameters(data, type, nullptr, nullptr, &frames, &loops, length) == 0) {
    e->frameCount = frames;
    e->loopLimit = loops;
  }
  // Released only after the device has read the parameters, as data points into the item or part.
  if (item != nullptr) item->release(item);
  if (part != nullptr) part->release(part);
  if (e->frameCount > 1) e->animation = 1;
}

// Leaves the slide (steps 6 to 9 of the slide end).
uint32_t LeaveSlide(EditorRecord* e, bool fromScroll) {
  // Once the user has scrolled by hand the show does not turn the page; it stops on this slide.
  if (e->userScrolled != 0) return EVM_StopPlay(e);
  const uint32_t r = SetToFirstSlide(ETSN_NextSlide, 0, 0);
  if (r == ENoNextSlide) {
    // On the last slide, text or picture whose end had passed is brought back, so the stopped
    // slide shows all its objects.
    if (e->textDrawState == 2) {
      e->textDrawState = 0;
      e->textVisible = 1;
    }
    if (e->imageDrawState == 2) {
      e->imageDrawState = 0;
      e->imageVisible = 1;
    }
  } else if (r == 0) {
    e->textDrawState = 2;
    e->imageDrawState = 2;
    // SlideEnd has already stopped the sound before it comes here. The way through the scroll
    // timer has not, so it is done here.
    if (fromScroll) {
      e->melodyRequest = 2;
      VM_PlayMelody(e);
    }
  } else {
    return r;
  }
  StopAndFreeAllTimers(e);
  // Cleared before EVM_InitPlay below, which would otherwise count the old slide's time against
  // the new one.
  e->playTiming = EvPlayTiming{};
  if (r == ENoNextSlide) {
    EVM_StopPlay(e);
    // Posted after the stop, so playState is already 3 when the owner handles it.
    EvPostToOwner(e, e->mode == 1 ? ETSN_PlayComplete : ETSN_PreviewComplete, 0, 0);
    return 0;
  }
  FreeImageData(&e->dm);
  e->clearBeforeDraw = 1;
  e->offscreenCleared = 0;
  const uint32_t d = EvRebuildDisplay(e);
  if (d != 0) return d;
  const uint32_t i = EVM_InitPlay(e);
  if (i != 0) return i;
  return Replay(e);
}

// Whether the text has been shown to its end.
bool TextSeenToEnd(EditorRecord* e, bool* bad) {
  const DisplayInfo& d = Display(e);
  *bad = false;
  // The test depends on whether the picture is showing, and with a picture also on objectOrder.
  // Any other imageVisible sets bad, which SlideEnd turns into EBadArgument.
  if (e->imageVisible == 0) return d.lastVisibleLine >= d.lineCount;
  if (e->imageVisible == 1) {
    return e->objectOrder == 2 ? d.lastVisibleLine == d.lineCount : d.lastVisibleLine == d.firstVisibleLine;
  }
  *bad = true;
  return false;
}

// One tick of the scroll timer. The end is handled in two ticks: the first that finds the last
// line showing sets ScrollLastFlag and waits kScrollLastMs, so the line can be read; the second
// clears the flag and turns the page if the slide's time is already up. If it is not, scrolling
// ends without a new timer and SlideEnd later finds the text seen.
uint32_t AutomaticScroll(EditorRecord* e) {
  const DisplayInfo& d = Display(e);
  const uint32_t N = d.lineCount, F = d.firstVisibleLine, L = d.lastVisibleLine;
  uint32_t period = kScrollStepMs;
  if (e->imageVisible == 0) {
    if (L == N && ScrollLastFlag != 0) {
      ScrollLastFlag = 0;
      return e->timers[kTimerSlide].slideWait == kSlideWaitScrolling ? SmilNextSlide(e) : 0;
    }
    if (L == N) {
      period = kScrollLastMs;
      ScrollLastFlag = 1;
    }
  } else if (e->imageVisible == 1) {
    if (N >= L) {
      const bool end = e->objectOrder == 2 ? L == N : L == F;
      if (end && ScrollLastFlag != 0) {
        ScrollLastFlag = 0;
        return e->timers[kTimerSlide].slideWait == kSlideWaitScrolling ? SmilNextSlide(e) : 0;
      }
      if (end) {
        period = kScrollLastMs;
        ScrollLastFlag = 1;
      }
    }
  } else {
    std::printf("ERROR pEditor image Visible (%d)\n", static_cast<int>(e->imageVisible));
    return EBadArgument;
  }
  // While the user scrolls the timer stays stopped; the task never sleeps
  // here, so the engine lock is not held asleep.
  if (e->userScrolled != 0) return 0;
  // The scrolling itself is done by whoever receives this message; here only the next tick is
  // armed.
  mms_DeviceOps().mms2_9MapiMmsctrDalPostMsg(ETSN_ScrollDown, 0);
  return EvStartTimer(e, kTimerScroll, period);
}

// Expiry of the slide timer. The slide is left only if the timer has no extension still to run,
// the text has been seen and no melody plays under a user who has scrolled. Otherwise slideWait is
// set to kSlideWaitScrolling, which lets the scroll timer leave the slide through SmilNextSlide.
uint32_t SlideEnd(EditorRecord* e) {
  const uint32_t x = EVM_ExtendTimer(e, &e->imageTiming, kTimerSlide);
  if (x != ETimerComplete) return x == ETimerExtended ? 0 : x;
  if (e->melody.playing != 0 && e->userScrolled != 0) {
    e->timers[kTimerSlide].slideWait = kSlideWaitScrolling;
    return EvStartTimer(e, kTimerSlide, kSlideWaitScrolling);
  }
  bool bad = false;
  const bool seen = TextSeenToEnd(e, &bad);
  if (bad) {
    std::printf("ERROR pEditor image Visible 2(%d)\n", static_cast<int>(e->imageVisible));
    return EBadArgument;
  }
  if (!seen) {
    e->timers[kTimerSlide].slideWait = kSlideWaitScrolling;
    // The constant serves twice, as the mark in slideWait and as the period after which the same
    // checks run again.
    return EvStartTimer(e, kTimerSlide, kSlideWaitScrolling);
  }
  SmilSlide* s = PlaySlide(e);
  if (s != nullptr) {
    DmTitleInfo& t = Display(e).title;
    // Objects that end together with the slide get no end timer of their own, so their titles are
    // set to ended here.
    if (s->text != nullptr && s->text->end == s->duration) t.textState = kTitleEnded;
    if (s->sound != nullptr && s->sound->end == s->duration) t.audioState = kTitleEnded;
    if (s->image != nullptr && s->image->end == s->duration) t.imageState = kTitleEnded;
    e->titleUpdate = 1;
  }
  e->imageTiming = ImageTiming{0, 0, 3};
  e->melodyRequest = 2;
  VM_PlayMelody(e);
  return LeaveSlide(e, false);
}

}  // namespace

uint32_t EvNowSeconds() {
  EngineDateTime now{};
  mms_DeviceOps().DeviceMMSGetTime(&now);
  uint32_t s = 0;
  TIM_ConvertDateToSeconds(&s, &now);
  return s;
}

// Sets up the current slide from any point in its time, so it serves a fresh slide and a resumed
// one alike. Each object is found to be over, still to come or showing, and only the timers still
// ahead are started. With 3000 elapsed, a text from 2000 to 5000 in a slide of 10000 is shown at
// once and its end timer gets 2000.
uint32_t EVM_InitPlay(EditorRecord* e) {
  SmilSlide* s = PlaySlide(e);
  if (s == nullptr) return 0;
  const uint32_t elapsed = ElapsedMs(e);
  DmTitleInfo& title = Display(e).title;
  uint32_t r = 0;
  // A slide with duration 0 gets no slide or scroll timer and stays until something else moves on.
  if (s->duration != elapsed && s->duration > elapsed) {
    r = EvStartTimer(e, kTimerSlide, s->duration - elapsed);
    if (r != 0) return r;
    ScrollLastFlag = 0;
    e->timers[kTimerSlide].slideWait = kSlideWaitFirst;
    // A pause keeps the scroll timer running; the slide's own replaces it.
    EditorTimerSlot& scroll = e->timers[kTimerScroll];
    if (scroll.id != 0 && StopTimer(&scroll.id, 1) == 1) EvFreeRequest(scroll.block);
    scroll = EditorTimerSlot{};
    r = EvStartTimer(e, kTimerScroll, kScrollFirstMs);
    if (r != 0) return r;
  }
  if (s->text != nullptr) {
    const uint32_t B = s->text->begin;
    // An end at or after the slide's own becomes 0, meaning no separate end: the slide timer takes
    // the object away. The picture and the sound below follow the same rule.
    const uint32_t E = s->text->end >= s->duration ? 0 : s->text->end;
    if (B == 0 && E == 0) {
      e->textDrawState = 0;
      e->textVisible = 1;
    } else if ((E != 0 && B >= E) || (E != 0 && elapsed >= E)) {
      // An empty span or one already past: the draw state goes to 2, ended, without a timer.
      e->textDrawState = 2;
      e->textVisible = 0;
    } else if (elapsed < B) {
      if ((r = EvStartTimer(e, kTimerTextBegin, B - elapsed)) != 0) return r;
      e->textDrawState = 1;
      e->textVisible = 0;
    } else {
      if (E != 0 && (r = EvStartTimer(e, kTimerTextEnd, E - elapsed)) != 0) return r;
      e->titleUpdate = 1;
      e->textVisible = 1;
      title.textState = kTitlePlaying;
      e->textDrawState = 0;
    }
  }
  if (s->image != nullptr) {
    const uint32_t B = s->image->begin;
    const uint32_t E = s->image->end >= s->duration ? 0 : s->image->end;
    if ((E != 0 && B >= E) || (E != 0 && elapsed >= E)) {
      e->imageDrawState = 2;
      e->imageVisible = 0;
    } else if (elapsed < B) {
      if ((r = EvStartTimer(e, kTimerImageBegin, B - elapsed)) != 0) return r;
      e->imageTiming.state = 2;
      e->imageDrawState = 1;
      e->imageVisible = 0;
    } else {
      if (E != 0 && (r = EvStartTimer(e, kTimerImageEnd, E - elapsed)) != 0) return r;
      e->imageTiming = ImageTiming{mms_DeviceOps().DeviceGetSystemTick(), 0, 0};
      e->imageDrawState = 0;
      e->imageVisible = 1;
      ReadAnimation(e, s->image);
    }
  }
  if (s->sound != nullptr) {
    const uint32_t B = s->sound->begin;
    const uint32_t E = s->sound->end >= s->duration ? 0 : s->sound->end;
    if (B == 0 && E == 0) {
      // A sound that has played to its end is not asked for again when the slide is resumed.
      if (e->playTiming.melodyFinished == 0) e->melodyRequest = 0;
    } else if (elapsed != 0 && B <= elapsed) {
      // A sound whose begin has passed is not started again.
    } else if (E != 0 && E <= B) {
    } else if (elapsed < B) {
      if ((r = EvStartTimer(e, kTimerAudioBegin, B - elapsed)) != 0) return r;
      e->melodyRequest = 1;
    } else {
      if (E != 0 && (r = EvStartTimer(e, kTimerAudioEnd, E - elapsed)) != 0) return r;
      e->titleUpdate = 1;
      title.audioState = kTitlePlaying;
      e->melodyRequest = 0;
    }
  }
  if (e->playState == 1) {
    // Set to 0 first because EVM_PausePlay skips stopping the timers when the state is already 1.
    // The timing is then cleared, so the slide starts from 0 when resumed.
    e->playState = 0;
    EVM_PausePlay(e);
    e->playTiming = EvPlayTiming{};
    StopAndFreeSlot(e, kTimerAudioEnd);
    e->melodyRequest = 2;
  } else if (e->playState == 3) {
    e->animation = 0;
    title.durationFlag = 0;
    e->titleUpdate = 1;
    // A stopped player needs the states worked out above but must not run on, so the timers just
    // started are taken down again.
    StopAndFreeAllTimers(e);
    RedrawHighlight(e);
    e->melodyRequest = 2;
    e->textDrawState = 0;
    e->imageDrawState = 0;
  } else {
    e->playState = 0;
  }
  return 0;
}

uint32_t EvmHandlePlayTimer(EditorRecord* e, uint32_t id, EvRequest* block) {
  SmilSlide* s = PlaySlide(e);
  DmTitleInfo& title = Display(e).title;
  int slot = -1;
  for (int i = 0; i < kEvTimerSlots; ++i) {
    // Free slots hold id 0, so a 0 must not match. An expiry whose timer was stopped or replaced
    // meanwhile matches nothing and only has its block freed.
    if (e->timers[i].id == id && id != 0) slot = i;
  }
  if (slot < 0 || s == nullptr) {
    EvFreeRequest(block);
    return 0;
  }
  uint32_t r = 0;
  switch (slot) {
    case kTimerTextBegin:
      Expired(e, slot);
      e->offscreenCleared = 1;
      e->textDrawState = 0;
      e->textVisible = 1;
      if (s->text != nullptr && s->text->end != 0 && s->text->end < s->duration && s->text->end > s->text->begin) {
        // The begin has just been reached, so the end is counted from it: 2000 to 5000 gives 3000.
        r = EvStartTimer(e, kTimerTextEnd, s->text->end - s->text->begin);
      }
      e->titleUpdate = 1;
      title.textState = kTitlePlaying;
      break;
    case kTimerTextEnd:
      // An end timer may have been extended; while time is left the object stays and nothing is
      // redrawn.
      r = EVM_ExtendTimer(e, &e->imageTiming, slot);
      if (r == ETimerExtended) return 0;
      if (r != ETimerComplete) return r;
      r = 0;
      e->titleUpdate = 1;
      title.textState = kTitleEnded;
      e->textDrawState = 2;
      e->textVisible = 0;
      e->offscreenCleared = e->imageDrawState == 2 ? 0 : 1;
      break;
    case kTimerImageBegin:
      Expired(e, slot);
      e->imageTiming = ImageTiming{mms_DeviceOps().DeviceGetSystemTick(), 0, 0};
      e->offscreenCleared = 1;
      e->imageDrawState = 0;
      e->imageVisible = 1;
      if (s->image != nullptr && s->image->end != 0 && s->image->end < s->duration &&
          s->image->end > s->image->begin) {
        r = EvStartTimer(e, kTimerImageEnd, s->image->end - s->image->begin);
      }
      if (s->image != nullptr) ReadAnimation(e, s->image);
      e->titleUpdate = 1;
      title.imageState = kTitlePlaying;
      break;
    case kTimerImageEnd:
      r = EVM_ExtendTimer(e, &e->imageTiming, slot);
      if (r == ETimerExtended) return 0;
      if (r != ETimerComplete) return r;
      r = 0;
      // The picture is going, so its next frame must not be drawn.
      StopAndFreeSlot(e, kTimerAnimation);
      e->titleUpdate = 1;
      title.imageState = kTitleEnded;
      e->imageDrawState = 2;
      e->imageVisible = 0;
      e->offscreenCleared = e->textDrawState == 2 ? 0 : 1;
      break;
    case kTimerAnimation: {
      Expired(e, slot);
      uint16_t& frame = e->dm.imageFrame;
      // Frames count from 1. With 4 frames and a limit of 2, the first arrival at frame 4 makes
      // the counter 1 and goes back to frame 1; the second makes it 2 and returns with no redraw,
      // leaving the last frame standing. A limit of 0 loops without end.
      if (frame >= e->frameCount && e->loopLimit != 0) {
        // A picture with a loop limit stops once it has run that often.
        if (++e->loopCounter >= e->loopLimit) return 0;
      }
      frame = frame >= e->frameCount ? 1 : static_cast<uint16_t>(frame + 1);
      e->animation = 1;
      e->offscreenCleared = 1;
      e->imageDrawState = 0;
      break;
    }
    case kTimerAudioBegin:
      Expired(e, slot);
      e->melodyRequest = 0;
      if (s->sound != nullptr && s->sound->end != 0 && s->sound->end < s->duration &&
          s->sound->end > s->sound->begin) {
        r = EvStartTimer(e, kTimerAudioEnd, s->sound->end - s->sound->begin);
      }
      e->titleUpdate = 1;
      e->offscreenCleared = 1;
      title.audioState = kTitlePlaying;
      break;
    case kTimerAudioEnd:
      r = EVM_ExtendTimer(e, &e->imageTiming, slot);
      if (r == ETimerExtended) return 0;
      if (r != ETimerComplete) return r;
      r = 0;
      e->titleUpdate = 1;
      e->offscreenCleared = 1;
      title.audioState = kTitleEnded;
      e->melodyRequest = 2;
      break;
    case kTimerScroll:
      Expired(e, slot);
      e->scrollTick = 1;
      return AutomaticScroll(e);
    case kTimerSlide:
      return SlideEnd(e);
    default:
      EvFreeRequest(block);
      return 0;
  }
  if (r != 0) return r;
  return Replay(e);
}

uint32_t SmilNextSlide(EditorRecord* e) {
  // Has an effect only after SlideEnd has found the time up and left the slide waiting for its
  // text.
  if (e->timers[kTimerSlide].slideWait != kSlideWaitScrolling) return 0;
  return LeaveSlide(e, true);
}

uint32_t EvmSetPlayMode(EditorRecord* e, uint32_t mode) {
  if (e->tree == nullptr) return ENoMsgTree;
  // While suspended the request is dropped, not kept for later, and still reports success.
  if (e->suspended != 0) return 0;
  switch (mode) {
    case 0:
      return EvmResumePlay(e);
    case 1:
      return EVM_PausePlay(e);
    case 2:
      return EvmRestartPlay(e);
    case 3:
      return EVM_StopPlay(e);
    default:
      return EInvalidPlayMode;
  }
}

uint32_t EVM_PausePlay(EditorRecord* e) {
  if (e->mode != 1 && e->mode != 2) return 0;
  if (e->playState == 3) {
    DM_DeHighlightExtractObject(EvDm(e));
    Refresh(e);
    return 0;
  }
  Refresh(e);
  const bool was = e->playState == 1;
  e->playState = 1;
  if (!was) {
    // Taken only on the first pause; a repeated one would move the mark and count part of the
    // pause as playing time.
    e->playTiming.pauseTime = EvNowSeconds();
    // The sound goes on through a pause, so its end timer has to go on too.
    StopAndFreeAllTimersButAudioEnd(e);
    e->animation = 0;
  }
  DmTitleInfo& t = Display(e).title;
  if (t.durationFlag != 0) {
    t.durationFlag = 0;
    e->titleUpdate = 1;
  }
  return 0;
}

uint32_t EVM_StopPlay(EditorRecord* e) {
  if (e->mode != 1 && e->mode != 2) return 0;
  // Makes a second stop harmless: the owner may ask for one after the show has already ended by
  // itself.
  if (e->playState == 3) return 0;
  e->playState = 3;
  e->playTiming = EvPlayTiming{};
  e->melodyRequest = 2;
  VM_PlayMelody(e);
  StopAndFreeAllTimers(e);
  e->animation = 0;
  e->offscreenCleared = 0;
  e->textDrawState = 0;
  e->imageDrawState = 0;
  e->dm.imageFrame = 1;
  Display(e).title.durationFlag = 0;
  e->titleUpdate = 1;
  if (e->mode == 1) {
    // The stopped viewer offers the slide's extractable items, the first highlighted.
    if (e->dm.display.extractList == nullptr) {
      const uint32_t r = dm_FindExtractable(EvDm(e));
      EvDmBack(e);
      if (r != 0) return r;
    } else {
      RedrawHighlight(e);
    }
  }
  Refresh(e);
  return 0;
}

uint32_t EvmResizeScreen(EditorRecord* e, uint32_t keep) {
  if (e->tree == nullptr) return ENoMsgTree;
  uint32_t r = DM_ResizeScreen(EvDm(e), static_cast<uint8_t>(keep));
  EvDmBack(e);
  if (r != 0) return r;
  if (e->mode == 0) return EvDisplay(e);
  mms_DeviceOps().DeviceMMSClearOffscreenBuffer();
  e->offscreenCleared = 0;
  // Only objects now visible are marked for drawing, so one that has ended or not yet begun does
  // not appear through a resize.
  if (e->textVisible != 0) e->textDrawState = 0;
  if (e->imageVisible != 0) e->imageDrawState = 0;
  r = Replay(e);
  if (r == 0 && e->mode == 1 && e->playState == 3) RedrawHighlight(e);
  return r;
}

// From a pause (1) the timing is kept and the slide goes on where it was. From a stop (3) or a
// restart asked for while paused (4) the timing is cleared and the current slide begins anew. If
// already playing, only the title's duration flag is brought up to date.
uint32_t EvmResumePlay(EditorRecord* e) {
  if (e->mode != 1 && e->mode != 2) return 0;
  const uint32_t p = e->playState;
  if (p == 3) DM_DeHighlightExtractObject(EvDm(e));
  e->playState = 0;
  if (p == 3 || p == 4) {
    StopAndFreeAllTimers(e);
    e->animation = 0;
    e->playTiming = EvPlayTiming{};
  }
  if (p == 1 || p == 3 || p == 4) {
    uint32_t r = EVM_InitPlay(e);
    if (r != 0) return r;
    // The slide's sound went on through the pause: it is not started again.
    if (p == 1 && e->melody.playing != 0 && e->melodyRequest == 0) e->melodyRequest = 1;
    e->offscreenCleared = 0;
    r = Replay(e);
    if (r != 0) return r;
  }
  SmilSlide* s = PlaySlide(e);
  DmTitleInfo& t = Display(e).title;
  if (s != nullptr && s->duration != 0 && t.durationFlag == 0) {
    t.durationFlag = 1;
    e->titleUpdate = 1;
  }
  return 0;
}

uint32_t EvmRestartPlay(EditorRecord* e) {
  if (e->mode != 1 && e->mode != 2) return 0;
  const uint32_t p = e->playState;
  if (p == 3) DM_DeHighlightExtractObject(EvDm(e));
  if (p == 2 || p == 4) return 0;
  if (p == 1) {
    // A paused player stays paused: the wish is only noted, and EvmResumePlay acts on it.
    e->playState = 4;
    return 0;
  }
  e->playState = 2;
  StopAndFreeAllTimers(e);
  e->animation = 0;
  e->playTiming = EvPlayTiming{};
  e->melodyRequest = 2;
  VM_PlayMelody(e);
  FreeImageData(&e->dm);
  e->dm.imageFrame = 1;
  e->loopCounter = 0;
  // Goes back to the slide with no predecessor. From slide 4 the cursor is moved by hand to 3 and
  // 2, and the last step to 1 goes through SetToFirstSlide, with state set to 5 for that call and
  // then put back.
  while (GetPrevLLNode(e->cursor.slide) != nullptr) {
    if (GetPrevLLNode(GetPrevLLNode(e->cursor.slide)) == nullptr) {
      const uint32_t state = e->state;
      e->state = 5;
      SetToFirstSlide(ETSN_PreviousSlide, 0, 0);
      e->state = state;
    } else {
      e->cursor.slide = GetPrevLLNode(e->cursor.slide);
      --e->slideNumber;
    }
  }
  e->textDrawState = 2;
  e->imageDrawState = 2;
  e->melodyRequest = 2;
  VM_PlayMelody(e);
  e->titleUpdate = 1;
  e->clearBeforeDraw = 1;
  SmilSlide* s = PlaySlide(e);
  e->imageLayoutState = s != nullptr && s->image != nullptr ? kDmImagePresent : kDmImageLaidOut;
  uint32_t r = EvRebuildDisplay(e);
  if (r != 0) return r;
  r = EVM_InitPlay(e);
  if (r != 0) return r;
  e->offscreenCleared = 0;
  r = Replay(e);
  if (r != 0) return r;
  DmTitleInfo& t = Display(e).title;
  if (s != nullptr && s->duration != 0 && t.durationFlag == 0) {
    t.durationFlag = 1;
    e->titleUpdate = 1;
  }
  return 0;
}

// Carries out melodyRequest and sets it back to 1, so calling it on each redraw does not start the
// sound twice.
uint32_t VM_PlayMelody(EditorRecord* e) {
  SmilSlide* s = PlaySlide(e);
  if (s == nullptr) return 0;
  if (e->melodyRequest == 2) {
    if (e->melody.playing != 0) {
      if (e->melody.queued != nullptr) {
        FreeMelody(e->melody.queued);
        e->melody.queued = nullptr;
      } else {
        // playing stays 1 until the completion arrives, so a sound asked for in between, as by the
        // next slide, is queued and not started over the old one.
        mms_DeviceOps().DeviceMMSCancelMelody(e->melody.handle);
      }
    }
    e->melodyRequest = 1;
    return 0;
  }
  if (s->sound == nullptr) {
    e->melodyRequest = 1;
    return 0;
  }
  if (e->melodyRequest != 0) return 0;
  e->melodyRequest = 1;
  const SmilSoundObject* snd = s->sound;
  uint32_t type = 0;
  void* data = nullptr;
  if (snd->storageKind == 1) {
    OmObjectAttrib* a = nullptr;
    uint32_t r = OM_GetAttrib(static_cast<int32_t>(snd->objectId), &a);
    if (r != 0) return r;
    type = a->type;
    a->release(a);
    if (!Playable(type)) return 0;
    OmObjectItem* item = nullptr;
    r = OM_RetrieveObject(&item, static_cast<int32_t>(snd->objectId));
    if (r != 0) return r;
    data = item;
  } else if (snd->storageKind == 0) {
    PPObjectAttributes* a = nullptr;
    uint32_t r = PP_GetObjectAttributes(static_cast<uint16_t>(e->session), snd->objectId, &a);
    if (r != 0) return r;
    type = a->objectType;
    a->release(a);
    if (!Playable(type)) return 0;
    PPObjectData* d = nullptr;
    r = PP_GetObjectByID(static_cast<uint16_t>(e->session), snd->objectId, &d);
    if (r != 0) return r;
    data = d;
  } else {
    return EUnknownError;
  }
  auto* m = static_cast<MelodyRecord*>(MMS_MemMgr_Callocate(1, sizeof(MelodyRecord)));
  if (m == nullptr) {
    // No record exists to own the fetched data yet, so it is released through a temporary one.
    FreeMelodyData(MelodyRecord{snd->storageKind, type, data});
    return EOutOfMemory;
  }
  *m = MelodyRecord{snd->storageKind, type, data};
  if (e->melody.playing == 0) {
    StartMelody(e, m);
  } else {
    // There is one waiting place: a newer sound replaces the one waiting, which is freed.
    FreeMelody(e->melody.queued);
    e->melody.queued = m;
  }
  return 0;
}

int VM_PlayMelodyComplete(uint32_t, uint16_t, DalValue reason, EngineRequest* block) {
  auto* h = reinterpret_cast<SoundEvtHandle*>(block);
  MelodyRecord* finished = h == nullptr ? nullptr : h->record;
  // Cleared before anything else, so the block no longer points to a record about to be freed.
  if (h != nullptr) h->record = nullptr;
  EditorRecord* e = pEditor;
  if (e != nullptr && e->melody.current == finished) e->melody.current = nullptr;
  FreeMelody(finished);
  if (e == nullptr) return 0;
  // The waiting sound starts whatever the reason was, with playing left at 1 throughout; a failure
  // is reported only when nothing waits.
  if (e->melody.queued != nullptr) {
    MelodyRecord* next = e->melody.queued;
    e->melody.queued = nullptr;
    StartMelody(e, next);
    return 0;
  }
  e->melody.playing = 0;
  // Only a reason of 0 counts as played to the end, so a cancelled sound may be asked for again.
  if (reason == 0) e->playTiming.melodyFinished = 1;
  if (reason == 2) {
    e->dm.display.title.mediaStatus = kTitleSoundFailed;
    e->titleUpdate = 1;
    EvPostError(e, ESoundDataCorrupted);
  }
  return 0;
}

void EvFreeMelodies(EditorRecord* e) {
  FreeMelody(e->melody.queued);
  e->melody.queued = nullptr;
  // The current one is freed by its completion, which may still come.
}

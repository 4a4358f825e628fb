// The context manager: storing, resuming and discarding screens, their
// restore procedures and their saved pictures.
#include "handset_app/MMI/look/srce/context/lk6cont.h"

#include <cstring>

#include "handset_app/WAP/profile/wap_scripts.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/toolkit/lk9_anim.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

// Each stack keeps its entries in contexts[0..count-1] with the newest last. Callers name entries
// by position 1..count, so position p is contexts[p - 1].
LkContextStack gs_lk_InCallStack;
LkContextStack gs_lk_NoCallStack;
LkScrMemSlot gs_lk_ScrMem[kLkScrMemSlots];
uint16_t gv_lk_InterruptedState = 0;

namespace {

constexpr uint8_t kTraceId = 27;
// Marks "no slot" inside this unit. Slot 0 is a real slot, so 0 cannot serve for that here.
constexpr uint8_t kFreeSlot = 255;
// The look display timers' slots 1..7 are event numbers 1..7.
constexpr uint32_t kFirstDisplayTimer = MMI_LOOK_SLOT_1_TIMER;
constexpr uint32_t kLastDisplayTimer = MMI_LOOK_SLOT_7_TIMER;
constexpr uint8_t kKeyEventNumber = 8;
constexpr uint8_t kTestTimerEventNumber = 9;
constexpr uint8_t kFirstAnimationTimer = 1;
constexpr uint8_t kLastAnimationTimer = 24;
constexpr uint8_t kCalendarKeyboard = 10;

// The scratch context of a rotation (not one of the stack entries).
LkMeState g_scratch;
LkDisplayRelation g_image_relation;
LkDisplayRelation g_text_relation;
void (*g_organizer_redraw)(uint8_t state) = nullptr;
void NoMenuState(LkMeState*) {}
// Constant initialisation puts the empty calls in place before any dynamic initialiser runs, so a
// unit that registers its calls before main is not overwritten afterwards.
constinit LkContextMenuState g_menu_state = {NoMenuState, NoMenuState, NoMenuState};
uint8_t g_no_tsn_context = 0;
// Never null: it points at a private zero byte until the editor's store hands over its own, so the
// users below read it without a check.
uint8_t* g_tsn_context = &g_no_tsn_context;
void NoCall() {}
void NoMessage(uint8_t) {}
void NoIndicatorBar(uint8_t, uint8_t) {}
bool NoEditor() { return false; }
uint32_t NoAnimation() { return 0; }
void NoBar(uint16_t, uint16_t) {}
// Calls used until lk6_SetEngineCalls replaces the whole table. Of these only sms_count_bar is
// tested for null before use; every other entry must be filled in a table given there.
constinit LkContextEngineCalls g_engine = {NoCall, NoEditor, NoAnimation, NoIndicatorBar, NoMessage, NoCall, NoBar};

void RedrawOrganizer(uint8_t state) {
  if (g_organizer_redraw != nullptr) g_organizer_redraw(state);
}

bool UiOn() { return gv_ui_print_flag.load(std::memory_order_relaxed) != 0; }

bool InCallSituation() { return (gs_look.v_flag.load() & (FL_INCALL | FL_AT_CALL)) != 0; }

// kLkStackOfCall is resolved from the call flags at the moment of asking, so the same selector can
// mean another stack once a call starts or ends. Any value other than the two tested here ends up
// on the NOCALL stack.
bool IsInCallStack(uint8_t selector) {
  return selector == kLkStackInCall || (selector == kLkStackOfCall && InCallSituation());
}
LkContextStack& StackOf(uint8_t selector) { return IsInCallStack(selector) ? gs_lk_InCallStack : gs_lk_NoCallStack; }

bool IsNavigation(uint8_t state) { return state == MCC_NAVIG_S || state == MCC_NAVIGSD_S; }

// Moves the context at position (1..count) to the top; the ones above it
// move down one place in their order. A context taken off the NOCALL stack
// there no longer holds the stored engine editor; one above it moves down.
void RotateToTop(LkContextStack& stack, uint8_t position) {
  uint8_t& tsn_context = *g_tsn_context;
  // This bookkeeping comes before the early return because a context already on top is about to be
  // popped too. With the editor at position 3, taking position 3 gives 0, taking position 1 gives
  // 2, and taking position 4 leaves 3.
  if (&stack == &gs_lk_NoCallStack && tsn_context != 0) {
    if (tsn_context == position) {
      tsn_context = 0;
    } else if (tsn_context > position) {
      --tsn_context;
    }
  }
  // Nothing has to move for the top entry. Otherwise, for entries A B C D and position 2, B is set
  // aside, C and D move down and B goes last: A C D B. The caller then pops the last entry.
  if (position == 0 || position >= stack.count) return;
  g_scratch = stack.contexts[position - 1];
  for (uint8_t i = position; i < stack.count; ++i) stack.contexts[i - 1] = stack.contexts[i];
  stack.contexts[stack.count - 1] = g_scratch;
  // Emptied so that the scratch copy keeps no second set of pointers to what the moved context
  // owns.
  g_scratch = LkMeState{};
}

// The relation record of an image or display text; any other kind is
// reported as an assertion (a free slot silently).
LkDisplayRelation* RelationOf(uint16_t kind) {
  if (kind == kLkRestoreImage) return &g_image_relation;
  if (kind == kLkRestoreDisplayText) return &g_text_relation;
  if (kind != 0) tra_AssertionFailed("lk6cont", __LINE__, "(kind == _IMAGE || kind == _TEXT)", "Wrong restore type");
  return nullptr;
}

// Save or restore callbacks, from slot 0 while the next slot is used.
void CallInTurn(LkMeState& context, bool save) {
  for (uint8_t i = 0; i < kLkRestoreSlotCount; ++i) {
    LkRestoreSlot& slot = context.restore[i];
    // The first free slot ends the walk. That reaches every item because Register takes the lowest
    // free slot and slots are emptied together, which leaves no gaps.
    if (slot.kind == 0) break;
    LkRestoreCallback f = save ? slot.save : slot.restore;
    if (f != nullptr) f(slot.data);
  }
}

// The relation lists need a fill of their own: they hold slot numbers, and a plain 0 would read as
// a link to slot 0.
void EmptySlot(LkRestoreSlot& slot) {
  slot = LkRestoreSlot{};
  std::memset(slot.parents, kLkNoRelation, sizeof slot.parents);
  std::memset(slot.children, kLkNoRelation, sizeof slot.children);
}

// Empties every slot of a context: clean-up with the discard flag.
void EmptyRestoreSlots(LkMeState& context, uint8_t discard, uint8_t reason) {
  for (LkRestoreSlot& slot : context.restore) {
    // The clean-up works on the slot's own data, so it has to run before the slot is emptied. The
    // discard flag is 1 when a context is thrown away and 0 when lk6_ClearRestoreProcs merely
    // empties the live slots.
    if (slot.kind != 0 && slot.cleanup != nullptr) slot.cleanup(slot.data, discard, reason);
    EmptySlot(slot);
  }
  context.restore_words[0] = context.restore_words[1] = 0;
}

void FreeScrMem(LkMeState& context) {
  // The pool entry is released only when the record really holds one. The record is wiped
  // afterwards, so a second call cannot release an entry that another context has taken since.
  if (context.use_scrmem != 0 && context.scrmem.in_use != 0 && context.scrmem.slot < kLkScrMemSlots) {
    gs_lk_ScrMem[context.scrmem.slot].in_use = 0;
  }
  context.scrmem = LkScrMemRecord{};
}

// The four discard steps.
void Discard(LkMeState& context, uint8_t reason) {
  FreeScrMem(context);
  EmptyRestoreSlots(context, 1, reason);
  // Ending the context depends on its state number, which none of the steps before this one
  // changes. The caller wipes the whole entry after the discard.
  lk6_TerminateContext(&context);
  lk3_ReleaseContextEditBuffer(&context);
}

// Moves the animation numbers into the context and zeroes the globals, so the next screen starts
// without an animation. ResumeAnimation reads the timer and animation number back when the screen
// returns.
void SaveAnimationBytes(LkMeState& me) {
  me.v_TimerId = AnimationTimerId;
  me.v_AnimationNumber = gv_lk_AnimationNumber;
  me.v_ITimerId = AnimIconTimerId;
  me.v_AnimationByte = gv_lk_AnimationByte;
  AnimationTimerId = 0;
  gv_lk_AnimationNumber = 0;
  AnimIconTimerId = 0;
  gv_lk_AnimationByte = 0;
}

void SaveScreen(LkMeState& me) {
  if (me.use_scrmem == 0) return;
  // Takes the first free picture of the pool. When all are taken the context is still stored, only
  // without a picture, and RestoreScreen later reports that and carries on.
  for (uint8_t i = 0; i < kLkScrMemSlots; ++i) {
    if (gs_lk_ScrMem[i].in_use != 0) continue;
    const uint8_t page = gs_look.v_state == MMI_STATE_WAP ? kLcdCursorPage : 0;
    {
      // The inner block keeps the screen locked just for the copy, so nobody drawing under the
      // same lock can change it halfway; the bookkeeping follows unlocked.
      auto lock = lcd_LockScreen();
      std::memcpy(gs_lk_ScrMem[i].page, &vScreenMem[page * kLcdPagePixels], kLcdFrameBytes);
    }
    gs_lk_ScrMem[i].in_use = 1;
    me.scrmem.in_use = 1;
    me.scrmem.slot = i;
    return;
  }
  tra1_3trace(kTraceId, "RESTORE SCRMEM FULL");
}

void RestoreScreen(LkMeState& me) {
  // The context must want a picture, its record must name one within the pool, and the pool must
  // still count it as used. If any of this fails, the resume goes on and the items and the redraw
  // have to fill the screen.
  if (me.use_scrmem != 0 && me.scrmem.in_use != 0 && me.scrmem.slot < kLkScrMemSlots &&
      gs_lk_ScrMem[me.scrmem.slot].in_use != 0) {
    {
      auto lock = lcd_LockScreen();
      std::memcpy(vScreenMem, gs_lk_ScrMem[me.scrmem.slot].page, kLcdFrameBytes);
    }
    // Back to the pool as soon as it is shown, which makes room for the next store.
    gs_lk_ScrMem[me.scrmem.slot].in_use = 0;
    me.scrmem = LkScrMemRecord{};
    return;
  }
  tra1_3trace(kTraceId, "NOT RESTORE SCRMEM");
}

// Converts at 128 ticks a second, rounding up so that a short time never becomes 0 ticks: 703 ms
// gives (89984 + 999) / 1000 = 90. The product fits 32 bits only below about 33.5 million ms, a
// little over nine hours.
uint32_t MsToTicks(uint32_t ms) { return (ms * 128 + 999) / 1000; }

void ResumeAnimation(LkMeState& me) {
  // Timer numbers run from 1 to 24. A 0 means that no animation was stored or that
  // lk6_ForgetAnimationTimer has struck it out, and then the running animation timer is left
  // alone.
  if (me.v_TimerId < kFirstAnimationTimer || me.v_TimerId > kLastAnimationTimer) return;
  lk_StopMmiTimer(MMI_ANIMATION_TIMER);
  // The globals are set before the engine call because that call takes no arguments. It answers
  // with the time of a frame in ms; at 0 the timer stays stopped.
  AnimationTimerId = me.v_TimerId;
  gv_lk_AnimationNumber = me.v_AnimationNumber;
  const uint32_t frame_ms = g_engine.resume_animation();
  if (frame_ms != 0) lk_StartMmiTimerTicks(MMI_ANIMATION_TIMER, MsToTicks(frame_ms), 0, frame_ms);
}

void AbandonScreen(LkMeState& me) {
  // The clearing comes first because lk6_TerminateContext picks its work by the state number. With
  // the state already 0 it would skip the menu state.
  lk6_ClearOneContext(kLkLiveContext, 0);
  me.event_mask = kLkAllEventClasses;
  me.state = 0;
  me.wait_sub_state = 0;
}

// The rebuild of the state after a resume.
void RebuildState(bool incall) {
  LkMeState& me = gs_look.s_me;
  if (IsNavigation(me.state)) {
    g_menu_state.restore(&me);
    // A navigation screen from the NOCALL stack is not brought back while a call is up. Its menu
    // state is restored and then the screen is given up, leaving state 0 with all event classes
    // enabled.
    if (!incall && (gs_look.v_flag.load() & FL_INCALL) != 0) {
      AbandonScreen(me);
      return;
    }
  }
  tra1_3trace(kTraceId, incall ? "lk6_RestoreUserDataInCall(v_State:%d)" : "lk6_RestoreUserDataNoCall(v_State:%d)",
              me.state);
  ResumeAnimation(me);
  // A context may have no record, so each case that reads an attribute tests the pointer first.
  const MccRecord* r = me.p_mcc;
  switch (me.state) {
    case MCC_ASTPRESENT_S:
      // The full two seconds start again; the time already shown before the interruption is not
      // deducted.
      lk_StartMmiTimerTicks(MMI_DISPLAY_TIMEOUT, 256, 1, 2000);
      break;
    case MCC_ASTPRESENT_ENDTIMER_S:
    case MCC_TDISPLAY_S:
      if (r != nullptr) {
        // The attribute is in seconds: 5 becomes 5000 ms and 640 ticks. Here too the whole time
        // starts anew.
        const uint32_t ms = static_cast<uint32_t>(r->v_attrib2) * 1000;
        lk_StartMmiTimerTicks(MMI_DISPLAY_TIMEOUT, MsToTicks(ms), 0, ms);
      }
      break;
    case MCC_NAVIG_CALENDAR:
      RedrawOrganizer(me.state);
      lk_SetKeyboardConfig(kCalendarKeyboard);
      break;
    case MCC_CONFIRM_S:
      lk4_9LcdInvalidate(0, 0, kLcdWidth, 160, 0, 0);
      break;
    case MCC_NAVIG_WORLDTIME:
    case MCC_NAVIG_ALARM:
      RedrawOrganizer(me.state);
      break;
    case MCC_DISP_TIMER_S:
      lk_StartMmiTimerTicks(MMI_ALARM_OUT_ANIMATION, 64, 0, 500);
      RedrawOrganizer(me.state);
      break;
    case MCC_STOPWATCH_S:
      // Started only when no time is left on it, so a stopwatch tick still running keeps its
      // phase. 7 ticks are 54 ms.
      if (RtkTimerExtractValue(MMI_STOPWATCH_TIMER) == 0) lk_StartMmiTimerTicks(MMI_STOPWATCH_TIMER, 7, 0, 54);
      RedrawOrganizer(me.state);
      break;
    case MCC_DISP_ALARM_OUT_S:
    case MCC_DISP_TIME_OUT_S:
      lk_StartMmiTimerTicks(MMI_ALARM_OUT_ANIMATION, 90, 0, 703);
      RedrawOrganizer(me.state);
      break;
    case MCC_USER_EVENT_WAIT_S:
      if (r != nullptr && r->v_attrib4 == 1 && g_engine.sms_count_bar != nullptr) g_engine.sms_count_bar(0, 0);
      tra1_3trace(kTraceId,
                  incall ? "RestoreInCall(MCC_USER_EVENT_WAIT_S)==>(WaitId:%d)"
                         : "RestoreNoCall(MCC_USER_EVENT_WAIT_S)==>(WaitId:%d)",
                  r != nullptr ? r->v_attrib4 : 0);
      break;
    case MCC_LONG_LIST_SMS_INBOX_S:
    case MCC_LONG_LIST_SMS_OUTBOX_S:
      // The messaging store is empty while the SMS module is absent.
      me.event_mask = kLkAllEventClasses;
      me.state = 0;
      me.wait_sub_state = 0;
      break;
    case MCC_WAP_S:
      // The browser script starts only for a screen from the NOCALL stack. The two MMS cases below
      // follow the same rule.
      if (!incall) lk2_12start_menu_edit_fsm(lk_FindScript(kWapReactivateBrowserScript), nullptr);
      break;
    case MCC_GETKEY_IN_MMS_S:
      if (!incall) g_engine.mms_post_viewer_msg(1);
      break;
    case MCC_GETKEY_MSGBOX_IN_MMS_S:
      if (!incall) g_engine.mms_update_msg_box_icon();
      break;
    default:
      break;
  }
}

bool Overlap(const int16_t a[4], const int16_t b[4]) {
  // Rectangles are left, top, width and height. Touching edges do not overlap: {0,0,10,10} and
  // {10,0,5,5} fail on 10 < 10. The sums are computed as int, so they cannot overflow 16 bits.
  return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

// Takes the first unused entry. A full list drops the new relation silently, and that neighbour is
// then left out of the parent or child redraw.
void AddRelation(uint8_t list[kLkRelationCount], uint8_t slot) {
  for (uint8_t i = 0; i < kLkRelationCount; ++i) {
    if (list[i] == kLkNoRelation) {
      list[i] = slot;
      return;
    }
  }
}

// Links the new slot as a child of every earlier overlapping one of its
// kind and group.
void ComputeRelations(uint8_t slot) {
  LkRestoreSlot* slots = gs_look.s_me.restore;
  const uint16_t kind = slots[slot].kind;
  const LkDisplayRelation* rel = RelationOf(kind);
  if (rel == nullptr || rel->describe == nullptr) return;
  uint8_t group = 0;
  int16_t rect[4];
  // A false answer means that the item is not linked, and its rectangle may be unset, so it must
  // not be compared. The same holds for each other slot below.
  if (!rel->describe(slots[slot].data, &group, rect)) return;
  for (uint8_t i = 0; i < kLkRestoreSlotCount; ++i) {
    if (i == slot || slots[i].kind != kind) continue;
    uint8_t other_group = 0;
    int16_t other[4];
    if (!rel->describe(slots[i].data, &other_group, other) || other_group != group) continue;
    if (UiOn()) {
      tra1_3trace(kTraceId, "rc1(%d,%d,%d,%d) rc(%d,%d,%d,%d)", other[0], other[1], other[2], other[3], rect[0],
                  rect[1], rect[2], rect[3]);
    }
    if (!Overlap(other, rect)) continue;
    tra1_3trace(kTraceId, kind == kLkRestoreImage ? "_IMAGE:Overraped(%d)" : "_TEXT:Overraped(%d)", i);
    // Both directions are recorded. When the item in slot 3 covers one in slot 1, slot 3 gets
    // parent 1 and slot 1 gets child 3, so either can be redrawn together with its neighbour.
    AddRelation(slots[slot].parents, i);
    AddRelation(slots[i].children, slot);
  }
}

}  // namespace

bool lk6_RestoreRecordBytes(uint16_t kind, size_t* bytes) {
  // Kinds without a case of their own, the timer among them, may use the whole data area. A size
  // of 0 means that the kind keeps no record, and Register then copies nothing. On refusal *bytes
  // is left untouched.
  size_t n = kLkRestoreDataSize;
  switch (kind) {
    case kLkRestoreImage: n = 60; break;
    case kLkRestoreDisplayText: n = 124; break;
    case 0x8001: return false;  // its 692-byte record does not fit
    case kLkRestoreTitle: n = 248; break;
    case kLkRestoreSoftkeys: n = 152; break;
    case kLkRestoreListRow: n = 0; break;
    case kLkRestoreEdit: n = 24; break;
    case 0x8000: case 0x8006: case 0x8007: n = 0; break;
    default: break;
  }
  if (bytes != nullptr) *bytes = n;
  return true;
}

uint8_t lk6_StackCount(uint8_t selector) { return StackOf(selector).count; }

uint8_t lk6_HasStoredContext(uint8_t selector) { return StackOf(selector).count != 0 ? 1 : 0; }

namespace {

bool IsTsnEditOpen() {
  return gs_look.s_me.state == MCC_EDIT_S && g_engine.tsn_editor_active();
}

// An open engine editor is stored once, on the NOCALL stack, for a call or
// a key; otherwise nothing is stored while it is remembered. True when the
// store is settled here.
bool StoreTsnEdit(uint8_t navigation_flag) {
  uint8_t& tsn_context = *g_tsn_context;
  // Kind 1 is a timer event, for which v_OpType says nothing, so it is ruled out before the
  // operation is compared.
  const bool interrupting = p_mes.kind != 1 && (p_mes.v_OpType == APPI_CALL_ASYNC_DISCONNECT_IND ||
                                                p_mes.v_OpType == APPI_CALL_USER_ALERT_IND ||
                                                p_mes.v_OpType == APPI_EDP_KEY_INFO_IND);
  if (interrupting && tsn_context == 0) {
    const uint8_t before = gs_lk_NoCallStack.count;
    // Naming the NOCALL stack outright keeps this from coming back here, since lk6_0StoreContext
    // asks about the editor only for kLkStackOfCall.
    lk6_0StoreContext(kLkStackNoCall, navigation_flag);
    // The store returns nothing, so the count shows whether it worked. On a full stack the count
    // is unchanged and no position is remembered.
    if (gs_lk_NoCallStack.count != before) tsn_context = gs_lk_NoCallStack.count;
    tra1_3trace(kTraceId, "***TSN_EDIT CONTEXT SAVE(%d) ***", tsn_context);
    return true;
  }
  // Either the editor is already stored or it was remembered before an event of another kind, so a
  // further copy is not made. Only an unremembered editor with no interruption falls through to
  // the ordinary store.
  if (interrupting || tsn_context != 0) {
    tra1_3trace(kTraceId, "***ALREADY SAVED TSN_EDIT CONTEXT***");
    return true;
  }
  return false;
}

}  // namespace

void lk6_0StoreContext(uint8_t selector, uint8_t navigation_flag) {
  if (selector == kLkStackOfCall && IsTsnEditOpen() && StoreTsnEdit(navigation_flag)) return;
  LkContextStack& stack = StackOf(selector);
  // A full stack leaves the live screen as it is and stores nothing. The caller gets no result and
  // has to compare the count to find out.
  if (stack.count >= kLkContextDepth) {
    tra1_3trace(kTraceId, "CONTEXT FULL(NA JUK ET SYU)");
    return;
  }
  LkMeState& me = gs_look.s_me;
  // Everything down to the copy below writes into the live context: the edit buffer, the picture,
  // the data the items save (a timer notes its remaining ticks) and the flags. Anything saved
  // after the copy would be missing from the stored screen.
  lk3_SaveEditBufferToContext();
  SaveScreen(me);
  if (me.restore[0].kind != 0) CallInTurn(me, true);
  if (IsNavigation(me.state)) {
    tra1_3trace(kTraceId, "lk6_SaveUserDataNoCall(NavigFlag:%d)", navigation_flag);
    g_menu_state.save(&me);
    // A navigation screen hands over its animation only on request; screens in other states always
    // do.
    if (navigation_flag != 0) SaveAnimationBytes(me);
  } else {
    SaveAnimationBytes(me);
  }
  if (me.state == MCC_USER_EVENT_WAIT_S && me.p_mcc != nullptr) {
    tra1_3trace(kTraceId, "Store(MCC_USER_EVENT_WAIT_S)==>(WaitId:%d)", me.p_mcc->v_attrib4);
  }
  me.saved_flag = gs_look.v_flag.load();
  me.keyboard_config = lk_GetKeyboardConfig();
  stack.contexts[stack.count] = me;
  // The stored copy owns the slots, the picture and the edit buffer now.
  for (LkRestoreSlot& slot : me.restore) EmptySlot(slot);
  me.restore_words[0] = me.restore_words[1] = 0;
  me.scrmem = LkScrMemRecord{};
  // Each store turns the picture back on, so lk6_ClearUseScrMemFlag holds for one store at most.
  me.use_scrmem = 1;
  me.edit_copy = LookEditBuffer{};
  me.menu_saved = nullptr;
  ++stack.count;
  tra1_3trace(kTraceId, IsInCallStack(selector) ? "lk6_0StoreContext(INCALL:%d)" : "lk6_0StoreContext(NOCALL:%d)",
              stack.count);
}

// Takes one stored context off its stack and makes it the live screen. On an empty stack nothing
// is resumed, but the indicator bar and the screen are still redrawn; a wrong position returns
// before that.
void lk6_1RestoreContext(uint8_t selector, uint8_t position) {
  LkContextStack& stack = StackOf(selector);
  const bool incall = IsInCallStack(selector);
  tra1_3trace(kTraceId, incall ? "lk6_1RestoreContext(INCALL:%d)" : "lk6_1RestoreContext(NOCALL:%d)", stack.count);
  if (stack.count != 0) {
    if (position >= 9 || position > stack.count) {
      tra1_3trace(kTraceId, "lk6_1RestoreContext(ERR INDEX)");
      return;
    }
    if (position == 0) position = stack.count;
    // Resuming from the middle is done as a move to the top and a pop, so the remaining contexts
    // close up in their order and the remembered editor position stays right.
    RotateToTop(stack, position);
    --stack.count;
    // The live screen has to be discarded before it is overwritten, or its items would lose their
    // clean-ups and its edit buffer its release.
    lk6_ClearOneContext(kLkLiveContext, 0);
    LkMeState& me = gs_look.s_me;
    me = stack.contexts[stack.count];
    // The entry is wiped because the live context owns its contents from here on.
    stack.contexts[stack.count] = LkMeState{};
    lk3_RestoreEditBufferFromContext();
    // The picture goes first, since it overwrites the frame; the items then rebuild themselves
    // over it, and RebuildState restarts the timers of the state last.
    RestoreScreen(me);
    CallInTurn(me, false);
    RebuildState(incall);
    // Comes after RebuildState, so the stored keyboard configuration prevails over the one that
    // the calendar case sets.
    lk_SetKeyboardConfig(gs_look.s_me.keyboard_config);
  }
  g_engine.draw_indicator_bar(gs_look.s_me.indicator_bar_shown, gs_look.s_me.indicator_second);
  if (gs_look.s_me.state != MCC_EDIT_S) lk4_9LcdInvalidate(0, 0, kLcdWidth, kLcdHeight, 0, 0);
}

void lk6_2ClearContext(uint8_t selector) {
  LkContextStack& stack = StackOf(selector);
  tra1_3trace(kTraceId, IsInCallStack(selector) ? "lk6_2ClearContext(INCALL:%d)" : "lk6_2ClearContext(NOCALL:%d)",
              stack.count);
  while (stack.count > 0) {
    // Moves nothing for the top entry, but forgets the remembered editor when its context is the
    // one being popped.
    RotateToTop(stack, stack.count);
    --stack.count;
    // The selector is handed on as the reason, so an item's clean-up can tell a stored screen from
    // the live one (kLkLiveContext).
    Discard(stack.contexts[stack.count], selector);
    stack.contexts[stack.count] = LkMeState{};
  }
}

void lk6_ClearOneContext(uint8_t selector, uint8_t position) {
  if (selector == kLkLiveContext) {
    LkMeState& me = gs_look.s_me;
    EmptyRestoreSlots(me, 1, kLkLiveContext);
    lk3_ReleaseContextEditBuffer(&me);
    // While a navigation state is held as interrupted, the terminate step is left out, so the menu
    // state is not ended and the animation timers are not stopped. The items and the edit buffer
    // go in either case.
    const uint16_t held = gv_lk_InterruptedState;
    if (held != MCC_NAVIG_S && held != MCC_NAVIGSD_S && held != MCC_ENAVIG_S) lk6_TerminateContext(&me);
    tra1_3trace(kTraceId, "CLEAR CURRENT CONTEXT");
    return;
  }
  LkContextStack& stack = StackOf(selector);
  if (stack.count == 0) return;
  if (position >= 9 || position > stack.count) {
    tra1_3trace(kTraceId, "lk6_ClearOneContext(ERR INDEX)");
    return;
  }
  if (position == 0) position = stack.count;
  RotateToTop(stack, position);
  --stack.count;
  Discard(stack.contexts[stack.count], selector);
  stack.contexts[stack.count] = LkMeState{};
  tra1_3trace(kTraceId, IsInCallStack(selector) ? "CLEAR CUR CTX INCALL(%d)" : "CLEAR CUR CTX NOCALL(%d)",
              stack.count);
}

// Forgets the top context without the item clean-ups, the terminate step or the release of the
// edit buffer; only its picture returns to the pool. Use lk6_ClearOneContext when the items must
// be ended.
void lk6_DropTopContext(uint8_t selector, uint8_t) {
  LkContextStack& stack = StackOf(selector);
  if (stack.count == 0) return;
  RotateToTop(stack, stack.count);
  --stack.count;
  FreeScrMem(stack.contexts[stack.count]);
  tra1_3trace(kTraceId,
              IsInCallStack(selector) ? "<MMI>Init CT_INCALL Context(ctxIndex = %d)"
                                      : "<MMI>Init CT_NOCALL Context(ctxIndex = %d)",
              stack.count);
}

void lk6_DiscardContextRecord(LkMeState* context) {
  if (context != nullptr) Discard(*context, kLkLiveContext);
}

// The lighter form of the discard: it ends the items and the edit buffer but neither releases the
// picture nor stops any timer of the context's state.
void lk6_CleanUpContext(LkMeState* context) {
  if (context == nullptr) return;
  EmptyRestoreSlots(*context, 1, kLkLiveContext);
  lk3_ReleaseContextEditBuffer(context);
}

uint8_t lk6_IsStateStored(uint8_t selector, uint8_t state) {
  const LkContextStack& stack = StackOf(selector);
  const char* found = IsInCallStack(selector) ? "MC_LK_IS_STATE_STORED(INCALL, %d)" : "MC_LK_IS_STATE_STORED(NOCALL, %d)";
  // For kLkAnyState the answer is the top position, which is also the number of stored contexts.
  // An empty stack falls through to 0.
  if (state == kLkAnyState && stack.count != 0) {
    tra1_3trace(kTraceId, found, stack.count);
    return stack.count;
  }
  // Searches from the top, so the most recently stored match wins. Test the result for 0 before
  // passing it on: lk6_1RestoreContext and lk6_ClearOneContext take position 0 as the top, not as
  // "none".
  for (uint8_t p = stack.count; p >= 1; --p) {
    if (stack.contexts[p - 1].state == state) {
      tra1_3trace(kTraceId, found, p);
      return p;
    }
  }
  tra1_3trace(kTraceId, "MC_LK_IS_STATE_STORED(NOT FOUND)");
  return 0;
}

uint8_t lk6_IsUserWaitStored(uint8_t selector, uint16_t wait_id) {
  const uint8_t position = lk6_IsStateStored(selector, MCC_USER_EVENT_WAIT_S);
  if (position == 0 || position > gs_lk_NoCallStack.count) return 0;
  const MccRecord* r = gs_lk_NoCallStack.contexts[position - 1].p_mcc;
  // Just the match nearest the top is compared, so a deeper wait with this id is not found.
  return r != nullptr && r->v_attrib4 == wait_id ? position : 0;
}

const MccRecord* lk6_GetMccPtr(uint8_t selector, uint8_t position) {
  if (selector == kLkLiveContext) return gs_look.s_me.p_mcc;
  const LkContextStack& stack = StackOf(selector);
  const bool incall = IsInCallStack(selector);
  if (stack.count == 0) {
    tra1_3trace(kTraceId, incall ? "lk6_GetMccPtr(INCALL, NULL)" : "lk6_GetMccPtr(NOCALL, NULL)");
    return nullptr;
  }
  // A position outside the stack falls back to the top here, whereas restoring or clearing refuses
  // one that is too high.
  if (position == 0 || position > stack.count) position = stack.count;
  tra1_3trace(kTraceId, incall ? "lk6_GetMccPtr(INCALL, %d)" : "lk6_GetMccPtr(NOCALL, %d)", position);
  return stack.contexts[position - 1].p_mcc;
}

namespace {

// The slot taken, or kFreeSlot when none is free or the kind is refused.
uint8_t Register(uint16_t kind, const void* record, size_t record_bytes, LkRestoreCallback save,
                 LkRestoreCallback restore, LkRestoreCleanUp cleanup, LkRestoreEventHook hook) {
  size_t bytes = 0;
  if (kind == 0 || !lk6_RestoreRecordBytes(kind, &bytes)) return kFreeSlot;
  LkRestoreSlot* slots = gs_look.s_me.restore;
  uint8_t chosen = kFreeSlot;
  for (uint8_t i = 0; i < kLkRestoreSlotCount; ++i) {
    // A screen has at most one restorable timer. An earlier one always lies before the first free
    // slot, so it is met first and replaced: with an image in slot 0 and a timer in slot 1, a new
    // timer takes slot 1.
    if (slots[i].kind == 0 || (kind == kLkRestoreTimer && slots[i].kind == kLkRestoreTimer)) {
      chosen = i;
      break;
    }
  }
  if (chosen == kFreeSlot) {
    tra1_3trace(kTraceId, "RESTORE_PROC_FULL");
    return kFreeSlot;
  }
  LkRestoreSlot& slot = slots[chosen];
  // The replaced timer gets its clean-up, with discard 0, while its data is still there; this
  // stops the old timer.
  if (slot.kind == kind && slot.cleanup != nullptr) slot.cleanup(slot.data, 0, kLkLiveContext);
  EmptySlot(slot);
  slot.kind = kind;
  slot.save = save;
  slot.restore = restore;
  slot.cleanup = cleanup;
  slot.hook = hook;
  // Copies the smaller of the two sizes: a 100-byte title record copies 100 of the 248 allowed,
  // and a longer one is cut at 248.
  if (record_bytes < bytes) bytes = record_bytes;
  if (record != nullptr && bytes != 0) std::memcpy(slot.data, record, bytes);
  // Must follow the copy, as the kind's describe call reads the rectangle from the slot's data.
  if (kind == kLkRestoreImage || kind == kLkRestoreDisplayText) ComputeRelations(chosen);
  return chosen;
}

}  // namespace

uint8_t lk6_RegisterRestoreProcEx(uint16_t kind, const void* record, size_t record_bytes, LkRestoreCallback save,
                                  LkRestoreCallback restore, LkRestoreCleanUp cleanup, LkRestoreEventHook hook) {
  const uint8_t slot = Register(kind, record, record_bytes, save, restore, cleanup, hook);
  return slot == kFreeSlot ? 0 : slot;
}

uint8_t lk6_RegisterRestoreProc(uint16_t kind, const void* record, size_t record_bytes, LkRestoreCallback save,
                                LkRestoreCallback restore, LkRestoreCleanUp cleanup) {
  return lk6_RegisterRestoreProcEx(kind, record, record_bytes, save, restore, cleanup, nullptr);
}

uint8_t lk6_AttachScreenItem(const LkScreenKind& kind, const void* record, size_t record_bytes) {
  return lk6_RegisterRestoreProcEx(kind.kind, record, record_bytes, kind.store, kind.restore, kind.discard, kind.hook);
}

void lk6_ClearRestoreProcs() { EmptyRestoreSlots(gs_look.s_me, 0, kLkLiveContext); }

// The result points into the live slot itself. After a store or a clear that slot is emptied and
// may go to another item, so look the data up again instead of keeping the pointer.
void* lk6_FindRestoreData(uint16_t kind, uint8_t slot) {
  LkRestoreSlot* slots = gs_look.s_me.restore;
  if (slot < kLkRestoreSlotCount && slots[slot].kind == kind) return slots[slot].data;
  for (LkRestoreSlot& s : gs_look.s_me.restore) {
    if (s.kind == kind) return s.data;
  }
  return nullptr;
}

// ---- Restorable timer -----------------------------------------------------------

namespace {

struct TimerData {
  uint32_t timer_id;
  uint32_t ticks;  // left when the screen was stored
};

void TimerSave(void* data) {
  auto* t = static_cast<TimerData*>(data);
  // The remaining ticks are read before the stop, while the timer still has them.
  t->ticks = RtkTimerExtractValue(t->timer_id);
  RtkStopTimer(t->timer_id);
}
void TimerRestore(void* data) {
  auto* t = static_cast<TimerData*>(data);
  // With no ticks left the timer was not running when the screen was stored, so it is not started
  // on resume.
  if (t->timer_id == 0 || t->ticks == 0) return;
  // Exactly the ticks it had left.
  RtkStartTimer(t->timer_id, Rtk06_3DetermineTaskNumber(RtkTimerPid(t->timer_id)), t->ticks, 1);
}
void TimerCleanUp(void* data, uint8_t, uint8_t) {
  auto* t = static_cast<TimerData*>(data);
  if (t->timer_id != 0) RtkStopTimer(t->timer_id);
  *t = TimerData{};
}

}  // namespace

void lk6_StartRestorableTimer(uint32_t timer_id, uint32_t ms) {
  const TimerData record{timer_id, 0};
  // Registering comes before the start, because replacing an earlier restorable timer stops that
  // one; with the same timer id, the other order would stop the new run. When all slots are taken
  // the timer still runs, but it is not stored with the screen.
  lk6_RegisterRestoreProc(kLkRestoreTimer, &record, sizeof record, TimerSave, TimerRestore, TimerCleanUp);
  lk_StopMmiTimer(timer_id);
  // The same 128 ticks a second, rounded up, with the fraction reduced to 16/125: 100 ms gives
  // (1600 + 124) / 125 = 13 ticks.
  const uint32_t ticks = (ms * 16 + 124) / 125;
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) {
    upv2_0SpvTraceAt(kTraceId, "lk6cont", __LINE__, "\tMMI - MC_LK_START_TIMER(%ld,%ld)",
                     static_cast<long>(timer_id), static_cast<long>(ms));
  }
  RtkStartTimer(timer_id, Rtk06_3DetermineTaskNumber(RtkTimerPid(timer_id)), ticks, 0);
}

void* lk6_look_dsptext_register() {
  const LkDisplayRelation& r = g_text_relation;
  // Uses Register directly, as its kFreeSlot tells a full table from slot 0, which the public
  // calls do not.
  const uint8_t slot = Register(kLkRestoreDisplayText, nullptr, 0, r.save, r.restore, r.cleanup, r.hook);
  if (slot == kFreeSlot) return nullptr;
  uint8_t* data = gs_look.s_me.restore[slot].data;
  data[0] = 1;
  return data;
}

uint8_t lk6_DispatchEventToRestoreProcs(const LkEvent* event) {
  if (event == nullptr) return 0;
  uint8_t number = 0;
  if (event->kind == 1) {
    if (event->timer_id >= kFirstDisplayTimer && event->timer_id <= kLastDisplayTimer) {
      // The first display timer gives event number 1 and the seventh 7; the test timer gives 9 and
      // a key 8. Any other event returns 0 without reaching a hook.
      number = static_cast<uint8_t>(event->timer_id - kFirstDisplayTimer + 1);
    } else if (event->timer_id == MMI_TEST_TIMER) {
      number = kTestTimerEventNumber;
    }
  } else if (event->v_OpType == APPI_EDP_KEY_INFO_IND) {
    number = kKeyEventNumber;
  }
  if (number == 0) return 0;
  unsigned handled = 0;
  for (LkRestoreSlot& slot : gs_look.s_me.restore) {
    if (slot.kind != 0 && slot.hook != nullptr) {
      // Every hook is asked, even after one has handled the event. The kind travels in the upper
      // half of the last argument: an edit item passes 0x80050000.
      handled += slot.hook(slot.data, number, event, static_cast<uint32_t>(slot.kind) << 16);
    }
  }
  // Capped rather than cut to a byte, or a sum of 256 would read as "not handled".
  return handled > 255 ? 255 : static_cast<uint8_t>(handled);
}

void lk6_ForgetAnimationTimer(uint8_t timer_id) {
  for (uint8_t i = 0; i < gs_lk_NoCallStack.count; ++i) {
    // A stored screen with timer 0 resumes without restarting that animation, because
    // ResumeAnimation ignores numbers below 1.
    if (gs_lk_NoCallStack.contexts[i].v_TimerId == timer_id) gs_lk_NoCallStack.contexts[i].v_TimerId = 0;
  }
}

uint8_t lk6_RunUserOperation(LkMeState* me, uint8_t operation) {
  uint8_t status = MCC_TAKEN;
  switch (operation) {
    case 0:
    case 1:
    case 2:
      // Operations 0, 1 and 2 select kLkStackOfCall, kLkStackNoCall and kLkStackInCall in that
      // order. The reset below follows whether or not the stack had room.
      lk6_0StoreContext(static_cast<uint8_t>(2 - operation), 1);
      [[fallthrough]];
    case 3:
      tra1_3trace(kTraceId, "MC_LK_RESET_M");
      lk6_ClearOneContext(kLkLiveContext, 0);
      lk2_11init_menu_edit_fsm();
      lk3_0InitEditBuffer();
      status = MCC_TO_ROOT;
      break;
    case 4:
      g_engine.store_message();
      break;
    case 6:
      lk_NextRecord(me);
      status = MCC_CONTINUE;
      break;
    default:
      break;
  }
  tra1_3trace(kTraceId, "lk6_RunUserOperation(Optype:%d, v_Status:%d)", operation, status);
  return status;
}

void lk6_SetUseScrMemFlag() { gs_look.s_me.use_scrmem = 1; }
void lk6_ClearUseScrMemFlag() { gs_look.s_me.use_scrmem = 0; }

void lk6_TerminateContext(LkMeState* context) {
  if (context == nullptr) return;
  // These timers are shared by all screens, so they stop even when the context being ended is a
  // stored one.
  lk_StopMmiTimer(MMI_ICON_TIMER);
  lk_StopMmiTimer(MMI_ANIMATION_TIMER);
  lk_StopMmiTimer(MMI_TESSAN_ANIM_TIMER);
  if (UiOn()) {
    tra1_3trace(kTraceId, "lk6_TerminateContext(v_State:%d)", context->state);
    tra1_3trace(kTraceId, "v_ITimerId(%d)", context->v_ITimerId);
    tra1_3trace(kTraceId, "v_TimerId(%d)", context->v_TimerId);
    tra1_3trace(kTraceId, "AnimIconTimerId(%d)", AnimIconTimerId);
    tra1_3trace(kTraceId, "AnimationTimerId(%d)", AnimationTimerId);
  }
  switch (context->state) {
    case 0:
      break;
    case MCC_NAVIG_S:
    case MCC_NAVIGSD_S:
      g_menu_state.terminate(context);
      break;
    case MCC_NAVIG_LIST_NUMBER:
    case MCC_NAVIG_LIST_RADIO:
    case MCC_NAVIG_LIST_CHECK:
      lk_StopMmiTimer(MMI_LIST_TEXT_SLIDING);
      lk_StopMmiTimer(MMI_LIST_VALUE_SLIDING);
      break;
    case MCC_STOPWATCH_S:
      lk_StopMmiTimer(MMI_STOPWATCH_TIMER);
      break;
    case MCC_DISP_TIMER_S:
      lk_StopMmiTimer(MMI_ALARM_OUT_ANIMATION);
      break;
    case MCC_DISP_ALARM_OUT_S:
    case MCC_DISP_TIME_OUT_S:
      lk_StopMmiTimer(MMI_ALARM_OUT_ANIMATION);
      lk_StopMmiTimer(MMI_USER_DELAY);
      break;
    case MCC_REPORT_S:
    case MCC_REPORT_M:
      lk_StopMmiTimer(MMI_DISPLAY_TIMEOUT);
      break;
    case MCC_NAVIG_MEMO_ALARM:
      org_ClearIndexTable();
      break;
    case MCC_GAME_S:
      break;
    case MCC_GETKEY_IN_MMS_S:
      lk_StopMmiTimer(MMI_ICON_TIMER);
      lk_StopMmiTimer(MMI_ANIMATION_TIMER);
      break;
    default:
      // Only states without a case of their own stop the title's sliding timer here.
      lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
      lk_StopMmiTimer(MMI_ICON_TIMER);
      lk_StopMmiTimer(MMI_ANIMATION_TIMER);
      break;
  }
}

void lk6_SetDisplayRelation(uint16_t kind, LkDisplayRelation relation) {
  LkDisplayRelation* r = RelationOf(kind);
  // Only images and display texts have a relation record. RelationOf reports any other nonzero
  // kind, and the call changes nothing.
  if (r != nullptr) *r = relation;
}

void lk6_RegisterScreenKind(const LkScreenKind& kind) {
  // The initialiser follows the order of LkDisplayRelation, where describe and display come before
  // the procedures.
  lk6_SetDisplayRelation(kind.kind, LkDisplayRelation{kind.describe, kind.display, kind.store, kind.restore,
                                                      kind.discard, kind.hook});
}

bool lk6_IsItemStored(uint16_t kind, bool (*match)(const void* data, const void* key), const void* key) {
  if (match == nullptr) return false;
  for (const LkContextStack* stack : {&gs_lk_InCallStack, &gs_lk_NoCallStack}) {
    for (uint8_t c = 0; c < stack->count; ++c) {
      for (const LkRestoreSlot& slot : stack->contexts[c].restore) {
        // The kind is compared first, so match sees only data laid out as its own kind.
        if (slot.kind == kind && match(slot.data, key)) return true;
      }
    }
  }
  return false;
}

void lk6_SetOrganizerRedraw(void (*redraw)(uint8_t state)) { g_organizer_redraw = redraw; }

// The three calls are copied and later made without a null test, so all of them must be set.
void lk6_SetMenuState(const LkContextMenuState& menu_state) { g_menu_state = menu_state; }

// The address is kept, so the byte must outlive its use here. Null returns to the private byte.
void lk6_SetTsnEditorContext(uint8_t* context) { g_tsn_context = context != nullptr ? context : &g_no_tsn_context; }

void lk6_SetEngineCalls(const LkContextEngineCalls& calls) { g_engine = calls; }

void lk6_common_display(uint8_t slot) {
  if (slot >= kLkRestoreSlotCount) return;
  LkRestoreSlot& s = gs_look.s_me.restore[slot];
  const LkDisplayRelation* rel = RelationOf(s.kind);
  // A free slot, whose kind is 0, ends here without an assertion.
  if (rel == nullptr || rel->display == nullptr) return;
  if (UiOn()) tra1_3trace(kTraceId, s.kind == kLkRestoreImage ? "lk6_common_display:_IMAGE" : "lk6_common_display:_TEXT");
  rel->display(s.data);
}

void lk6_common_parent_display(uint8_t slot) {
  if (slot >= kLkRestoreSlotCount) return;
  for (uint8_t p : gs_look.s_me.restore[slot].parents) {
    // Goes one level only: a parent's own parents are not drawn unless they are linked to this
    // slot as well.
    if (p != kLkNoRelation) lk6_common_display(p);
  }
}

void lk6_common_child_display(uint8_t slot) {
  if (slot >= kLkRestoreSlotCount) return;
  for (uint8_t c : gs_look.s_me.restore[slot].children) {
    if (c != kLkNoRelation) lk6_common_display(c);
  }
}

// ---- Service table ------------------------------------------------------------------

namespace {

// Supplies the current message, since the service table's entry takes no event.
uint8_t RunUserHandlers() { return lk6_DispatchEventToRestoreProcs(&p_mes); }

}  // namespace

// Filled at constant initialisation, so the table is usable even by code that runs before main.
constinit LkContextServices gs_lk_ContextServices = {
    .lk6_HasStoredContext = lk6_HasStoredContext,
    .lk6_1RestoreContext = lk6_1RestoreContext,
    .lk6_0StoreContext = lk6_0StoreContext,
    .lk6_ClearOneContext = lk6_ClearOneContext,
    .lk6_2ClearContext = lk6_2ClearContext,
    .lk6_RunUserHandlers = RunUserHandlers,
    .lk6_IsStateStored = lk6_IsStateStored,
    .lk6_IsUserWaitStored = lk6_IsUserWaitStored,
};

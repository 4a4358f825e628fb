// Message composition: the edit page and its slides, the slide settings
// given to and read from the engine, the header fields written before a
// send, and the module's UCS-2 string functions.
#include <cstdio>
#include <cstring>

#include "handset_app/charset/cnv_text.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "handset_app/uitexts/lk_texts.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"

// Runs a message's composition from opening the edit page to closing it, keeping the page and its
// slides in step with the engine. mms3_0EditScreenStart builds the page, fills title and
// recipients by editor mode and requests a message entry; mms3_1EditScreenStop cancels or deletes
// what is pending, frees the page and resets the context. Most requests take their arguments from
// gs_MmsContext, so its fields must be set before each call. Text handed to the engine sits in
// kernel blocks that the context keeps and this module frees.
MmsRecipients gs_Recipients;

namespace {

constexpr uint16_t kWhite = 0xFFFF;
// The index is the slide's colour number and the value is the engine's colour. Both conversion
// functions read this table, so an added colour also needs their limit of 5 raised.
constexpr uint16_t kColours[] = {0x0000, 0x001F, 0x07E0, 0xF800, 0xFFE0};
// Size, alignment and style use separate bits of one format byte. The middle size and alignment
// value 1 have no bit; they are what remains when none is set.
constexpr uint8_t kSmall = 0x08, kLarge = 0x04, kCentre = 0x01, kRight = 0x02, kStyleBits = 0x70;
constexpr uint8_t kNewSlideTiming = 12;

// Put into records whose text this module frees itself, so a call of their release function leaves
// the block alone.
void NoRelease(void*) {}

// The zeroed block gives null links and no content. Size and alignment start at 1, the values that
// set no bit in the text format.
MmsSlide* NewSlide() {
  auto* s = static_cast<MmsSlide*>(RtkGetMemory(sizeof(MmsSlide)));
  std::memset(s, 0, sizeof(MmsSlide));
  s->v_Timing = kNewSlideTiming;
  s->textSize = 1;
  s->textAlignment = 1;
  return s;
}

// The page points at its current slide, which need not be the first, so the links are followed
// back. Returns null without a page.
MmsSlide* FirstSlide() {
  MmsSlide* s = gp_MmsEditPage != nullptr ? gp_MmsEditPage->slide : nullptr;
  while (s != nullptr && s->previous != nullptr) s = s->previous;
  return s;
}

// A UTF-8 text as a UCS-2 kernel block; the units written.
uint16_t* Ucs2Of(const char* utf8, uint32_t bytes, uint16_t* units) {
  // UTF-8 never yields more units than it has bytes, so bytes + 1 units also hold the terminator.
  // The block size is cut to 16 bits, so `bytes` must stay below 32767. The caller owns the block.
  auto* out = static_cast<uint16_t*>(RtkGetMemory(static_cast<uint16_t>((bytes + 1) * 2)));
  const int n = bytes == 0 ? 0 : UTF8toUCS2(reinterpret_cast<const uint8_t*>(utf8), static_cast<int>(bytes), out);
  out[n < 0 ? 0 : n] = 0;
  *units = static_cast<uint16_t>(n < 0 ? 0 : n);
  return out;
}

// Takes over `text` and frees the block it replaces. The length is in bytes and includes the
// terminator: 3 units give 8.
void SetSafeString(MSafeString& s, uint16_t* text, uint16_t units) {
  if (s.text != nullptr) RtkReleaseMemory(s.text);
  s.release = &NoRelease;
  s.text = text;
  s.length = static_cast<uint16_t>(units * 2 + 2);
}

void ReleaseSafeString(MSafeString& s) {
  if (s.text != nullptr) RtkReleaseMemory(s.text);
  // Clearing the record makes a second release harmless, since the pointer is then null.
  s = MSafeString{};
}

}  // namespace

uint16_t mms3_SlideColourToEngine(uint8_t colour) { return colour < 5 ? kColours[colour] : 0x0000; }
// A colour that is not in the table reads as 0, so it does not survive a trip through the slide.
uint8_t mms3_EngineColourToSlide(uint16_t colour) {
  for (uint8_t i = 0; i < 5; ++i)
    if (kColours[i] == colour) return i;
  return 0;
}
// Size 2, style 0x10 and alignment 0 give 0x10 + 0x04 + 0x01 = 0x15. mms3_7GetCurrentSlideInfo
// undoes this, so the two must change together.
uint8_t mms3_SlideTextFormat(uint8_t size, uint8_t style, uint8_t alignment) {
  uint8_t f = static_cast<uint8_t>(style & kStyleBits);
  if (size == 0) f |= kSmall;
  if (size == 2) f |= kLarge;
  if (alignment == 0) f |= kCentre;
  if (alignment == 2) f |= kRight;
  return f;
}

namespace {

constexpr int kReplyPrefix = 1984, kForwardPrefix = 1985, kReadPrefix = 2117;

// The title of a reply, forward, resend or read reply: the prefix and the
// old subject, within 32 bytes (no UTF-8 character cut).
void TitleFrom(const MessageHeader* selected, uint32_t mode, MmsEditPage* page) {
  // A resend has no prefix and takes the old subject as it is.
  const char* prefix = mode == kMmsModeReply      ? lk_get_text(kReplyPrefix)
                       : mode == kMmsModeForward  ? lk_get_text(kForwardPrefix)
                       : mode == kMmsModeReadReply ? lk_get_text(kReadPrefix)
                                                   : "";
  if (prefix == nullptr) prefix = "";
  size_t at = strnlen(prefix, kMmsTitleBytes);
  std::memcpy(page->a_Title, prefix, at);
  const uint16_t* old = selected != nullptr ? selected->part.mms.subject : nullptr;
  if (old != nullptr && at < kMmsTitleBytes) {
    int units = 0;
    while (old[units] != 0) ++units;
    // The subject gets only the room the prefix left: after a prefix of 4 bytes, 28 of the 32
    // remain.
    const int n = UCS2toUTF8byLen(old, units, reinterpret_cast<uint8_t*>(page->a_Title + at),
                                  static_cast<int>(kMmsTitleBytes - at));
    at += n < 0 ? 0 : static_cast<size_t>(n);
  }
  page->a_Title[at] = 0;
  page->subjectPresent = at != 0 ? 1 : 0;
}

// The slot is not checked here, so callers must keep it below kMmsRecipients. A longer address is
// cut to kMmsAddressBytes.
void SetRecipient(int slot, const char* address) {
  MmsRecipient& r = gs_Recipients.entry[slot];
  const size_t n = strnlen(address, kMmsAddressBytes);
  std::memcpy(r.address, address, n);
  r.address[n] = 0;
  r.used = 1;
}

void SenderAsRecipient(const MessageHeader* selected) {
  if (selected == nullptr || selected->part.mms.from == nullptr) return;
  char address[kMmsAddressBytes + 1];
  mms3_14GetAddressExceptType(selected->part.mms.from, address, sizeof address);
  SetRecipient(0, address);
}

}  // namespace

void mms3_45GetToListInMessage(const uint16_t* list) {
  if (list == nullptr) return;
  int units = 0;
  while (list[units] != 0) ++units;
  // One UCS-2 unit takes at most three bytes in UTF-8, plus one byte for the terminator.
  auto* work = static_cast<char*>(RtkGetDynMemory(static_cast<uint32_t>(units) * 3 + 1));
  const int n = UCS2toUTF8byLen(list, units, reinterpret_cast<uint8_t*>(work), units * 3);
  work[n < 0 ? 0 : n] = 0;
  int slot = 0;
  const char* p = work;
  while (slot < kMmsRecipients && *p != 0) {
    const char* comma = std::strchr(p, ',');
    const char* type = std::strstr(p, "/TYPE");
    // The search covers the whole rest of the list, so a suffix behind the next comma belongs to a
    // later entry. In "a@b,+12/TYPE=PLMN" the first entry ends at the comma and gives "a@b"; the
    // second ends at its suffix and gives "+12".
    const bool typed = type != nullptr && (comma == nullptr || type < comma);
    const char* end = typed ? type : comma != nullptr ? comma : p + std::strlen(p);
    char address[kMmsAddressBytes + 1];
    const size_t len = static_cast<size_t>(end - p) < kMmsAddressBytes ? static_cast<size_t>(end - p) : kMmsAddressBytes;
    std::memcpy(address, p, len);
    address[len] = 0;
    SetRecipient(slot++, address);
    if (typed || comma == nullptr) break;
    p = comma + 1;
  }
  RtkReleaseMemory(work);
}

void mms3_0EditScreenStart() {
  // An open page is kept, so a second start changes nothing.
  if (gp_MmsEditPage != nullptr) return;
  MmsContext& c = gs_MmsContext;
  gs_Recipients = MmsRecipients{};
  auto* page = static_cast<MmsEditPage*>(RtkGetMemory(sizeof(MmsEditPage)));
  std::memset(page, 0, sizeof(MmsEditPage));
  page->lastField = 3;
  page->currentSlide = 1;
  page->slideCount = 1;
  page->slide = NewSlide();
  gp_MmsEditPage = page;
  // Recorded before the switch below rewrites the mode; mms3_79CheckReadReplyMessage reads this
  // value later.
  c.v_EditorModeAtStart = c.v_EditorMode;
  const MessageHeader* selected = c.p_MM_SelectedMessageHeader;
  MmsEventHandle& h = c.s_MMIEventHandle;
  const uint32_t mode = c.v_EditorMode;
  if (mode == kMmsModeReply || mode == kMmsModeForward || mode == kMmsModeSendAgain || mode == kMmsModeReadReply)
    TitleFrom(selected, mode, page);
  if (mode == kMmsModeReply || mode == kMmsModeReadReply) SenderAsRecipient(selected);
  // The selected index is checked against the count, because the cut list may be empty; the
  // recipient then stays blank.
  if (mode == kMmsModeToCutNumber && gs_CutAddress.selected < gs_CutAddress.numberCount)
    SetRecipient(0, gs_CutAddress.number[gs_CutAddress.selected]);
  if (mode == kMmsModeToCutEmail && gs_CutAddress.selected < gs_CutAddress.emailCount)
    SetRecipient(0, gs_CutAddress.email[gs_CutAddress.selected]);
  if (mode == kMmsModeSendAgain && selected != nullptr) mms3_45GetToListInMessage(selected->part.mms.to);
  switch (mode) {
    case kMmsModeForward:
    case kMmsModeSendAgain:
      h.v_MessageId = selected != nullptr ? static_cast<uint32_t>(selected->id) : static_cast<uint32_t>(-1);
      // A resend continues as a forward from here on. The default branch likewise turns replies
      // and messages to a cut address into new ones, while a read reply keeps its mode.
      c.v_EditorMode = kMmsModeForward;
      gs_MmsExtractinfosInMessageDone = 0;
      h.param[1] = static_cast<uint32_t>(-1);
      // param[0] remembers the message being copied, for mms3_73DeleteCopiedMessage. param[1]
      // starts as -1, meaning no id yet.
      h.param[0] = h.v_MessageId;
      h.v_MMIEventType = MMI_MM_CREATE_FROM_MSG;
      break;
    case kMmsModeReadReply:
      h.v_MessageId = static_cast<uint32_t>(-1);
      h.v_MMIEventType = MMI_MM_CREATE_MSG;
      break;
    default:
      c.v_EditorMode = kMmsModeNew;
      h.v_MessageId = static_cast<uint32_t>(-1);
      h.v_MMIEventType = MMI_MM_CREATE_MSG;
      break;
  }
  // The request has no parameters, so the event handle has to be complete before this call.
  mms2_20MapiMmsctrMMCreateMessageEntryReq();
}

void mms3_1EditScreenStop() {
  MmsContext& c = gs_MmsContext;
  // Read once at the top, because the whole context is reset before this function ends.
  const uint32_t mode = c.v_EditorMode;
  if (MmsEditPage* page = gp_MmsEditPage) {
    switch (mode) {
      case kMmsModeNew:
      case kMmsModeReply:
      case kMmsModeForward:
      case kMmsModeSendAgain:
        RtkStopTimer(MMI_TITLE_SLIDING_TIMER);
        [[fallthrough]];
      case kMmsModeReadReply:
      case kMmsModeToCutNumber:
      case kMmsModeToCutEmail:
        // A message neither saved nor being sent would be left behind in the store, so it is
        // deleted before the exit event.
        if (page->saved == 0 && page->sending == 0) mms2_24MapiMmsctrMMDeleteMessageReq();
        mms2_9MapiMmsctrDalPostMsg(ETSN_Exit, 0, 0, 0);
        break;
      case kMmsModeSending:
        mms2_44MapiMmsctrTMSendMessageCancelReq();
        mms3_112SetSendingMmsStatus(static_cast<int32_t>(c.s_MMIEventHandle.v_MessageId), MMS_SENDING_CANCELLING);
        mms2_9MapiMmsctrDalPostMsg(ETSN_Exit, 0, 0, 0);
        break;
      case kMmsModeSendFailed:
      case kMmsModeSendCancelled:
      case kMmsModeSent:
        // The send has ended or its cancel was asked for: nothing left to cancel.
        mms2_9MapiMmsctrDalPostMsg(ETSN_Exit, 0, 0, 0);
        break;
      default:
        break;
    }
    // Freeing starts at the first slide, as the current one may be in the middle of the chain.
    // Each next link is read before its slide is released.
    MmsSlide* s = FirstSlide();
    while (s != nullptr) {
      MmsSlide* next = s->next;
      RtkReleaseMemory(s);
      s = next;
    }
    RtkReleaseMemory(page);
    gp_MmsEditPage = nullptr;
  }
  // Preview and retrieval are handled outside the page block, so they are ended even when no edit
  // page exists.
  if (mode == kMmsModePreview) {
    mms2_9MapiMmsctrDalPostMsg(ETSN_Exit, 0, 0, 0);
  } else if (mode == kMmsModeRetrieving) {
    mms3_12SetRetrievingList(static_cast<int32_t>(c.s_MMIEventHandle.v_MessageId), 0);
    mms2_43MapiMmsctrTMGetMessageCancelReq();
  }
  mms3_17FreeMessageHeaderList(1);
  // The header strings must be freed before the context is reset, which would lose their pointers.
  ReleaseSafeString(c.s_HeaderField.subject);
  ReleaseSafeString(c.s_HeaderField.to);
  ReleaseSafeString(c.s_HeaderField.from);
  gs_MmsContext = MmsContext{};
  gv_MmsMsgStatus = 0;
  mms3_27PictureMemoryFree(0, kMmsPictureSlots - 1);
}

// The request returns once the controller has written the information.
void mms3_7GetCurrentSlideInfo() {
  mms2_13MapiMmsctrEVGetCurrentSlideInfoReq();
  MmsSlide* s = gp_MmsEditPage != nullptr ? gp_MmsEditPage->slide : nullptr;
  if (s == nullptr) return;
  const CurrentSlideInfo& info = gs_MmsContext.s_SlideInfo;
  // Whole thousands only: a duration of 12000 gives 12, and 2500 gives 2.
  s->v_Timing = static_cast<uint8_t>(info.duration / 1000);
  s->textColour = mms3_EngineColourToSlide(static_cast<uint16_t>(info.textColour));
  const uint8_t f = info.textFormat;
  // Small wins if both size bits are set, and neither bit means size 1. Alignment is read the same
  // way below, with kCentre tested first.
  s->textSize = (f & kSmall) != 0 ? 0 : (f & kLarge) != 0 ? 2 : 1;
  s->textStyle = static_cast<uint8_t>(f & kStyleBits);
  s->objectOrder = 0;
  s->textAlignment = (f & kCentre) != 0 ? 0 : (f & kRight) != 0 ? 2 : 1;
}

// Kind 0 sends everything, 1 only colours and text format, 2 only the timing, and 3 swaps the text
// and image regions. The slide information in the context is cleared for every kind, even without
// a slide.
void mms3_8SetCurrentSlideInfo(uint8_t kind) {
  CurrentSlideInfo& info = gs_MmsContext.s_SlideInfo;
  info = CurrentSlideInfo{};
  info.release = &NoRelease;
  const MmsSlide* s = gp_MmsEditPage != nullptr ? gp_MmsEditPage->slide : nullptr;
  if (s == nullptr) return;
  if (kind == 3) {
    mms2_13MapiMmsctrEVSwitchTextAndImageRegion();
    return;
  }
  if (kind == 0 || kind == 1) {
    mms2_9MapiMmsctrDalPostMsg(ETSN_SetTextForegroundColour, 0, mms3_SlideColourToEngine(s->textColour), 0);
    mms2_9MapiMmsctrDalPostMsg(ETSN_SetTextBackgroundColour, 0, kWhite, 0);
    mms2_9MapiMmsctrDalPostMsg(ETSN_SetTextFormat, 0, mms3_SlideTextFormat(s->textSize, s->textStyle, s->textAlignment),
                               0);
  }
  if (kind == 0 || kind == 2) {
    const uint32_t d = s->v_Timing * 1000u;
    // Image, text and sound all end with the slide; a timing of 12 sets all four values to 12000.
    info.imageEnd = info.textEnd = info.soundEnd = info.duration = d;
    // The address of the context's own record is posted, so it stays valid after this function
    // returns, unlike that of a local.
    mms2_9MapiMmsctrDalPostMsg(ETSN_SetSlideInfo, 0, reinterpret_cast<uintptr_t>(&info), 0);
  }
}

// Uses the page's title if there is one, otherwise the first word of the first slide that has
// text. With neither, the field is not written.
void mms3_41SetHeaderFieldSubject() {
  const MmsEditPage* page = gp_MmsEditPage;
  if (page == nullptr) return;
  char subject[kMmsTitleBytes + 1] = {};
  if (page->subjectPresent != 0) {
    std::snprintf(subject, sizeof subject, "%s", page->a_Title);
  } else {
    const MmsSlide* s = FirstSlide();
    while (s != nullptr && s->textPresent == 0) s = s->next;
    if (s == nullptr) return;
    // Stops at a space, at the end of the text or at the title limit, so "Hello world" gives
    // "Hello".
    size_t n = 0;
    while (n < kMmsTitleBytes && s->text[n] != 0 && s->text[n] != ' ') ++n;
    // A cut never splits a UTF-8 character.
    while (n > 0 && n < std::strlen(s->text) && (static_cast<uint8_t>(s->text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(subject, s->text, n);
  }
  uint16_t units = 0;
  uint16_t* text = Ucs2Of(subject, static_cast<uint32_t>(std::strlen(subject)), &units);
  MSafeString& field = gs_MmsContext.s_HeaderField.subject;
  SetSafeString(field, text, units);
  // The request receives only the string, so the type that tells which header field it belongs to
  // must be set first. The recipient and sender functions do the same with their own numbers.
  gs_MmsContext.s_HeaderField.v_FieldType = 13;
  mms2_28MapiMmsctrMMUtilSetHeaderFieldReq(&field);
}

void mms3_43SetHeaderFieldTo() {
  // Room for every recipient at full length, each with a comma, plus the terminator.
  char list[kMmsRecipients * (kMmsAddressBytes + 1) + 1] = {};
  size_t at = 0;
  for (const MmsRecipient& r : gs_Recipients.entry) {
    if (r.used == 0) continue;
    // The comma is written only between addresses, so unused slots leave no gap: slots 0 and 2
    // holding "a" and "b" give "a,b".
    if (at != 0) list[at++] = ',';
    const size_t n = strnlen(r.address, kMmsAddressBytes);
    std::memcpy(list + at, r.address, n);
    at += n;
  }
  // With no recipient the field is not touched at all, rather than set to an empty list.
  if (at == 0) return;
  uint16_t units = 0;
  uint16_t* text = Ucs2Of(list, static_cast<uint32_t>(at), &units);
  MSafeString& field = gs_MmsContext.s_HeaderField.to;
  SetSafeString(field, text, units);
  gs_MmsContext.s_HeaderField.v_FieldType = 10;
  mms2_28MapiMmsctrMMUtilSetHeaderFieldReq(&field);
}

void mms3_42SetHeaderFieldFrom() {
  if (gs_FromData.status != 1) return;
  // The text is bounded by its stated length and by the array, so it needs no terminator.
  const size_t n = strnlen(gs_FromData.text, gs_FromData.length < sizeof gs_FromData.text ? gs_FromData.length
                                                                                          : sizeof gs_FromData.text);
  uint16_t units = 0;
  uint16_t* text = Ucs2Of(gs_FromData.text, static_cast<uint32_t>(n), &units);
  MSafeString& field = gs_MmsContext.s_HeaderField.from;
  SetSafeString(field, text, units);
  gs_MmsContext.s_HeaderField.v_FieldType = 9;
  mms2_28MapiMmsctrMMUtilSetHeaderFieldReq(&field);
}

// Both fields are written between the begin and commit requests. The sender field is not among
// them and has its own function.
void mms3_40SetHeaderField() {
  mms2_25MapiMmsctrMMBeginUpdateHeaderReq();
  mms3_41SetHeaderFieldSubject();
  mms3_43SetHeaderFieldTo();
  mms2_26MapiMmsctrMMCommitUpdateHeaderReq();
}

// Deletes the message a forward was made from, but only when it came from the outbox or the
// drafts; one from another box stays.
void mms3_73DeleteCopiedMessage() {
  MmsContext& c = gs_MmsContext;
  MmsEventHandle& h = c.s_MMIEventHandle;
  if (c.v_EditorMode != kMmsModeForward) return;
  if (gv_MmsMsgBoxLocation != kMmsBoxOutbox && gv_MmsMsgBoxLocation != kMmsBoxDraft) return;
  const uint32_t copied = h.param[0];
  // Both 0 and -1 stand for no message, so nothing is deleted for them.
  if (copied == 0 || copied == static_cast<uint32_t>(-1)) return;
  // The delete request acts on v_MessageId, so the copied message's id is put there for the call.
  // Afterwards param[1] supplies the id to go on with.
  h.v_MessageId = copied;
  // Cleared so that a second call finds nothing to delete.
  h.param[0] = static_cast<uint32_t>(-1);
  mms2_24MapiMmsctrMMDeleteMessageReq();
  h.v_MessageId = h.param[1];
}

uint8_t mms3_73SetHeaderFieldForSavedMM() {
  const uint8_t box = gv_MmsMsgBoxLocation;
  // Returns 1 only while sending a message opened from one of these four boxes.
  return gs_MmsContext.v_EditorMode == kMmsModeSending &&
                 (box == kMmsBoxInbox || box == kMmsBoxOutbox || box == kMmsBoxDraft || box == kMmsBoxMyFolder)
             ? 1
             : 0;
}

void mms3_80InsertReadReplyMessage() {
  MmsSlide* s = gp_MmsEditPage != nullptr ? gp_MmsEditPage->slide : nullptr;
  if (s == nullptr) return;
  const MessageHeader* h = gs_MmsContext.p_MM_SelectedMessageHeader;
  // Without a selected message the amount is shown as 0.
  const uint32_t size = h != nullptr ? h->part.mms.messageSize : 0;
  char amount[24];
  // Sizes below 1024 are shown as they are, larger ones in units of 1024 rounded up: 1024 gives 1
  // and 1025 gives 2.
  if (size < 1024)
    std::snprintf(amount, sizeof amount, "%lu %s", static_cast<unsigned long>(size), lk_get_text(2062));
  else
    std::snprintf(amount, sizeof amount, "%lu %s", static_cast<unsigned long>((size + 1023) / 1024), lk_get_text(2061));
  std::snprintf(s->text, sizeof s->text, "%s\r\n \r\n%s\r\n%s", lk_get_text(2118), amount, gs_FromData.text);
  s->textPresent = 1;
  uint16_t units = 0;
  uint16_t* text = Ucs2Of(s->text, static_cast<uint32_t>(std::strlen(s->text)), &units);
  EvStringRecord& p = gs_MmsContext.s_TextParam;
  // The block of an earlier insertion is freed only now, when its replacement is ready.
  if (p.text != nullptr) RtkReleaseMemory(p.text);
  p.release = &NoRelease;
  p.text = text;
  // In bytes with the terminator, as in SetSafeString: 10 units give 22.
  p.byteLength = units * 2u + 2u;
  mms2_9MapiMmsctrDalPostMsg(ETSN_InsertString, 0, reinterpret_cast<uintptr_t>(&p), 0);
  // Must be set before the call below, which sends the slide's timing to the engine; here it sends
  // a duration of 0.
  s->v_Timing = 0;
  mms3_8SetCurrentSlideInfo(0);
}

// `last` is included, and indexes beyond the table are ignored. Freed slots become null, so a
// range may be freed again.
void mms3_27PictureMemoryFree(uint8_t first, uint8_t last) {
  for (uint8_t i = first; i <= last && i < kMmsPictureSlots; ++i) {
    if (ga_MmsDefaultPicture[i] != nullptr) RtkReleaseMemory(ga_MmsDefaultPicture[i]);
    ga_MmsDefaultPicture[i] = nullptr;
  }
}

uint8_t mms3_22CheckEventType() { return static_cast<uint8_t>(gs_MmsContext.s_MMIEventHandle.v_MMIEventType); }
void mms3_65MmsSetMsgSize(uint32_t size) {
  if (gp_MmsEditPage != nullptr) mms_SetPageSize(gp_MmsEditPage, size);
}
// Reports the mode at the start of editing, because v_EditorMode changes while the page is open.
// Only the low byte is returned.
uint8_t mms3_79CheckReadReplyMessage() { return static_cast<uint8_t>(gs_MmsContext.v_EditorModeAtStart); }

uint32_t mms3_200StrlenUCS2(const uint16_t* text) {
  uint32_t n = 0;
  if (text != nullptr)
    while (text[n] != 0) ++n;
  return n;
}
uint16_t* mms3_202StrcpyUCS2(uint16_t* destination, const uint16_t* source) {
  if (destination == nullptr || source == nullptr) return nullptr;
  // The length counts the terminator and is doubled to bytes. memmove allows the two texts to
  // overlap; the caller must provide enough room.
  std::memmove(destination, source, (mms3_200StrlenUCS2(source) + 1) * 2);
  return destination;
}
uint16_t* mms_203StrcatUCS2(uint16_t* destination, const uint16_t* source) {
  // A null source leaves the destination as it is and returns it, whereas the copy function
  // returns null.
  if (destination == nullptr || source == nullptr) return destination;
  std::memmove(destination + mms3_200StrlenUCS2(destination), source, (mms3_200StrlenUCS2(source) + 1) * 2);
  return destination;
}
int mms3_204StrCmpUcs2(const uint16_t* a, const uint16_t* b) {
  // Null sorts before any text, even an empty one, and two nulls are equal.
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  for (;; ++a, ++b)
    if (*a != *b || *a == 0) return static_cast<int>(*a) - static_cast<int>(*b);
}

namespace {

// A UCS-2 name as ASCII (each character's low byte), at most 43 characters.
void AsciiName(const uint16_t* name, char* out) {
  // At 43 characters the terminator lands at index 43, so `out` needs 44 bytes.
  size_t i = 0;
  for (; name != nullptr && name[i] != 0 && i < 43; ++i) out[i] = static_cast<char>(name[i] & 0xFF);
  out[i] = 0;
}

void ReleaseExtractableList() {
  ExtractableMessageList& l = gs_MmsContext.s_ExtractableList;
  if (l.release != nullptr) l.release(&l);
  // Resetting the list also clears its release pointer, so a second call cannot release it twice.
  l = ExtractableMessageList{};
}

}  // namespace

// Rebuilds the page's slides from the engine's list when an existing message is edited. The names
// and text are copied into the slides, so the list can be released on every way out.
void mms3_9ExtractInfosInMessage() {
  MmsContext& c = gs_MmsContext;
  c.v_ListSelector = 0;
  mms2_16MapiMmsctrEVGetExtractableListReq();
  const ExtractableMessageList& l = c.s_ExtractableList;
  MmsEditPage* page = gp_MmsEditPage;
  if (page == nullptr || l.slideCount == 0) {
    ReleaseExtractableList();
    return;
  }
  page->slideCount = static_cast<uint8_t>(l.slideCount < kMmsMaxSlides ? l.slideCount : kMmsMaxSlides);
  // Called while the page still points at its first slide, so the engine's settings land there;
  // the slides added below keep the defaults of NewSlide.
  mms3_7GetCurrentSlideInfo();
  MmsSlide* first = page->slide;
  uint16_t next = 0;
  for (uint8_t i = 1; i <= page->slideCount; ++i) {
    if (i > 1) {
      MmsSlide* s = NewSlide();
      s->previous = page->slide;
      page->slide->next = s;
      page->slide = s;
    }
    MmsSlide* s = page->slide;
    // Entries come in slide order and may skip slides, so `next` advances only on a match. With
    // three slides and entries for 1 and 3, slide 2 stays empty and the second entry waits for
    // slide 3.
    if (next >= l.entryCount || l.entries == nullptr || l.entries[next].slideNumber != i) continue;
    const ExtractableSlideEntry& e = l.entries[next++];
    if (e.image != nullptr) {
      s->picturePresent = 1;
      s->pictureSize = e.image->size;
      AsciiName(e.image->name, s->pictureName);
      s->pictureData = 0;
    }
    if (e.sound != nullptr) {
      s->soundPresent = 1;
      s->soundSize = e.sound->size;
      AsciiName(e.sound->name, s->soundName);
      s->soundWord = 0;
    }
    if (e.text != nullptr && e.text->items != nullptr) {
      for (uint16_t k = 0; k < e.text->count; ++k) {
        const ExtractItem& item = e.text->items[k];
        // Only the item with the whole text fills the slide, and the first one ends the search.
        // Numbers, mail and web addresses are other item types.
        if (item.type != kExtractWholeText || item.text == nullptr) continue;
        upv2_1SpvTrace(kMmsTraceId, "UTF8 - 4");
        const int n = UCS2toUTF8byLen(item.text, item.length, reinterpret_cast<uint8_t*>(s->text), kMmsSlideTextBytes);
        s->text[n < 0 ? 0 : n] = 0;
        s->textPresent = 1;
        break;
      }
    }
  }
  // The loop leaves the page at the last slide, so it is set back to the first to agree with
  // currentSlide.
  page->slide = first;
  page->currentSlide = 1;
  ReleaseExtractableList();
}

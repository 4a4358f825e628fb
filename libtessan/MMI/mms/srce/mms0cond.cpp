// The MMS module's script conditions (mms0_4if): one row a condition.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/WAP/wctr/support.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/settings/set0_small.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms0task.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

// Answers yes-or-no questions asked by script rows: attrib2 of the row picks an entry of a
// function table and attrib3 is the value the entry compares with. The table's functions read the
// edit page, the mailbox, the cut lists, the stored settings and free memory, which other parts of
// the module fill. Some of them also change state: they clear a pending code, refresh a status or
// drop delete flags, so asking twice can give two answers. mms0_4if is the way in and refuses
// numbers beyond the table.
constexpr uint16_t kConditions = 96;
constexpr uint32_t kEmptyMessageBase = 397;
constexpr uint32_t kEmptySlideBytes = 27;
// Row 72 holds once fewer than 700 bytes are left below the message limit; with exactly 700 left
// it does not hold yet.
constexpr uint32_t kTextMargin = 700;
constexpr uint32_t kSoundMargin = 1024;
// Reserved once for each active WAP session, on top of what the operation itself needs.
constexpr uint32_t kSessionReserve = 102400;
constexpr uint32_t kPreviewBase = 20480;
constexpr uint32_t kTransferBase = 122880;

// What a condition gets to work with. att3b keeps only the low byte of attrib3, so 0x0102 compares
// as 2; att3 keeps all 16 bits.
struct Args {
  RtkMessage* message;
  const MccRecord* record;
  uint16_t att3() const { return record->v_attrib3; }
  uint8_t att3b() const { return static_cast<uint8_t>(record->v_attrib3); }
};
using Condition = bool (*)(const Args&);

// Null both without an edit page and with a page that has no slide, so one null test covers the
// two cases.
const MmsSlide* Slide() { return gp_MmsEditPage != nullptr ? gp_MmsEditPage->slide : nullptr; }
uint32_t MessageSize() { return gp_MmsEditPage != nullptr ? mms_PageSize(gp_MmsEditPage) : 0; }
// A missing settings block reads as 0. The byte number is used unchecked, so callers pass one that
// lies inside the block.
uint8_t SendSetting(int byte) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_MMS_SEND_SETTING);
  return b != nullptr ? b[byte] : 0;
}

bool Never(const Args&) { return false; }

// A byte item of the current MMS server profile.
uint8_t ProfileByte(uint8_t item) {
  // Profiles lie one after another from kWapMmsProfileFirst, so the profile index selects the
  // record. Only the first byte of the item is used, and a missing item gives 0.
  const char* v = wap1_0ReadEeprom(item, static_cast<uint8_t>(eep::kWapMmsProfileFirst + gs_MMSServerProfile_Index));
  return v != nullptr ? static_cast<uint8_t>(v[0]) : 0;
}

// The recipient the screens stand on (the display list's current row).
uint8_t CurrentRecipient() { return DspList.current < kMmsRecipients ? static_cast<uint8_t>(DspList.current) : 0; }
uint16_t UsedRecipients() {
  uint16_t n = 0;
  for (const MmsRecipient& r : gs_Recipients.entry) n = static_cast<uint16_t>(n + (r.used != 0 ? 1 : 0));
  return n;
}
// Gives 0 when the selection lies outside the list. Row 93 leans on this: a type of 11 or 33 also
// proves that the selected index is valid.
uint32_t SelectedSoundType() {
  const MmsCutMedia& m = gs_CutMedia;
  return m.selected < m.sound.count ? m.sound.type[m.selected] : 0;
}

// Free engine memory against what an operation needs.
bool MemoryCheck(uint32_t allowed, const Args& a) {
  // Only the total decides the answer; the largest block is read for the trace alone. With 100000
  // bytes free and 122880 allowed the check holds for a nonzero attrib3 and fails for 0; with
  // enough memory it is the other way round.
  const uint32_t total = MMS_MemMgr_TotalAvailableMemory();
  const uint32_t largest = MMS_MemMgr_LargestAvailableMemory();
  upv2_1SpvTrace(kMmsTraceId, "MMS memory: total %lu, largest %lu, allowed %lu", static_cast<unsigned long>(total),
                 static_cast<unsigned long>(largest), static_cast<unsigned long>(allowed));
  return (total < allowed) == (a.att3() != 0);
}
uint32_t Sessions() { return static_cast<uint8_t>(v_NumWapActivate); }
uint32_t Capped(uint32_t size) { return size > kMmsMaxMessageSize ? kMmsMaxMessageSize : size; }

// One and a half times the capped message size plus a base and the session reserve. For a
// 40000-byte message below the cap and one session this is 60000 + 20480 + 102400 = 182880 bytes.
bool PreviewMemory(const Args& a) {
  const uint32_t s = Capped(MessageSize());
  return MemoryCheck(s * 15 / 10 + kPreviewBase + Sessions() * kSessionReserve, a);
}
// Same sum as the preview, but with two and a half times the size and taken from the selected
// message's header: 40000 bytes without a session ask for 120480. With no message selected the
// size counts as 0 and only the base and the reserve remain.
bool PlayMemory(const Args& a) {
  const MessageHeader* h = gs_MmsContext.p_MM_SelectedMessageHeader;
  const uint32_t s = Capped(h != nullptr ? h->part.mms.messageSize : 0);
  return MemoryCheck(s * 25 / 10 + kPreviewBase + Sessions() * kSessionReserve, a);
}
// Does not depend on the message size: 122880 bytes without a session, 225280 with one.
bool TransferMemory(const Args& a) { return MemoryCheck(Sessions() * kSessionReserve + kTransferBase, a); }

// Accepts digits and '+', so "+4512" passes and "12 34" fails on the blank. Empty text passes too,
// because the loop finds nothing to reject.
bool IsTelephoneNumber(const char* text) {
  for (; *text != 0; ++text)
    if ((*text < '0' || *text > '9') && *text != '+') return false;
  return true;
}

// A dotted IPv4 address of four numbers 0..255; none or empty is 0.0.0.0.
bool IsIpv4(const char* text) {
  if (text == nullptr || *text == 0) return true;
  int n[4] = {-1, -1, -1, -1};
  if (std::sscanf(text, "%d%*c%d%*c%d%*c%d", &n[0], &n[1], &n[2], &n[3]) != 4) return false;
  for (int v : n)
    if (v < 0 || v > 255) return false;
  return true;
}

// The look engine's edit buffer text.
const char* EditBuffer() {
  // A null buffer becomes an empty string, so callers can look at the first character without a
  // test of their own.
  const char* text = lk3_3ReadEditBuffer();
  return text != nullptr ? text : "";
}

// Reading a pending code consumes it. A match clears the code and holds once; a mismatch leaves it
// for a later row that asks for the right value. A row asking for a value outside 1 to 6, 60 and
// 61 is traced, clears the code and holds.
bool GeneralInformation(const Args& a) {
  const uint16_t want = a.att3();
  const bool known = (want >= 1 && want <= 6) || want == 60 || want == 61;
  if (!known) {
    upv2_1SpvTrace(kMmsTraceId, "illegal IF_MMS_CHECK_GENERAL_INFORMATION");
    gv_GeneralInformation = 0;
    return true;
  }
  if (gv_GeneralInformation != want) return false;
  gv_GeneralInformation = 0;
  return true;
}

bool PlayError(const Args&) {
  // The status is taken and cleared whatever its value, so an error outside the four tested here
  // is dropped as well and a second query finds 0.
  const uint16_t e = gv_EVPlayErrorStatus;
  gv_EVPlayErrorStatus = 0;
  return e == 701 || e == 720 || e == 17 || e == 32;
}

// Compares the page's size with that of a message holding empty slides only: two slides give 397 +
// 2 * 27 = 451 bytes. A subject makes the message changed whatever its size. Without a page the
// answer is "not unchanged", which holds for an attrib3 of 0.
bool UnchangedMessage(const Args& a) {
  bool unchanged = false;
  if (gp_MmsEditPage != nullptr)
    unchanged = gp_MmsEditPage->subjectPresent == 0 &&
                mms_PageSize(gp_MmsEditPage) == kEmptyMessageBase + kEmptySlideBytes * gp_MmsEditPage->slideCount;
  return unchanged == (a.att3() != 0);
}

bool MailboxStatus(const Args& a) {
  if (gv_MmsMsgBoxLocation != kMmsBoxInbox) return false;
  // The fresh status is stored in the context before the comparison, so it is updated even if the
  // condition fails. Retrieve() in mms0if.cpp later chooses its request by this field. Outside the
  // inbox the old value stays.
  gs_MmsContext.v_MmsMessageStatus = mms3_107CheckMessageStatusInMailBox();
  upv2_1SpvTrace(kMmsTraceId, "gv_MmsMessageStatus=%d, v_attrib3=%d", static_cast<int>(gs_MmsContext.v_MmsMessageStatus),
                 a.att3());
  return gs_MmsContext.v_MmsMessageStatus == a.att3();
}

bool ReadReportAsked(const Args&) {
  if (gv_MmsMsgBoxLocation != kMmsBoxInbox) return false;
  // The field type must be set before the call, which tells it what to look up. The answer is read
  // straight afterwards from the top byte of v_Argument: 0x80000000 gives 128 and holds.
  gs_MmsContext.s_HeaderField.v_FieldType = 8;
  mms2_27MapiMmsctrMMUtilGetHeaderFieldReq(nullptr);
  const uint32_t flag = gs_MmsContext.s_HeaderField.v_Argument >> 24;
  return flag == 1 || flag == 128;
}

// Holds for a nonzero attrib3 if the slide already has a sound or if at least 1024 bytes are left,
// and for 0 if the slot is empty and the room is too small. A slide that has its sound is
// therefore not measured.
bool SoundAddable(const Args& a) {
  const MmsSlide* s = Slide();
  if (s != nullptr && s->soundPresent != 0) {
    upv2_1SpvTrace(kMmsTraceId, "Already sound stored");
    return a.att3b() != 0;
  }
  upv2_1SpvTrace(kMmsTraceId, "Sound slot empty");
  const uint32_t size = MessageSize();
  // The size is compared with the limit first, because the subtraction is unsigned and would wrap
  // to a huge value for an oversized message.
  const bool room = size <= kMmsMaxMessageSize && kMmsMaxMessageSize - size >= kSoundMargin;
  if (room) return a.att3b() != 0;
  return a.att3b() == 0;
}

bool CountMessages(const Args& a) {
  // With no box chosen the answer is no for any attrib3, even 0, and nothing is fetched.
  if (gv_MmsMsgBoxLocation == kMmsBoxNone) return false;
  return mms0_FetchAndSortBox() == a.att3();
}

// Works through the boxes flagged in gv_MessageDeleteAll; 0x06, for example, means inbox and
// outbox. The first nonzero result ends the loop, so later boxes are not processed in that call.
// With none of the four bits set it holds, but the counters have been zeroed all the same.
bool DeletedBoxesEmpty(const Args&) {
  struct Box {
    uint8_t bit;
    uint32_t box;
  } constexpr kBoxes[] = {{0x02, kMmsBoxInbox}, {0x04, kMmsBoxOutbox}, {0x08, kMmsBoxDraft}, {0x10, kMmsBoxMyFolder}};
  std::memset(gs_NumberInMsgBox, 0, sizeof gs_NumberInMsgBox);
  for (const Box& b : kBoxes) {
    if ((gv_MessageDeleteAll & b.bit) == 0) continue;
    // The unread count goes to 0 before the inbox is processed, so it stays 0 even if that step
    // reports a failure.
    if (b.box == kMmsBoxInbox) gv_UnreadMessageNumber = 0;
    if (mms3_11ProcessMessageHeaderList(2, b.box) != 0) return false;
  }
  return true;
}

bool InboxRetrieving(const Args&) {
  constexpr uint8_t kAll = 0x01;
  constexpr uint8_t kInbox = 0x02;
  // The retrieving status is asked for only if the inbox is flagged for deletion.
  if ((gv_MessageDeleteAll & kInbox) == 0 || mms3_13GetRetrievingStatus() == 0) return false;
  // Takes the inbox out of the pending deletion and drops the "all" bit with it; the other boxes
  // stay flagged. 0x1F becomes 0x1C, and DeletedBoxesEmpty then skips the inbox.
  gv_MessageDeleteAll = static_cast<uint8_t>(gv_MessageDeleteAll & ~(kAll | kInbox));
  return true;
}


// The WAP push inbox's state in which changed connection items are announced.
constexpr uint16_t kWapPushInboxReady = 5;

// Files of the picture and sound folders the conditions read.
constexpr uint16_t kMmsPictureFolder = 17;
constexpr uint32_t kLargeObject = 102400;

// An ASCII name as the file layer's 16-bit name.
void AsUnits(const char* name, uint16_t* units, size_t count) {
  size_t i = 0;
  // i + 1 < count keeps one unit free for the terminator, so count must be at least 1. The cast to
  // uint8_t stops a signed char from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9. A null
  // name gives an empty one.
  for (; name != nullptr && i + 1 < count && name[i] != 0; ++i) units[i] = static_cast<uint8_t>(name[i]);
  units[i] = 0;
}

// The picture of the MMS folder the long list stands on (after the fixed pictures).
bool ListedPicture(uint16_t* name, size_t count) {
  // The list shows the gv_NbImage fixed pictures first and the folder's files after them: with 4
  // fixed pictures, entry 6 is file 2. For a fixed picture the name buffer is left unset, so
  // callers must test the result before using it.
  if (gv_ImageListIndex < gv_NbImage) return false;
  const auto at = static_cast<uint16_t>(gv_ImageListIndex - gv_NbImage);
  std::fill_n(name, count, uint16_t{0});
  return mmscommon0_36TFSGetUCS2FileName(kMmsPictureFolder, at, name) == 0;
}

// The DRM mark of a named file, or 1 exactly when att3 is 0 without a name.
bool DrmMarkOf(bool named, uint16_t dir, const uint16_t* name, uint16_t att3) {
  if (!named) return att3 == 0;
  return static_cast<uint16_t>(mmscommon0_53TFSDRMCheck(dir, name)) == att3;
}

bool SoundDrm(const Args& a) {
  uint16_t name[kMmsSoundFileNameSize + 1];
  AsUnits(gv_MMSSoundFileName, name, std::size(name));
  return static_cast<uint16_t>(mmscommon0_53TFSDRMCheck(gv_ApplicationIdSound, name)) == a.att3();
}

// The DRM mark of the sound-folder file the compose screen's sound list
// stands on.
bool ListedSoundDrm(const Args& a) {
  uint16_t name[64] = {};
  const bool named = mmscommon0_36TFSGetUCS2FileName(gv_ApplicationIdSound, gv_MmsMCC_CREATE_N_ADD_LIST_RETURN, name) == 0;
  return DrmMarkOf(named, gv_ApplicationIdSound, name, a.att3());
}

bool PictureDrm(const Args& a) {
  uint16_t name[64];
  const bool named = ListedPicture(name, std::size(name));
  return DrmMarkOf(named, kMmsPictureFolder, name, a.att3());
}

bool LargePicture(const Args&) {
  if (gv_ImageListIndex < gv_NbImage) return false;
  uint32_t size = 0;
  // A size that cannot be read counts as not large, as in LargeSound.
  if (mmscommon0_34TFSGetFileSize(kMmsPictureFolder, static_cast<uint16_t>(gv_ImageListIndex - gv_NbImage), &size) !=
      0) {
    return false;
  }
  return size >= kLargeObject;
}

// The edit buffer, without leading blanks, names the chosen sound file
// without its 4-character extension.
bool EditBufferNamesTheSound(const Args&) {
  const char* text = EditBuffer();
  while (*text == ' ') ++text;
  if (*text == 0) return false;
  const size_t n = strnlen(gv_MMSSoundFileName, kMmsSoundFileNameSize);
  // For "tune.amr" n is 8 and the stem 4, so an edit buffer of "  tune" matches. A name of four
  // characters or fewer has an empty stem, which the non-empty text can't equal. Both length and
  // characters are compared, so "tun" does not match.
  const size_t stem = n > 4 ? n - 4 : 0;
  return std::strlen(text) == stem && std::strncmp(text, gv_MMSSoundFileName, stem) == 0;
}

// The active line's ringtone is the sound file named before the rename.
bool RingtoneIsTheRenamedSound(const Args&) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS);
  uint16_t offset = 0, size = 0;
  if (b == nullptr || !eep::LocateBlock(eep::block::HEE_SOUNDSET_BITFIELDS, &offset, &size)) return false;
  const bool line2 = gv_selected_line == 2;
  const size_t at = line2 ? kMmsRingNameLine2 : kMmsRingNameLine1;
  // The block must reach past the compared name bytes before they are read; a shorter block means
  // no match.
  if (size < at + (kMmsRingNameBytes - 1)) return false;
  const uint8_t type = line2 ? static_cast<uint8_t>((b[0] & 0x03) << 4 | b[1] >> 4) : static_cast<uint8_t>(b[0] >> 2);
  return type == 0 && strncmp(reinterpret_cast<const char*>(b + at), gv_MMSSoundBackupFileName, (kMmsRingNameBytes - 1)) == 0;
}

bool LargeSound(const Args&) {
  uint16_t name[kMmsSoundFileNameSize + 1];
  AsUnits(gv_MMSSoundFileName, name, std::size(name));
  uint32_t size = 0;
  if (mmscommon0_7TFSGetFileSize(gv_ApplicationIdSound, name, &size) != 0) return false;
  return size >= kLargeObject;
}

// The expression is pasted into a function body, so it is evaluated anew at each query and not
// when the table is set up. EQB compares with the low byte of attrib3 only.
#define EQ(expr) [](const Args& a) -> bool { return (expr) == a.att3(); }
#define EQB(expr) [](const Args& a) -> bool { return (expr) == a.att3b(); }

// The position in the list is the condition number the scripts use, so a row inserted or removed
// in the middle renumbers all that follow. Unused numbers need a Never entry to hold their place.
// The lambdas capture nothing, which lets them be stored as plain function pointers.
const Condition kConditionTable[kConditions] = {
    /*0*/ EQB(gp_MmsEditPage != nullptr ? gp_MmsEditPage->currentField : 0),
    /*1*/ EQB(gp_MmsEditPage != nullptr ? gp_MmsEditPage->subjectPresent : 0),
    /*2*/ EQB(Slide() != nullptr ? Slide()->picturePresent : 0),
    /*3*/ EQB(Slide() != nullptr ? Slide()->soundPresent : 0),
    /*4*/ EQB(Slide() != nullptr ? Slide()->textPresent : 0),
    /*5*/ Never,
    /*6*/ Never,
    /*7*/ EQB(gs_Recipients.entry[CurrentRecipient()].used),
    /*8*/ [](const Args& a) -> bool { return IsTelephoneNumber(gs_Recipients.work) == (a.att3() == 1); },
    /*9*/ EQ(DspList.current),
    /*10*/ EQ(gv_MmsMsgBoxLocation),
    /*11*/ EQ(gp_MmsPictureList->v_CurIndex),
    /*12*/ EQ(gp_MmsMsgBoxList->v_CurIndex),
    /*13*/ EQ(mmscommon0_42TFSGetNumOfFiles(kMmsPictureFolder) == 0 ? 1 : 0),
    /*14*/ EQ(gp_MmsPictureList->v_PageChange),
    /*15*/ EQ(gp_MmsMsgBoxList->v_PageChange),
    /*16*/ [](const Args& a) -> bool { return gp_MmsPictureList->v_ListKind == 1 && gv_MmsImageDRMFlag == a.att3(); },
    /*17*/ SoundDrm,
    /*18*/ ListedSoundDrm,
    /*19*/ PictureDrm,
    /*20*/ SoundDrm,
    /*21*/ [](const Args& a) -> bool { return gp_MmsMsgBoxList->v_ListKind == 1 && gv_MmsMessageDRMFlag == a.att3(); },
    /*22*/ EQ(gv_ApplicationIdImage),
    /*23*/ [](const Args&) -> bool { return gp_MmsEditPage != nullptr && gp_MmsEditPage->slideCount > 1; },
    /*24*/ [](const Args& a) -> bool {
      // An empty buffer has the terminator as its first character and so counts as "not 0", which
      // holds for an attrib3 of 0.
      const char c = EditBuffer()[0];
      return c == '0' ? a.att3() == 1 : a.att3() == 0;
    },
    /*25*/ [](const Args& a) -> bool { return UsedRecipients() != a.att3(); },
    /*26*/ PreviewMemory,
    /*27*/ PlayMemory,
    /*28*/ TransferMemory,
    /*29*/ CountMessages,
    /*30*/ [](const Args&) -> bool { return gv_MessageDeleteAll == 0; },
    /*31*/ DeletedBoxesEmpty,
    /*32*/ [](const Args&) -> bool { return gv_MessageDeleteAll == 0; },
    /*33*/ InboxRetrieving,
    /*34*/ EQ(gv_MmsCutAddressLocation),
    /*35*/ [](const Args& a) -> bool {
      const MmsCutAddress& c = gs_CutAddress;
      // An attrib3 of 1 asks for no cut address of any kind; other values ask for at least one.
      return (c.numberCount + c.emailCount + c.webCount == 0) == (a.att3() == 1);
    },
    /*36*/ EQ(gs_CutMedia.picture.count),
    /*37*/ EQ(gs_CutMedia.sound.count),
    /*38*/ EQ(gs_MmsPresetMessage.empty),
    /*39*/ EQ(gv_NbMMSVoice),
    /*40*/ [](const Args&) -> bool { return !(gs_Address.type == 3 && gs_Address.text[0] != 0); },
    /*41*/ EQ(gs_MmsPresetMessage.tooLong),
    /*42*/ [](const Args&) -> bool { return gp_MmsEditPage != nullptr && gp_MmsEditPage->slideCount > 9; },
    /*43*/ [](const Args&) -> bool {
      const MmsCutMedia& m = gs_CutMedia;
      // The selected index is tested against the count of the list in question before it is used,
      // since pictures and sounds share one selection.
      if (gv_MmsMediaType == 1 && m.selected < m.picture.count) return mms3_206MmsGetCutMediaType(m.picture.type[m.selected]) == 2;
      if (gv_MmsMediaType == 0 && m.selected < m.sound.count) return mms3_206MmsGetCutMediaType(m.sound.type[m.selected]) == 3;
      return false;
    },
    /*44*/ EQ(gv_MmsMediaType),
    /*45*/ [](const Args&) -> bool { return SelectedSoundType() == 10; },
    /*46*/ EQB(gs_CutMedia.soundPlaying),
    /*47*/ EQB(gs_CutMedia.amrPlaying),
    /*48*/ EQ(static_cast<uint16_t>(gs_CutMedia.lastSaveResult)),
    /*49*/ [](const Args&) -> bool {
      return mms3_74GetRetrievingStatusById(gs_MmsContext.p_MM_SelectedMessageHeader) == 1;
    },
    /*50*/ MailboxStatus,
    /*51*/ GeneralInformation,
    /*52*/ PlayError,
    /*53*/ EQ(gv_GeneralInformationPopup_AutoFail),
    /*54*/ EQ(gv_GeneralInformationPopup_MemFull),
    /*55*/ [](const Args& a) -> bool {
      // The popup code is reduced to 0 or 1 first: codes up to 3 match an attrib3 of 0, higher
      // ones match 1, and an attrib3 of 2 or more does not match.
      return a.att3() == (gv_GeneralInformationPopup_DeliveryReport > 3 ? 1 : 0);
    },
    /*56*/ EQ(gv_GeneralInformationPopup_MsgFull),
    /*57*/ EQ(gv_GeneralInformationPopup_ErrorMsg),
    /*58*/ EQ(mms3_20CheckMessageReception()),
    /*59*/ EQ(gv_UnreadMessageNumber),
    /*60*/ EQB(gp_MmsEditPage != nullptr ? gp_MmsEditPage->saved : 0),
    /*61*/ UnchangedMessage,
    /*62*/ EQ(SendSetting(5)),
    /*63*/ [](const Args&) -> bool { return gv_MmsMsgBoxLocation != kMmsBoxInbox; },
    /*64*/ EQ(gs_MmsContext.v_EditorMode),
    /*65*/ ReadReportAsked,
    /*66*/ EQ(gs_FromData.status),
    /*67*/ EQ(gv_MmsWriteMMSReturn),
    /*68*/ EQ(mms3_75IsMemoryFull()),
    /*69*/ EQ(gv_MmsMemoryReturn),
    /*70*/ EQ(gv_MmsMemoryStatusReturn),
    /*71*/ [](const Args&) -> bool { return MessageSize() > kMmsMaxMessageSize; },
    /*72*/ [](const Args&) -> bool { return MessageSize() > kMmsMaxMessageSize - kTextMargin; },
    /*73*/ LargePicture,
    /*74*/ LargeSound,
    /*75*/ Never,
    /*76*/ [](const Args& a) -> bool { return IsIpv4(EditBuffer()) == (a.att3() != 0); },
    /*77*/ EQ(ProfileByte(TPW_LINE_TYPE)),
    /*78*/ [](const Args& a) -> bool {
      // Stores the profile's connection mode as the selected bearer before comparing, so the query
      // replaces the old value even when it does not hold.
      gv_MMSBearerSelected = ProfileByte(TPW_CONNECTION_MODE);
      return gv_MMSBearerSelected == a.att3();
    },
    /*79*/ [](const Args&) -> bool { return wpi_IsState(kWapPushInboxReady) != 0; },
    /*80*/ [](const Args&) -> bool {
      return mms3_111GetNumSendWapSessionUse() + mms3_110GetNumRetrieveWapSessionUse() != 0 || gv_BrowserActivated == 1;
    },
    /*81*/ EQ(gv_BrowserActivated),
    /*82*/ SoundAddable,
    /*83*/ EQ(gv_flagCheckAmrFileExist),
    /*84*/ EQ(gv_flagCheckAmrFileExist),
    /*85*/ Never,
    /*86*/ EditBufferNamesTheSound,
    /*87*/ RingtoneIsTheRenamedSound,
    /*88*/ [](const Args& a) -> bool { return a.att3() < kMmsPictureSlots && ga_MmsDefaultPicture[a.att3()] == nullptr; },
    /*89*/ EQ(gv_gprs_amr_conflict_cond),
    /*90*/ [](const Args& a) -> bool { return v_srg_size < a.att3(); },
    /*91*/ EQ(gv_NbMMSMelody),
    /*92*/ [](const Args&) -> bool { return mms3_207GetNumberOfMsg() >= 150; },
    /*93*/ [](const Args& a) -> bool {
      const MmsCutMedia& m = gs_CutMedia;
      const uint32_t t = SelectedSoundType();
      // The type test has to stand before the size: it is what keeps m.selected inside the list
      // when size[] is read. The size must be 32768 bytes or more.
      return gv_MmsMediaType == a.att3() && (t == 11 || t == 33) && m.sound.size[m.selected] >= 32768;
    },
    /*94*/ [](const Args&) -> bool { return gv_MmsAvailableSpace <= 524288; },
    /*95*/ [](const Args&) -> bool { return sip_start_flag.load() == 0; },
};

#undef EQ
#undef EQB

}  // namespace

// Gives code outside this file the same address check as row 76; null and empty text count as
// valid.
bool mms0_IsValidIpv4(const char* text) { return IsIpv4(text); }

uint8_t mms0_4if(RtkMessage* message, const MccRecord* record) {
  const uint16_t op = record->v_attrib2;
  upv2_1SpvTrace(kMmsTraceId, "Execute mms0_4if IF#:%d", op);
  // This bound is the only guard for the table access below. A number of 96 or more goes to the
  // blocking defense, and 0 is returned if that call comes back.
  if (op >= kConditions) {
    din3_0GeneralDefense(DIN3_BLOCKING, kMmsBadIfOperation);
    return 0;
  }
  return kConditionTable[op](Args{message, record}) ? 1 : 0;
}

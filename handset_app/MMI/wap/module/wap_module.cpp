/*
 * Connects the menu machine to the browser process. Menu records arrive as operations, conditions
 * and tasks, and their v_attrib fields choose the action. Operations mostly send requests to WCTR;
 * replies and indications come back and update the browser state and the record g, which
 * conditions then test. Tasks move text between the edit buffer, the stored WAP items and g, and
 * build the lists for the menus. Many of them act on the profile, bookmark or push that an earlier
 * task chose. wap0_0init sets the defaults of g and has to run first.
 */
#include "handset_app/MMI/wap/module/wap_module.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/lk_call_front_end.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/sms/sms_view_header.h"
#include "handset_app/MMI/wap/module/push_inbox.h"
#include "handset_app/MMI/wap/module/screen_services.h"
#include "handset_app/MMI/wap/module/wait_screen.h"
#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/WAP/profile/wap_url.h"
#include "handset_app/WAP/wctr/support.h"
#include "handset_app/WAP/wctr/ui_keys.h"
#include "handset_app/WAP/wctr/wctr_messages.h"
#include "handset_app/WAP/wctr/wctr_process.h"
#include "handset_app/WAP/wctr/wnet_process.h"
#include "handset_app/WAP/wctr/wui_screen.h"
#include "handset_app/callmgr/callmgr.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/trace/trace.h"

uint8_t gv_ProxySelected = 0;
uint8_t gv_MmsScreenState = 0;

namespace {

namespace blk = eep::block;

constexpr uint32_t kDefBsOperation = 0x8E000100;
// The message-view header's icon kind of a push.
constexpr uint8_t kPushViewIcon = 0;
constexpr uint32_t kDefActivationKind = 0x8E000101;
constexpr uint32_t kDefCondition = 0x8E000402;
constexpr uint32_t kDefTask = 0x8E000503;
constexpr uint32_t kDefOperand = 0x8E000504;

// These three are values of gv_MmsScreenState, which conditions 31 and 32 write and Task15 and
// operation 9 read.
constexpr uint8_t kMmsTransactionState = 9;
constexpr uint8_t kMmsSendingState = 5;
constexpr uint8_t kMmsCallState = 6;
constexpr uint8_t kCauseWmlCall = 7;
constexpr uint8_t kBookmarkTitleChars = 20;
constexpr size_t kListText = 32;
constexpr uint8_t kProfiles = 5;
constexpr uint8_t kQosCount = 5;
constexpr uint8_t kKindError = 2;
constexpr uint16_t kMinutesMax = 65535;

// The module's whole working state. wap0_0init replaces it as one value, so a new field starts at
// zero unless it gets its default there.
struct Module {
  uint8_t profile;
  uint8_t bookmark;
  char navigation_url[kWapUrlBuffer];
  char call_number[kWapCallNumberBuffer];
  // Chooses between two sets of quality-of-service items: 1 makes QosItem read from the set at
  // TPW_QOS_MIN_FIRST. Task1 passes it as the flag when it writes such an item.
  uint8_t qos_set;
  uint8_t item14;
  uint8_t item23;
  uint8_t take_current_page;
  uint8_t push_in_suspended;
  uint8_t goto_pending;
  uint8_t bookmark_pending;
  uint8_t push_pending;
  uint8_t direct_object;
  uint8_t activation_cause;
  uint8_t last_cause;
  uint32_t connection_time;
  uint32_t connection_ticks;
  uint32_t browser_hidden;
  uint8_t how_connected;
  // This is a position in the push menu, while push_viewed below is a slot of the inbox.
  // wap_13GetAbsPosbyMenuId turns the first kind into the second, and the two must not be mixed.
  uint16_t push_selected;
  uint16_t push_viewed;
  char current_push_url[kWapUrlBuffer];
  char push_view[kPushViewBytes];
  char push_date[kPushDateTimeBytes];
  char push_time[kPushDateTimeBytes];
  char mms_cut_url[52];
};
Module g;
// Any of these pointers may be null, so each use tests it first; without hooks no MMS transaction
// or session is reported.
WapMmsHooks mms_hooks;

// Condition 31: a call of the user's comes over the MMS screens.
uint8_t MmsTakenByCall() {
  // During a call that CallMgr does not count as its own, the condition fails and the MMS state
  // stays untouched.
  if (lk_IsInCall() && !gs_lk_CallFrontEnd.CallMgr_HasOwnCall()) return 0;
  const uint8_t was = gv_MmsScreenState;
  gv_MmsScreenState = kMmsCallState;
  // The state has already become kMmsCallState here, even where the answer is 0, so the decision
  // uses the old value. From 5 the answer is 0; from 9 the failure hook runs and the answer is 0;
  // from any other value it is 1.
  if (was == kMmsSendingState) return 0;
  if (was == kMmsTransactionState) {
    if (mms_hooks.fail_by_second_call != nullptr) mms_hooks.fail_by_second_call();
    return 0;
  }
  return 1;
}

// Condition 32: an MMS transaction is on.
uint8_t MmsTransactionOn() {
  // Only an answer of exactly 1 counts as a running transaction. The condition then also records
  // it in gv_MmsScreenState, so testing it has a side effect.
  if (mms_hooks.check_on_transaction == nullptr || mms_hooks.check_on_transaction() != 1) return 0;
  gv_MmsScreenState = kMmsTransactionState;
  return 1;
}

// Condition 42: an MMS send or retrieve session uses WAP.
uint8_t MmsSessionInUse() {
  const unsigned send = mms_hooks.send_sessions != nullptr ? mms_hooks.send_sessions() : 0;
  const unsigned retrieve = mms_hooks.retrieve_sessions != nullptr ? mms_hooks.retrieve_sessions() : 0;
  return send + retrieve > 0 ? 1 : 0;
}

// The lists handed to the menus.
char list_texts[eep::kWapBookmarkCount][kListText];
// Static storage, because menu_list keeps pointers to the items and the items to their texts after
// the build function has returned. Profiles and bookmarks share these arrays, so building one list
// overwrites the other; there must be room for at least kProfiles entries.
LkMenuListItem list_items[eep::kWapBookmarkCount];
LkMenuList menu_list;
LkMenuListItem push_items[kPushSlots];

// The profile index in the first byte of the first profile block. A block that cannot be read or
// an index of 5 or more gives profile 0, so the result can be used as an index without a further
// check.
uint8_t Selector() {
  const uint8_t* p0 = hfd2_30ReadBlockNameInRamImage(eep::kWapFirstProfileBlock);
  return p0 && p0[0] < kProfiles ? p0[0] : 0;
}

// An item that cannot be read becomes an empty string, so callers need no null test.
std::string Item(uint8_t item, uint8_t index) {
  const char* v = wap1_0ReadEeprom(item, index);
  return v ? v : "";
}
uint8_t ItemByte(uint8_t item, uint8_t index) {
  const char* v = wap1_0ReadEeprom(item, index);
  return v ? static_cast<uint8_t>(v[0]) : 0;
}
void SetItem(uint8_t item, uint8_t index, const std::string& text, uint8_t flag = 0) {
  wap1_1WriteEeprom(item, index, reinterpret_cast<const uint8_t*>(text.c_str()), flag);
}
// The write call takes no length, so the value goes out as a one-character text with a zero byte
// behind it.
void SetItemByte(uint8_t item, uint8_t index, uint8_t value, uint8_t flag = 0) {
  const uint8_t data[2] = {value, 0};
  wap1_1WriteEeprom(item, index, data, flag);
}

// Cuts by bytes and always terminates: a size of 32 keeps at most 31 bytes. The size must be at
// least 1, since size - 1 is unsigned.
void CopyText(char* out, size_t size, const std::string& text) {
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// A null block, as from a failed allocation, sends nothing, so callers may pass the result of
// RtkGetMemory straight in.
void SendToWctr(RtkMessageId id, void* block) {
  if (block) Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_WCTR), id, block);
}
void SendEmpty(RtkMessageId id) { SendToWctr(id, RtkGetMemory(sizeof(RtkMessage))); }
// The two parameters are bytes 8 and 9 of a 12-byte message. The four bytes behind the header are
// cleared first, so the unused ones go out as zero.
void SendBytes(RtkMessageId id, uint8_t b8, uint8_t b9) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(12));
  if (!m) return;
  std::memset(m + sizeof(RtkMessage), 0, 4);
  m[8] = b8;
  m[9] = b9;
  SendToWctr(id, m);
}

// A start request with a URL: refused (false) when it is longer than the
// start mode takes.
bool SendStart(uint8_t mode, const char* url) {
  const size_t n = url ? std::strlen(url) : 0;
  // Mode 6, used for a push address, has a limit of its own; the other modes share the limit of
  // mode 5.
  const size_t limit = mode == 6 ? kWctrStartUrlMax6 : kWctrStartUrlMax5;
  if (url && n > limit) {
    upv2_0SpvTrace("wap0_1bs: URL of %zu characters refused for start mode %u", n, static_cast<unsigned>(mode));
    return false;
  }
  // Room for the fixed part, the URL, its terminator and two more bytes. All of it behind the
  // header is cleared below, which supplies the terminator, so only the n characters are copied.
  const size_t size = offsetof(WctrActivateReq, url) + n + 1 + 2;
  auto* m = static_cast<uint8_t*>(RtkGetMemory(static_cast<uint16_t>(size)));
  if (!m) return false;
  std::memset(m + sizeof(RtkMessage), 0, size - sizeof(RtkMessage));
  m[offsetof(WctrActivateReq, mode)] = mode;
  if (url) std::memcpy(m + offsetof(WctrActivateReq, url), url, n);
  SendToWctr(MAPI_WCTR_ACTIVATE_HSER_REQ, m);
  return true;
}

std::string NormalisedCopy(const std::string& url) {
  std::string copy = url;
  wap_ProtocolStrToSmall(&copy);
  return copy;
}

// The bare prefix counts as no address, because Task2 stores exactly that when the user empties an
// address field.
bool EmptyUrl(const std::string& url) { return url.empty() || url == kWapHttp; }

// Turns an activation kind of the menu into a start mode: 7, 8, 10 and 12 give modes 1, 2, 0 and 3
// without an address; 9, 11 and 13 send an address in mode 5, and 14 sends one in mode 6.
// direct_object is cleared first, so a value from an earlier start does not survive into a kind
// that does not test its address.
void Activate(uint16_t kind) {
  wcr_SetState(0x0203, 0);
  g.direct_object = 0;
  switch (kind) {
    case 7: SendStart(1, nullptr); break;
    case 8: SendStart(2, ""); break;
    case 9: {
      const std::string url = Item(TPW_BOOKMARK_URL, g.bookmark);
      // Only the test sees the normalised copy; the request carries the bookmark as it is stored.
      g.direct_object = wap_IsDirectObject(NormalisedCopy(url)) ? 1 : 0;
      SendStart(5, url.c_str());
      break;
    }
    case 10: SendStart(0, nullptr); break;
    case 11: SendStart(5, g.navigation_url); break;
    case 12: SendStart(3, nullptr); break;
    case 13: {
      // The SMS call-back URL is not kept by this handset's SMS module.
      std::string url = "";
      wap_ProtocolStrToSmall(&url, sizeof g.navigation_url - 1);
      CopyText(g.navigation_url, sizeof g.navigation_url, url);
      SendStart(5, g.navigation_url);
      break;
    }
    case 14: {
      std::string url = g.current_push_url;
      // The normalised address is written back, so the test and the request below use the same
      // text.
      if (wap_ProtocolStrToSmall(&url)) CopyText(g.current_push_url, sizeof g.current_push_url, url);
      g.direct_object = wap_IsDirectObject(g.current_push_url) ? 1 : 0;
      SendStart(6, g.current_push_url);
      break;
    }
    default: din3_0GeneralDefense(DIN3_BLOCKING, kDefActivationKind); break;
  }
}

// With selection set, the profile stored as selected is ticked and passed as the list's index;
// otherwise nothing is ticked and the index comes from Selector(). A profile without a name is
// shown by its number counted from 1, so index 0 reads "Profile 1".
void BuildProfileList(bool selection) {
  const uint8_t ticked = ItemByte(TPW_SELECTED_PROFILE, 0);
  for (uint8_t p = 0; p < kProfiles; ++p) {
    const std::string name = Item(TPW_PROFILE_NAME, p);
    if (name.empty()) {
      std::snprintf(list_texts[p], kListText, "%s %d", "Profile", p + 1);
    } else {
      CopyText(list_texts[p], kListText, name);
    }
    list_items[p] = {static_cast<uint8_t>(selection && p == ticked ? 1 : 0), list_texts[p]};
  }
  menu_list = {kProfiles, static_cast<uint16_t>(selection ? ticked : Selector()), list_items};
  lk3_9WritePointer(&menu_list);
}

// Each entry shows the title, or failing that the first 20 characters of the address, or "Empty"
// when the address is missing or only the prefix. The index of the entry is the bookmark number,
// so empty bookmarks must stay in the list.
void BuildBookmarkList() {
  for (uint8_t b = 0; b < eep::kWapBookmarkCount; ++b) {
    const std::string title = Item(TPW_BOOKMARK_TITLE, b);
    const std::string url = Item(TPW_BOOKMARK_URL, b);
    if (!title.empty()) {
      CopyText(list_texts[b], kListText, title);
    } else if (!EmptyUrl(url)) {
      CopyText(list_texts[b], kBookmarkTitleChars + 1, url);
    } else {
      CopyText(list_texts[b], kListText, "Empty");
    }
    list_items[b] = {0, list_texts[b]};
  }
  menu_list = {eep::kWapBookmarkCount, 0, list_items};
  lk3_9WritePointer(&menu_list);
}

// The entry last chosen in a list screen.
uint8_t ListSelection() {
  // Values from 255 up all become 0xFF. A plain cast would turn 256 into 0, which is a valid
  // entry.
  const uint16_t n = GetSelectedIndex();
  return n < 0xFF ? static_cast<uint8_t>(n) : 0xFF;
}

uint16_t InactivityMinutes() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_INACTIVITY_TIMEOUT);
  uint16_t v = 0;
  // Copied byte by byte, since the block is a byte array with no promise of alignment. An
  // unreadable block gives 0.
  if (b) std::memcpy(&v, b, sizeof v);
  return v;
}

void WriteEditBuffer(const std::string& text) {
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer(text.c_str());
}

std::string EditText() {
  const char* t = lk3_3ReadEditBuffer();
  return t ? t : "";
}

// Keeps an item's distance from the start of its set and applies it to the set qos_set chooses. An
// att3 of TPW_QOS_FIRST + 2 therefore gives either itself or TPW_QOS_MIN_FIRST + 2.
uint8_t QosItem(uint16_t att3) {
  const uint8_t offset = static_cast<uint8_t>(att3 - TPW_QOS_FIRST);
  return static_cast<uint8_t>((g.qos_set ? TPW_QOS_MIN_FIRST : TPW_QOS_FIRST) + offset);
}

// Stores a value given by the menu record: att3 says what is set, and for many cases is also the
// number of the stored item, while att4 is the value. An unknown att3 goes to the general defence.
void Task1(uint16_t att3, uint16_t att4) {
  switch (att3) {
    case 2: g.profile = 0; break;
    // A selection outside the list, 0xFF included, falls back to entry 0, so the chosen index
    // stays usable for item reads.
    case 3: g.bookmark = ListSelection() < eep::kWapBookmarkCount ? ListSelection() : 0; break;
    case 4: g.profile = ListSelection() < kProfiles ? ListSelection() : 0; break;
    case 8:
      SetItemByte(TPW_LINE_TYPE, g.profile, static_cast<uint8_t>(att4));
      break;
    case 11: wcr_SetState(att4, 1); break;
    case 16: SetItemByte(TPW_PROFILE_OPTION, g.profile, static_cast<uint8_t>(att4)); break;
    case 17: g.qos_set = att4 ? 1 : 0; break;
    case 24: case 25: case 26: case 27: case 28:
      // The item number stays that of the first set here; the choice of set travels in the flag,
      // unlike in QosItem, which changes the number for reading.
      SetItemByte(static_cast<uint8_t>(att3), 0, static_cast<uint8_t>(att4), g.qos_set);
      break;
    case 37:
      // Set to 1 when the bookmark has no address yet or when mms_cut_url holds one; condition 33
      // returns it.
      g.take_current_page = EmptyUrl(Item(TPW_BOOKMARK_URL, g.bookmark)) || std::strstr(g.mms_cut_url, kWapHttp) ? 1 : 0;
      break;
    case 38: case 39: case 40: break;
    case 41: SetItemByte(TPW_WAP_PUSH_MESSAGE, 0, static_cast<uint8_t>(att4)); break;
    case 47: g.push_in_suspended = 1; break;
    case 48: g.push_in_suspended = 0; break;
    case 52: g.connection_time = 0; break;
    case 53: break;
    default: din3_0GeneralDefense(DIN3_BLOCKING, kDefOperand); break;
  }
}

// Stores what the user typed. The edit buffer is the source, and g.bookmark or g.profile gives the
// index, so the choosing task has to come before it.
void Task2(uint16_t att3) {
  std::string text = EditText();
  switch (att3) {
    case 0: SetItem(TPW_BOOKMARK_TITLE, g.bookmark, text); break;
    case 1:
      // Emptied on saving, so that Task3 next shows the stored bookmark and not the cut address
      // again.
      g.mms_cut_url[0] = '\0';
      SetItem(TPW_BOOKMARK_URL, g.bookmark, text.empty() ? kWapHttp : text);
      break;
    case 4: SetItem(TPW_HOMEPAGE_URL, g.profile, text.empty() ? kWapHttp : text); break;
    case 5: case 7: case 9: case 10: case 18: case 20: case 21: case 22: case 34:
      SetItem(static_cast<uint8_t>(att3), g.profile, text);
      break;
    case 6: case 19: SetItem(static_cast<uint8_t>(att3), g.profile, text.empty() ? "0.0.0.0" : text); break;
    case 12:
      // An address that does not fit with its terminator is refused as a whole; a cut one would
      // lead to another page. The earlier address stays.
      if (text.size() >= sizeof g.navigation_url) {
        upv2_0SpvTrace("wap0_5task: URL of %zu characters refused", text.size());
      } else {
        CopyText(g.navigation_url, sizeof g.navigation_url, text);
      }
      break;
    case 42: SetItem(TPW_PUSH_SMSC_NUMBER, 0, text); break;
    default: din3_0GeneralDefense(DIN3_BLOCKING, kDefOperand); break;
  }
}

// The counterpart of Task2: loads the edit buffer from the stored item before the user edits it,
// with the same item numbers and indices.
void Task3(uint16_t att3) {
  switch (att3) {
    case 0: WriteEditBuffer(Item(TPW_BOOKMARK_TITLE, g.bookmark)); break;
    case 1:
      // A cut address that contains the prefix takes precedence over the stored bookmark.
      WriteEditBuffer(std::strstr(g.mms_cut_url, kWapHttp) ? std::string(g.mms_cut_url) : Item(TPW_BOOKMARK_URL, g.bookmark));
      break;
    case 4: case 5: case 6: case 7: case 9: case 10: case 18: case 19: case 20: case 21: case 22: case 34:
      WriteEditBuffer(Item(static_cast<uint8_t>(att3), g.profile));
      break;
    case 12:
      // Each new entry starts from the bare prefix, so the address typed before is dropped here,
      // not when the new one is saved.
      CopyText(g.navigation_url, sizeof g.navigation_url, kWapHttp);
      WriteEditBuffer(g.navigation_url);
      break;
    case 13: {
      // The dial string of the page's number under the dialling rules; a
      // number no rule can read stays as the page gave it.
      char dial[kWapDialStringBuffer];
      const int n = CallMgr_FixUpDialStr(dial, sizeof dial, g.call_number, 0);
      WriteEditBuffer(n > 0 ? dial : g.call_number);
      break;
    }
    case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 31: case 32: case 33:
      // These items hold a binary byte, which is shown as decimal text: a byte of 12 appears as
      // "12".
      WriteEditBuffer(std::to_string(ItemByte(static_cast<uint8_t>(att3), 0)));
      break;
    case 42: WriteEditBuffer(wap_GetItem42Text()); break;
    default: din3_0GeneralDefense(DIN3_BLOCKING, kDefOperand); break;
  }
}

// Tasks 4 and 5 call this with 0 to end and 1 to start the delivery of key information to the MMI.
void SubscribeKeyInfo(uint8_t subscribe) {
  const RapSubscription key[] = {{APPI_EDP_KEY_INFO_IND, subscribe}};
  rap1_3RegisterForMsg(RAP_APP_MMI, 0, key, 1, RAP_LIST);
}

// The push inbox list: unread or read icon, the URL.
void BuildPushList() {
  PushListItem items[kPushSlots];
  const uint8_t n = wap_15GetTotalNumPushMsgInbox();
  wap_07CreatePushMsgList(items, n);
  // The local array ends with this function, so icons and URL pointers are moved to push_items.
  // The URL texts are not copied and must stay in place while the menu is shown. The count must
  // not exceed kPushSlots, the size of both arrays.
  for (uint8_t i = 0; i < n; ++i) push_items[i] = {items[i].icon, items[i].url};
  menu_list = {n, 0, push_items};
  lk3_9WritePointer(&menu_list);
}

// The push a task names: att3 44 (',') the viewed one, else the selected.
constexpr uint16_t kPushTheViewed = 44, kPushTheNewest = 44, kPushPrevious = 45;
// The value 44 means the viewed push here but the newest one in ViewPush, so the same operand can
// name different pushes in different tasks.
uint16_t PushSlotOf(uint16_t which) {
  return which == kPushTheViewed ? g.push_viewed : wap_13GetAbsPosbyMenuId(g.push_selected);
}

// Moves round the list in a circle; any direction but 45 means forward. With 3 pushes, going back
// from 0 gives 2 and going on from 2 gives 0. A selection left too high by deletions, such as 7,
// lands on 2 going back or on 0 going on.
void MovePushSelection(uint16_t direction) {
  const uint8_t n = wap_15GetTotalNumPushMsgInbox();
  if (n == 0) {
    g.push_selected = 0;
    return;
  }
  if (direction == kPushPrevious) {
    g.push_selected = static_cast<uint16_t>(g.push_selected == 0 || g.push_selected >= n ? n - 1 : g.push_selected - 1);
  } else {
    g.push_selected = static_cast<uint16_t>(g.push_selected + 1 >= n ? 0 : g.push_selected + 1);
  }
}

void ViewPush(uint16_t which) {
  uint16_t slot = wap_13GetAbsPosbyMenuId(g.push_selected);
  if (which == kPushTheNewest) slot = gv_theLatestMsgAbsPos;
  // Kept as a slot, so that later tasks still name this push after the selection has moved.
  g.push_viewed = slot;
  static uint8_t record[kPushRecordBytes];
  std::memset(record, 0, sizeof record);
  // The range test keeps kPushNoSlot away from the read. After a failed read the record is cleared
  // again, so the view shows an empty push and not parts of one.
  if (slot >= kPushSlots || wap_04ReadWapPushMsg(record, slot) == 0) std::memset(record, 0, sizeof record);
  wap_MakePushViewText(record, g.push_view, sizeof g.push_view, g.push_date, g.push_time);
  static_assert(sizeof gv_SmsViewHeaderDate == kPushDateTimeBytes && sizeof gv_SmsViewHeaderTime == kPushDateTimeBytes);
  // The header draws from these globals, so they have to be filled before the call.
  std::memcpy(gv_SmsViewHeaderDate, g.push_date, kPushDateTimeBytes);
  std::memcpy(gv_SmsViewHeaderTime, g.push_time, kPushDateTimeBytes);
  sms_DrawMessageViewHeader(kPushViewIcon);
  const char* url = reinterpret_cast<const char*>(record + kPushUrlAt);
  // The URL field has a fixed size and may fill it without a terminator, so the search for the end
  // stops after 292 bytes.
  CopyText(g.current_push_url, sizeof g.current_push_url, std::string(url, strnlen(url, kPushUrlMax)));
  WriteEditBuffer(g.push_view);
}

// Deletes a push and keeps gv_theLatestMsgAbsPos on a valid one. If the newest push goes, the
// first other unread push in menu order takes its place; if there is none, gv_bDeletePopupWapPush
// stays 1 for condition 48 to report.
void DeletePush(uint16_t which) {
  const uint16_t slot = PushSlotOf(which);
  const uint16_t index = wap_GetMenuIdByAbsPos(slot);
  if (index == kPushNoSlot) return;
  if (slot == gv_theLatestMsgAbsPos) {
    gv_bDeletePopupWapPush = 1;
    const PushMenuEntry* menu = wap_PushMenuTable();
    for (uint16_t i = 0; i < wap_15GetTotalNumPushMsgInbox(); ++i) {
      if (i != index && wap_PushStatusTable()[menu[i].slot].status == kPushUnread) {
        gv_theLatestMsgAbsPos = menu[i].slot;
        gv_bDeletePopupWapPush = 0;
        break;
      }
    }
  }
  // Saved across the deletion and written back after a successful one, so the choice made above
  // holds. When no replacement was found, newest still equals the deleted slot and is not written
  // back.
  const uint16_t newest = gv_theLatestMsgAbsPos;
  if (wap_08DeleteWapPushMsg(index) == 1 && newest != slot) gv_theLatestMsgAbsPos = newest;
}

// Prepares the disconnection text. On a CSD bearer it adds the connection time, or the ISP number
// when the time is 0, and an MMS transaction replaces the whole text with "Network fail". The time
// is cleared at the end, so it is shown once.
void Task15() {
  if (wnt3_29WhichBearerIsStartedAsCSD()) {
    std::string text = "WAP disconnected\n";
    text += g.connection_time ? std::to_string(g.connection_time) : Item(TPW_ISP_NUMBER, gv_ProxySelected);
    if (gv_MmsScreenState == kMmsTransactionState) text = "Network fail";
    WriteEditBuffer(text);
  } else {
    WriteEditBuffer("WAP disconnected");
  }
  g.connection_time = 0;
}

}  // namespace

uint8_t wap_ProfileNumber() { return g.profile; }
const char* wap_NavigationUrl() { return g.navigation_url; }
bool wap_DirectObject() { return g.direct_object != 0; }
uint8_t wap_LastCause() { return g.last_cause; }
const char* wap_CallNumber() { return g.call_number; }

// Gives the address for ways 3 (bookmark) and 5 (typed address); 1, 2 and 4 give null, and a value
// outside 1 to 5 is also reset to 0. A bookmark's address lives in the static string and is valid
// until the next such call on the same thread.
const char* wap_IsConnectedByWhich() {
  static thread_local std::string url;
  if (g.how_connected < 1 || g.how_connected > 5) {
    g.how_connected = 0;
    return nullptr;
  }
  if (g.how_connected == 3) {
    url = Item(TPW_BOOKMARK_URL, g.bookmark);
    return url.c_str();
  }
  if (g.how_connected == 5) return g.navigation_url;
  return nullptr;
}

void wap_InstallMmsHooks(const WapMmsHooks& hooks) { mms_hooks = hooks; }

void wap0_0init() {
  wcr_SetState(1, 0);
  // Clears all fields, so the defaults that are not zero have to be set after this line.
  g = Module{};
  CopyText(g.navigation_url, sizeof g.navigation_url, kWapHttp);
  g.item23 = 1;
  g.qos_set = 1;
  gv_ProxySelected = Selector();
  g.profile = gv_ProxySelected;
  wui_init();
  wap_InstallScreenServices();
  WuiMmiHooks hooks;
  hooks.draw_indicator_bar = [] { gs_lk_IndicatorServices.lk_DrawIndicatorBar(1, 1); };
  hooks.set_context_key_flags = [] { lk_SetContextKeyFlags(1, 1); };
  wui_InstallMmiHooks(hooks);
  wap_InstallWaitScreen();
  WuiKeyServices keys;
  keys.key_tone = generate_key_tone;
  keys.back_light = lk4_BackLight;
  keys.flip_flag = [] { return Flip_On_Off_Flag; };
  wui_SetKeyServices(keys);
}

// Carries out an operation of the menu. The number in v_attrib2 is also the index into the reply
// table in wap_BindModule, so a new operation needs an entry in both places.
void wap0_1bs(const MccRecord* r) {
  switch (r->v_attrib2) {
    case 0:
      g.profile = Selector();
      SendEmpty(MAPI_WCTR_INIT_HSER_REQ);
      break;
    case 1: Activate(r->v_attrib3); break;
    case 2:
      SendEmpty(MAPI_WCTR_SUSPEND_HSER_REQ);
      wcr_SetState(0x0100, 0);
      break;
    case 3:
      SendEmpty(MAPI_WCTR_REACTIVATE_ASER_REQ);
      // Sets the same state value as a successful activation does in wap0_2rp.
      wcr_SetState(0x0200, 0);
      break;
    case 4:
      SendBytes(MAPI_WCTR_DEACTIVATE_HSER_REQ, static_cast<uint8_t>(r->v_attrib3), static_cast<uint8_t>(wcr_StateAux()));
      // Ends the suspended-push condition together with the session, so condition 47 no longer
      // holds.
      g.push_in_suspended = 0;
      break;
    case 5: SendEmpty(MAPI_WCTR_TERMINATE_HSER_REQ); break;
    case 6:
      gv_ProxySelected = Selector();
      SendBytes(MAPI_WCTR_CHANGED_PARAMETER_ASER_REQ, static_cast<uint8_t>(r->v_attrib3), 0);
      break;
    case 7: SendBytes(MAPI_WCTR_CHGE_BEARER_FOR_GPRS_PREF_HSER_REQ, static_cast<uint8_t>(r->v_attrib3), 0); break;
    case 8: SendEmpty(MAPI_WCTR_CONNECT_AGAIN_FOR_GPRS_PREF_ASER_REQ); break;
    case 9:
      if (gv_MmsScreenState == kMmsTransactionState) break;  // the MMS transaction's own cancel
      SendBytes(MAPI_WCTR_2ND_WAPDEACTIV_HSER_REQ, 0, static_cast<uint8_t>(wcr_StateAux()));
      break;
    case 10:
      // Takes the profile stored as selected, where operation 6 takes the one from the first
      // profile block.
      gv_ProxySelected = ItemByte(TPW_SELECTED_PROFILE, 0);
      wnt1_2SemChgeParamInd();
      break;
    default: din3_0GeneralDefense(DIN3_BLOCKING, kDefBsOperation); break;
  }
}

// Handles the replies to operations 1 and 4, the two that change state here. A failed activation
// keeps its cause for condition 4; a deactivation gets the same treatment whatever the kind of
// reply.
void wap0_2rp(RtkMessage* reply, uint8_t kind, const MccRecord* r) {
  if (r->v_attrib2 == 1) {
    if (kind == kKindError) {
      // The cause is the first byte behind the 8-byte header, and 0 when the reply is missing or
      // has no parameters.
      g.activation_cause = reply && reply->length > 8 ? RtkParams(reply)[0] : 0;
      wcr_SetState(0x0100, 0);
      wcr_SetState(0x0005, 10);
    } else {
      wcr_SetState(0x0002, 0);
      wcr_SetState(0x0200, 0);
    }
  } else if (r->v_attrib2 == 4) {
    wcr_SetState(0x0100, 0);
    wcr_SetState(0x0005, 0);
  }
}

void wap0_3ip(RtkMessage* m, const MccRecord* r) {
  if (!m) return;
  if (r->v_attrib2 == 1) {
    g.last_cause = kCauseWmlCall;
    // The number need not be terminated, so its length is limited by the message: one of 20 bytes
    // leaves at most 12 characters.
    const size_t room = m->length > 8 ? m->length - 8 : 0;
    const char* number = reinterpret_cast<const char*>(RtkParams(m));
    CopyText(g.call_number, sizeof g.call_number, std::string(number, strnlen(number, room)));
  } else if (r->v_attrib2 == 2) {
    g.last_cause = m->length > 8 ? RtkParams(m)[0] : 0;
    wcr_SetState(0x0004, 1);
  } else if (r->v_attrib2 == 3) {
    // The whole message goes in, header included, because the offsets of a push record count from
    // the start of the message.
    wap_ReceivePush(reinterpret_cast<uint8_t*>(m), m->length);
  }
}

// Answers a condition with 1 or 0. Not all of them only look: 6 and 22 refresh a copy in g, 31 and
// 32 change the MMS state, and 48 clears its flag, so testing one twice can give two answers.
uint8_t wap0_4if(RtkMessage*, const MccRecord* r) {
  const uint16_t att3 = r->v_attrib3;
  const uint16_t state = wcr_State();
  switch (r->v_attrib2) {
    case 0: return static_cast<uint8_t>(wpi_IsState(att3));
    case 1: return wpi_IsState(att3) == 0;
    // The operand states which answer is wanted: with att3 of 0 the condition holds when the
    // address is still the bare prefix. Conditions 5 and 11 use att3 in the same way.
    case 2: return (Item(TPW_HOMEPAGE_URL, 0) != kWapHttp) == (att3 != 0);
    case 3: return ItemByte(TPW_LINE_TYPE, g.profile) == att3;
    case 4: return g.activation_cause == att3;
    case 5: return wap_IsDottedAddress(lk3_3ReadEditBuffer()) == (att3 != 0);
    case 6: g.item14 = ItemByte(TPW_OPTION_14, 0); return g.item14 == att3;
    case 7: return ItemByte(TPW_PROFILE_OPTION, g.profile) == att3;
    case 8: {
      const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_DATA_CHARACTER_SET);
      uint16_t v = 0;
      if (b) std::memcpy(&v, b, sizeof v);
      return v == att3;
    }
    case 9: {
      const std::string url = NormalisedCopy(g.navigation_url);
      return url.empty() || url == kWapHttp || url == kWapHttps;
    }
    case 10: return EmptyUrl(Item(TPW_BOOKMARK_URL, g.bookmark));
    case 11: {
      // The shift binds before the mask. State 0x0204 gives 2 and 4 and counts as on; 0x0104 gives
      // 1 and 4 and does not.
      const bool on = (state >> 8 & 0x0F) == 2 && ((state & 0x0F) == 2 || (state & 0x0F) == 4);
      return on == (att3 != 0);
    }
    case 12: case 13: case 14: case 15: case 16:
      // Conditions 12 to 16 stand for items 24 to 28, hence the 12 added; QosItem then picks the
      // set.
      return ItemByte(QosItem(static_cast<uint16_t>(r->v_attrib2 + 12)), 0) == att3;
    case 22: g.item23 = ItemByte(TPW_CONNECTION_MODE, g.profile); return g.item23 == att3;
    case 23: return ItemByte(TPW_SELECTED_PROFILE, 0) == att3;
    case 24: return (g.last_cause == 6 || g.last_cause == 8) && g.connection_time != 0;
    case 31: return MmsTakenByCall();
    case 32: return MmsTransactionOn();
    case 33: return g.take_current_page;
    case 36: case 38: return g.goto_pending == 1;
    case 37: return g.bookmark_pending == 1;
    case 39: return 0;
    case 40: return ItemByte(TPW_SELECTED_PROFILE, 0) == g.profile && (state & 0x0F) == 5;
    case 41: return ItemByte(TPW_WAP_PUSH_MESSAGE, 0) == att3;
    case 42: return MmsSessionInUse();
    case 46: return g.push_pending == 1;
    // A waiting go-to or bookmark comes before a push that arrived in the suspended state.
    case 47: return g.push_in_suspended == 1 && !g.goto_pending && !g.bookmark_pending;
    case 45: return wap_15GetTotalNumPushMsgInbox() == att3;
    case 48: {
      // Read and cleared in one step, so the deletion is reported once.
      const uint8_t was = gv_bDeletePopupWapPush;
      gv_bDeletePopupWapPush = 0;
      return was == 1;
    }
    case 50: return g.profile == 0;
    case 52: return g.mms_cut_url[0] != '\0';
    case 53: case 54: return 1;
    case 55: {
      const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_DATA_USER_FEATURES);
      return ((b && (b[0] & eep::kWapShowImagesBit)) ? 1 : 0) == att3;
    }
    case 56: return g.browser_hidden == att3;
    default: din3_0GeneralDefense(DIN3_BLOCKING, kDefCondition); return 0;
  }
}

void wap0_5task(const MccRecord* r) {
  const uint16_t att3 = r->v_attrib3, att4 = r->v_attrib4;
  switch (r->v_attrib2) {
    case 1: Task1(att3, att4); break;
    case 2: Task2(att3); break;
    case 3: Task3(att3); break;
    case 4: SubscribeKeyInfo(0); break;
    case 5: SubscribeKeyInfo(1); break;
    case 6: SetItemByte(static_cast<uint8_t>(att3), 0, static_cast<uint8_t>(att4)); g.item14 = static_cast<uint8_t>(att4); break;
    case 7: {
      uint8_t b[2];
      // Stored in the handset's own byte order, which condition 8 reads back in the same way.
      std::memcpy(b, &att4, 2);
      hfd2_31SaveBlockNameInRamImage(blk::HEE_WAP_DATA_CHARACTER_SET, b);
      break;
    }
    case 8:
      SetItemByte(static_cast<uint8_t>(att3), g.profile, static_cast<uint8_t>(att4));
      g.item23 = static_cast<uint8_t>(att4);
      break;
    case 10: SetItemByte(static_cast<uint8_t>(att3), g.bookmark, 0); break;
    case 11: SetItemByte(static_cast<uint8_t>(att3), g.profile, ListSelection()); break;
    case 13:
      if (att3 == 0) {
        BuildBookmarkList();
      } else if (att3 == 1 || att3 == 2) {
        BuildProfileList(att3 == 2);
      } else if (att3 == 5) {
        BuildPushList();
      } else {
        // An unknown list kind gets an empty list, so the menu does not show the entries of an
        // earlier one.
        menu_list = {0, 0, list_items};
        lk3_9WritePointer(&menu_list);
      }
      gp_CurMenuList = &menu_list;
      break;
    case 14: break;
    case 15: Task15(); break;
    case 16: g.connection_time = 0; break;
    // Counts the runs of this task; task 19 copies the count to connection_time, which condition
    // 24 and Task15 use.
    case 17: ++g.connection_ticks; break;
    case 19: g.connection_time = g.connection_ticks; break;
    case 33:
      wui_GotoURL(g.navigation_url);
      g.goto_pending = 0;
      break;
    case 34: break;
    case 35: g.goto_pending = 1; break;
    case 36: g.bookmark_pending = 1; break;
    case 37:
      wui_GotoURL(Item(TPW_BOOKMARK_URL, g.bookmark).c_str());
      g.bookmark_pending = 0;
      break;
    case 39: g.how_connected = static_cast<uint8_t>(att3); break;
    case 40:
      if (wnt_ConnectionMode(Selector()) == eep::kWapModeGprsPreferred) gv_bGprsError = 0;
      break;
    case 43: {
      g.profile = 0;
      break;
    }
    case 47: wap_20SortMenuTable(); break;
    case 48: g.push_selected = ListSelection(); break;
    case 49: MovePushSelection(att3); break;
    case 50: ViewPush(att3); break;
    case 51: {
      const uint16_t slot = PushSlotOf(att3);
      // The range test has to come first, since kPushNoSlot would index far outside the status
      // table. A push that is not unread is left alone.
      if (slot < kPushSlots && wap_PushStatusTable()[slot].status == kPushUnread) wap_14ChangeStatus(slot);
      break;
    }
    case 52: DeletePush(att3); break;
    case 53: wap_10DeleteAllWapPush(); break;
    case 54: g.push_pending = 1; break;
    case 55:
      // The viewed push's address inside a running session: the go-to of
      // the kit's key layer takes it; outside one, activation kind 14.
      upv2_0SpvTrace("wap0_5task: push address %zu bytes", std::strlen(g.current_push_url));
      g.push_pending = 0;
      break;
    case 56: std::memset(g.mms_cut_url, 0, sizeof g.mms_cut_url); break;
    case 59: {
      const uint8_t* b = hfd2_30ReadBlockNameInRamImage(blk::HEE_WAP_DATA_USER_FEATURES);
      if (!b) break;
      uint8_t o[4];
      // Works on a copy of the four bytes and saves them whole, so the other feature bits keep
      // their values.
      std::memcpy(o, b, sizeof o);
      o[0] = static_cast<uint8_t>(att3 ? o[0] | eep::kWapShowImagesBit : o[0] & ~eep::kWapShowImagesBit);
      hfd2_31SaveBlockNameInRamImage(blk::HEE_WAP_DATA_USER_FEATURES, o);
      break;
    }
    case 61: {
      const std::string text = EditText();
      char* end = nullptr;
      const unsigned long v = std::strtoul(text.c_str(), &end, 10);
      // Refuses empty text, anything behind the digits and values that do not fit 16 bits: "15" is
      // stored, "15m" and "70000" are not. The test for empty text is needed because strtoul gives
      // 0 for it with end at the terminator.
      if (text.empty() || *end != '\0' || v > kMinutesMax) {
        upv2_0SpvTrace("wap0_5task: inactivity time-out text refused");
        break;
      }
      const uint16_t minutes = static_cast<uint16_t>(v);
      uint8_t b[2];
      std::memcpy(b, &minutes, 2);
      hfd2_31SaveBlockNameInRamImage(blk::HEE_WAP_INACTIVITY_TIMEOUT, b);
      break;
    }
    case 62: WriteEditBuffer(std::to_string(InactivityMinutes())); break;
    case 63:
      // Three holders of the flag are kept in step: g for condition 56, the browser process and
      // the screen. For the process only the value 1 means hidden.
      g.browser_hidden = att3;
      wctr_SetBrowserHidden(att3 == 1);
      wui_SetBrowserHidden(static_cast<uint8_t>(att3));
      break;
    case 66: wctr_StartInactivity(); break;
    default: din3_0GeneralDefense(DIN3_BLOCKING, kDefTask); break;
  }
}

void wap_BindModule() {
  // One pair of confirmation and error message for each operation of wap0_1bs, in the order of
  // their numbers. Operations 3, 6, 8 and 10 have no reply and keep a zero pair as a placeholder;
  // without it the later pairs would belong to the wrong operations.
  static constexpr MmiReplyPair kReplies[] = {
      {MAPI_WCTR_INIT_HSER_CNF, 0},
      {MAPI_WCTR_ACTIVATE_HSER_CNF, MAPI_WCTR_ACTIVATE_HSER_ERR},
      {MAPI_WCTR_SUSPEND_HSER_CNF, 0},
      {0, 0},
      {MAPI_WCTR_DEACTIVATE_HSER_CNF, 0},
      {MAPI_WCTR_TERMINATE_HSER_CNF, 0},
      {0, 0},
      {MAPI_WCTR_CHGE_BEARER_FOR_GPRS_PREF_HSER_CNF, 0},
      {0, 0},
      {MAPI_WCTR_2ND_WAPDEACTIV_HSER_CNF, 0},
      {0, 0},
  };
  lk_BindMmiModuleInit("wap0_0init", wap0_0init);
  lk_BindMmiModule(LK_MOD_WAP, MmiModuleEntry{wap0_1bs, wap0_2rp, wap0_3ip, wap0_4if, wap0_5task,
                                              MmiReplyTable{kReplies, static_cast<uint16_t>(std::size(kReplies))}});
}

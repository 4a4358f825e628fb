// The toolkit module: every indication the SIM toolkit process sends the
// MMI answered with the layout its answer handlers read, the card's menu
// (SET UP MENU's alpha and items) kept until REMOVE MENU, the idle mode
// text kept, and a menu item's selection sent to the toolkit.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/stk/stk.h"
#include "handset_app/PROT/spv/stk/stk_record.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/mmiapps/mmi_apps.h"
#include "handset_app/trace/trace.h"

namespace {

StkMmiMenu g_menu{};
StkMmiIdleText g_idle{};
StkMmiScreen g_screen{};

// A handset text (ended by 0 or 0xFF, at most `n` bytes) as a zero-ended
// text of printable characters within `size` bytes.
void TextOf(const uint8_t* text, size_t n, char* out, size_t size) {
  size_t k = 0;
  for (size_t i = 0; i < n && text[i] != 0 && text[i] != 0xFF && k + 1 < size; ++i)
    out[k++] = text[i] >= 0x20 && text[i] < 0x7F ? static_cast<char>(text[i]) : '?';
  out[k] = '\0';
}

uint8_t ByteOf(const RtkMessage* m, size_t n) {
  size_t size = 0;
  if (m == nullptr || !RtkIsLiveBlock(m, &size) || n >= size || n >= m->length) return 0;
  return reinterpret_cast<const uint8_t*>(m)[n];
}

// `n` bytes from byte `at` of the message, zeros past its end.
void CopyFrom(const RtkMessage* m, size_t at, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = ByteOf(m, at + i);
}

// An answer of `size` bytes to the toolkit, parameters zero; null when no
// block is free.
uint8_t* NewAnswer(uint16_t size, RtkMessage** block) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  *block = m;
  if (m == nullptr) return nullptr;
  std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  return reinterpret_cast<uint8_t*>(m);
}

void Send(RtkMessageId id, RtkMessage* m) {
  if (m != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_STK), id, m);
}

// The icon status the answers carry: an icon the command asks for is not
// shown (the screens show no icons), so the toolkit answers 0x04.
uint8_t IconStatus(uint8_t icon_id) { return icon_id != 0 ? kStkIconNotShown : kStkIconNone; }

// An answer whose byte 12 is the command number and byte 13 the icon
// status (DISPLAY TEXT, PLAY TONE, SET UP and REMOVE MENU, SET UP CALL,
// the notifications).
void SendSimple(RtkMessageId id, uint8_t number, uint8_t icon_status) {
  RtkMessage* m = nullptr;
  uint8_t* p = NewAnswer(kStkMmiAnswerSize, &m);
  if (p == nullptr) return;
  p[12] = number;
  p[13] = icon_status;
  Send(id, m);
}

// The command refused by the user side: error class 0x12 and `value`, the
// toolkit's result of that value (0x30: beyond the handset's capabilities).
void SendRefusal(uint8_t number, uint8_t value) {
  RtkMessage* m = nullptr;
  uint8_t* p = NewAnswer(kStkMmiAnswerSize, &m);
  if (p == nullptr) return;
  p[12] = number;
  p[13] = kStkMmiUserClass;
  p[14] = value;
  Send(APPI_STK_COMMAND_RJT, m);
}

// A send result: byte 12 is 1 for success, 2 for an error.
void SendResult(uint8_t outcome) {
  RtkMessage* m = nullptr;
  uint8_t* p = NewAnswer(kStkMmiAnswerSize, &m);
  if (p == nullptr) return;
  p[12] = outcome;
  Send(APPI_STK_SEND_RESULT_RSP, m);
}

// A menu item's text, kept: the published list lasts only until the next
// command with items.
void KeepMenuItemText(const StkItem& item, char (&out)[kStkMmiItemTextSize]) {
  out[0] = '\0';
  if (item.text != nullptr && item.coding != kStkTextUcs2) TextOf(item.text, kStkMmiItemTextSize, out, sizeof out);
}

void KeepMenu(const RtkMessage* m) {
  StkMmiMenu menu{};
  menu.present = 1;
  menu.number = ByteOf(m, offsetof(StkMenuRecord, number));
  StkAlphaField alpha{};
  CopyFrom(m, offsetof(StkMenuRecord, alpha), reinterpret_cast<uint8_t*>(&alpha), sizeof alpha);
  menu.coding = alpha.coding;
  if (alpha.present != 0 && alpha.coding != kStkTextNone) TextOf(alpha.text, kStkAlphaUsed, menu.alpha, sizeof menu.alpha);
  const StkItem* item = stk_PublishedItems();
  for (uint8_t i = 0; i < stk_PublishedItemCount() && item != nullptr && menu.count < kStkItemsMax; ++i) {
    KeepMenuItemText(*item, menu.texts[menu.count]);
    menu.items[menu.count++] = item->id;
    item = item->next;
  }
  menu.help = ByteOf(m, offsetof(StkMenuRecord, help)) != 0 ? 1 : 0;
  g_menu = menu;
}

void KeepIdleText(const RtkMessage* m) {
  StkMmiIdleText t{};
  t.coding = ByteOf(m, offsetof(StkIdleTextRecord, text));
  if (t.coding != kStkTextNone) {
    CopyFrom(m, offsetof(StkIdleTextRecord, text) + 1, reinterpret_cast<uint8_t*>(t.text), sizeof t.text - 1);
    t.text[sizeof t.text - 1] = '\0';
    t.present = t.text[0] != '\0' ? 1 : 0;
  }
  g_idle = t;
}

void KeepDisplayText(const RtkMessage* m) {
  StkMmiScreen sc{};
  sc.kind = kStkScreenDisplayText;
  sc.number = ByteOf(m, offsetof(StkDisplayTextRecord, number));
  sc.icon_status = IconStatus(ByteOf(m, offsetof(StkDisplayTextRecord, icon)));
  uint8_t text[sizeof(StkDisplayTextRecord::text)] = {};
  CopyFrom(m, offsetof(StkDisplayTextRecord, text), text, sizeof text);
  if (text[0] == kStkTextUcs2) {
    std::snprintf(sc.text, sizeof sc.text, "?");
  } else {
    TextOf(text + 1, sizeof text - 1, sc.text, sizeof sc.text);
  }
  g_screen = sc;
}

// SELECT ITEM: its alpha and the items STK publishes; false without one.
bool KeepSelectItem(const RtkMessage* m) {
  StkMmiScreen sc{};
  sc.kind = kStkScreenSelectItem;
  sc.number = ByteOf(m, offsetof(StkMenuRecord, number));
  sc.icon_status = IconStatus(ByteOf(m, offsetof(StkMenuRecord, icon)));
  StkAlphaField alpha{};
  CopyFrom(m, offsetof(StkMenuRecord, alpha), reinterpret_cast<uint8_t*>(&alpha), sizeof alpha);
  if (alpha.present != 0 && alpha.coding != kStkTextNone && alpha.coding != kStkTextUcs2)
    TextOf(alpha.text, kStkAlphaUsed, sc.text, sizeof sc.text);
  const uint8_t default_item = ByteOf(m, offsetof(StkMenuRecord, default_item));
  const StkItem* item = stk_PublishedItems();
  for (uint8_t i = 0; i < stk_PublishedItemCount() && item != nullptr && sc.count < kStkItemsMax; ++i) {
    StkMmiItem& it = sc.items[sc.count];
    it.id = item->id;
    if (item->text != nullptr && item->coding != kStkTextUcs2) TextOf(item->text, kStkMmiItemTextSize, it.text, sizeof it.text);
    if (item->id == default_item && default_item != 0) sc.current = sc.count;
    ++sc.count;
    item = item->next;
  }
  if (sc.count == 0) return false;
  g_screen = sc;
  return true;
}

// GET INPUT: its prompt, length limits and kind of entry; false for a
// UCS2 entry (no UCS2 editor).
bool KeepGetInput(const RtkMessage* m) {
  StkGetInputRecord r{};
  CopyFrom(m, 0, reinterpret_cast<uint8_t*>(&r), sizeof r);
  if (r.alphabet == kStkTextUcs2) return false;
  StkMmiScreen sc{};
  sc.kind = kStkScreenGetInput;
  sc.number = r.number;
  sc.icon_status = IconStatus(r.icon.id);
  if (r.text.coding != kStkTextNone && r.text.coding != kStkTextUcs2)
    TextOf(r.text.text, sizeof r.text.text, sc.text, sizeof sc.text);
  sc.min_length = r.min_length;
  sc.max_length = r.max_length;
  sc.hidden = r.hidden;
  sc.digits_only = r.alphabet_input == 0 ? 1 : 0;
  g_screen = sc;
  return true;
}

}  // namespace

const StkMmiScreen& stk_MmiScreen() { return g_screen; }

uint8_t stk_MmiScreenKind() { return g_screen.kind; }

void stk_MmiSelectStep(int step) {
  if (g_screen.kind != kStkScreenSelectItem || g_screen.count == 0) return;
  g_screen.current = static_cast<uint8_t>((g_screen.current + g_screen.count + step) % g_screen.count);
}

void stk_MmiCurrentItemText(char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  if (g_screen.kind != kStkScreenSelectItem || g_screen.count == 0) return;
  std::snprintf(out, size, "%u/%u %s", static_cast<unsigned>(g_screen.current + 1),
                static_cast<unsigned>(g_screen.count), g_screen.items[g_screen.current].text);
}

bool stk_MmiInputLengthFits(const char* text) {
  const size_t n = text == nullptr ? 0 : std::strlen(text);
  return n >= g_screen.min_length && n <= g_screen.max_length;
}

void stk_MmiAnswer(uint8_t how, const char* input) {
  const StkMmiScreen sc = g_screen;
  g_screen = StkMmiScreen{};
  if (sc.kind == kStkScreenNone) return;
  if (how == kStkAnswerBack || how == kStkAnswerEnd) {
    SendRefusal(sc.number, how == kStkAnswerBack ? kStkMmiBackward : kStkMmiEndedByUser);
    return;
  }
  RtkMessage* m = nullptr;
  switch (sc.kind) {
    case kStkScreenDisplayText: SendSimple(APPI_STK_DISPLAY_TEXT_RSP, sc.number, sc.icon_status); return;
    case kStkScreenSelectItem: {
      uint8_t* p = NewAnswer(kStkMmiAnswerSize, &m);
      if (p == nullptr) return;
      p[12] = sc.number;
      p[13] = sc.items[sc.current].id;
      p[14] = sc.icon_status;
      Send(APPI_STK_SELECT_ITEM_RSP, m);
      return;
    }
    case kStkScreenGetInput: {
      uint8_t* p = NewAnswer(kStkGetInputSize, &m);
      if (p == nullptr) return;
      const size_t n = input == nullptr ? 0 : std::min<size_t>(std::strlen(input), sc.max_length);
      p[12] = kStkTextGsm7;
      std::memcpy(p + kStkMmiInputTextAt, input, std::min<size_t>(n, kStkMmiInputTextMax));
      p[kStkMmiInputIconAt] = sc.icon_status;
      Send(APPI_STK_GET_INPUT_RSP, m);
      return;
    }
    default: return;
  }
}

const StkMmiMenu& stk_MmiMenu() { return g_menu; }
const StkMmiIdleText& stk_MmiIdleText() { return g_idle; }

void stk_MmiIndication(const RtkMessage* m) {
  if (m == nullptr) return;
  // The command number (byte 12 of most indications) echoed at byte 12.
  const uint8_t number = ByteOf(m, 12);
  switch (m->op) {
    case APPI_STK_SETUP_MENU_IND:
      KeepMenu(m);
      tra1_3trace(PID_MMI, "STK> menu of %u items", static_cast<unsigned>(g_menu.count));
      SendSimple(APPI_STK_SETUP_MENU_RSP, g_menu.number, IconStatus(ByteOf(m, offsetof(StkMenuRecord, icon))));
      return;
    case APPI_STK_REMOVE_MENU_IND:
      g_menu = StkMmiMenu{};
      SendSimple(APPI_STK_REMOVE_MENU_RSP, number, kStkIconNone);
      return;
    case APPI_STK_PROCESSING_IND: SendSimple(APPI_STK_PROCESSING_RSP, number, kStkIconNone); return;
    case APPI_STK_DISPLAY_TEXT_IND: KeepDisplayText(m); return;
    case APPI_STK_SELECT_ITEM_IND:
      if (KeepSelectItem(m)) return;
      SendRefusal(number, kStkMmiBeyondCapabilities);
      return;
    case APPI_STK_GET_INPUT_IND:
      if (KeepGetInput(m)) return;
      SendRefusal(number, kStkMmiBeyondCapabilities);
      return;
    // The screens these commands need are not there: each is refused as
    // beyond the handset's capabilities, so the card is never kept waiting.
    case APPI_STK_GET_INKEY_IND:
    case APPI_STK_PLAY_TONE_IND:
    case APPI_STK_SETUP_CALL_IND:
      tra1_3trace(PID_MMI, "STK> command 0x%04X refused: no screen", static_cast<unsigned>(m->op));
      SendRefusal(number, kStkMmiBeyondCapabilities);
      return;
    case APPI_STK_NOTIFICATION_IND: SendSimple(APPI_STK_NOTIFICATION_RSP, number, kStkIconNone); return;
    case APPI_STK_SEND_RESULT_IND:
      SendResult(ByteOf(m, 12) == kStkMmiResultError ? kStkMmiResultError : kStkMmiResultOk);
      return;
    case APPI_STK_SEND_SMS_CNF: SendResult(kStkMmiResultOk); return;
    case APPI_STK_SEND_SMS_ERR:
    case APPI_STK_SEND_SS_ERR: SendResult(kStkMmiResultError); return;
    case APPI_STK_SET_UP_IDLE_MODE_TEXT_IND: KeepIdleText(m); return;
    default: return;  // the other indications ask for no answer
  }
}

bool stk_SendMenuSelection(uint8_t position, bool help) {
  if (g_menu.present == 0 || position >= g_menu.count) return false;
  RtkMessage* m = nullptr;
  uint8_t* p = NewAnswer(kStkMmiAnswerSize, &m);
  if (p == nullptr) return false;
  p[12] = g_menu.items[position];
  p[13] = help ? 1 : 0;
  Send(APPI_STK_MENU_SELECTION_REQ, m);
  return true;
}

void stk_ResetMmi() {
  g_menu = StkMmiMenu{};
  g_idle = StkMmiIdleText{};
  g_screen = StkMmiScreen{};
}

const char* stk_MmiMenuLabel() {
  if (g_menu.present == 0 || g_menu.coding == kStkTextUcs2 || g_menu.alpha[0] == '\0') return nullptr;
  return g_menu.alpha;
}

void stk_MmiMenuFirst() { g_menu.current = 0; }

void stk_MmiMenuStep(int step) {
  if (g_menu.present == 0 || g_menu.count == 0) return;
  g_menu.current = static_cast<uint8_t>((g_menu.current + g_menu.count + step % g_menu.count) % g_menu.count);
}

void stk_MmiMenuItemText(char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  if (g_menu.present == 0 || g_menu.count == 0) return;
  const uint8_t n = g_menu.current < g_menu.count ? g_menu.current : 0;
  std::snprintf(out, size, "%u/%u %s", static_cast<unsigned>(n + 1), static_cast<unsigned>(g_menu.count),
                g_menu.texts[n]);
}

bool stk_MmiMenuChoose(bool help) {
  const uint8_t n = g_menu.current < g_menu.count ? g_menu.current : 0;
  return stk_SendMenuSelection(n, help && g_menu.help != 0);
}

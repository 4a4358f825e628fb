// The alert inbox over one buffer handle: {0xAB, count} and the records,
// each {16-bit big-endian length, state, urgency, reserved, six texts}.
// Every record read from the saved buffer is checked before use: a
// length that leaves the buffer or the texts, or a text without its end,
// drops that record and the rest.
#include "handset_app/browser/builtin/alert_list.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/util/kit_time.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"

namespace {

constexpr int32_t kModuleAlerts = 1048;
constexpr int kStoreKindSaved = 0;  // the saved buffers' stores
constexpr const char* kSavedName = "alert";
constexpr const char* kNoAlertShow = "browser:pref.noalertshow";
constexpr const char* kIsoFormat = "%Y-%m-%dT%H:%M:%SZ";

HZN32MID list = kNoMID;

uint8_t* Bytes() { return list == kNoMID ? nullptr : static_cast<uint8_t*>(HZN32GetMIDData(list)); }
uint32_t Size() { return list == kNoMID ? 0 : HZN32GetMIDSize(list); }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// A record is sound when its length fits the bytes left and its six texts
// end inside it.
bool RecordSound(const uint8_t* p, uint32_t left) {
  if (left < kAlertRecordFixed + 6) return false;
  uint32_t length = Get16(p);
  if (length < kAlertRecordFixed + 6 || length > left) return false;
  uint32_t pos = kAlertRecordFixed;
  for (int t = 0; t < 6; ++t) {
    const void* end = std::memchr(p + pos, 0, length - pos);
    if (end == nullptr) return false;
    pos = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - p) + 1;
  }
  return pos == length;
}

// Keeps the sound records in front (up to the count), drops the rest.
void Repair() {
  uint8_t* b = Bytes();
  uint32_t size = Size();
  uint32_t pos = 2, kept = 0, wanted = b[1];
  while (kept < wanted && RecordSound(b + pos, size - pos)) {
    pos += Get16(b + pos);
    ++kept;
  }
  b[1] = static_cast<uint8_t>(kept);
  if (pos != size) HZN32ResizeMID(list, pos, 0);
}

void MakeEmpty() {
  if (list != kNoMID) HZN32MemDecUseCount(list);
  list = HZN32AllocMID(2, 1);
  if (list == kNoMID) return;
  uint8_t* b = Bytes();
  b[0] = kAlertListMark;
  b[1] = 0;
}

void LoadSaved() {
  if (list != kNoMID) HZN32MemDecUseCount(list);
  list = kNoMID;
  StoreIndex store = StoreFind(kSavedName, kStoreKindSaved);
  if (store != kNoStoreIndex) {
    // A copy of its own: the store keeps the segment's handle.
    HZN32MID saved = StoreSegGetMID(store, 0);
    uint32_t size = saved == kNoMID ? 0 : HZN32GetMIDSize(saved);
    if (size >= 2) {
      list = HZN32AllocMID(size, 1);
      if (list != kNoMID) std::memcpy(HZN32GetMIDData(list), HZN32GetMIDData(saved), size);
    }
    if (saved != kNoMID) HZN32MemDecUseCount(saved);
    StoreUnloadIfPersisted(store);
  }
  if (list != kNoMID && (Size() < 2 || Bytes()[0] != kAlertListMark)) {
    HZN32MemDecUseCount(list);
    list = kNoMID;
  }
  if (list == kNoMID) {
    MakeEmpty();
  } else {
    Repair();
  }
}

// The record's offset, or 0 when n does not select.
uint32_t Offset(int n) {
  if (!AlertListLoad() || n <= 0 || n > Bytes()[1]) return 0;
  const uint8_t* b = Bytes();
  uint32_t pos = 2;
  for (int i = 1; i < n; ++i) pos += Get16(b + pos);
  return pos;
}

const char* Text(int n, int which) {
  uint32_t pos = Offset(n);
  if (pos == 0) return nullptr;
  const char* t = reinterpret_cast<const char*>(Bytes() + pos + kAlertRecordFixed);
  for (int i = 0; i < which; ++i) t += std::strlen(t) + 1;
  return t;
}


}  // namespace

int AlertListLoad() {
  if (list == kNoMID || Size() < 2 || Bytes()[0] != kAlertListMark) LoadSaved();
  return list != kNoMID ? 1 : 0;
}

void AlertListReset() {
  if (list != kNoMID) HZN32MemDecUseCount(list);
  list = kNoMID;
}

int AlertSelect(int n) { return Offset(n) == 0 ? -1 : 0; }
int AlertCount() { return AlertListLoad() ? Bytes()[1] : 0; }
const char* AlertHref(int n) { return Text(n, 0); }
const char* AlertSiId(int n) { return Text(n, 1); }
const char* AlertLabel(int n) { return Text(n, 2); }
const char* AlertCreated(int n) { return Text(n, 3); }
const char* AlertExpires(int n) { return Text(n, 4); }
const char* AlertCountText(int n) { return Text(n, 5); }

uint8_t AlertState(int n) {
  uint32_t pos = Offset(n);
  return pos == 0 ? '?' : Bytes()[pos + 2];
}

void AlertSetState(int n, uint8_t state) {
  uint32_t pos = Offset(n);
  if (pos != 0) Bytes()[pos + 2] = state;
}

uint16_t AlertRecordLength(int n) {
  uint32_t pos = Offset(n);
  return pos == 0 ? 0 : Get16(Bytes() + pos);
}

int AlertListSave() {
  if (!AlertListLoad()) return 0;
  StoreIndex store = kNoStoreIndex;
  if (Bytes()[1] == 0) {
    store = StoreFind(kSavedName, kStoreKindSaved);
    if (store == kNoStoreIndex) return 1;
    StoreDelete(store);
    return 1;
  }
  store = StoreFindOrCreate(kSavedName, kStoreKindSaved);
  if (store == kNoStoreIndex) return 0;
  StoreSegSetData(store, 0, Bytes(), Size());
  int ok = StoreWrite(store);
  StoreUnloadIfPersisted(store);
  return ok;
}

int AlertDelete(int n) {
  uint32_t pos = Offset(n);
  if (pos == 0) {
    BrowserAssertFailed(kModuleAlerts, __LINE__, "num > 0 && num <= NumAlerts");
    return -1;
  }
  uint8_t* b = Bytes();
  uint32_t size = Size();
  uint32_t length = Get16(b + pos);
  std::memmove(b + pos, b + pos + length, size - pos - length);
  b[1] = static_cast<uint8_t>(b[1] - 1);
  HZN32ResizeMID(list, size - length, 0);
  AlertListSave();
  return 0;
}

void AlertDeleteAll() {
  MakeEmpty();
  AlertListSave();
}

HZN32MID AlertNowText() {
  uint32_t now = 0;
  TimeGetNow(&now);
  char text[32];
  size_t n = TimeFormat(text, sizeof text, kIsoFormat, TimeToRec(now), 0);
  text[n < sizeof text ? n : sizeof text - 1] = '\0';
  return HandleFromString(text);
}

void AlertExpire() {
  HZN32MID now = AlertNowText();
  if (now == kNoMID) return;
  std::string nowText(static_cast<const char*>(HZN32GetMIDData(now)));
  HZN32MemDecUseCount(now);
  for (int n = AlertCount(); n >= 1; --n) {
    const char* expires = AlertExpires(n);
    if (expires != nullptr && expires[0] != '\0' && std::strcmp(expires, nowText.c_str()) < 0) AlertDelete(n);
  }
}

int AlertFindNew(int allUrgencies) {
  for (int n = AlertCount(); n >= 1; --n) {
    uint32_t pos = Offset(n);
    const uint8_t* b = Bytes();
    if (b[pos + 2] == 'N' && (allUrgencies || b[pos + 3] != 'N')) return n;
  }
  return 0;
}

int AlertReadByAddress(const char* address) {
  static const char kPrefix[] = "device:status?g=";
  if (address == nullptr || std::strncmp(address, kPrefix, sizeof kPrefix - 1) != 0) return 0;
  const char* digits = address + sizeof kPrefix - 1;
  if (*digits < '0' || *digits > '9') return 0;
  int n = 0;
  for (; *digits >= '0' && *digits <= '9' && n < 1000; ++digits) n = n * 10 + (*digits - '0');
  uint8_t state = AlertState(n);
  if (state == '?' || state == ' ') return 0;
  AlertSetState(n, ' ');
  AlertListSave();
  return 1;
}

int AlertGetInfo(int index, AlertInfo* info) {
  if (info == nullptr) return 0;
  *info = AlertInfo{};
  int n = index + 1;
  uint32_t pos = Offset(n);
  if (index < 0 || pos == 0) return 0;
  info->read = Bytes()[pos + 2] == ' ' ? 1 : 0;
  info->urgency = Bytes()[pos + 3];
  info->href = AlertHref(n);
  info->siId = AlertSiId(n);
  info->label = AlertLabel(n);
  info->created = AlertCreated(n);
  info->expires = AlertExpires(n);
  const char* count = AlertCountText(n);
  uint32_t value = 0;
  for (const char* c = count; *c >= '0' && *c <= '9'; ++c) value = value * 10 + static_cast<uint32_t>(*c - '0');
  info->count = static_cast<uint16_t>(value);
  return 1;
}

int AlertDeleteByIndex(int index) { return index < 0 ? -1 : AlertDelete(index + 1); }
uint16_t AlertCountForApi() { return static_cast<uint16_t>(AlertCount()); }
int AlertApiPassOne(int value) { return value; }
void AlertApiPassTwo(int*, int*) {}
int AlertPopupsEnabled() { return browser_Neighbours().SettingGetInt(kNoAlertShow, 0) != 0 ? 0 : 1; }

HZN32MID AlertRecordBuild(HZN32MID href, HZN32MID siId, HZN32MID label, const char* created, const char* expires,
                          const char* count) {
  auto textOf = [](HZN32MID mid) -> std::string {
    if (mid == kNoMID) return {};
    const char* t = static_cast<const char*>(HZN32GetMIDData(mid));
    return std::string(t, StrLenBounded(t, HZN32GetMIDSize(mid)));
  };
  std::string texts[6] = {textOf(href),          textOf(siId),          textOf(label),
                          created ? created : "", expires ? expires : "", count ? count : ""};
  uint32_t length = kAlertRecordFixed;
  for (const std::string& t : texts) length += static_cast<uint32_t>(t.size()) + 1;
  if (length > 0xFFFF) return kNoMID;
  HZN32MID record = HZN32AllocMID(length, 1);
  if (record == kNoMID) return kNoMID;
  uint8_t* p = static_cast<uint8_t*>(HZN32GetMIDData(record));
  std::memset(p, 0, kAlertRecordFixed);
  Put16(p, length);
  uint32_t pos = kAlertRecordFixed;
  for (const std::string& t : texts) {
    std::memcpy(p + pos, t.c_str(), t.size() + 1);
    pos += static_cast<uint32_t>(t.size()) + 1;
  }
  return record;
}

int AlertAppend(HZN32MID record) {
  if (record == kNoMID || !AlertListLoad() || Bytes()[1] == 255) return 0;
  const uint8_t* r = static_cast<const uint8_t*>(HZN32GetMIDData(record));
  uint32_t length = HZN32GetMIDSize(record);
  if (!RecordSound(r, length)) return 0;
  length = Get16(r);
  uint32_t size = Size();
  if (HZN32ResizeMID(list, size + length, 1) != 0) return 0;
  r = static_cast<const uint8_t*>(HZN32GetMIDData(record));
  std::memcpy(Bytes() + size, r, length);
  Bytes()[1] = static_cast<uint8_t>(Bytes()[1] + 1);
  return Bytes()[1];
}

int AlertReplace(int n, HZN32MID record) {
  uint32_t pos = Offset(n);
  if (pos == 0 || record == kNoMID) return -1;
  uint32_t newLength = HZN32GetMIDSize(record);
  if (!RecordSound(static_cast<const uint8_t*>(HZN32GetMIDData(record)), newLength)) return -1;
  newLength = Get16(static_cast<const uint8_t*>(HZN32GetMIDData(record)));
  uint32_t size = Size();
  uint32_t oldLength = Get16(Bytes() + pos);
  uint32_t tail = size - pos - oldLength;
  if (newLength > oldLength) {
    if (HZN32ResizeMID(list, size + newLength - oldLength, 1) != 0) return -1;
    std::memmove(Bytes() + pos + newLength, Bytes() + pos + oldLength, tail);
  } else {
    std::memmove(Bytes() + pos + newLength, Bytes() + pos + oldLength, tail);
    HZN32ResizeMID(list, size - oldLength + newLength, 0);
  }
  std::memcpy(Bytes() + pos, HZN32GetMIDData(record), newLength);
  return 0;
}

int AlertFind(const char* siId, const char* href, const char* created) {
  bool haveSi = siId != nullptr && siId[0] != '\0';
  for (int n = 1; n <= AlertCount(); ++n) {
    const char* storedSi = AlertSiId(n);
    bool match = haveSi ? std::strcmp(storedSi, siId) == 0
                        : storedSi[0] == '\0' && href != nullptr && std::strcmp(AlertHref(n), href) == 0;
    if (!match) continue;
    const char* storedCreated = AlertCreated(n);
    bool older = storedCreated[0] != '\0' &&
                 (created == nullptr || created[0] == '\0' || std::strcmp(created, storedCreated) < 0);
    return older ? -n : n;
  }
  return 0;
}

void AlertDropOldest() {
  int oldest = 0;
  for (int n = 1; n <= AlertCount(); ++n) {
    const char* created = AlertCreated(n);
    if (created[0] == '\0') {
      oldest = n;
      break;
    }
    if (oldest == 0 || std::strncmp(created, AlertCreated(oldest), 20) < 0) oldest = n;
  }
  if (oldest != 0) AlertDelete(oldest);
}

void AlertStatusCommand(const char* tail, AlertStatusResult* result) {
  *result = AlertStatusResult{};
  result->served = 1;
  if (tail == nullptr || tail[0] == '\0') {
    // The inbox (AlertListPage over 20494), or the empty inbox's card.
    AlertExpire();
    result->page = AlertCount() == 0 ? 20495 : 20494;
    if (result->page == 20495) result->card = "none";
    return;
  }
  if (std::strncmp(tail, "-set?i=", 7) == 0) {
    result->page = -1;
    int on = AlertPopupsEnabled();
    const char* card = nullptr;
    if (tail[7] == '0' && on) card = "device:status?u#confirm-off";
    if (tail[7] == '1' && !on) card = "device:status?u#confirm-on";
    if (card != nullptr) {
      result->page = -2;
      result->vars = VarListSetValue(VarListNew(), "url", card);
    }
    return;
  }
  if (tail[0] != '?') {
    result->served = 0;
    return;
  }
  char command = tail[1];
  char argument = '0';
  int number = 0;
  if (command != '\0' && tail[2] == '=') {
    argument = tail[3];
    for (const char* d = tail + 3; *d >= '0' && *d <= '9' && number < 1000; ++d) number = number * 10 + (*d - '0');
  }
  switch (command) {
    case 'a':
      AlertDeleteAll();
      result->runTask9 = 1;
      return;
    case 'd':
      if (AlertSelect(number) == 0) AlertDelete(number);
      result->runTask9 = 1;
      return;
    case 'g': {
      // Copies: the buffer may move when the variables are made.
      if (AlertHref(number) == nullptr) {
        result->page = -1;
        return;
      }
      std::string href = AlertHref(number), label = AlertLabel(number);
      if (!href.empty()) {
        result->page = 20486;
        result->vars = VarListSetValue(VarListNew(), "url", href.c_str());
      } else {
        HZN32MID vars = VarListSetValue(VarListNew(), "url", "device:status?u#si-no-href");
        result->vars = VarListSetValue(vars, "title", label.c_str());
        result->page = -2;
        if (AlertState(number) != ' ') {
          AlertSetState(number, ' ');
          AlertListSave();
        }
      }
      return;
    }
    case 'i': {
      HZN32MID value = HandleFromString(argument == '1' ? "0" : "1");
      StoreKeySet(kNoMID, value, "%s", kNoAlertShow);
      HZN32MemDecUseCount(value);
      StoreKeyCommit(kNoMID, "%s", kNoAlertShow);
      result->page = -1;
      return;
    }
    case 'u':
      result->page = 20495;
      return;
    case 'x': {
      int b = AlertFindNew(1);
      if (argument == 's') {
        result->page = 20496;
        return;
      }
      std::string label = b != 0 ? AlertLabel(b) : "";
      if (label.empty()) {
        result->page = -1;
        return;
      }
      char number[12];
      std::snprintf(number, sizeof number, "%d", b);
      HZN32MID vars = VarListSetValue(VarListNew(), "a", number);
      vars = VarListSetValue(vars, "title", label.c_str());
      AlertSetState(b, 'O');
      if (AlertFindNew(1) != 0) {
        vars = VarListSetValue(vars, "skip", "n");
        vars = VarListSetValue(vars, "args", tail);
      } else {
        vars = VarListSetValue(vars, "skip", argument == 'e' ? "e" : "r");
      }
      result->vars = VarListSetValue(vars, "url", "device:status?x=s#none");
      result->page = -2;
      return;
    }
    default:
      return;
  }
}

namespace {

// Finds the element with id "start" and its first child element.
bool FindTemplate(WmlDeck& deck, WbxmlPos at, WbxmlPos* select, WbxmlPos* option, int depth) {
  if (depth > 64) return false;
  for (WbxmlPos child : deck.Children(at)) {
    std::string id;
    if (deck.Attribute(child, "id", &id) && id == "start") {
      std::vector<WbxmlPos> options = deck.Children(child);
      if (options.empty()) return false;
      *select = child;
      *option = options[0];
      return true;
    }
    if (FindTemplate(deck, child, select, option, depth + 1)) return true;
  }
  return false;
}

}  // namespace

HZN32MID AlertListPage(HZN32MID templateDeck) {
  if (templateDeck == kNoMID) return kNoMID;
  std::string bytes(static_cast<const char*>(HZN32GetMIDData(templateDeck)), HZN32GetMIDSize(templateDeck));
  WbxmlReader reader;
  if (reader.Open(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) != WbxmlStatus::kOk) return kNoMID;
  WmlDeck deck;
  WbxmlPos select = 0, option = 0;
  if (!deck.Open(templateDeck) || !FindTemplate(deck, deck.Root(), &select, &option, 0)) return kNoMID;
  std::vector<std::string> onpickAttrs;
  const WbxmlElement* e = reader.Element(option);
  const WbxmlPart* content = e != nullptr && e->hasContent ? reader.FirstContent(option) : nullptr;
  if (e == nullptr || content == nullptr) return kNoMID;
  uint32_t attrsEnd = content->pos - 1;  // the END of the attribute list
  // The template's attributes: each one's bytes, and for "onpick" with one
  // inline string its text.
  struct Piece {
    std::string raw, onpick;
    bool isOnpick = false;
  };
  std::vector<Piece> pieces;
  for (uint32_t i = 0; i < e->attributeCount; ++i) {
    const WbxmlAttribute* a = reader.Attribute(option, i);
    const WbxmlAttribute* next = i + 1 < e->attributeCount ? reader.Attribute(option, i + 1) : nullptr;
    uint32_t end = next != nullptr ? next->pos : attrsEnd;
    if (a == nullptr || end < a->pos) return kNoMID;
    Piece piece;
    piece.raw = bytes.substr(a->pos, end - a->pos);
    std::string name;
    if (a->token != 0) {
      std::string value;
      piece.isOnpick = deck.Attribute(option, "onpick", &value) && a->partCount == 1 &&
                       reader.AttributePart(a, 0)->kind == WbxmlPartKind::kString;
      if (piece.isOnpick) {
        const WbxmlPart* part = reader.AttributePart(a, 0);
        piece.onpick = std::string(reinterpret_cast<const char*>(part->data), part->length);
        piece.raw = bytes.substr(a->pos, part->pos - a->pos);
      }
    }
    pieces.push_back(piece);
  }
  uint32_t tagEnd = e->attributeCount > 0 ? reader.Attribute(option, 0)->pos : content->pos;
  std::string out = bytes.substr(0, option);
  AlertExpire();
  for (int n = 1; n <= AlertCount(); ++n) {
    out.append(bytes, option, tagEnd - option);
    for (const Piece& p : pieces) {
      out += p.raw;
      if (p.isOnpick) {
        out.push_back(0x03);
        out += p.onpick + std::to_string(n);
        out.push_back('\0');
      }
    }
    if (e->attributeCount > 0) out.push_back(0x01);
    std::string text = AlertState(n) == ' ' ? " " : "*";
    text += AlertLabel(n);
    const char* count = AlertCountText(n);
    if (count[0] != '\0') text += std::string(" (") + count + ")";
    out.push_back(0x03);
    out += text;
    out.push_back('\0');
    out.push_back(0x01);
    if (AlertState(n) == 'N') AlertSetState(n, 'O');
  }
  out.append(bytes, e->end, std::string::npos);
  HZN32MID page = HZN32AllocMID(static_cast<uint32_t>(out.size()), 1);
  if (page != kNoMID) std::memcpy(HZN32GetMIDData(page), out.data(), out.size());
  return page;
}

namespace {
uint32_t notifyTimer = 0;
int notifyShown = 0;
}  // namespace

void AlertNotifyShow(int urgency, int count, const char* label, const char* href) {
  browser_DevOps().DevNotifyOn(urgency, count, label, href);
  AlertNotifyStart();
  notifyShown = 1;
}

void AlertNotifyStart() {
  if (notifyTimer != 0) TimerCancel(notifyTimer);
  notifyTimer = TimerSetByIndex(kAlertNotifyMs, kAlertNotifyTimerIndex, 0);
}

void AlertNotifyEnd(int force) {
  if (!notifyShown) return;
  if (notifyTimer != 0 && !force) return;
  if (notifyTimer != 0) TimerCancel(notifyTimer);
  notifyTimer = 0;
  browser_DevOps().DevNotifyOff();
  notifyShown = 0;
}

void AlertNotifyCancel() {
  if (notifyTimer != 0) TimerCancel(notifyTimer);
  notifyTimer = 0;
  AlertNotifyEnd(0);
}

void AlertNotifyReset() {
  notifyTimer = 0;
  notifyShown = 0;
  // The timer's expiry only forgets it.
  TimerFuncInstall(kAlertNotifyTimerIndex, [](uint32_t, uint32_t) { notifyTimer = 0; });
}

int AlertNotifyShown() { return notifyShown; }
int AlertNotifyTimerRunning() { return notifyTimer != 0 ? 1 : 0; }

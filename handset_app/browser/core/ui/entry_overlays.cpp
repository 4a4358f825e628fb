// The text-entry overlays: the mode list of the focused field and the
// symbol table whose pick is inserted into it.
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/ui/ui_internal.h"

namespace {

constexpr int kMaxModes = 10;
constexpr int32_t kModeSymbols = kSymbolModeSymbols;
constexpr int32_t kModeAddress = kSymbolModeAddress;
constexpr int kIllegalInsertTone = 48;

const UILayoutOps& L() { return ui_LayoutOps(); }

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The symbols of the address table, one a line.
std::vector<std::string> AddressSymbols() { return Split(ui_Text(kTextAddressSymbols)); }

// The field's text entry in the window below the top one (the page).
void* FieldBelow() {
  UIContext* c = UIGetContext();
  if (c == nullptr || c->numWindows < 2) return nullptr;
  return L().DispListGetFocusEntry(&c->windows[c->numWindows - 2].view);
}

void* FocusedField() {
  UIView* view = UIGetTopWindowView();
  return view != nullptr ? L().DispListGetFocusEntry(view) : nullptr;
}

struct Modes {
  int count = 0;
  const char* names[kMaxModes] = {};
  int32_t flags[kMaxModes] = {};
};

Modes ModesOf(void* entry) {
  Modes m;
  m.count = kMaxModes;
  browser_Neighbours().EntryGetModeList(entry, &m.count, m.names, m.flags);
  if (m.count < 0) m.count = 0;
  if (m.count > kMaxModes) m.count = kMaxModes;
  return m;
}

// The symbols shown are kept in the table window's second handle.
void KeepSymbols(UIWindow& w, const std::vector<std::string>& symbols) {
  std::string bytes;
  for (const std::string& s : symbols) {
    bytes += s;
    bytes += '\0';
  }
  ui_Release(w.second);
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size() + 1), 1);
  if (mid == kNoMID) return;
  std::memcpy(HZN32GetMIDData(mid), bytes.c_str(), bytes.size() + 1);
  w.second.set(mid);
}

std::string SymbolAt(const UIWindow& w, int item) {
  HZN32MID mid = w.second.get();
  if (mid == kNoMID || item < 1) return std::string();
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  uint32_t size = HZN32GetMIDSize(mid);
  int k = 1;
  for (uint32_t at = 0; at < size && data[at] != '\0';) {
    size_t n = strnlen(data + at, size - at);
    if (k++ == item) return std::string(data + at, n);
    at += static_cast<uint32_t>(n) + 1;
  }
  return std::string();
}

// Applies a mode by its flags and name to the field.
void ApplyMode(void* entry, const char* name, int32_t flags) {
  UIContext* c = UIGetContext();
  const BrowserNeighbours& n = browser_Neighbours();
  if ((flags & kModeSymbols) != 0 || (flags & kModeAddress) != 0) {
    bool address = (flags & kModeAddress) != 0;
    n.EntrySelectModeByName(entry, ui_Text(address ? kTextWww : kTextSym).c_str());
    c->symbolMode = address ? kModeAddress : kModeSymbols;
    UIOpenSymbolTable();
    return;
  }
  n.EntrySelectModeByName(entry, name);
}

}  // namespace

int UIOpenModeList() {
  UIContext* c = UIGetContext();
  UIView* view = UIGetTopWindowView();
  void* entry = FocusedField();
  if (c == nullptr || view == nullptr || entry == nullptr) return 0;
  Modes m = ModesOf(entry);
  if (m.count == 0) return 0;
  std::vector<std::string> items;
  for (int k = 0; k < m.count; ++k) items.push_back(m.names[k] != nullptr ? m.names[k] : "");
  UIEnterWM();
  L().DispListUpdate(view);
  ui_ShowOverlay(ui_MenuPage(items, true), kWindowModeList, kPositionModeList);
  if (c->windows[c->numWindows - 1].kind == kWindowModeList) {
    UIRedrawWindows(&c->windows[c->numWindows - 1].view, -1, -1, 0, 0);
    UIUpdateTopSoftkeys(nullptr);
    UICheckScreen();
  }
  UILeaveWM();
  return 1;
}

void UIOpenSymbolTable() {
  UIContext* c = UIGetContext();
  UIView* view = UIGetTopWindowView();
  if (c == nullptr || view == nullptr) return;
  UIEnterWM();
  L().DispListUpdate(view);
  c->symbolTableOpen = 1;
  // The symbol mode's table is laid out by the page layout from the
  // porting layer's symbols; the address mode's is a list of its own.
  std::vector<std::string> symbols;
  if (c->symbolMode == static_cast<uint32_t>(kModeAddress)) {
    symbols = AddressSymbols();
  } else if (c->symbolMode != static_cast<uint32_t>(kModeSymbols)) {
    BrowserAssertFailed(kModuleWindowManager, 700, "0 && \"SymbolTable being popped inappropriately!\"");
  }
  ui_ShowOverlay(ui_MenuPage(symbols, true), kWindowSymbolTable, kPositionSymbolTable);
  UIWindow& w = c->windows[c->numWindows - 1];
  if (w.kind == kWindowSymbolTable) {
    KeepSymbols(w, symbols);
    UIRedrawWindows(&w.view, -1, -1, 0, 0);
    UIUpdateTopSoftkeys(nullptr);
    UICheckScreen();
  } else {
    c->symbolTableOpen = 0;
  }
  UILeaveWM();
}

int UIEntrySelectMode(const char* name) {
  void* entry = FocusedField();
  if (entry == nullptr || name == nullptr) return 0;
  Modes m = ModesOf(entry);
  int32_t flags = 0;
  for (int k = 0; k < m.count; ++k) {
    if (m.names[k] != nullptr && std::strcmp(m.names[k], name) == 0) flags = m.flags[k];
  }
  UIEnterWM();
  ApplyMode(entry, name, flags);
  UIUpdateTopSoftkeys(nullptr);
  UILeaveWM();
  return 1;
}

int ui_EntryOverlayKey(UIWindow& w, int32_t key, int item) {
  UIContext* c = UIGetContext();
  const BrowserNeighbours& n = browser_Neighbours();
  void* entry = FieldBelow();
  if (w.kind == kWindowModeList) {
    if (key == static_cast<int32_t>(kKeySoftRight) || item < 1) {
      UICloseTopOverlay(1);
      return 1;
    }
    Modes m = ModesOf(entry);
    std::string name = item <= m.count && m.names[item - 1] != nullptr ? m.names[item - 1] : "";
    int32_t flags = item <= m.count ? m.flags[item - 1] : 0;
    UICloseTopOverlay(1);
    if (entry != nullptr && !name.empty()) ApplyMode(entry, name.c_str(), flags);
    UIUpdateTopSoftkeys(nullptr);
    return 1;
  }
  // The symbol table: the right soft key dismisses it; the symbol mode's
  // grid gives its focused symbol, the address list the item picked.
  if (key == static_cast<int32_t>(kKeySoftRight)) item = 0;
  std::string text;
  if (c->symbolMode == static_cast<uint32_t>(kModeSymbols)) {
    HZN32MID focused = key != static_cast<int32_t>(kKeySoftRight) ? L().DispListFocusText(&w.view) : kNoMID;
    if (focused != kNoMID) {
      const char* data = static_cast<const char*>(HZN32GetMIDData(focused));
      text.assign(data, strnlen(data, HZN32GetMIDSize(focused)));
      HZN32MemDecUseCount(focused);
    }
  } else {
    text = SymbolAt(w, item);
  }
  if (text == ui_Text(kTextDismiss)) text.clear();
  if (text == ui_Text(kTextCr)) text.assign(1, '\n');
  if (!text.empty() && entry != nullptr) {
    if (!n.EntryInsertString(entry, text.c_str())) browser_DevOps().DevKeyLegal(kIllegalInsertTone, 0);
  }
  if (entry != nullptr) n.EntryResetMode(entry);
  UICloseTopOverlay(1);
  UIProcessPending();
  return 1;
}

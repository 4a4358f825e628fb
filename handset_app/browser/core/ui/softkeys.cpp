/*
 * Turns a page's task elements into soft-key entries, decides which of them show, draws their
 * labels and carries out what the user picks. UIBuildSoftkeyList fills a window's list from its
 * deck, and UICountShownSoftkeys then filters it by focus and device objects each time labels are
 * drawn, a key is resolved or the menu is built. The two menus are generated pages opened as
 * overlays by ui_ShowOverlay, and UIOverlayKey turns a key in them back into an action. Entry 1 is
 * the left key; entries from 2 up share the right key and the menu.
 */
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/base/guards.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/ui/ui_internal.h"
#include "handset_app/browser/core/ui/ui_tables.h"

namespace {

constexpr uint32_t kRealElementLimit = 0x40000000;

const UILayoutOps& L() { return ui_LayoutOps(); }

// The read is bounded by the block's size, so a text without a terminator is still cut off in
// time.
std::string TextOf(const KitMID& field) {
  HZN32MID mid = field.get();
  if (mid == kNoMID) return std::string();
  const char* data = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(data, strnlen(data, HZN32GetMIDSize(mid)));
}

void SetText(KitMID* field, const std::string& text) {
  ui_Release(*field);
  HZN32MID mid = MemNewStringMID(text.c_str());
  if (mid != kNoMID) field->set(mid);
}

// What one element gives its soft-key entry, read before any handle is made.
struct EntrySource {
  uint16_t flags = 0;
  std::string label;
  // Tells a present but empty attribute from an absent one, which a look at the text alone could
  // not.
  bool hasValidfor = false;
  std::string validfor;
};

// Looks for the element's own text first, then one implied by a `do` type, and falls back on the
// OK text. isDefault is set but never cleared here, so the caller must start it at false.
std::string Label(const WmlDeck& d, WbxmlPos e, bool* isDefault) {
  std::string label;
  if (d.TagIs(e, "do")) {
    if (d.Attribute(e, "label", &label) && !label.empty()) return label;
    std::string type;
    d.Attribute(e, "type", &type);
    if (type == "help") return ui_Text(kTextHelp);
    if (type == "vnd.up.send") return ui_Text(kTextSend);
    if (type == "delete") return ui_Text(kTextDelete);
  } else if (d.Attribute(e, "title", &label) && !label.empty()) {
    return label;
  }
  *isDefault = true;
  return ui_Text(kTextOk);
}

// An index without a usable element gets no label, except index 1, which becomes Back. For the
// elements {0, 0} entry 0 is unavailable and entry 1 shows Back.
EntrySource ReadEntry(const WmlDeck& d, uint32_t e, int i) {
  EntrySource s;
  if (e != 0 && e < kRealElementLimit && d.Tag(e) != "") {
    // A noop makes the entry unavailable even at index 1, so a page can remove the Back fallback
    // this way.
    if (d.Child(e, "noop") != kWbxmlNoElement) {
      s.flags = kSoftkeyUnavailable;
      return s;
    }
    bool isDefault = false;
    s.flags = kSoftkeyShown;
    s.label = Label(d, e, &isDefault);
    if (isDefault) s.flags |= kSoftkeyDefaultOk;
    // When an element has both attributes, validfor wins and the device object is not consulted.
    if (d.Attribute(e, "validfor", &s.validfor)) {
      s.hasValidfor = true;
    } else if (d.Attribute(e, "validformmc", &s.validfor)) {
      s.hasValidfor = true;
      s.flags |= kSoftkeyDeviceObject;
    }
  } else if (i == 1) {
    s.flags = kSoftkeyShown | kSoftkeyDefaultBack;
    s.label = ui_Text(kTextBack);
  } else {
    s.flags = kSoftkeyUnavailable;
  }
  return s;
}

// A device object's value decides a "validformmc" entry: shown when it
// reads a non-empty text other than "0". Only listed objects are read.
bool DeviceObjectShows(const std::string& name) {
  if (!ui_ValidforObjectAllowed(name.c_str())) return false;
  char buffer[64] = {};
  int32_t length = sizeof buffer - 1;
  if (!ObjectReadData(name.c_str(), buffer, &length)) return false;
  // A negative length would turn into a huge size in the cast below, and a length over 63 would
  // run past the buffer, so one is refused and the other cut.
  if (length < 0) return false;
  if (length > static_cast<int32_t>(sizeof buffer - 1)) length = sizeof buffer - 1;
  std::string value(buffer, strnlen(buffer, static_cast<size_t>(length)));
  return !value.empty() && value != "0";
}

// Splits on spaces, and runs of them give no empty tokens: "a  b" yields "a" and "b". The handle
// stays the caller's to release.
std::vector<std::string> Tokens(HZN32MID activate) {
  std::vector<std::string> out;
  if (activate == kNoMID) return out;
  const char* data = static_cast<const char*>(HZN32GetMIDData(activate));
  std::string text(data, strnlen(data, HZN32GetMIDSize(activate)));
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

// Asks the device first, then the kit's resources, then the built-in table, and returns an empty
// string when none of them has the text.
std::string ui_Text(int id) {
  int32_t length = 0;
  const void* bytes = browser_DevOps().DevGetResource(id, &length);
  if (bytes != nullptr && length > 0) {
    const char* text = static_cast<const char*>(bytes);
    return std::string(text, strnlen(text, static_cast<size_t>(length)));
  }
  uint32_t kitLength = 0;
  const char* kit = browser_Neighbours().ResourceLookup(static_cast<uint16_t>(id), &kitLength);
  if (kit != nullptr && kitLength > 0) return std::string(kit, strnlen(kit, kitLength));
  // A binary search, so kUIKitTexts must stay sorted by rising id; an entry out of order may not
  // be found.
  int lo = 0, hi = kUIKitTextCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (kUIKitTexts[mid].id == id) return kUIKitTexts[mid].text;
    if (kUIKitTexts[mid].id < id) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return std::string();
}

bool ui_ValidforObjectAllowed(const char* name) {
  if (name == nullptr) return false;
  for (int k = 0; k < kUIValidforObjectCount; ++k) {
    const UIValidforObject& o = kUIValidforObjects[k];
    // A prefix entry admits every name that starts with it, the others just the exact name; both
    // comparisons respect case.
    if (o.prefix ? std::strncmp(name, o.name, std::strlen(o.name)) == 0 : std::strcmp(name, o.name) == 0) return true;
  }
  return false;
}

// Leaves entries with neither the shown nor the unavailable flag, so a list can be filled again or
// left empty afterwards.
void UIFreeSoftkeyList(UISoftkeyEntry* list) {
  if (list == nullptr) return;
  for (int i = 0; i < kSoftkeyEntries; ++i) {
    ui_Release(list[i].label);
    ui_Release(list[i].image);
    ui_Release(list[i].validfor);
    list[i].flags = 0;
  }
}

void UIBuildSoftkeyList(HZN32MID deck, const uint32_t* elements, int count, UISoftkeyEntry* list, int) {
  if (list == nullptr) return;
  UIFreeSoftkeyList(list);
  // The deck is read completely into copies, and goes out of scope, before the first string handle
  // is made.
  std::vector<EntrySource> sources;
  {
    WmlDeck d;
    bool open = deck != kNoMID && d.Open(deck);
    // Elements past the list's 22 entries are ignored, and entries past `count` keep flags 0, so
    // they don't show.
    for (int i = 0; i < count && i < kSoftkeyEntries; ++i) {
      uint32_t e = elements != nullptr ? elements[i] : 0;
      // Without a readable deck each index counts as having no element: with a count of 2 or more
      // that leaves Back on entry 1 and the others unavailable.
      sources.push_back(open ? ReadEntry(d, e, i) : ReadEntry(d, 0, i));
    }
  }
  for (size_t i = 0; i < sources.size(); ++i) {
    UISoftkeyEntry& entry = list[i];
    entry.flags = sources[i].flags;
    if (!sources[i].label.empty()) SetText(&entry.label, sources[i].label);
    if (sources[i].hasValidfor) SetText(&entry.validfor, sources[i].validfor);
  }
}

// Returns 1 for the left key plus the shown entries from 2 up; shown[0] and shown[1] stay 0. Say
// an input is focused with the tokens "a b", entry 2 has no validfor, entry 3 has "b" and entry 4
// has "none": the first pass takes entry 2, the pass for "b" takes entry 3, entry 4 stays hidden,
// and the result is 3.
int UICountShownSoftkeys(UISoftkeyEntry* list, UIView* view, HZN32MID, uint8_t shown[kSoftkeyEntries]) {
  uint8_t local[kSoftkeyEntries];
  if (shown == nullptr) shown = local;
  std::memset(shown, 0, kSoftkeyEntries);
  if (list == nullptr) return 1;
  bool focused = view != nullptr && L().DispListFocusElement(view) != 0;
  HZN32MID activate = view != nullptr ? L().DispListFocusActivate(view) : kNoMID;
  std::vector<std::string> tokens = Tokens(activate);
  if (activate != kNoMID) HZN32MemDecUseCount(activate);
  // The empty token gives one pass even when nothing is focused; without it, entries that need no
  // token would never be looked at.
  tokens.insert(tokens.begin(), std::string());
  int n = 0;
  for (size_t pass = 0; pass < tokens.size(); ++pass) {
    const std::string& token = tokens[pass];
    for (int i = 2; i < kSoftkeyEntries; ++i) {
      const UISoftkeyEntry& e = list[i];
      // Skipping entries already marked keeps a later pass from counting them twice.
      if (shown[i] || (e.flags & kSoftkeyShown) == 0 || (e.flags & kSoftkeyUnavailable) != 0) continue;
      bool show;
      if ((e.flags & kSoftkeyDeviceObject) != 0) {
        show = DeviceObjectShows(TextOf(e.validfor));
      } else if (e.validfor) {
        std::string v = TextOf(e.validfor);
        // "none" stands for no focused element, while other values must match a token, ignoring
        // case.
        show = (strcasecmp(v.c_str(), "none") == 0 && !focused) ||
               (!token.empty() && strcasecmp(v.c_str(), token.c_str()) == 0);
      } else {
        show = true;
      }
      if (show) {
        shown[i] = 1;
        ++n;
      }
    }
  }
  return 1 + n;
}

void UIUpdateSoftkeys(UISoftkeyEntry* list, UIView* view, HZN32MID deck, const uint32_t* event, int) {
  UIContext* c = UIGetContext();
  // While a wait is on, the labels are left as they are and the pressed key isn't recorded.
  if (c == nullptr || c->waiting || list == nullptr) return;
  if (event != nullptr && event[0] == 1 && event[1] == kKeySoftLeft) c->softPressed = 1;
  if (event != nullptr && event[0] == 1 && event[1] == kKeySoftRight) c->softPressed = 2;
  uint8_t shown[kSoftkeyEntries];
  int count = UICountShownSoftkeys(list, view, deck, shown);
  std::string label1, label2;
  // The view's own label for its focus comes before the page's entry.
  HZN32MID focusLabel = view != nullptr && !view->softkey[0] ? L().DispListGetSoftkeyLabel(view, 0) : kNoMID;
  if (view != nullptr && view->softkey[0]) {
    label1 = TextOf(view->softkey[0]);
  } else if (focusLabel != kNoMID) {
    const char* data = static_cast<const char*>(HZN32GetMIDData(focusLabel));
    label1.assign(data, strnlen(data, HZN32GetMIDSize(focusLabel)));
    // The text has been copied into label1 by now, so the handle can go.
    DocMemDecUseCount(focusLabel);
  } else if ((list[1].flags & kSoftkeyShown) != 0 && (list[1].flags & kSoftkeyUnavailable) == 0) {
    label1 = TextOf(list[1].label);
  }
  if (view != nullptr && view->softkey[1]) {
    // Follows the same order as the right key's handling in SoftkeyKey: the view's own label, the
    // menu for two or more entries, else the single one. Change both together, or the label will
    // no longer match what the key does.
    label2 = TextOf(view->softkey[1]);
  } else if (count > 2) {
    label2 = ui_Text(kTextMenu);
  } else {
    for (int i = 2; i < kSoftkeyEntries; ++i) {
      if (shown[i]) {
        label2 = TextOf(list[i].label);
        break;
      }
    }
  }
  CallDevDrawSoftkeys(label1.c_str(), label2.c_str(), nullptr, 0, nullptr, 0);
  UIRequestScreenCheck();
}

void UIUpdateTopSoftkeys(const uint32_t* event) {
  UIWindow* w = UIGetTopWindow();
  if (w == nullptr) return;
  UIUpdateSoftkeys(w->view.softkeys, &w->view, w->document.get(), event, w->kind != kWindowSymbolTable);
}

// ---- Entries to actions ----

namespace {

// The entry of soft key n (1 the left), or 0 when none is shown there.
int EntryOfSoftkey(int n) {
  UIWindow* w = UIGetTopWindow();
  if (w == nullptr) return 0;
  // The left key maps to entry 1 without a look at its flags; ui_ActivateSoftkey makes that check.
  if (n == 1) return 1;
  uint8_t shown[kSoftkeyEntries];
  UICountShownSoftkeys(w->view.softkeys, &w->view, w->document.get(), shown);
  int k = 0;
  for (int i = 2; i < kSoftkeyEntries; ++i) {
    // Soft key n is the shown entry number n - 1. With entries 3 and 7 shown, key 2 gives entry 3,
    // key 3 gives entry 7 and key 4 gives 0.
    if (shown[i] && ++k == n - 1) return i;
  }
  return 0;
}

uint32_t TaskElement(UIWindow& w, int entry) {
  HZN32MID list = w.taskList.get();
  if (list == kNoMID || entry < 0) return 0;
  // The list's length comes from its byte size: 12 bytes hold entries 0 to 2, and entry 3 yields
  // 0.
  uint32_t count = HZN32GetMIDSize(list) / sizeof(uint32_t);
  if (static_cast<uint32_t>(entry) >= count) return 0;
  return static_cast<const uint32_t*>(HZN32GetMIDData(list))[entry];
}

}  // namespace

void ui_ActivateEntry(int entry, int focused) {
  UIWindow* w = UIGetTopWindow();
  if (w == nullptr || entry < 1) return;
  uint32_t e = TaskElement(*w, entry);
  // The view may take the activation itself, and then no event is posted.
  if (L().ViewTakeActivation(&w->view, entry)) return;
  uint32_t code = focused ? kCommandFocusActivate : kCommandSoftkeyBase + static_cast<uint32_t>(entry);
  (void)e;
  // The action isn't run here; it is posted as a class 1 event whose code carries the entry
  // number, or as the one focus command.
  EventPostEx(1, code, 0);
}

void ui_ActivateSoftkey(int n) {
  int entry = EntryOfSoftkey(n);
  UIWindow* w = UIGetTopWindow();
  if (entry == 0 || w == nullptr) return;
  // Entries from 2 up were already filtered by UICountShownSoftkeys, so entry 1 alone needs this
  // test.
  if (entry == 1 && (w->view.softkeys[1].flags & kSoftkeyUnavailable) != 0) return;
  ui_ActivateEntry(entry, 0);
}

// ---- The soft-key menu ----

namespace {

// Numbered lines tell the user which digit picks which item in UIOverlayKey.
HZN32MID MenuPage(const std::vector<std::string>& items) { return ui_MenuPage(items, true); }

}  // namespace

// A compiled page of one card whose select's options are the items, each
// picking its number (from 1); a card of its own with no items.
HZN32MID ui_MenuPage(const std::vector<std::string>& items, bool numbered) {
  // Built as a list of characters because a plain string literal would end at the zero byte.
  std::string bytes = {0x03, 0x0A, 0x6A, 0x00, 0x7F};
  if (items.empty()) {
    bytes += "\x27\x01";
  } else {
    bytes += "\x67\x60\x77";
    for (size_t k = 0; k < items.size(); ++k) {
      const std::string number = std::to_string(k + 1);
      const std::string line = numbered ? number + " " + items[k] : items[k];
      bytes += "\xF5\x24\x03";
      bytes.append(number.c_str());
      bytes += '\0';
      bytes += "\x01\x03";
      bytes.append(line.c_str());
      bytes += '\0';
      bytes += '\x01';
    }
    bytes += "\x01\x01\x01\x01";
  }
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 1);
  // The page holds zero bytes, so it is copied by size and not as a C string.
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
  return mid;
}

// Gives the number that ui_MenuPage assigned to the focused option, or 0 when there is no focus,
// no document or no number from 1 to 0x7fff.
int ui_FocusedPick(const UIWindow& w) {
  UIView* view = const_cast<UIView*>(&w.view);
  const uint32_t element = L().DispListFocusElement(view);
  WmlDeck d;
  std::string pick;
  if (element <= 1 || !w.document || !d.Open(w.document.get()) || !d.Attribute(element, "onpick", &pick)) return 0;
  const long item = std::strtol(pick.c_str(), nullptr, 10);
  return item > 0 && item <= 0x7fff ? static_cast<int>(item) : 0;
}

namespace {

void ShowOverlay(HZN32MID deck, uint32_t kind, uint16_t placement) { ui_ShowOverlay(deck, kind, placement); }

}  // namespace

void UIOpenSoftkeyMenu() {
  UIContext* c = UIGetContext();
  UIWindow* page = UIGetTopWindow();
  if (c == nullptr || page == nullptr) return;
  UIEnterWM();
  uint8_t shown[kSoftkeyEntries];
  UICountShownSoftkeys(page->view.softkeys, &page->view, page->document.get(), shown);
  std::vector<std::string> items;
  for (int i = 2; i < kSoftkeyEntries; ++i) {
    // Item k is the k-th shown entry and so soft key k + 1. With entries 3 and 7 shown, picking
    // item 2 activates soft key 3, which is entry 7. Filtering differently here than in
    // EntryOfSoftkey would make the menu run the wrong task.
    if (shown[i]) items.push_back(TextOf(page->view.softkeys[i].label));
  }
  L().DispListUpdate(&page->view);
  if (!items.empty()) ShowOverlay(MenuPage(items), kWindowSoftkeyMenu, kPositionSoftkeyMenu);
  // ui_ShowOverlay reports no failure, so the kind of the top window tells whether the menu
  // opened.
  if (c->windows[c->numWindows - 1].kind == kWindowSoftkeyMenu) {
    UIRedrawWindows(&c->windows[c->numWindows - 1].view, -1, -1, 0, 0);
    UIUpdateTopSoftkeys(nullptr);
    UICheckScreen();
  }
  UILeaveWM();
}

// Opens a generated overlay page of `kind` over the page (its use taken).
void ui_ShowOverlay(HZN32MID deck, uint32_t kind, uint16_t placement) {
  UIContext* c = UIGetContext();
  uint32_t id = deck != kNoMID ? UIOpenWindowTop() : 0;
  if (id == 0) {
    // The caller's use of the deck is given up on this path too, so callers never release it
    // themselves.
    HZN32MemDecUseCount(deck);
    return;
  }
  UIWindow& w = c->windows[c->numWindows - 1];
  w.kind = kind;
  ui_SetWindowDocument(w, deck);
  HZN32MemDecUseCount(deck);
  w.contextFlags = 0;
  UILayoutParams p{};
  p.popup = 1;
  UIPopupSize(&p.width, &p.height);
  int16_t displayWidth = 0, displayHeight = 0;
  browser_DevOps().DevGetDisplaySize(&displayWidth, &displayHeight);
  int16_t need = L().LayoutMeasurePage(deck, displayWidth);
  // The measured width can only narrow the popup: with a width of 100, a need of 60 gives 60 and a
  // need of 140 leaves 100.
  if (need > 0 && need < p.width) p.width = need;
  p.deck = deck;
  p.kind = kind;
  L().LayoutPage(kNoMID, &w.view, &p);
  L().DispListComputeViewport(&w.view, placement);
  w.placement = placement;
  // An overlay's own soft keys: its pick and "Dismiss".
  UIFreeSoftkeyList(w.view.softkeys);
  // These labels live in the view, where UIUpdateSoftkeys prefers them to the emptied list.
  SetText(&w.view.softkey[0], ui_Text(kTextOk));
  SetText(&w.view.softkey[1], ui_Text(kTextDismiss));
}

namespace {

constexpr char kCurrentUrl[] = "tmp:currenturl";
constexpr uint8_t kMenuSearchHidden = 0x02;
constexpr uint8_t kMenuForwardHidden = 0x01;
constexpr int kCommandForward = 238;

}  // namespace

void UIOpenBrowserMenu(uint16_t placement) {
  UIContext* c = UIGetContext();
  if (c == nullptr) return;
  UIEnterWM();
  char url[300] = {};
  if (BrowserCopyCurrentUrl(url, sizeof url) != 0 && !browser_Neighbours().UrlIsBuiltInScheme(url)) {
    // The stored length includes the terminator. With no current address, or a built-in one, the
    // setting is cleared so that an older address doesn't linger.
    SettingSetData(kCurrentUrl, url, static_cast<uint16_t>(std::strlen(url) + 1), 0);
  } else {
    SettingSetData(kCurrentUrl, nullptr, 0, 0);
  }
  if (c->numWindows == 0) {
    BrowserAssertFailed(kModuleWindowManager, 440, "UIContext.uictx_numWindows>0");
    UILeaveWM();
    return;
  }
  // A second request changes nothing on screen, though the address above has been stored afresh.
  if (c->browserMenuOpen) {
    UILeaveWM();
    return;
  }
  L().DispListUpdate(&c->windows[c->numWindows - 1].view);
  // Which items are hidden: "Search" without a search address, "Forward"
  // when there is nothing to go forward to. This menu lists neither, so
  // the state is only kept.
  uint8_t state = 0;
  HZN32MID search = kNoMID;
  // The size is tested before the first byte is read, so an empty block counts as no address.
  if (!ObjectReadMID("phone:search.url", &search) || search == kNoMID || HZN32GetMIDSize(search) == 0 ||
      static_cast<const char*>(HZN32GetMIDData(search))[0] == '\0') {
    state |= kMenuSearchHidden;
  }
  if (search != kNoMID) HZN32MemDecUseCount(search);
  // Only an answer of 0 sets the bit; 1 and -1 both leave it clear.
  if (browser_Neighbours().UIQueryCommand(kCommandForward) == 0) state |= kMenuForwardHidden;
  c->menuItemState = state;
  std::vector<std::string> items;
  for (int k = 0; k < kUIBrowserMenuCount; ++k) items.push_back(ui_Text(kUIBrowserMenu[k].label));
  ShowOverlay(MenuPage(items), kWindowBrowserMenu, placement);
  if (c->windows[c->numWindows - 1].kind == kWindowBrowserMenu) {
    // Set only once the menu is really on top, because UIHandleEvent won't open another while it
    // is set.
    c->browserMenuOpen = 1;
    UISetTopWindowFlags(2);
    UIRedrawWindows(&c->windows[c->numWindows - 1].view, -1, -1, 0, 0);
    UIUpdateTopSoftkeys(nullptr);
    UICheckScreen();
  }
  UILeaveWM();
}

void UICloseTopOverlay(int refresh) {
  UIContext* c = UIGetContext();
  if (c == nullptr || c->numWindows == 0) {
    BrowserAssertFailed(kModuleWindowManager, 400, "UIContext.uictx_numWindows");
    return;
  }
  UIEnterWM();
  UICloseOverlay(c->numWindows - 1);
  UIWindow* top = UIGetTopWindow();
  if (top != nullptr) {
    // The window now on top becomes the current one, so the device is given its context flags.
    CallDevCurrentContext(top->contextFlags, nullptr);
    if (refresh) L().ViewRefresh(&top->view);
  }
  UIPostRedraw();
  UILeaveWM();
}

int UIOverlayKey(int32_t key, UIView*) {
  UIContext* c = UIGetContext();
  // 0 tells the caller that no overlay is on top and the key is still free for the page.
  if (c == nullptr || c->numWindows == 0 || !UIWindowIsOverlay(c->numWindows - 1)) return 0;
  if (c->numWindows < 2) {
    BrowserAssertFailed(kModuleWindowManager, 420, "UIContext.uictx_numWindows>1");
    return 0;
  }
  UIWindow& w = c->windows[c->numWindows - 1];
  // The focused item, or the item a digit names (from 1).
  auto picked = [&]() {
    // '3' picks item 3 whatever has the focus; other keys, '0', '*' and '#' among them, stand for
    // the focused item.
    if (key >= '1' && key <= '9') return static_cast<int>(key - '0');
    return ui_FocusedPick(w);
  };
  switch (w.kind) {
    case kWindowBrowserMenu: {
      if (key == static_cast<int32_t>(kKeySoftRight)) {
        UICloseTopOverlay(1);
        return 1;
      }
      // Must come before the overlay is closed, since picked() reads the focus from that window.
      int item = picked();
      HZN32MID address = item >= 1 && item <= kUIBrowserMenuCount ? MemNewStringMID(kUIBrowserMenu[item - 1].address)
                                                                   : kNoMID;
      UICloseTopOverlay(1);
      UIProcessPending();
      // A nonzero result means the event was not queued, so the string is released here; otherwise
      // its use goes along with the event.
      if (address != kNoMID && EventPost(kClassMenuAddress, HZN32MIDIndex(address)) != 0) {
        HZN32MemDecUseCount(address);
      }
      return 1;
    }
    case kWindowSoftkeyMenu: {
      if (key == static_cast<int32_t>(kKeySoftRight)) {
        UICloseTopOverlay(1);
        return 1;
      }
      int item = picked();
      UICloseTopOverlay(1);
      UIProcessPending();
      // Runs after the menu has closed, so the page's window is on top again and its entries are
      // the ones searched. A digit beyond the last item finds no entry and does nothing.
      if (item > 0) ui_ActivateSoftkey(item + 1);
      return 1;
    }
    case kWindowModeList:
    case kWindowSymbolTable:
      return ui_EntryOverlayKey(w, key, picked());
    default:
      UICloseTopOverlay(1);
      UIProcessPending();
      return 1;
  }
}

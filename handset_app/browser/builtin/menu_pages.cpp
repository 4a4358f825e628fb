// The browser's menus, preference pages, clearing functions and the
// certificate and about pages.
#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/browser/builtin/handlers.h"
#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/interaction.h"

namespace {

// Turns the browser's internal menu, preference, clearing and certificate addresses into pages. A
// handler fills page variables with SetVar and settings with SettingPut, and ServePage then puts a
// resource page into the navigation state. Several preference handlers serve two requests at one
// address: without an argument they show the present value, and with one they store the choice and
// answer with the empty page. Handlers that need a window of their own create a child and send it
// to an address with ActionPerform. The settings store is the state they share: "tmp:" keys pass
// flags, while "ui:" and "browser:" keys hold the preferences.
constexpr int32_t kModule = 25111;
constexpr int kActionPrev = 1;
constexpr int kActionGoChild = 6;
// Child slot numbers, as taken by ChildCreate, InteractionGetChild and InteractionSetChild. Menus
// and confirmation dialogs have separate slots, so a dialog can be open while the menu beneath it
// stays; ServeClearMenu relies on this when it closes the dialog and then acts on the menu.
constexpr int kChildMenu = 0;
constexpr int kChildDialog = 5;

// Preference pages.
constexpr uint16_t kResMainMenu = 20490;
constexpr uint16_t kResAbout = 20492;
constexpr uint16_t kResCurrentCert = 20498;
constexpr uint16_t kResCircuitPrompt = 20558;
constexpr uint16_t kResScrollMode = 20560;
constexpr uint16_t kResSecurityPrompt = 20561;
constexpr uint16_t kResWallet = 20562;
constexpr uint16_t kResCookieConfirm = 20563;
constexpr uint16_t kResSettings = 20564;
constexpr uint16_t kResSecurityMenu = 20565;
constexpr uint16_t kResKeyPress = 20566;
constexpr uint16_t kResCertDetails = 20592;
constexpr uint16_t kResClearMenu = 20618;
// The same number is written out in the address that ServeAdvanced sends its child to, so the two
// must change together.
constexpr uint16_t kResAdvanced = 20620;
// Also spelled out in the dialog address inside ServeClearMenu; keep both equal.
constexpr uint16_t kResClearConfirm = 20621;
constexpr uint16_t kResRootCerts = 20624;
constexpr uint16_t kResTitleRegion = 21248;
constexpr uint16_t kResObjects = 21250;
constexpr uint16_t kResTimeout = 21271;
constexpr uint16_t kResReferer = 21296;
constexpr uint16_t kResRepost = 26625;
// Texts.
constexpr uint16_t kTextCircuitDown = 7712;
constexpr uint16_t kTextNoSecureSession = 20958;
constexpr uint16_t kTextPartInsecure = 20959;
constexpr uint16_t kTextNoCertData = 20960;
constexpr uint16_t kTextCertNoMemory = 20961;
constexpr uint16_t kTextHistory = 26369;
constexpr uint16_t kTextCache = 28689;
constexpr uint16_t kTextAutoFill = 28690;
constexpr uint16_t kTextCookies = 28691;
// Events.
constexpr uint16_t kClassClear = 40;
constexpr uint16_t kClassGo = 11;
constexpr uint16_t kClassFlush = 88;

// Longest decimal setting text this layer reads.
constexpr size_t kDecimalMax = 11;

// The comparison stops after the length of prefix, so a text shorter than prefix fails at its
// terminator and is not read beyond it.
bool Begins(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The longest 32-bit value, "-2147483648", has exactly 11 characters, so a longer text cannot be a
// plain number and gives the fallback, as an unset key does.
int32_t SettingDecimal(const char* key, int32_t fallback) {
  std::string v = SettingText(key);
  if (v.empty() || v.size() > kDecimalMax) return fallback;
  return StringToInt(v.c_str());
}

// The number is stored as decimal text, the form SettingDecimal reads back; commit is passed
// through unchanged.
void SettingPutInt(const char* key, int32_t value, int commit) { SettingPut(key, std::to_string(value), commit); }

// The version text with the model: "version (model)".
std::string VersionWithModel() {
  std::string v = browser_Neighbours().ClientVersionText();
  const char* model = browser_DevOps().DevGetModel();
  // A null model must not reach the string concatenation, so it becomes empty text: version "7.1"
  // without a model gives "7.1 ()".
  return v + " (" + (model != nullptr ? model : "") + ")";
}

// Stores each root certificate's organisation under "tmp:ui.sslcert..%d".
void FillRootCertNames() {
  const BrowserNeighbours& n = browser_Neighbours();
  const int count = n.CertRootCount();
  for (int i = 0; i < count; ++i) {
    HZN32MID subject = n.CertRootField(i, 6);
    std::string s = HandleText(subject);
    // The subject text is already copied into s, so the handle's use count can be dropped before
    // the parsing and before the early continue.
    HZN32MemDecUseCount(subject);
    // The "=" belongs to the search text, so "/OU=" does not match. A subject without an
    // organisation is skipped and its key keeps whatever it held before.
    size_t at = s.find("/O=");
    if (at == std::string::npos) continue;
    at += 3;
    size_t end = at;
    auto alpha = [&s](size_t k) { return k < s.size() && std::isalpha(static_cast<unsigned char>(s[k])) != 0; };
    // A slash ends the name only when one or two letters and '=' follow it, because the name
    // itself may contain slashes. "/C=US/O=A/B Trust/CN=Root" gives "A/B Trust": the slash before
    // "B " is passed over, the one before "CN=" stops the scan. Without such a slash the name runs
    // to the end of the subject.
    for (; end < s.size(); ++end) {
      if (s[end] != '/') continue;
      if (alpha(end + 1) && end + 2 < s.size() && s[end + 2] == '=') break;
      if (alpha(end + 1) && alpha(end + 2) && end + 3 < s.size() && s[end + 3] == '=') break;
    }
    char key[40];
    std::snprintf(key, sizeof key, "tmp:ui.sslcert..%d", i);
    // The number in the key is the certificate's index, the same one ServeAboutCert takes after
    // '?'.
    SettingPut(key, s.substr(at, end - at), 0);
  }
}

}  // namespace

// Handlers call this ahead of ServePage or of opening a child, so the flag is already set when the
// page is put in place. It is written without a commit.
void SetNewUiFlag() { SettingPut("tmp:ui.new_ui", "true", 0); }

// ---- Menus ----

BUILTIN_HANDLER(ServeMainMenu) {
  (void)iMID, (void)prefix, (void)tail;
  SetVar(vars, "v", VersionWithModel().c_str());
  return ServePage(state, kResMainMenu);
}

// Works in two passes. A request from a window other than the menu child opens that child, sends
// it to kUrlSettings and returns 0 with the state untouched. When the request comes from the child
// itself, iMID matches the menu slot and the page is served; without that test the child would
// open a further child instead of showing the page.
BUILTIN_HANDLER(ServeSettings) {
  (void)prefix, (void)tail, (void)vars;
  if (InteractionGetChild(kChildMenu) != iMID) {
    HZN32MID child = ChildCreate(kChildMenu, kNoMID);
    if (child == kNoMID) return 0;
    HZN32MID url = HandleFromString(kUrlSettings);
    browser_Neighbours().ActionPerform(child, kActionGoChild, url, kNoMID, kBuiltInChildGo);
    // Drops the count this function got from HandleFromString, once the action has been handed
    // over.
    HZN32MemDecUseCount(url);
    return 0;
  }
  SetNewUiFlag();
  SettingPut("tmp:ui.title_edit", "true", 0);
  SettingPut("tmp:cookies", "1", 0);
  return ServePage(state, kResSettings);
}

// Opens the child without the check ServeSettings makes, since the child goes to a "gototil"
// address, which names the page by its resource number, and does not come back here. The calling
// window's state is left as it was.
BUILTIN_HANDLER(ServeAdvanced) {
  (void)iMID, (void)prefix, (void)tail, (void)vars, (void)state;
  SetNewUiFlag();
  HZN32MID child = ChildCreate(kChildMenu, kNoMID);
  if (child == kNoMID) return 1;
  HZN32MID url = HandleFromString("internal:gototil?20620");
  browser_Neighbours().ActionPerform(child, kActionGoChild, url, kNoMID, kBuiltInChildGo);
  HZN32MemDecUseCount(url);
  (void)kResAdvanced;
  return 1;
}

BUILTIN_HANDLER(ServeSecurityMenu) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  SetNewUiFlag();
  SettingPut("tmp:ui.ssl_server_certs", "1", 0);
  return ServePage(state, kResSecurityMenu);
}

// ---- Preferences ----

BUILTIN_HANDLER(ServeSecurityPrompt) {
  (void)iMID, (void)prefix, (void)tail;
  // An exact "OFF" is the one value shown as off; an unset key or any other text selects "OFF2".
  SetVar(vars, "SecurityPrompt", SettingText("browser:ui.SecurityPrompt") == "OFF" ? "OFF" : "OFF2");
  SetNewUiFlag();
  return ServePage(state, kResSecurityPrompt);
}

BUILTIN_HANDLER(ServeCircuitPrompt) {
  (void)iMID, (void)prefix, (void)tail;
  SetVar(vars, "e", ResourceText(kTextCircuitDown));
  SetNewUiFlag();
  return ServePage(state, kResCircuitPrompt);
}

BUILTIN_HANDLER(ServeCircuitLinger) {
  (void)iMID, (void)state, (void)prefix, (void)tail, (void)vars;
  return 0;
}

// A tail of fewer than two characters asks for the page with the present choice; a longer one
// carries the submitted form, which is turned into a scroll time and a scroll distance.
BUILTIN_HANDLER(ServeScrollMode) {
  (void)iMID, (void)prefix;
  SetNewUiFlag();
  const int32_t blockDist = SettingDecimal("ui:block.scroll.dist", 0);
  if (std::strlen(tail) < 2) {
    // The mode has no setting of its own. Block mode is recognised by the current distance being
    // equal to the block distance, so the smooth distance has to differ from it for the two to be
    // told apart.
    const bool block = UIGetScrollSetting(0) == blockDist;
    const int32_t fast = block ? SettingDecimal("ui:fast.block.scroll.time", 400)
                               : SettingDecimal("ui:fast.smooth.scroll.time", 100);
    const int32_t medium = block ? SettingDecimal("ui:medium.block.scroll.time", 800)
                                 : SettingDecimal("ui:medium.smooth.scroll.time", 200);
    const int32_t slow = block ? SettingDecimal("ui:slow.block.scroll.time", 1200)
                               : SettingDecimal("ui:slow.smooth.scroll.time", 300);
    const int32_t t = UIGetScrollSetting(1);
    // The current time is matched to the nearest preset by the midpoints between presets. With the
    // smooth defaults 100, 200 and 300, up to 150 is Fast, up to 250 is Medium and anything above
    // is Slow; with the block defaults the limits are 600 and 1000.
    const char* speed = t <= (fast + medium) / 2 ? "Fast" : t <= (medium + slow) / 2 ? "Medium" : "Slow";
    SetVar(vars, "ScrollMode", block ? "Block" : "Smooth");
    SetVar(vars, "ScrollSpeed", speed);
    return ServePage(state, kResScrollMode);
  }
  static constexpr char kMode[] = "?ScrollMode=";
  // sizeof counts the terminator, hence the minus one to reach the value. Five characters are
  // compared because another field may follow the word "Block".
  const bool block = Begins(tail, kMode) && std::strncmp(tail + sizeof kMode - 1, "Block", 5) == 0;
  // The speed is taken after the last '=', whatever its field is called, so it has to be the last
  // field of the form.
  const char* eq = std::strrchr(tail, '=');
  const char* speed = eq != nullptr ? eq + 1 : "";
  // Unknown or missing speeds count as Medium, so which stays between 1 and 3 and which - 1 is a
  // valid index into the tables below.
  const int which = std::strcmp(speed, "Fast") == 0 ? 1 : std::strcmp(speed, "Slow") == 0 ? 3 : 2;
  static const char* const kBlockKeys[] = {"ui:fast.block.scroll.time", "ui:medium.block.scroll.time",
                                           "ui:slow.block.scroll.time"};
  static const char* const kSmoothKeys[] = {"ui:fast.smooth.scroll.time", "ui:medium.smooth.scroll.time",
                                            "ui:slow.smooth.scroll.time"};
  // These defaults repeat the fallbacks of the display branch above. If they differed, a stored
  // choice could be shown afterwards as another speed.
  static const int32_t kBlockTimes[] = {400, 800, 1200};
  static const int32_t kSmoothTimes[] = {100, 200, 300};
  const int32_t time = block ? SettingDecimal(kBlockKeys[which - 1], kBlockTimes[which - 1])
                             : SettingDecimal(kSmoothKeys[which - 1], kSmoothTimes[which - 1]);
  // Block mode stores blockDist itself, which is what lets the display branch recognise the mode
  // again.
  const int32_t dist = block ? blockDist : SettingDecimal("ui:smooth.scroll.dist", 6);
  SettingPutInt("ui:scroll.time", time, 0);
  SettingPutInt("ui:scroll.dist", dist, 0);
  // Both values were put without a commit, so this one call commits them together through their
  // shared key prefix.
  StoreKeyCommit(kNoMID, "%s", "ui:");
  return ServePage(state, kResEmptyPage);
}

BUILTIN_HANDLER(ServeKeyPressTimer) {
  (void)iMID, (void)prefix;
  SetNewUiFlag();
  const std::string fast = SettingText("ui:entry.cycletime.fast");
  const std::string slow = SettingText("ui:entry.cycletime.slow");
  const std::string off = SettingText("ui:entry.cycletime.off");
  // The second character of the tail picks the preset: F, O or S, with anything else taken as
  // medium. The preset's text is applied and copied to the "current" key; an empty or overlong
  // preset changes nothing, yet the empty page is still served.
  if (std::strlen(tail) >= 3) {
    const char* key = tail[1] == 'F'   ? "ui:entry.cycletime.fast"
                      : tail[1] == 'O' ? "ui:entry.cycletime.off"
                      : tail[1] == 'S' ? "ui:entry.cycletime.slow"
                                       : "ui:entry.cycletime.medium";
    const std::string value = SettingText(key);
    if (!value.empty() && value.size() <= kDecimalMax) {
      UISetCycleTime(static_cast<uint16_t>(StringToInt(value.c_str())));
      SettingPut("ui:entry.cycletime.current", value, 1);
    }
    return ServePage(state, kResEmptyPage);
  }
  if (fast.empty() || slow.empty() || off.empty()) BrowserAssertFailed(kModule, __LINE__, "fastMID && slowMID && offMID");
  auto num = [](const std::string& v) { return v.size() <= kDecimalMax ? StringToInt(v.c_str()) : 0; };
  const int32_t now = browser_Neighbours().UIGetCycleTime();
  // Off must be tested before Slow, because a time that reaches the off limit also reaches the
  // slow one. With fast 500, slow 1500 and off 9000, a time of 1000 is Medium, 2000 is Slow and
  // 9000 is Off.
  const char* label = now <= num(fast)  ? "Fast"
                      : now >= num(off) ? "Off"
                      : now >= num(slow) ? "Slow"
                                         : "Medium";
  SetVar(vars, "entry.cycletime", label);
  return ServePage(state, kResKeyPress);
}

BUILTIN_HANDLER(ServeTitleRegion) {
  (void)iMID, (void)prefix;
  if (Begins(tail, "?select")) {
    const char* rest = tail + 7;
    // The boxes say what to show while the keys say what to disable, so a ticked box stores "0". A
    // rest of "=2" therefore disables the title and keeps the wrapped title.
    SettingPut("browser:disable.title", std::strchr(rest, '1') != nullptr ? "0" : "1", 1);
    SettingPut("browser:disable.wraptitle", std::strchr(rest, '2') != nullptr ? "0" : "1", 1);
    return ServePage(state, kResEmptyPage);
  }
  if (tail[0] == '?') return 0;
  const bool title = SettingDecimal("browser:disable.title", 0) == 0;
  const bool wrap = SettingDecimal("browser:disable.wraptitle", 0) == 0;
  // Lists the ticked options as the page's multiple choice expects them, joined by a semicolon.
  // Unset keys read as 0, so both boxes start ticked.
  SetVar(vars, "ViewTitleRegion", title && wrap ? "1;2" : title ? "1" : wrap ? "2" : "");
  return ServePage(state, kResTitleRegion);
}

BUILTIN_HANDLER(ServeObjects) {
  (void)iMID, (void)prefix;
  if (Begins(tail, "?select")) {
    // Unlike the title page, a ticked box here means disabled, so the value is stored as it is.
    // Three keys get the same value, which is why the display below needs to read just one of
    // them.
    const char* value = std::strchr(tail + 7, '1') != nullptr ? "1" : "0";
    SettingPut("browser:disable.objects", value, 1);
    SettingPut("browser:disable.sound", value, 1);
    SettingPut("browser:disable.images", value, 1);
    return ServePage(state, kResEmptyPage);
  }
  if (tail[0] == '?') return 0;
  SetVar(vars, "checkbox", "");
  SetVar(vars, "i", "");
  SetVar(vars, "checkboxEnable", SettingDecimal("browser:disable.objects", 0) != 0 ? "1" : "");
  return ServePage(state, kResObjects);
}

BUILTIN_HANDLER(ServeSendReferer) {
  (void)iMID, (void)prefix, (void)tail;
  // An unset key counts as on, in line with the "1" that BrowserPrefsDefaults writes.
  SetVar(vars, "SendReferer", SettingDecimal("browser:http.referer", 1) != 0 ? "1" : "0");
  return ServePage(state, kResReferer);
}

BUILTIN_HANDLER(ServeTimeout) {
  (void)iMID, (void)prefix;
  constexpr int32_t kHttpTimeout1 = 30;
  constexpr int32_t kHttpTimeout2 = 60;
  if (tail[0] == '\0') {
    SetVar(vars, "tmo", std::to_string(SettingDecimal("browser:http.timeout", kHttpTimeout1)).c_str());
    SetVar(vars, "tmo1", std::to_string(kHttpTimeout1).c_str());
    SetVar(vars, "tmo2", std::to_string(kHttpTimeout2).c_str());
    return ServePage(state, kResTimeout);
  }
  if (tail[0] != '?') BrowserAssertFailed(kModule, __LINE__, "tail[0] == '?'");
  // Only a decimal number of seconds is stored.
  const char* value = tail[0] == '?' ? tail + 1 : tail;
  const size_t length = std::strlen(value);
  // strspn equals the length only if every character is a digit, so signs, blanks and empty input
  // are refused, and five digits cap the value at 99999. Refused input leaves the old timeout in
  // place and still gets the empty page.
  if (length > 0 && length <= 5 && std::strspn(value, "0123456789") == length) {
    SettingPut("browser:http.timeout", std::to_string(StringToInt(value)), 1);
  }
  return ServePage(state, kResEmptyPage);
}

BUILTIN_HANDLER(ServeWallet) {
  (void)iMID, (void)prefix;
  const BrowserNeighbours& n = browser_Neighbours();
  SetNewUiFlag();
  if (std::strlen(tail) < 2) {
    SetVar(vars, "BAWallet", n.WalletEnabled() ? "ON" : "OFF");
    return ServePage(state, kResWallet);
  }
  // The third character tells the answers apart: "?OFF" has 'F' there and "?ON" has 'N'. The
  // length test above ensures that reading it meets the terminator at worst; other answers change
  // nothing.
  if (tail[2] == 'F') n.WalletSet(0);
  if (tail[2] == 'N') n.WalletSet(1);
  return ServePage(state, kResEmptyPage);
}

BUILTIN_HANDLER(ServeToggleWallet) {
  (void)iMID, (void)state, (void)prefix, (void)tail, (void)vars;
  const BrowserNeighbours& n = browser_Neighbours();
  n.WalletSet(n.WalletEnabled() ? 0 : 1);
  return 1;
}

BUILTIN_HANDLER(ServeSetRepost) {
  (void)iMID, (void)prefix, (void)tail;
  // Anything but an exact "OFF" is shown as on, an unset key included.
  SetVar(vars, "RepostPrompt", SettingText("ui:RepostPrompt") == "OFF" ? "OFF" : "ON");
  return ServePage(state, kResRepost);
}

// ---- Clearing ----

BUILTIN_HANDLER(ServeClearMenu) {
  (void)prefix;
  // One address carries the whole exchange. Without an argument the checklist is served, with
  // ticked letters a confirmation dialog is opened, and with "?do" and the letters the clearing is
  // done. The letters are w for history, x for cache, y for cookies and z for auto-fill.
  const BrowserNeighbours& n = browser_Neighbours();
  if (tail[0] == '\0') {
    SetVar(vars, "checkbox", "");
    return ServePage(state, kResClearMenu);
  }
  if (!Begins(tail, "?do")) {
    const std::string letters = std::strlen(tail) > 4 ? std::string(tail + 4) : std::string();
    std::string found;
    // Rebuilds the choice in a fixed order with each letter once, dropping other characters: "zxx"
    // becomes "xz".
    for (char c : {'w', 'x', 'y', 'z'}) {
      if (letters.find(c) != std::string::npos) found += c;
    }
    if (found.empty()) return 1;
    // The dialog's page reads the chosen texts from the child's go.
    std::string url = "internal:gototil?20621";
    HZN32MID dialogVars = VarListNew();
    if (found.find('w') != std::string::npos) dialogVars = VarListSetValue(dialogVars, "history", ResourceText(kTextHistory));
    if (found.find('x') != std::string::npos) dialogVars = VarListSetValue(dialogVars, "cache", ResourceText(kTextCache));
    if (found.find('y') != std::string::npos) dialogVars = VarListSetValue(dialogVars, "cookie", ResourceText(kTextCookies));
    if (found.find('z') != std::string::npos) dialogVars = VarListSetValue(dialogVars, "autofill", ResourceText(kTextAutoFill));
    // Hands the letters on beside the readable names, since letters are what the "?do" step looks
    // for.
    dialogVars = VarListSetValue(dialogVars, "varstr", found.c_str());
    HZN32MID child = ChildCreate(kChildDialog, kNoMID);
    if (child != kNoMID) {
      HZN32MID target = HandleFromString(url.c_str());
      n.ActionPerform(child, 8, target, dialogVars, kBuiltInChildGo);
      HZN32MemDecUseCount(target);
    }
    // The list is released whether or not the dialog could be created.
    HZN32MemDecUseCount(dialogVars);
    (void)kResClearConfirm;
    return 1;
  }
  const char* letters = tail + 3;
  HZN32MID dialog = InteractionGetChild(kChildDialog);
  if (dialog != kNoMID) InteractionSetChild(kChildDialog, kNoMID, 1);
  bool any = false;
  if (std::strchr(letters, 'w') != nullptr) {
    any = true;
    n.EventPost(kClassClear, 2);
    HZN32MID home = HandleFromString(kUrlHome);
    // The event carries the handle by its index, so the count is dropped here only when EventPost
    // returns nonzero; otherwise it goes with the event.
    if (home != kNoMID && n.EventPost(kClassGo, HZN32MIDIndex(home)) != 0) HZN32MemDecUseCount(home);
  }
  if (std::strchr(letters, 'x') != nullptr) {
    any = true;
    n.EventPost(kClassClear, 1);
  }
  if (std::strchr(letters, 'y') != nullptr) {
    any = true;
    n.CookiesClearAll();
  }
  if (std::strchr(letters, 'z') != nullptr) {
    any = true;
    n.FormFillClearAll();
  }
  // Without a known letter nothing has been cleared, though the dialog is already closed by now.
  if (!any) return 0;
  HZN32MID menu = InteractionGetChild(kChildMenu);
  // Steps back in the menu window if one is open, else in the main window, so the checklist does
  // not stay on screen.
  n.ActionPerform(menu != kNoMID ? menu : InteractionGetRoot(), kActionPrev, kNoMID, kNoMID, 0);
  (void)iMID;
  return ServePage(state, kResEmptyPage);
}

BUILTIN_HANDLER(ServeCookieMenu) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  return ServePage(state, kResCookieConfirm);
}

BUILTIN_HANDLER(ServeCookieClear) {
  (void)prefix, (void)tail, (void)vars;
  browser_Neighbours().CookiesClearAll();
  // Loads with the same code as ServePrev, so the user returns to the page before the
  // confirmation.
  return NavStateLoad(iMID, state, 1, kNoMID);
}

BUILTIN_HANDLER(ServeFlushCache) {
  (void)iMID, (void)state, (void)prefix, (void)tail, (void)vars;
  const BrowserNeighbours& n = browser_Neighbours();
  // The same event as the cache choice in ServeClearMenu. This handler adds the flush event,
  // closes an open menu and empties the history list, all without asking.
  n.EventPost(kClassClear, 1);
  n.EventPost(kClassFlush, 1);
  if (InteractionGetChild(kChildMenu) != kNoMID) InteractionSetChild(kChildMenu, kNoMID, 1);
  n.HistoryListClearAll();
  return 0;
}

// ---- Certificates and about ----

BUILTIN_HANDLER(ServeAbout) {
  (void)iMID, (void)prefix, (void)tail;
  FillRootCertNames();
  SetVar(vars, "w", "");
  SetVar(vars, "i", BUILTIN_BUILD_INFO);
  SettingPut("tmp:ui.ssl_certs_in_about_box", "1", 0);
  SetVar(vars, "v", VersionWithModel().c_str());
  return ServePage(state, kResAbout);
}

BUILTIN_HANDLER(ServeRootCert) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  FillRootCertNames();
  return ServePage(state, kResRootCerts);
}

BUILTIN_HANDLER(ServeAboutCert) {
  (void)iMID, (void)prefix;
  const BrowserNeighbours& n = browser_Neighbours();
  // Without '?' the first certificate is shown; "?2" selects the third. An index out of range sets
  // no certificate variables, but the page is still served.
  int index = tail[0] == '?' ? StringToInt(tail + 1) : 0;
  if (index >= 0 && index < n.CertRootCount()) {
    // The position of a name is the field number passed to CertRootField, so the order must stay:
    // certSubject is 6, the field FillRootCertNames reads too. The loop bound must match the
    // number of names.
    static const char* const kNames[] = {"certVersion",   "certSerialNum", "certSigAlg",  "certIssuer",
                                         "certValidFrom", "certValidTo",   "certSubject", "certPublicKey"};
    for (int field = 0; field < 8; ++field) {
      HZN32MID value = n.CertRootField(index, field);
      if (value == kNoMID) continue;
      SetVar(vars, kNames[field], HandleText(value).c_str());
      HZN32MemDecUseCount(value);
    }
  }
  return ServePage(state, kResCertDetails);
}

BUILTIN_HANDLER(ServeShowCert) {
  (void)prefix, (void)tail;
  int unsecured = 0;
  int described = 0;
  HZN32MID joined = browser_Neighbours().CertPageDescribe(iMID, &unsecured, &described);
  std::string cert;
  if (joined == kNoMID) {
    cert = ResourceText(kTextNoCertData);
  } else {
    cert = HandleText(joined);
    HZN32MemDecUseCount(joined);
    // The warning goes below the certificate text. Which one is added depends on described: set,
    // it says that part of the page is insecure, otherwise that there is no secure session.
    if (unsecured) cert += std::string("\n") + ResourceText(described ? kTextPartInsecure : kTextNoSecureSession);
  }
  HZN32MID before = *vars;
  SetVar(vars, "cert", cert.c_str());
  // A long certificate text may not fit into the variable list. The earlier list is then put back,
  // since SetVar does nothing on an empty handle, and a short message takes the text's place.
  if (*vars == kNoMID || VarListGetValue(*vars, "cert") == nullptr) {
    *vars = before;
    SetVar(vars, "cert", ResourceText(kTextCertNoMemory));
  }
  return ServePage(state, kResCurrentCert);
}

// ---- Defaults ----

void BrowserPrefsDefaults() {
  static const char* const kDisables[] = {"browser:disable.title", "browser:disable.wraptitle",
                                          "browser:disable.objects", "browser:disable.images",
                                          "browser:disable.sound"};
  for (const char* key : kDisables) {
    // Writes a default just where the key is empty, so stored choices survive. Nothing is
    // committed until the single commit at the end.
    if (SettingText(key).empty()) SettingPut(key, "0", 0);
  }
  if (SettingText("browser:http.referer").empty()) SettingPut("browser:http.referer", "1", 0);
  SettingPut("tmp:ui.network.inet", "1", 0);
  StoreKeyCommit(kNoMID, "%s", "browser:");
}

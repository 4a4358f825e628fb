// Device functions, browser commands, the home page editor, address entry
// and display, redirects, error and message pages, authentication,
// script dialogs, provisioning and device-management answers.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "handset_app/browser/builtin/alert_list.h"
#include "handset_app/browser/builtin/handlers.h"
#include "handset_app/browser/builtin/history_list.h"
#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/history.h"
#include "handset_app/browser/core/wml/interaction.h"

namespace {

// Answers the addresses that act on the phone or on navigation: mail and calls, back and reload,
// home page editing, address entry, login, script dialogs, provisioning, alerts and the two
// history lists. A handler gets its window, the navigation state, the tail of the address and the
// page variables, and answers by setting state->doc.entity, by loading through NavStateLoad, or by
// acting on another window. ServePage, SetVar, SettingText and SettingPut are shared with
// menu_pages.cpp. Between requests, state lives in provAttempts, in "tmp:" settings and in the
// data handles of the history windows. A history Start handler has to run before its list, paging
// and jump handlers find data.
constexpr int32_t kModule = 25112;
constexpr uint16_t kClassGo = 11;
constexpr uint16_t kClassKeyCommand = 1;
constexpr uint16_t kClassExit = 113;
constexpr uint32_t kCommandForward = 238;
constexpr uint32_t kCommandBack = 229;
constexpr uint32_t kMailReplyBytes = 2056;
constexpr size_t kTitleChars = 39;

constexpr uint16_t kResNoResponse = 20480;
constexpr uint16_t kResAppError = 20482;
constexpr uint16_t kResErrorText = 20483;
constexpr uint16_t kResPassword = 20497;
constexpr uint16_t kResLoop = 20519;
constexpr uint16_t kResHomeEdit = 20534;
// An int, unlike its neighbours, because it is compared with the page code of an alert command,
// which can be negative.
constexpr int kResAlertInbox = 20494;
constexpr int kActionInboxRefresh = 9;  // the task an alert command runs afterwards
constexpr uint16_t kResShowUrl = 20537;
constexpr uint16_t kResE2EExpired = 20541;
constexpr uint16_t kResProvPin = 20594;
constexpr uint16_t kResMmcError = 20596;
constexpr uint16_t kResMessage = 20604;
constexpr uint16_t kResHomeSet = 20610;
constexpr uint16_t kResGoto = 21285;

constexpr uint16_t kTextBadPin = 5137;
constexpr uint16_t kTextSetupCancelled = 5138;
constexpr uint16_t kTextInvalidEntry = 5140;
constexpr uint16_t kTextShowUrl = 20760;
constexpr uint16_t kTextAuthFailed = 20784;
constexpr uint16_t kTextAuthFailedEnd = 20785;
constexpr uint16_t kTextAuthRequired = 20795;
constexpr uint16_t kTextAuthRequiredEnd = 20796;
constexpr uint16_t kTextSet = 20872;
constexpr uint16_t kTextEnterHome = 20877;
constexpr uint16_t kTextNeedHome = 20969;
constexpr uint16_t kTextLocalPage = 21300;
constexpr uint16_t kTextUrl = 21307;

// The built-in default home page address (a setting).
constexpr char kDefaultHomeKey[] = "browser:homepage.default";
constexpr char kDefaultHomeUrl[] = "http://localhost/";

// Declared early because HomeExitCheck needs it, while its body has to follow SettingText.
int SettingDecimalText(const char* key);

// Provisioning PIN attempts.
uint16_t provAttempts = 0;

bool Begins(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool BeginsNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The four beginnings a home page or a typed address may have.
bool AcceptedAddress(const std::string& url) {
  return BeginsNoCase(url, "http://") || BeginsNoCase(url, "https://") || BeginsNoCase(url, "file://") ||
         BeginsNoCase(url, "device:");
}

std::string Unescape(const std::string& text, int plusSpace) {
  // Unescaping does not lengthen a text, so its own size plus a terminator is enough room. The
  // reported length then cuts the buffer back. Pass plusSpace as 0 where a '+' has to survive, as
  // in phone numbers.
  std::string out(text.size() + 1, '\0');
  size_t n = 0;
  UrlUnescape(text.data(), text.size(), plusSpace, out.data(), &n);
  out.resize(n);
  return out;
}

std::string ProxyDigit() {
  int index = browser_Neighbours().IProxyHomeIndex();
  // The result is exactly one digit: index 3 gives "3", while -1 or 12 gives "0".
  return std::string(1, static_cast<char>('0' + (index >= 0 && index <= 9 ? index : 0)));
}

std::string DefaultHome() {
  // Tries the phone's user default, then the browser's setting, then the built-in address, so
  // callers get a non-empty text.
  std::string v = SettingText("phone:homepage.user.default");
  if (v.empty()) v = SettingText(kDefaultHomeKey);
  return v.empty() ? std::string(kDefaultHomeUrl) : v;
}

// The current-address variables of the editor; `dots` adds "curldotdot".
void CurrentUrlVars(HZN32MID* vars, bool dots) {
  const std::string current = SettingText("tmp:currenturl");
  if (current.empty()) {
    SettingPut("tmp:home.hascurrenturl", "false", 0);
    return;
  }
  if (UrlIsBuiltInScheme(current.c_str())) return;
  // The cut applies to the title only; "currenturl" below keeps the whole address for use as a
  // value.
  if (current.size() >= kTitleChars) {
    SetVar(vars, "currenturltitle", current.substr(0, kTitleChars).c_str());
    if (dots) SetVar(vars, "curldotdot", "...");
  } else {
    SetVar(vars, "currenturltitle", current.c_str());
    if (dots) SetVar(vars, "curldotdot", "");
  }
  SettingPut("tmp:home.hascurrenturl", "true", 0);
  SetVar(vars, "currenturl", current.c_str());
}

// Refuses a typed address: the window's variables are cleared, the message goes into "e", and the
// redirect page leads on to the error page. The caller returns the result directly.
int InvalidEntry(HZN32MID iMID, WMLNavState* state, HZN32MID* vars) {
  VarListClear(WI(iMID)->vars.get());
  const char* msg = ResourceText(kTextInvalidEntry);
  if (*msg == '\0') BrowserAssertFailed(kModule, __LINE__, "msg");
  SetVar(vars, "e", msg);
  return ServeRedirectTo(state, vars, kUrlSysError);
}

void PostGoHome() {
  HZN32MID home = HandleFromString(kUrlHome);
  // A nonzero result means the event did not take the handle, so its count is dropped here; on
  // zero it must be left alone.
  if (home != kNoMID && browser_Neighbours().EventPost(kClassGo, HZN32MIDIndex(home)) != 0) {
    HZN32MemDecUseCount(home);
  }
}

// The home-exit check of the leave-without-saving dialog.
void HomeExitCheck(uint32_t) {
  // Runs when the dialog opened by the 'E' command of ServeHomeEdit ends. The editor sets this key
  // to "0" when it is shown, so closing the dialog without a choice to leave does nothing.
  if (SettingDecimalText("tmp:homepage.exit") != 1) return;
  HZN32MID menu = InteractionGetChild(0);
  // The editor may be in the menu child or in the main window. The child is stepped back directly,
  // while the main window gets the back command as an event.
  if (menu != kNoMID) {
    browser_Neighbours().ActionPerform(menu, 1, kNoMID, kNoMID, 0);
  } else {
    browser_Neighbours().EventPost(kClassKeyCommand, kCommandBack);
  }
}

}  // namespace

// ---- Shared ----

int ServePage(WMLNavState* state, uint16_t resource) {
  // Returns 1 even if the resource cannot be loaded, and then leaves the document's entity as it
  // was. On success the handle stays with the state, so it is not released here.
  HZN32MID page = ResourceLoadMID(resource);
  if (page == kNoMID) return 1;
  state->doc.entity.set(page);
  return 1;
}

int ServeRedirectTo(WMLNavState* state, HZN32MID* vars, const char* url) {
  // The target travels in the "url" variable, which has to be set for the redirect page to know
  // where to go.
  SetVar(vars, "url", url);
  HZN32MID page = RedirectPageMID();
  if (page != kNoMID) state->doc.entity.set(page);
  return 1;
}

// The list handle may change with each setting, so it is written back through the pointer. An
// empty handle makes this a no-op, and a null value is stored as empty text.
void SetVar(HZN32MID* vars, const char* name, const char* value) {
  if (*vars == kNoMID) return;
  *vars = VarListSetValue(*vars, name, value != nullptr ? value : "");
}

std::string SettingText(const char* key) {
  // "phone:" keys are the device's configuration objects.
  HZN32MID value = kNoMID;
  // A key that cannot be read and a key holding empty text both come back as an empty string,
  // which is why callers test empty() to fall back to defaults.
  if (ObjectReadMID(key, &value) == 0) return {};
  std::string text = HandleText(value);
  HZN32MemDecUseCount(value);
  return text;
}

void SettingPut(const char* key, const std::string& value, int commit) {
  // The stored size includes the terminator and is passed in 16 bits, so a value may have at most
  // 65534 characters.
  SettingSetData(key, value.c_str(), static_cast<uint16_t>(value.size() + 1), commit);
}

namespace {
int SettingDecimalText(const char* key) {
  std::string v = SettingText(key);
  return v.empty() || v.size() > 11 ? 0 : StringToInt(v.c_str());
}
}  // namespace

// ---- Device functions ----

BUILTIN_HANDLER(ServeMailto) {
  (void)iMID, (void)prefix, (void)vars;
  std::string address = tail;
  size_t q = address.find('?');
  // One '?' separates the address from the fields; a second one makes the whole link refused.
  if (q != std::string::npos && address.find('?', q + 1) != std::string::npos) return 0;
  std::string fields[6];
  std::string other;
  // '+' reads as a space except as the first character.
  std::string to = address.substr(0, q);
  // A leading '+' is kept and the rest unescaped separately: "+44+x" becomes "+44 x".
  if (!to.empty()) fields[0] = to[0] == '+' ? "+" + Unescape(to.substr(1), 1) : Unescape(to, 1);
  if (q != std::string::npos) {
    std::string rest = address.substr(q + 1);
    size_t start = 0;
    // Splits the fields at '&'. The start moves one past each end, so the loop stops after the
    // last piece, and an empty piece adds nothing.
    while (start <= rest.size()) {
      size_t end = rest.find('&', start);
      if (end == std::string::npos) end = rest.size();
      std::string pair = rest.substr(start, end - start);
      // In markup the separator may be written "&amp;", which leaves "amp;" at the front of the
      // following piece. Leading blanks and control characters are skipped in looking for it:
      // "amp;cc=b" is read as "cc=b".
      if (start > 0) {
        size_t skip = 0;
        while (skip < pair.size() && static_cast<unsigned char>(pair[skip]) < '!') ++skip;
        if (pair.compare(skip, 4, "amp;") == 0) pair = pair.substr(skip + 4);
      }
      size_t eq = pair.find('=');
      std::string name = pair.substr(0, eq);
      std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
      static const char* const kNames[] = {"to", "cc", "bcc", "subject", "body", "attachment"};
      // 6 marks a name that is not in the table; such pairs are passed on in other.
      int field = 6;
      for (int i = 0; i < 6; ++i) {
        if (strcasecmp(name.c_str(), kNames[i]) == 0) field = i;
      }
      if (field < 6) {
        std::string v = !value.empty() && value[0] == '+' ? "+" + Unescape(value.substr(1), 1) : Unescape(value, 1);
        // Repeated fields are joined, so address "a" with "to=b" gives "a, b".
        fields[field] = fields[field].empty() ? v : fields[field] + ", " + v;
      } else if (!pair.empty()) {
        // Unknown pairs are kept in their escaped form, so the '&' that joins them stays
        // distinguishable from one inside a value.
        other = other.empty() ? pair : other + "&" + pair;
      }
      start = end + 1;
    }
  }
  HZN32MID reply = HZN32AllocMID(kMailReplyBytes, 0);
  if (reply == kNoMID) return 0;
  const int32_t length = browser_DevOps().DevLaunchMailer(
      fields[0].c_str(), fields[1].c_str(), fields[2].c_str(), fields[3].c_str(), fields[4].c_str(), other.c_str(),
      static_cast<char*>(HZN32GetMIDData(reply)), static_cast<int32_t>(kMailReplyBytes));
  // The mailer writes its reply into the buffer and returns the length. Anything outside 1 to 2056
  // means there is no usable reply and must not reach the resize below.
  if (length < 1 || length > static_cast<int32_t>(kMailReplyBytes)) {
    HZN32FreeMID(reply);
    return 0;
  }
  HZN32ResizeMID(reply, static_cast<uint32_t>(length), 0);
  const BrowserNeighbours& n = browser_Neighbours();
  // A reply that is already a deck is used as it stands; otherwise it has to compile, which is
  // tried only if the first check fails. Once accepted, the handle belongs to the state, else it
  // is freed.
  if (n.WmlDeckCheck(reply) || n.MarkupCompile(reply) == 0) {
    state->doc.entity.set(reply);
    state->doc.type = static_cast<uint8_t>(kContentWml);
    return 1;
  }
  HZN32FreeMID(reply);
  return 0;
}

BUILTIN_HANDLER(ServeTel) {
  (void)iMID, (void)state, (void)prefix, (void)vars;
  std::string all = tail;
  size_t semi = all.find(';');
  std::string number;
  // The '+' must stay a plus here, hence the 0. Characters outside the list are dropped one by
  // one, so "+1 555%2D0100" becomes "+1555-0100".
  for (char c : Unescape(all.substr(0, semi), 0)) {
    // strchr also finds the terminator of its list, so a zero byte from the unescaping has to be
    // excluded separately.
    if (std::strchr("+.)(-0123456789ABCDabcd*#pPwW", c) != nullptr && c != '\0') number += c;
  }
  std::string isub, postd, context;
  bool haveIsub = false, havePostd = false, haveContext = false;
  while (semi != std::string::npos) {
    size_t next = all.find(';', semi + 1);
    std::string param = all.substr(semi + 1, next == std::string::npos ? std::string::npos : next - semi - 1);
    auto take = [&param](const char* name, bool* have, std::string* out) {
      size_t len = std::strlen(name);
      // The first parameter of a name wins and later ones are ignored. Names are compared without
      // regard to case.
      if (*have || strncasecmp(param.c_str(), name, len) != 0) return;
      *have = true;
      *out = Unescape(param.substr(len), 1);
    };
    take("isub=", &haveIsub, &isub);
    take("postd=", &havePostd, &postd);
    take("phone-context=", &haveContext, &context);
    semi = next;
  }
  // The subaddress and the digits sent after connecting are dropped whole if they contain a
  // foreign character, whereas the number itself is filtered.
  if (isub.find_first_not_of(".)(-0123456789") != std::string::npos) isub.clear();
  if (postd.find_first_not_of(".)(-0123456789ABCDabcd*#pPwW") != std::string::npos) postd.clear();
  if (!number.empty()) {
    // Absent parts are passed as null pointers, not as empty strings. Without a number no call is
    // made, yet the address still counts as handled.
    browser_DevOps().DevCall(number.c_str(), postd.empty() ? nullptr : postd.c_str(),
                             isub.empty() ? nullptr : isub.c_str(), context.empty() ? nullptr : context.c_str());
  }
  return 1;
}

namespace {

int Wtai(int kind, WMLNavState* state, const char* tail, HZN32MID* vars) {
  std::string text = tail;
  // A '#' in the dialled text has been split off as the address's fragment, so it is put back:
  // tail "*1" with fragment "23" gives "*1#23".
  if (state->history.fragment) text += "#" + HandleText(state->history.fragment.get());
  // WTAICall reports success as 0, which is turned round into the handlers' 1.
  return browser_Neighbours().WTAICall(kind, text.c_str(), *vars) == 0 ? 1 : 0;
}

}  // namespace

BUILTIN_HANDLER(ServeWtaiMakeCall) {
  (void)iMID, (void)prefix;
  return Wtai(0, state, tail, vars);
}
BUILTIN_HANDLER(ServeWtaiSendDtmf) {
  (void)iMID, (void)prefix;
  return Wtai(1, state, tail, vars);
}
BUILTIN_HANDLER(ServeWtaiAddEntry) {
  (void)iMID, (void)prefix;
  return Wtai(2, state, tail, vars);
}

// ---- Commands ----

BUILTIN_HANDLER(ServePrev) {
  (void)prefix, (void)tail, (void)vars;
  return NavStateLoad(iMID, state, 1, kNoMID);
}

BUILTIN_HANDLER(ServeForward) {
  (void)iMID, (void)state, (void)prefix, (void)tail, (void)vars;
  const BrowserNeighbours& n = browser_Neighbours();
  // Posts the command only if the browser can go forward now; otherwise the request is not
  // handled.
  if (!n.NavQueryCommand(static_cast<int>(kCommandForward))) return 0;
  n.EventPost(kClassKeyCommand, kCommandForward);
  return 1;
}

BUILTIN_HANDLER(ServeHelp) {
  (void)prefix, (void)tail, (void)vars;
  // The current page is loaded first and the request type set afterwards, so a failed load leaves
  // the type unchanged. ServeExit follows the same order with its flag and event.
  if (!NavStateLoad(iMID, state, 0, kNoMID)) return 0;
  state->requestType = 23;
  return 1;
}

BUILTIN_HANDLER(ServeExit) {
  (void)prefix, (void)tail, (void)vars;
  if (!NavStateLoad(iMID, state, 0, kNoMID)) return 0;
  state->flags |= kNavExit;
  browser_Neighbours().EventPost(kClassExit, 0);
  return 1;
}

BUILTIN_HANDLER(ServeReload) {
  (void)prefix, (void)tail, (void)vars;
  const std::string url = HandleText(InteractionGetEffectiveUrlMID(iMID));
  // Reloading a "tel:" or "wtai:" address would carry out its call again, and an "internal:" one
  // would repeat its command. For these, and for an empty address, the current page is loaded
  // instead.
  if (!url.empty() && !Begins(url.c_str(), "internal:") && !Begins(url.c_str(), "wtai:") &&
      !Begins(url.c_str(), "tel:")) {
    return NavStateLoad(iMID, state, 25, kNoMID);
  }
  NavStateLoadCurrent(iMID, state);
  return 1;
}

BUILTIN_HANDLER(ServeRetry) {
  (void)prefix, (void)tail, (void)vars;
  if (!browser_Neighbours().RetryPending()) return 0;
  return NavStateLoad(iMID, state, 27, kNoMID);
}

BUILTIN_HANDLER(ServeStay) {
  (void)prefix, (void)tail, (void)vars;
  NavStateLoadCurrent(iMID, state);
  return 1;
}

BUILTIN_HANDLER(ServeMmcDisplay) {
  (void)iMID, (void)state, (void)prefix, (void)tail, (void)vars;
  return 1;
}

BUILTIN_HANDLER(ServeHiddenPage) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  HZN32MID page = BytesToMID(kUrlDeviceRecord + 9, kUrlDeviceRecordSize - 9);
  // The pointer and the size are both moved by nine bytes, so the copy ends where the record ends;
  // the two numbers must stay equal.
  if (page != kNoMID) state->doc.entity.set(page);
  return 1;
}

// ---- Home page ----

BUILTIN_HANDLER(ServeHomeEdit) {
  (void)prefix;
  const BrowserNeighbours& n = browser_Neighbours();
  const std::string cur = ProxyDigit();
  if (tail[0] == '\0') {
    SettingPut("tmp:homepage.exit", "0", 0);
    SetVar(vars, "cur", cur.c_str());
    const std::string home = SettingText("browser:homepage");
    const std::string def = DefaultHome();
    if (!home.empty()) {
      SetVar(vars, "input", home.c_str());
      // Remembers exactly what was put in the input field, so that the 'E' command can tell
      // whether the user changed it.
      SettingPut("tmp:home.initialurl", home, 0);
    } else {
      SetVar(vars, "input", def.c_str());
      SettingPut("tmp:home.initialurl", def, 0);
    }
    SetVar(vars, "defaulturl", def.c_str());
    CurrentUrlVars(vars, true);
    if (def.size() <= kTitleChars) {
      SetVar(vars, "defaulturltitle", def.c_str());
      SetVar(vars, "durldotdot", "");
    } else {
      // A long address is cut to 37 characters, and the dots go into a variable of their own: one
      // of 45 characters shows its first 37 and "...".
      SetVar(vars, "defaulturltitle", def.substr(0, 37).c_str());
      SetVar(vars, "durldotdot", "...");
    }
    return ServePage(state, kResHomeEdit);
  }
  // The length test comes first so that the third character exists. The value after the colon may
  // still be empty, which the saving step treats as a wish to clear the home page.
  if (std::strlen(tail) < 3 || tail[2] != ':') return 0;
  const char command = tail[1];
  const std::string value = tail + 3;
  SetVar(vars, "cur", cur.c_str());
  if (command == 'C') {
    SetVar(vars, "input", value.c_str());
    CurrentUrlVars(vars, false);
    return ServePage(state, kResHomeEdit);
  }
  if (command == 'E') {
    // An unchanged address needs no question, so the editor is left at once.
    if (!SettingText("tmp:home.initialurl").empty() && SettingText("tmp:home.initialurl") == value) {
      return NavStateLoad(iMID, state, 1, kNoMID);
    }
    HZN32MID dialog = ChildCreate(5, kNoMID);
    if (dialog != kNoMID) {
      // The end function is set before the dialog is sent to its page, so the answer is handled
      // however the dialog ends. The editor itself stays loaded meanwhile.
      InteractionSetEnd(dialog, [](uint32_t data) { HomeExitCheck(data); });
      HZN32MID url = HandleFromString("internal:gototil?20609");
      n.ActionPerform(dialog, 6, url, kNoMID, kBuiltInChildGo);
      HZN32MemDecUseCount(url);
    }
    NavStateLoadCurrent(iMID, state);
    return 1;
  }
  if (value.empty()) {
    // Has to be read before the home page is cleared, because it is put back if the proxy offers
    // no page of its own. The offered handle is only tested and then released; the home address is
    // opened through the event.
    const std::string previous = SettingText("browser:homepage");
    n.HomePageSet("");
    HZN32MID offered = BrowserGetProxyHomePageMID();
    if (offered != kNoMID) {
      HZN32MemDecUseCount(offered);
      PostGoHome();
    } else {
      n.HomePageSet(previous.c_str());
      ErrorPageGo(InteractionGetRoot(), ResourceText(kTextNeedHome), "internal:prompt-user");
      NavStateLoadCurrent(iMID, state);
    }
    return 1;
  }
  // Every home page is scheme-checked, the home page entry's form too.
  if (!AcceptedAddress(value)) return InvalidEntry(iMID, state, vars);
  n.HomePageSet(value.c_str());
  // ServeHomeEnter passes the tail from its second character on, so 'A' stands here in place of
  // '?'. That form goes straight to the new home page, while the editor's own form gets a
  // confirmation page.
  if (tail[0] == 'A') {
    PostGoHome();
    NavStateLoadCurrent(iMID, state);
    return 1;
  }
  if (value.size() <= kTitleChars) {
    SetVar(vars, "homeurl", value.c_str());
    SetVar(vars, "dotdotdot", "");
  } else {
    SetVar(vars, "homeurl", value.substr(0, 37).c_str());
    SetVar(vars, "dotdotdot", "...");
  }
  return ServePage(state, kResHomeSet);
}

BUILTIN_HANDLER(ServeHomeEnter) {
  if (tail[0] == '\0' || (std::strlen(tail) >= 2 && tail[1] == 'N')) {
    SetVar(vars, "cur", ProxyDigit().c_str());
    std::string home = SettingText("browser:homepage");
    SetVar(vars, "input", (home.empty() ? DefaultHome() : home).c_str());
    if (tail[0] != '\0') SetVar(vars, "prompt", ResourceText(kTextEnterHome));
    return ServePage(state, kResHomeEdit);
  }
  if (std::strlen(tail) >= 2 && tail[1] == 'A') return ServeHomeEdit(iMID, state, prefix, tail + 1, vars);
  return 0;
}

// ---- Addresses ----

BUILTIN_HANDLER(ServeDeviceGoto) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  return ServePage(state, kResGoto);
}

BUILTIN_HANDLER(ServeGotoUrl) {
  (void)prefix;
  if (tail[0] != '?') {
    std::string prev = SettingText("tmp:ui.prevGotoURL");
    SetVar(vars, "url", prev.empty() ? "http://" : prev.c_str());
    return ServePage(state, kResGoto);
  }
  if (!Begins(tail, "?ok?")) return ServePage(state, kResEmptyPage);
  std::string typed = tail + 4;
  // Strips blanks and the escape "%20" in any mixture from the end, so "a%20 %20" becomes "a". The
  // loop below does the same at the front.
  auto trimEnd = [&typed]() {
    for (;;) {
      if (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back())) != 0) {
        typed.pop_back();
      } else if (typed.size() >= 3 && typed.compare(typed.size() - 3, 3, "%20") == 0) {
        typed.resize(typed.size() - 3);
      } else {
        return;
      }
    }
  };
  trimEnd();
  size_t lead = 0;
  for (;;) {
    if (lead < typed.size() && std::isspace(static_cast<unsigned char>(typed[lead])) != 0) {
      ++lead;
    } else if (typed.compare(lead, 3, "%20") == 0) {
      lead += 3;
    } else {
      break;
    }
  }
  typed = typed.substr(lead);
  // Added after the trimming, since the fragment was split off the typed text earlier.
  if (state->history.fragment) typed += "#" + HandleText(state->history.fragment.get());
  size_t colon = typed.find(':');
  bool scheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(typed[0])) != 0 &&
                typed.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") == colon;
  if (!scheme && typed.size() <= 1016) typed = "http://" + typed;
  // Stored before the check, so a mistyped address is offered again for correction.
  SettingPut("tmp:ui.prevGotoURL", typed, 0);
  if (!AcceptedAddress(typed)) return InvalidEntry(iMID, state, vars);
  HZN32MID url = HandleFromString(typed.c_str());
  int result = NavStateLoad(iMID, state, 31, url);
  HZN32MemDecUseCount(url);
  return result;
}

BUILTIN_HANDLER(ServeRedirect) {
  (void)iMID, (void)prefix;
  std::string url = Unescape(tail, 0);
  return ServeRedirectTo(state, vars, url.c_str());
}

BUILTIN_HANDLER(ServeGotoTil) {
  (void)iMID, (void)prefix, (void)vars;
  std::string digits = Unescape(tail, 0);
  long id = std::strtol(digits.c_str(), nullptr, 10);
  // Resource numbers have 16 bits, and the assertion reports a number that the cast below would
  // change. Text without a leading number gives 0.
  if (id != static_cast<uint16_t>(id)) BrowserAssertFailed(kModule, __LINE__, "id == (ResID)id");
  return ServePage(state, static_cast<uint16_t>(id));
}

BUILTIN_HANDLER(ServeShowUrl) {
  (void)prefix;
  SetVar(vars, "title", ResourceText(kTextShowUrl));
  SetVar(vars, "prompt", ResourceText(kTextUrl));
  (void)iMID;
  if (tail[0] == '?') {
    char* end = nullptr;
    const long number = std::strtol(tail + 1, &end, 10);
    // The whole argument has to be a number from 1 to the page size. Addresses count from 1 and
    // ListDataUrl from 0, hence the minus one. With a bad number the page is still served, just
    // without an address in "e".
    if (end != tail + 1 && *end == '\0' && number >= 1 && number <= kHistoryPageSize) {
      const std::string url = HandleText(ListDataUrl(static_cast<int>(number - 1)));
      if (!url.empty()) SetVar(vars, "e", url.c_str());
    }
    return ServePage(state, kResShowUrl);
  }
  char current[1025] = {0};
  std::string url = BrowserCopyCurrentUrl(current, sizeof current) != 0 ? current : "";
  // The browser's own addresses mean nothing to the user, so a text saying that the page is local
  // is shown in their place.
  if (UrlIsBuiltInScheme(url.c_str()) || UrlIsSnapScheme(url.c_str())) url = ResourceText(kTextLocalPage);
  SetVar(vars, "e", url.c_str());
  return ServePage(state, kResShowUrl);
}

BUILTIN_HANDLER(ServeSuckUrl) {
  (void)iMID, (void)prefix;
  if (tail[0] != '\0') return 0;
  SetVar(vars, "set", ResourceText(kTextSet));
  SetVar(vars, "cur", ProxyDigit().c_str());
  SetVar(vars, "title", ResourceText(kTextShowUrl));
  return ServePage(state, kResShowUrl);
}

// ---- Messages and errors ----

BUILTIN_HANDLER(ServeErrorText) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  return ServePage(state, kResErrorText);
}
BUILTIN_HANDLER(ServeAppError) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  return ServePage(state, kResAppError);
}
BUILTIN_HANDLER(ServeNoResponse) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  return ServePage(state, kResNoResponse);
}
BUILTIN_HANDLER(ServeE2EExpired) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  return ServePage(state, kResE2EExpired);
}
BUILTIN_HANDLER(ServeLoop) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  return ServePage(state, kResLoop);
}
BUILTIN_HANDLER(ServeMmcError) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  return ServePage(state, kResMmcError);
}

BUILTIN_HANDLER(ServePromptUser) {
  // The message text "e" comes with the go (ErrorPageGo).
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  return ServePage(state, kResMessage);
}

BUILTIN_HANDLER(ServePassword) {
  (void)iMID;
  if (tail[0] == '?') {
    // The argument has the form "?host?realm". Without the second '?', the whole rest is the host
    // and the realm is empty.
    std::string rest = tail + 1;
    size_t q = rest.find('?');
    std::string netloc = rest.substr(0, q);
    std::string realm = q == std::string::npos ? std::string() : rest.substr(q + 1);
    HZN32MID user = kNoMID;
    HZN32MID password = kNoMID;
    browser_Neighbours().WalletLookup(netloc.c_str(), realm.c_str(), &user, &password);
    // The remembered user name fills its field; the password never goes
    // into the page's variables, where the page and its scripts could read it.
    if (user != kNoMID) SetVar(vars, "username", HandleText(user).c_str());
    HZN32MemDecUseCount(user);
    HZN32MemDecUseCount(password);
    SetVar(vars, "netloc", netloc.c_str());
    SetVar(vars, "realm", realm.c_str());
  }
  // The texts the request's retry chose (a second refusal says it failed)
  // stand; else the address says which.
  const bool given = state->history.vars && VarListGetValue(state->history.vars.get(), "realmprefix") != nullptr;
  if (!given) {
    // The last letter of the matched address picks the wording, an 'l' meaning that an earlier
    // login failed. The prefix must therefore not be empty.
    const bool failed = prefix[std::strlen(prefix) - 1] == 'l';
    SetVar(vars, "realmprefix", ResourceText(failed ? kTextAuthFailed : kTextAuthRequired));
    SetVar(vars, "realmsuffix", ResourceText(failed ? kTextAuthFailedEnd : kTextAuthRequiredEnd));
  }
  return ServePage(state, kResPassword);
}

BUILTIN_HANDLER(ServeScriptDialog) {
  (void)iMID, (void)state, (void)prefix, (void)vars;
  const BrowserNeighbours& n = browser_Neighbours();
  // The tail names the kind of dialog, and the first argument passes it on: 0 for alert, 1 for
  // prompt, 2 for confirm. An unknown tail returns before the dialog window is closed.
  if (std::strcmp(tail, "alert-input") == 0) {
    n.ScriptDialogAnswer(0, nullptr, 0);
  } else if (Begins(tail, "prompt-input+")) {
    n.ScriptDialogAnswer(1, Unescape(tail + 13, 1).c_str(), 0);
  } else if (Begins(tail, "confirm-input+")) {
    // 14 is the length of "confirm-input+", so this reads the first character of the answer, or
    // the terminator if there is none, which counts as no.
    n.ScriptDialogAnswer(2, nullptr, tail[14] == 'Y' ? 1 : 0);
  } else {
    return 0;
  }
  if (InteractionGetChild(5) != kNoMID) InteractionSetChild(5, kNoMID, 1);
  return 1;
}

BUILTIN_HANDLER(ServeMmcConfirm) {
  (void)iMID, (void)prefix, (void)vars;
  const BrowserNeighbours& n = browser_Neighbours();
  // An answer is taken only while a question is open; otherwise the error page is served. Anything
  // but an exact ";yes" counts as a refusal.
  if (!n.MmcConfirmPending()) return ServePage(state, kResAppError);
  n.MmcConfirmAnswer(std::strcmp(tail, ";yes") == 0 ? 1 : 0);
  return ServePage(state, kResEmptyPage);
}

BUILTIN_HANDLER(ServeWapProv) {
  (void)iMID, (void)prefix;
  const BrowserNeighbours& n = browser_Neighbours();
  if (tail[0] == '?') {
    // After the third refusal provisioning is over: further PINs are refused.
    if (provAttempts > 2) {
      SetVar(vars, "e", ResourceText(kTextSetupCancelled));
      return ServePage(state, kResErrorText);
    }
    // 0 means the PIN was accepted; the count then starts again for the next document.
    if (n.ProvCommitDocument(tail + 1) == 0) {
      provAttempts = 0;
      n.ProvFinish();
      return 1;
    }
    // Taken before the count goes up: refusals one and two find 0 and 1 and report a bad PIN, the
    // third finds 2, reports the cancelled setup and ends provisioning.
    const bool last = provAttempts >= 2;
    ++provAttempts;
    SetVar(vars, "e", ResourceText(last ? kTextSetupCancelled : kTextBadPin));
    if (last) n.ProvFinish();
    return ServePage(state, kResErrorText);
  }
  if (tail[0] == '\0') {
    // The plain address after three refusals closes the matter: the user is sent home and the
    // count is reset, so a later provisioning gets its three attempts again.
    if (provAttempts > 2) {
      n.ProvFinish();
      PostGoHome();
      provAttempts = 0;
      return 1;
    }
    return ServePage(state, kResProvPin);
  }
  return 0;
}

// ---- The alert inbox ----

BUILTIN_HANDLER(ServeAlerts) {
  (void)prefix;
  AlertStatusResult result;
  AlertStatusCommand(tail, &result);
  if (result.vars != kNoMID) {
    // The command's variables are merged into the page's list first, and their own handle is
    // released either way.
    if (*vars != kNoMID) *vars = VarListMerge(*vars, result.vars);
    HZN32MemDecUseCount(result.vars);
  }
  if (result.served == 0) return 0;
  if (result.runTask9) browser_Neighbours().ActionPerform(iMID, kActionInboxRefresh, kNoMID, kNoMID, 0);
  HZN32MID page = kNoMID;
  // -1 stands for the empty page and -2 for the redirect page. The inbox number loads a template
  // that AlertListPage fills, other positive numbers are plain resources, and 0 leaves the state
  // without a new page.
  if (result.page == -1) {
    page = EmptyPageMID();
  } else if (result.page == -2) {
    page = RedirectPageMID();
  } else if (result.page == kResAlertInbox) {
    HZN32MID templ = ResourceLoadMID(kResAlertInbox);
    page = AlertListPage(templ);
    HZN32MemDecUseCount(templ);
  } else if (result.page > 0) {
    page = ResourceLoadMID(static_cast<uint16_t>(result.page));
  }
  if (page != kNoMID) state->doc.entity.set(page);
  if (page != kNoMID && result.card != nullptr) {
    HZN32MID card = HandleFromString(result.card);
    if (card != kNoMID) {
      // The card name replaces the address's fragment, so the page opens at that card. The old
      // fragment's count has to be dropped before its handle is overwritten.
      HZN32MemDecUseCount(state->history.fragment.get());
      state->history.fragment.set(card);
    }
  }
  return 1;
}

// ---- The visited-pages list ----

namespace {

constexpr uint16_t kResHistoryList = 26374;
constexpr uint16_t kResClearHistory = 20623;
// The same slot the menus use in menu_pages.cpp, and both history lists share it, so just one of
// these windows is open at a time.
constexpr int kChildList = 0;
constexpr int kChildDialog = 5;
constexpr int kActionGoTo = 6;
constexpr uint16_t kClassClearHistory = 40;
constexpr uint32_t kCodeClearHistory = 2;

// The data of the visited-pages window: its listed titles and identities.
HZN32MID gListData = kNoMID;
// The navigation window's data: a view of the main window's back-stack.
HZN32MID gNavData = kNoMID;

HistListData* ListData() {
  // The size is checked before the cast, so a missing or short block reads as no data. Callers ask
  // again after other calls instead of keeping the pointer.
  return gListData != kNoMID && HZN32GetMIDSize(gListData) >= sizeof(HistListData)
             ? static_cast<HistListData*>(HZN32GetMIDData(gListData))
             : nullptr;
}

// A page of the list from the newest link (0), newer (-1) or older (1);
// its count, 0 when nothing was found.
int ListPage(HistListData* data, int direction) {
  // The lock keeps the block in place while HistoryListGet fills it through a raw pointer.
  HZN32LockMID(gListData);
  const int count = HistoryListGet(data, kHistoryPageSize, direction);
  HZN32UnlockMID(gListData);
  return count;
}

int ServeList(WMLNavState* state) {
  HistListData* data = ListData();
  if (data == nullptr) return 0;
  // A shorter page would otherwise leave the last rows of a longer one in the settings.
  HistoryKeysClear();
  HistoryListWriteKeys(ListData());
  return ServePage(state, kResHistoryList);
}

// A child window of `type` going to a built-in address.
void OpenChild(int type, const char* url) {
  HZN32MID child = ChildCreate(type, kNoMID);
  if (child == kNoMID) return;
  HZN32MID target = HandleFromString(url);
  browser_Neighbours().ActionPerform(child, kActionGoTo, target, kNoMID, kBuiltInChildGo);
  HZN32MemDecUseCount(target);
}

}  // namespace

void HistoryWindowRelease() {
  FreeHistListData(gListData);
  // Cleared so that later handlers see that there is no list and do not use the freed block.
  gListData = kNoMID;
}

void HistoryWindowForget() {
  // Drops the handles without freeing anything, so the blocks must already be gone or be released
  // elsewhere.
  gListData = kNoMID;
  gNavData = kNoMID;
}

// Builds the list first and opens its window afterwards. The new block is allocated before the old
// ones are released, so a failed allocation leaves an open list working. With no entries, no
// window is opened. The calling window's state is not touched, and 0 is returned in each case.
BUILTIN_HANDLER(ServeHistoryListStart) {
  (void)iMID, (void)state, (void)prefix, (void)tail, (void)vars;
  HZN32MID data = HZN32AllocMID(sizeof(HistListData), 1);
  if (data == kNoMID) return 0;
  std::memset(HZN32GetMIDData(data), 0, sizeof(HistListData));
  HistoryWindowRelease();
  HistoryNavWindowRelease();
  gListData = data;
  if (ListPage(ListData(), 0) == 0) {
    HistoryWindowRelease();
    return 0;
  }
  OpenChild(kChildList, kUrlHistoryList);
  return 0;
}

BUILTIN_HANDLER(ServeHistoryListList) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  return ServeList(state);
}

BUILTIN_HANDLER(ServeHistoryListNext) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  // -1 moves to newer entries. If there are none, nothing is served and the list on screen stays.
  if (ListData() == nullptr || ListPage(ListData(), -1) == 0) return 0;
  return ServeList(state);
}

BUILTIN_HANDLER(ServeHistoryListPrev) {
  (void)iMID, (void)prefix, (void)tail, (void)vars;
  if (ListData() == nullptr || ListPage(ListData(), 1) == 0) return 0;
  return ServeList(state);
}

BUILTIN_HANDLER(ServeHistoryListJump) {
  (void)iMID, (void)prefix, (void)vars;
  // The checks run from left to right, so no character past the terminator is read. One digit is
  // accepted: "?3" means the entry at index 2.
  if (tail[0] != '?' || tail[1] < '1' || tail[1] > '9' || tail[2] != '\0' || ListData() == nullptr) return 0;
  const std::string url = HandleText(HistoryListedUrl(ListData(), tail[1] - '1'));
  if (url.empty()) return 0;
  HZN32MID target = HandleFromString(url.c_str());
  // The page opens in the main window, while the list's own window gets an empty page and is then
  // closed.
  browser_Neighbours().ActionPerform(InteractionGetRoot(), kActionGoTo, target, kNoMID, 0);
  HZN32MemDecUseCount(target);
  HZN32MID page = EmptyPageMID();
  if (page != kNoMID) state->doc.entity.set(page);
  InteractionSetChild(kChildList, kNoMID, 1);
  return 1;
}

BUILTIN_HANDLER(ServeClearHistory) {
  (void)prefix, (void)vars;
  const BrowserNeighbours& n = browser_Neighbours();
  // "?all" is the confirmed answer and clears everything, "?n" removes one listed entry, and the
  // plain address opens the confirmation dialog.
  if (std::strcmp(tail, "?all") == 0) {
    n.EventPost(kClassClearHistory, kCodeClearHistory);
    HistoryClearAll();
    HistoryKeysClear();
    PostGoHome();
    NavStateLoadCurrent(iMID, state);
    // The answered confirmation closes, and so does a history window,
    // whose entries are gone.
    if (InteractionGetChild(kChildDialog) != kNoMID) InteractionSetChild(kChildDialog, kNoMID, 1);
    if (gListData != kNoMID || gNavData != kNoMID) {
      if (InteractionGetChild(kChildList) != kNoMID) InteractionSetChild(kChildList, kNoMID, 1);
      HistoryWindowRelease();
      HistoryNavWindowRelease();
    }
    return 1;
  }
  if (tail[0] == '?') {
    char* end = nullptr;
    const long number = std::strtol(tail + 1, &end, 10);
    HistListData* data = ListData();
    // The number must refer to an entry now listed, from 1 to count, as it is turned into an index
    // for the removal.
    if (data == nullptr || end == tail + 1 || *end != '\0' || number < 1 || number > data->count) return 0;
    HistoryRemoveListed(data, static_cast<int>(number - 1));
    // Fills the list again from the newest entry, since the removal shifts the entries behind it.
    ListPage(ListData(), 0);
    return ServeList(state);
  }
  if (tail[0] != '\0') return 0;
  // 20623 is kResClearHistory written out; the two must stay the same.
  OpenChild(kChildDialog, "internal:gototil?20623");
  (void)kResClearHistory;
  NavStateLoadCurrent(iMID, state);
  return 1;
}

// ---- Served by other layers ----

// ---- The navigation list ----

namespace {

constexpr uint16_t kResHistoryNavList = 26368;
constexpr uint16_t kTextCurrentBefore = 26372;
constexpr uint16_t kTextCurrentAfter = 26373;
constexpr int kActionResetGo = 20;

const HistoryWindow* NavData() {
  // The block has a fixed head followed by slots. The head must be there before count may be read,
  // and count must fit the room behind it. Code that gets a pointer from here can therefore use
  // any slot below count.
  if (gNavData == kNoMID || HZN32GetMIDSize(gNavData) < offsetof(HistoryWindow, slots)) return nullptr;
  const auto* w = static_cast<const HistoryWindow*>(HZN32GetMIDData(gNavData));
  const size_t room = (HZN32GetMIDSize(gNavData) - offsetof(HistoryWindow, slots)) / sizeof(HistoryWindowSlot);
  return w->count > 0 && static_cast<size_t>(w->count) <= room ? w : nullptr;
}

void HistoryNavWriteKeys() {
  HistoryKeysClear();
  const HistoryWindow* w = NavData();
  if (w == nullptr) return;
  const int count = w->count < kHistoryPageSize ? w->count : kHistoryPageSize;
  for (int k = 0; k < count; ++k) {
    std::string title = HandleText(w->slots[k].title.get());
    const bool current = k == w->selected;
    // The page the user is on is marked by putting two resource texts around its title, besides
    // the "bold" key.
    if (current) title = std::string(ResourceText(kTextCurrentBefore)) + title + ResourceText(kTextCurrentAfter);
    char key[40];
    std::snprintf(key, sizeof key, "tmp:history..%d.title", k + 1);
    SettingPut(key, title, 0);
    std::snprintf(key, sizeof key, "tmp:history..%d.bold", k + 1);
    SettingPut(key, current ? "true" : "false", 0);
    // Storing settings may move memory, so the pointer is fetched again before the next slot is
    // read.
    w = NavData();
  }
  const HZN32MID root = InteractionGetRoot();
  // Here 1 asks for newer and 0 for older entries, the same directions that NavPage takes.
  SettingPut("tmp:history.next", HistoryViewHasMore(root, gNavData, 1) ? "true" : "false", 0);
  SettingPut("tmp:history.prev", HistoryViewHasMore(root, gNavData, 0) ? "true" : "false", 0);
}

int ServeNavList(WMLNavState* state, HZN32MID* vars) {
  const HistoryWindow* w = NavData();
  if (w == nullptr) return 0;
  // The page counts entries from 1, and a negative selected means that none of them is the current
  // one.
  if (w->selected >= 0) SetVar(vars, "id", std::to_string(w->selected + 1).c_str());
  HistoryNavWriteKeys();
  return ServePage(state, kResHistoryNavList);
}

// Pages the navigation list newer (1) or older (0); 0 when nothing is there.
int NavPage(int direction) {
  // Asks first whether there is anything in that direction, so a failed request does not move the
  // page.
  if (NavData() == nullptr || !HistoryViewHasMore(InteractionGetRoot(), gNavData, direction)) return 0;
  return HistoryViewPage(InteractionGetRoot(), gNavData, kHistoryPageSize, direction);
}

}  // namespace

void FreeHistNavData(HZN32MID data) {
  if (data == kNoMID) return;
  if (HZN32GetMIDSize(data) >= offsetof(HistoryWindow, slots)) {
    auto* w = static_cast<HistoryWindow*>(HZN32GetMIDData(data));
    const size_t room = (HZN32GetMIDSize(data) - offsetof(HistoryWindow, slots)) / sizeof(HistoryWindowSlot);
    // A count that does not fit the block is treated as zero: no titles are released, but the
    // block itself still is.
    const int count = w->count > 0 && static_cast<size_t>(w->count) <= room ? w->count : 0;
    for (int k = 0; k < count; ++k) {
      HZN32MemDecUseCount(w->slots[k].title.get());
      // Emptied here, and count set to 0 below, so that the titles cannot be released twice if
      // someone else still holds the block.
      w->slots[k].title.set(kNoMID);
    }
    w->count = 0;
  }
  HZN32MemDecUseCount(data);
}

void HistoryNavWindowRelease() {
  FreeHistNavData(gNavData);
  gNavData = kNoMID;
}

// Gives the address behind a row of whichever history list is open, counted from 0. Each Start
// handler releases the data of both lists, so at most one has data. ServeShowUrl uses this to show
// the full address of a row.
HZN32MID ListDataUrl(int index) {
  if (const HistoryWindow* w = NavData()) {
    if (index < 0 || index >= w->count) return kNoMID;
    return HistoryGetEntryUrlMID(InteractionGetRoot(), w->slots[index].contextStep, w->slots[index].entryStep);
  }
  return ListData() != nullptr ? HistoryListedUrl(ListData(), index) : kNoMID;
}

// Follows the order of ServeHistoryListStart: allocate, release both old lists, fill, then open
// the window. The page is filled around the current entry of the main window, and a count of zero
// or less means that no window opens.
BUILTIN_HANDLER(ServeHistoryNavStart) {
  (void)iMID, (void)state, (void)prefix, (void)tail, (void)vars;
  HZN32MID data = HZN32AllocMID(sizeof(HistoryWindow), 1);
  if (data == kNoMID) return 0;
  std::memset(HZN32GetMIDData(data), 0, sizeof(HistoryWindow));
  HistoryWindowRelease();
  HistoryNavWindowRelease();
  gNavData = data;
  const int count = HistoryViewCentred(InteractionGetRoot(), gNavData, kHistoryPageSize);
  if (count <= 0) {
    HistoryNavWindowRelease();
    return 0;
  }
  OpenChild(kChildList, kUrlHistoryNavList);
  return 0;
}

BUILTIN_HANDLER(ServeHistoryNavList) {
  (void)iMID, (void)prefix, (void)tail;
  return ServeNavList(state, vars);
}

BUILTIN_HANDLER(ServeHistoryNavNext) {
  (void)iMID, (void)prefix, (void)tail;
  // A zero or negative result means that there was nothing to page to, so the present list stays.
  if (NavPage(1) <= 0) return 0;
  return ServeNavList(state, vars);
}

BUILTIN_HANDLER(ServeHistoryNavPrev) {
  (void)iMID, (void)prefix, (void)tail;
  if (NavPage(0) <= 0) return 0;
  return ServeNavList(state, vars);
}

BUILTIN_HANDLER(ServeHistoryNavJump) {
  (void)iMID, (void)prefix, (void)vars;
  const HistoryWindow* w = NavData();
  if (tail[0] != '?' || tail[1] < '1' || tail[1] > '9' || tail[2] != '\0' || w == nullptr) return 0;
  const int index = tail[1] - '1';
  if (index >= w->count) return 0;
  // Copied by value, since the jump changes the history that the data describes and the pointer
  // may not outlast it.
  const HistoryWindowSlot slot = w->slots[index];
  // The back-stack steps within the main window's current context.
  if (slot.contextStep != 0) return 0;
  // A step of 0 is the page already shown: there is nothing to jump to, and just the list window
  // closes.
  if (slot.entryStep != 0) InteractionHistoryJump(InteractionGetRoot(), slot.entryStep);
  HZN32MID page = EmptyPageMID();
  if (page != kNoMID) state->doc.entity.set(page);
  InteractionSetChild(kChildList, kNoMID, 1);
  return 1;
}

BUILTIN_HANDLER(ServeHistoryNavReset) {
  (void)state, (void)prefix, (void)vars;
  if (iMID == kNoMID) {
    BrowserAssertFailed(kModule, __LINE__, "iMID");
    return 0;
  }
  if (tail[0] == '\0') return 0;
  // The tail is the complete target address. It is opened in the requesting window itself, not in
  // the main window as the jump handlers do.
  HZN32MID target = HandleFromString(tail);
  if (target == kNoMID) return 0;
  browser_Neighbours().ActionPerform(iMID, kActionResetGo, target, kNoMID, 0);
  HZN32MemDecUseCount(target);
  return 1;
}

BUILTIN_HANDLER(ServeDefault) {
  (void)prefix, (void)tail, (void)vars;
  const BrowserNeighbours& n = browser_Neighbours();
  n.DocInfoRelease(&state->doc);
  // The released document still holds its old handles, so it is replaced by an empty one before
  // the current page is loaded into the state.
  state->doc = KitDocInfo{};
  NavStateLoadCurrent(iMID, state);
  return 0;
}

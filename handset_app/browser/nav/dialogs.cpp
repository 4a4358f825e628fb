/*
 * Shows prompt and message dialogs in a child interaction and holds back a navigation until the
 * user answers. A held navigation lives in a DialogRecord with its uses, and gDialog names the
 * record on screen. NavDialogShow opens the card, the card's script calls NavDialogAnswer, and the
 * record's answer callback either starts the held go or drops it. The record is emptied before it
 * is acted on, so the destroy that follows finds nothing left to release. NavDialogsInstall
 * connects the prompts to the neighbour table and the script operations.
 */
#include "handset_app/browser/nav/dialogs.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/nav/actions.h"
#include "handset_app/browser/core/navbase/events.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/script/expr.h"

namespace {

// Copies the text up to its first NUL or the end of the block, so a block without a terminator is
// not read past its size. No handle gives an empty string.
std::string Text(HZN32MID mid) {
  if (mid == kNoMID) return {};
  const char* text = static_cast<const char*>(HZN32GetMIDData(mid));
  return std::string(text, strnlen(text, HZN32GetMIDSize(mid)));
}

bool StartsNoCase(const char* text, const char* prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

bool SecureAddress(const char* url) { return StartsNoCase(url, "https:") || StartsNoCase(url, "proxys:"); }

// The dialog on screen: its record, owned by its child interaction.
HZN32MID gDialog = kNoMID;
// A go the user let leave a secure page passes the next check.
bool gSecureConfirmed = false;

// gDialog is cleared before destroy runs, so code reached from the cleanup sees no open dialog.
// When NavDialogShow replaces a dialog it has already cleared gDialog, and this only passes the
// end on to ChildEndNotify.
void DialogChildEnd(uint32_t ownerData) {
  HZN32MID record = gDialog;
  gDialog = kNoMID;
  if (record != kNoMID) DialogRecordGet(record).destroy(record);
  ChildEndNotify(ownerData);
}

// Takes the record's navigation out of it (the record keeps none).
void TakeOut(HZN32MID record, HZN32MID* iMID, WMLNavState* state, HZN32MID* action) {
  DialogRecord r = DialogRecordGet(record);
  *iMID = r.iMID;
  *state = r.state;
  *action = r.request;
  // r is a copy, so the emptied fields count only once DialogRecordPut writes them back. From then
  // on the caller owns the three values, and a later cleanup of the same record releases nothing
  // twice.
  r.iMID = kNoMID;
  r.state = WMLNavState{};
  r.request = kNoMID;
  DialogRecordPut(record, r);
}

// Releases what the record holds without answering; the waiting
// interaction shows its current document again (the stop key when it has
// none left).
void PromptCleanup(HZN32MID record) {
  HZN32MID iMID = kNoMID, action = kNoMID;
  WMLNavState state{};
  TakeOut(record, &iMID, &state, &action);
  if (action != kNoMID) ActionDecUseCount(action);
  NavStateRelease(&state);
  // An emptied record stops here, which is the normal case when destroy follows an answer.
  if (iMID == kNoMID) return;
  InteractionReactivate(iMID);
  if ((WI(iMID)->activation.flags & kActivationCurrent) == 0) EventPost(kClassKey, kKeyStop);
  // The use NewRecord took is dropped last, because the flags of the interaction are still read
  // above.
  InteractionDecUseCount(iMID);
}

// Cleanup must run first, since it reads the record that the second line gives up.
void PromptDestroy(HZN32MID record) {
  DialogRecordGet(record).cleanup(record);
  HZN32MemDecUseCount(record);
}

// A Yes goes on with the go the record holds (its uses taken), `secure`
// telling the go the secure transition was confirmed; a No drops it.
void GoOnAnswer(HZN32MID record, int32_t value, bool secure) {
  if (value == 0) {
    PromptCleanup(record);
    return;
  }
  HZN32MID iMID = kNoMID, action = kNoMID;
  WMLNavState state{};
  TakeOut(record, &iMID, &state, &action);
  EventDeliver(BrowserEvent{kClassScreenCheck, 0, 0});
  // Without an interaction there is nothing to go on with, so the uses taken out are released
  // here.
  if (iMID == kNoMID) {
    if (action != kNoMID) ActionDecUseCount(action);
    NavStateRelease(&state);
    return;
  }
  // The flag is up only during this call, in which NavSecurityCheck lets the go pass. A repost
  // passes false, so a repeated post that also leaves a secure page can still raise the secure
  // prompt.
  gSecureConfirmed = secure;
  InteractionStartGo(iMID, &state, action);
  gSecureConfirmed = false;
  InteractionDecUseCount(iMID);
}

// The post is repeated.
void RepostAnswer(int, HZN32MID record, int32_t value, int) { GoOnAnswer(record, value, false); }

void GoSecureAnswer(int, HZN32MID record, int32_t value, int) { GoOnAnswer(record, value, true); }

// Copies the state as it is, so its uses and the action's move into the record. On kNoMID nothing
// has moved and the caller still owns both; the interaction's use is added only after the
// allocation succeeded.
HZN32MID NewRecord(HZN32MID iMID, const WMLNavState* state, HZN32MID action, uint16_t messageId,
                   void (*answer)(int, HZN32MID, int32_t, int)) {
  HZN32MID record = HZN32AllocMID(sizeof(DialogRecord), 1);
  if (record == kNoMID) return kNoMID;
  DialogRecord r{};
  r.iMID = iMID;
  r.state = *state;
  r.request = action;
  r.messageId = messageId;
  r.destroy = PromptDestroy;
  r.answer = answer;
  r.cleanup = PromptCleanup;
  DialogRecordPut(record, r);
  InteractionIncUseCount(iMID);
  return record;
}

// A message dialog: nothing waits on its answer.
void MessageAnswer(int, HZN32MID, int32_t, int) {}
void MessageCleanup(HZN32MID) {}

}  // namespace

// Returns 0 whether or not the dialog could be made. The message id is the low 16 bits of `value`.
int DialogPost(uint32_t kind, int type, uint32_t value) {
  (void)type;
  HZN32MID record = HZN32AllocMID(sizeof(DialogRecord), 1);
  if (record == kNoMID) return 0;
  DialogRecord r{};
  r.iMID = kNoMID;
  r.messageId = static_cast<uint16_t>(value);
  r.destroy = PromptDestroy;
  r.answer = MessageAnswer;
  r.cleanup = MessageCleanup;
  DialogRecordPut(record, r);
  NavDialogShow(kind, record);
  return 0;
}

HZN32MID NavDialogRecord() { return gDialog; }

// Consumes the record on success and on failure alike: when no child can be created it is
// destroyed, which for a prompt also reactivates the waiting interaction. The caller must not use
// its handle afterwards.
int NavDialogShow(uint32_t code, HZN32MID record) {
  if (record == kNoMID) return 1;
  const char* kind = NavDialogKind(code);
  const uint16_t messageId = DialogRecordGet(record).messageId;
  if (messageId == 0) BrowserAssertFailed(kDialogFile, __LINE__, "dialogData->messageId");
  HZN32MID message = messageId != 0 ? DevResourceToMID(messageId) : kNoMID;
  HZN32MID vars = VarListNew();
  if (vars != kNoMID) {
    // Setting a value can give back another handle, which replaces the list; on failure the list
    // is kept without the message.
    HZN32MID set = VarListSetValue(vars, "dialogMsg", Text(message).c_str());
    if (set != kNoMID) vars = set;
  }
  if (message != kNoMID) HZN32MemDecUseCount(message);
  // A dialog still open closes first, unanswered: its record is released
  // and a navigation waiting in it dropped.
  HZN32MID open = gDialog;
  // Cleared before the old child ends, so that DialogChildEnd does not destroy the old record as
  // well; that happens once, two lines below. The same record shown again is spared there.
  gDialog = kNoMID;
  if (InteractionGetChild(kDialogChild) != kNoMID) InteractionSetChild(kDialogChild, kNoMID, 1);
  if (open != kNoMID && open != record) DialogRecordGet(open).destroy(open);
  HZN32MID child = ChildCreate(kDialogChild, kNoMID);
  if (child == kNoMID) {
    if (vars != kNoMID) HZN32MemDecUseCount(vars);
    DialogRecordGet(record).destroy(record);
    return 1;
  }
  // Set before the deck is opened, so an answer or an end finds the record.
  gDialog = record;
  InteractionSetEnd(child, DialogChildEnd);
  // For kDialogCodeSecure, 0x20051, the kind is 2 and the address becomes
  // "internal:gototil?20629#confirm".
  std::string url = "internal:gototil?" + std::to_string(kDialogDeck);
  if (kind != nullptr) url += std::string("#") + kind;
  HZN32MID target = HandleFromString(url.c_str());
  if (target != kNoMID) {
    ActionPerform(child, kActionSpawn, target, vars, kActionFromUser);
    HZN32MemDecUseCount(target);
  }
  if (vars != kNoMID) HZN32MemDecUseCount(vars);
  return 1;
}

int NavDialogAnswer(int32_t value) {
  HZN32MID record = gDialog;
  // The script may answer when no dialog is open; 0 tells it that nobody took the answer.
  if (record == kNoMID) return 0;
  // The answer may open the next dialog, which closes this one.
  HZN32MemIncUseCount(record);
  HZN32LockMID(record);
  DialogRecordGet(record).answer(0, record, value, 0);
  HZN32UnlockMID(record);
  HZN32MemDecUseCount(record);
  // The answered record is released with its child, and the page below
  // is shown again (the waiting interaction was activated again while
  // the dialog still covered it).
  const bool closes = gDialog == record && InteractionGetChild(kDialogChild) != kNoMID;
  // Ending the child runs DialogChildEnd, which clears gDialog and destroys the record. The test
  // below covers a record still registered after that, for example when there was no child to end.
  if (closes) InteractionSetChild(kDialogChild, kNoMID, 1);
  if (gDialog == record) {
    gDialog = kNoMID;
    DialogRecordGet(record).destroy(record);
  }
  if (closes) browser_Neighbours().DisplayActivationStep(InteractionGetRoot());
  return 1;
}

// The document info is released first and is not held during the prompt. On success the caller's
// state is blanked, so that it cannot release the uses that moved into the record.
int RepostPromptShow(HZN32MID iMID, WMLNavState* state, HZN32MID action, uint16_t messageId) {
  const BrowserNeighbours& n = browser_Neighbours();
  n.DocInfoRelease(&state->doc);
  state->doc = KitDocInfo{};
  HZN32MID record = NewRecord(iMID, state, action, messageId, RepostAnswer);
  if (record == kNoMID) return 0;
  *state = WMLNavState{};
  return NavDialogShow(kDialogCodeRepost, record);
}

int GoSecurePrompt(HZN32MID iMID, WMLNavState* state, HZN32MID action, uint16_t messageId) {
  // The record gets its own uses, and the caller's state and action stay valid whatever the user
  // answers. If no record can be made, both added uses are given back.
  WMLNavState copy = *state;
  NavStateAddUse(&copy);
  ActionAddUse(action);
  HZN32MID record = NewRecord(iMID, &copy, action, messageId, GoSecureAnswer);
  if (record == kNoMID) {
    NavStateRelease(&copy);
    ActionDecUseCount(action);
    return 0;
  }
  return NavDialogShow(kDialogCodeSecure, record);
}

const char* NavDialogKind(uint32_t code) {
  // Only the upper 16 bits choose the card: 0x20052 gives 2, "confirm".
  switch (code >> 16) {
    case 0:
      return "info";
    case 1:
      return "error";
    case 2:
      return "confirm";
    default:
      BrowserAssertFailed(kDialogFile, __LINE__, "!\"Not yet implemented\"");
      return nullptr;
  }
}

int RepostPromptEnabled() {
  HZN32MID v = StoreKeyGet(kNoMID, "ui:RepostPrompt");
  const std::string value = Text(v);
  HZN32MemDecUseCount(v);
  // The comparison is exact, so a missing setting or "off" in lower case leaves the prompt
  // enabled.
  return value == "OFF" ? 0 : 1;
}

int GoSecureTransitionUrls(const char* currentUrl, int level, const char* targetUrl, const char* homeUrl) {
  const bool secure = (currentUrl != nullptr && SecureAddress(currentUrl)) || level > 0;
  if (!secure || targetUrl == nullptr) return 0;
  // Replaced before the scheme tests, so that the real home address is judged and not the
  // "device:" one.
  if (StartsNoCase(targetUrl, "device:home")) {
    if (homeUrl == nullptr || *homeUrl == '\0') return 0;
    targetUrl = homeUrl;
  }
  if (browser_Neighbours().UrlIsBuiltInScheme(targetUrl) || SecureAddress(targetUrl)) return 0;
  return -1;
}

int GoSecureTransition(HZN32MID iMID, HZN32MID url) {
  const std::string currentUrl = Text(InteractionGetEffectiveUrlMID(iMID));
  HZN32MID home = BrowserGetHomePageMID();
  const std::string homeUrl = Text(home);
  HZN32MemDecUseCount(home);
  const std::string target = Text(url);
  // `home` is only compared with kNoMID here; its text was copied before the use was dropped.
  return GoSecureTransitionUrls(currentUrl.c_str(), 0, target.c_str(), home == kNoMID ? nullptr : homeUrl.c_str());
}

void NavDialogsInstall() {
  // The table is copied, changed and installed as a whole, which keeps the entries set by others.
  BrowserNeighbours n = browser_Neighbours();
  n.NavSecurityCheck = [](HZN32MID iMID, HZN32MID url) {
    if (gSecureConfirmed) return 0u;
    return GoSecureTransition(iMID, url) != 0 ? 0x8000u : 0u;
  };
  n.NavSecurityPrompt = [](HZN32MID iMID, int message, void* state, HZN32MID action) {
    GoSecurePrompt(iMID, static_cast<WMLNavState*>(state), action, static_cast<uint16_t>(message));
  };
  n.RepostPromptShow = [](HZN32MID iMID, int message, const char*, void* state, HZN32MID action) {
    return RepostPromptShow(iMID, static_cast<WMLNavState*>(state), action, static_cast<uint16_t>(message));
  };
  browser_InstallNeighbours(n);
  ExprDialogOps ops;
  ops.NavDialogPrompt = [](const ExprContext*, int32_t answer) { return NavDialogAnswer(answer); };
  ExprInstallDialogOps(ops);
}

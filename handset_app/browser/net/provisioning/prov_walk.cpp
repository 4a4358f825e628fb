/*
 * Visits the provisioning settings one key at a time and applies one operation to each: save,
 * restore, clear, discard or dump. The key functions spell out the names belonging to an entry and
 * pass them to a callback; ProvSaveRestore decides which entries to visit, and ProvSaveRestoreKey
 * does the work on a key. Saved values rest under temporary keys, while the context records which
 * entries the save found. Restore and discard rely on those records, so they need the context of
 * the save pass. A key that the walk does not name is left untouched by every operation.
 */
#include "handset_app/browser/net/provisioning/prov_walk.h"

#include <cstdio>
#include <functional>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/net/provisioning/prov_objects.h"
#include "handset_app/browser/net/provisioning/prov_secrets.h"

namespace {

using KeyFn = std::function<void(const std::string&)>;

ProvWalkHooks& Hooks() {
  static ProvWalkHooks hooks;
  return hooks;
}

// Formats with fewer than four numbers ignore the extra arguments. A result of 160 characters or
// more would be cut, so a longer name needs a larger buffer.
std::string Format(const char* format, int a, int b = 0, int c = 0, int d = 0) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
  return buffer;
}

void Leaves(const std::string& branch, std::initializer_list<const char*> leaves, const KeyFn& f) {
  for (const char* leaf : leaves) f(branch + leaf);
}

// Ports 0-3 of a branch: "portnbr" and services 0-3.
void Ports(const std::string& branch, const KeyFn& f) {
  // Each port gives five names, its number and four services, so a branch gives 20.
  for (int i = 0; i < 4; ++i) {
    std::string port = branch + "port.." + std::to_string(i) + ".";
    f(port + "portnbr");
    for (int s = 0; s < 4; ++s) f(port + "service.." + std::to_string(s));
  }
}

std::string LogicalBranch(int n) { return Format("browser:pxlogical..%d.", n); }
std::string PhysicalBranch(int n, int m) { return Format("browser:pxlogical..%d.pxphysical..%d.", n, m); }

void LogicalOwnKeys(int n, const KeyFn& f) {
  const std::string b = LogicalBranch(n);
  Leaves(b,
         {"proxy-id", "proxy-pw", "ppgauth-type", "proxy-provider-id", "name", "trust", "master", "startpage",
          "basauth-id", "basauth-pw", "wsp-version", "pushenabled", "pullenabled"},
         f);
  for (int i = 0; i < 4; ++i) f(Format("browser:pxlogical..%d.domain..%d", n, i));
  for (int i = 0; i < 3; ++i) Leaves(Format("browser:pxlogical..%d.pxauthinfo..%d.", n, i), {"pxauth-type", "pxauth-id", "pxauth-pw"}, f);
  Ports(b, f);
}

void PhysicalKeys(int n, int m, const KeyFn& f) {
  const std::string b = PhysicalBranch(n, m);
  Leaves(b, {"physical-proxy-id", "pxaddr", "pxaddrtype", "pxaddr-fqdn", "pushenabled", "pullenabled", "wsp-version"}, f);
  // The mapping writes TO-NAPID indices 0-3.
  for (int i = 0; i < 4; ++i) f(Format("browser:pxlogical..%d.pxphysical..%d.to-napid..%d", n, m, i));
  for (int i = 0; i < 4; ++i) f(Format("browser:pxlogical..%d.pxphysical..%d.domain..%d", n, m, i));
  Ports(b, f);
}

void NapDefKeys(int n, const KeyFn& f) {
  const std::string b = Format("phone:napdef..%d.", n);
  f(b + "napid");
  for (int i = 0; i < 9; ++i) f(Format("phone:napdef..%d.bearer..%d", n, i));
  for (int i = 0; i < 3; ++i) f(Format("phone:napdef..%d.dns-addr..%d", n, i));
  Leaves(b,
         {"name", "internet", "nap-address", "nap-addrtype", "calltype", "local-addr", "local-addrtype", "linkspeed",
          "dnlinkspeed", "linger", "delivery-err-sdu", "delivery-order", "traffic-class", "max-sdu-size",
          "max-bitrate-rozede", "max-bitrate-dnlink", "residual-ber", "sdu-error-ratio", "traffic-handl-prio",
          "transfer-delay", "guaranteed-bitrate-rozede", "guaranteed-bitrate-dnlink"},
         f);
  for (int i = 0; i < 3; ++i) Leaves(Format("phone:napdef..%d.napauthinfo..%d.", n, i), {"authtype", "authname", "authsecret"}, f);
  for (int i = 0; i < 9; ++i) Leaves(Format("phone:napdef..%d.validity..%d.", n, i), {"network", "country", "sid", "soc", "validuntil"}, f);
}

void BootstrapKeys(int i, const KeyFn& f) {
  Leaves(Format("browser:bootstrap..%d.", i), {"name", "country", "url", "context-allow"}, f);
  for (int k = 0; k < 9; ++k) f(Format("browser:bootstrap..%d.network..%d", i, k));
  for (int k = 0; k < 10; ++k) f(Format("browser:bootstrap..%d.proxy-id..%d", i, k));
}

// One entry yields 108 rule keys (9 rules, 4 indices, 3 kinds) plus 10 access point and 11 proxy
// references, 129 in all, whether or not they exist.
void AccessKeys(int i, const KeyFn& f) {
  for (int j = 0; j < 9; ++j) {
    for (int k = 0; k < 4; ++k) {
      f(Format("browser:access..%d.rule..%d.appid..%d", i, j, k));
      f(Format("browser:access..%d.rule..%d.portnbr..%d", i, j, k));
      f(Format("browser:access..%d.rule..%d.domain..%d", i, j, k));
    }
  }
  for (int k = 0; k < 10; ++k) f(Format("browser:access..%d.to-napid..%d", i, k));
  for (int k = 0; k < 11; ++k) f(Format("browser:access..%d.to-proxy..%d", i, k));
}

void ApplicationKeys(int n, const KeyFn& f) {
  const std::string b = Format("phone:application..%d.", n);
  Leaves(b, {"appid", "provider-id", "name", "aaccept", "aprotocol"}, f);
  for (int i = 0; i < 10; ++i) f(Format("phone:application..%d.to-proxy..%d", n, i));
  for (int i = 0; i < 10; ++i) f(Format("phone:application..%d.to-napid..%d", n, i));
  for (int i = 0; i < 3; ++i) f(Format("phone:application..%d.addr..%d", n, i));
  for (int i = 0; i < 3; ++i) {
    const std::string a = Format("phone:application..%d.appaddr..%d.", n, i);
    Leaves(a, {"addr", "addrtype"}, f);
    Ports(a, f);
  }
  for (int i = 0; i < 3; ++i)
    Leaves(Format("phone:application..%d.appauth..%d.", n, i), {"aauthlevel", "aauthtype", "aauthname", "aauthsecret", "aauthdata"}, f);
  // The mapping writes resources 0-13.
  for (int i = 0; i < 14; ++i)
    Leaves(Format("phone:application..%d.resource..%d.", n, i),
           {"uri", "name", "aaccept", "aauthlevel", "aauthtype", "aauthname", "aauthsecret", "aauthdata", "startpage"}, f);
}

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = std::char_traits<char>::length(tail);
  // The size test comes first: without it a string shorter than the tail would make the start
  // position wrap round, and compare would throw.
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// A secret's value never reaches the log: its key with "(sealed)" or its
// length.
void Trace(const std::string& key, const std::string* value) {
  std::string line = "wprov dump " + key;
  if (value == nullptr) {
    line += " (absent)";
  } else if (!ProvKeyIsSecret(key)) {
    line += " = " + *value;
  } else if (ProvSecretSealed(*value)) {
    line += " (sealed)";
  } else {
    line += " (" + std::to_string(value->size()) + " characters)";
  }
  line += "\n";
  browser_DevOps().DevDebugLog(line.c_str());
}

}  // namespace

void ProvInstallWalkHooks(const ProvWalkHooks& hooks) { Hooks() = hooks; }

// A wider test than ProvSecretName: the ending alone decides, so "proxy-pw" and "authsecret" match
// under any branch. The comparison is case-sensitive.
bool ProvKeyIsSecret(const std::string& key) {
  return EndsWith(key, "-pw") || EndsWith(key, "secret") || EndsWith(key, "password") || EndsWith(key, "pin");
}

// The colon after the store's name turns into a dot: "browser:pxlogical..0.name" becomes
// "tmp:browser.pxlogical..0.name". Keeping the store's name stops a browser key and a phone key
// from sharing one copy. An empty result means that no copy can be named, and callers must then
// leave the key alone.
std::string ProvTemporaryKey(const std::string& key) {
  std::string tmp;
  if (key.compare(0, 8, "browser:") == 0) tmp = "tmp:browser." + key.substr(8);
  else if (key.compare(0, 6, "phone:") == 0) tmp = "tmp:phone." + key.substr(6);
  else {
    BrowserAssertFailed(kProvModule, 10, "key begins \"browser:\" or \"phone:\"");
    return std::string();
  }
  if (tmp.size() >= kProvTemporaryKeyRoom) {
    BrowserAssertFailed(kProvModule, 11, "strlen(tmpKey) < 130");
    return std::string();
  }
  return tmp;
}

int ProvSaveRestoreKey(ProvWalkContext* context, const std::string& key) {
  std::string value;
  switch (context->saveRestore) {
    case kWprovSave: {
      if (ProvObjectRead(key, &value) != 0) return -1;
      const std::string tmp = ProvTemporaryKey(key);
      if (tmp.empty()) return -1;
      // The copy is written before the setting is deleted. A secret is copied in its stored form,
      // so a sealed one stays sealed in the temporary store.
      ProvTemporaryWrite(tmp, value);
      return ProvObjectDelete(key);
    }
    case kWprovRestore: {
      const std::string tmp = ProvTemporaryKey(key);
      if (tmp.empty()) return -1;
      // No temporary copy means that the save found no such setting, so whatever was written there
      // since is deleted.
      int status = ProvTemporaryRead(tmp, &value) == 0 ? ProvObjectWrite(key, value) : ProvObjectDelete(key);
      ProvTemporaryDelete(tmp);
      return status;
    }
    case kWprovClear:
      return ProvObjectDelete(key);
    case kWprovDiscard: {
      const std::string tmp = ProvTemporaryKey(key);
      if (tmp.empty()) return -1;
      ProvTemporaryDelete(tmp);
      return 0;
    }
    case kWprovDump: {
      int status = ProvObjectRead(key, &value);
      Trace(key, status == 0 ? &value : nullptr);
      return status;
    }
    default:
      BrowserAssertFailed(kProvModule, 12, "saveRestore in 1..5");
      return -1;
  }
}

void ProvSaveRestore(ProvWalkContext* context, int showProgress) {
  if (showProgress && Hooks().OtherPageCurrent()) showProgress = 0;
  const int mode = context->saveRestore;
  // Save deletes the identifying keys along with the rest, so restore and discard could not find
  // an entry by testing for it; they go by the recorded flags instead.
  const bool tests = mode == kWprovSave || mode == kWprovClear || mode == kWprovDump;
  // The status is dropped, so one key's failure does not stop the walk. Absent keys are ordinary
  // here, and save returns -1 for each.
  auto step = [&](const std::string& key) { ProvSaveRestoreKey(context, key); };
  // Whether an entry is walked: tested by its identifying key, or taken
  // from the save pass.
  auto present = [&](bool* recorded, const std::string& id) {
    if (!tests) return *recorded;
    bool found = ProvObjectExists(id);
    // Only save writes the flag, false included, so a clear or dump pass between save and restore
    // leaves the record intact.
    if (mode == kWprovSave) *recorded = found;
    if (found && showProgress) browser_DevOps().DevWaitAnimationStep();
    return found;
  };

  for (int n = 0; n < kProvLogicalProxies; ++n) {
    // The test must precede the steps, which may delete proxy-id itself. When a proxy was absent
    // at the save, restore skips it and does not remove one written there since; a clear pass does
    // that.
    if (!present(&context->logical[n], LogicalBranch(n) + "proxy-id")) continue;
    LogicalOwnKeys(n, step);
    for (int m = 0; m < kProvPhysicalProxies; ++m) {
      // The clear pass removes the whole branch, whatever it holds.
      if (mode != kWprovClear && !present(&context->physical[n][m], PhysicalBranch(n, m) + "physical-proxy-id")) continue;
      PhysicalKeys(n, m, step);
    }
  }
  for (int n = 0; n < kProvNapDefs; ++n) {
    if (present(&context->napdef[n], Format("phone:napdef..%d.napid", n))) NapDefKeys(n, step);
  }
  // These entries have no flag, so every mode visits all nine, and restore deletes those of their
  // keys that have no copy.
  for (int i = 0; i < 9; ++i) BootstrapKeys(i, step);
  step("phone:client-id");
  for (int i = 0; i < 9; ++i) AccessKeys(i, step);
  for (int i = 0; i < 3; ++i) step(Format("phone:vendorconfig..%d.name", i));
  // In the modes that test, appid decides for the whole entry: an application with other keys but
  // no appid is passed over.
  for (int n = 0; n < kProvApplications; ++n) {
    if (present(&context->application[n], Format("phone:application..%d.", n) + "appid")) ApplicationKeys(n, step);
  }
}

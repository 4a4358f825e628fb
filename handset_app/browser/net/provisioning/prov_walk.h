// The provisioning passes over the catalogue of provisioned keys: save
// (into "tmp:" backups), restore, clear, discard and dump.
#pragma once

#include <string>

enum ProvWalkMode : int {
  kWprovNone = 0,  // mapping, no walk
  kWprovSave = 1,
  kWprovRestore = 2,
  kWprovClear = 3,
  kWprovDiscard = 4,
  kWprovDump = 5,
};

inline constexpr int kProvLogicalProxies = 10;
inline constexpr int kProvPhysicalProxies = 5;
inline constexpr int kProvNapDefs = 10;
inline constexpr int kProvApplications = 4;
// A temporary key stays under this many characters.
inline constexpr size_t kProvTemporaryKeyRoom = 130;

struct ProvWalkContext {
  int saveRestore = kWprovNone;
  // Presence recorded by the save pass.
  bool logical[kProvLogicalProxies] = {};
  bool physical[kProvLogicalProxies][kProvPhysicalProxies] = {};
  bool napdef[kProvNapDefs] = {};
  bool application[kProvApplications] = {};
};

// The walker's call into the browser: whether a page of another context
// than the waiting one is current; progress (a step of the wait animation
// for each entry found) is then not shown.
struct ProvWalkHooks {
  bool (*OtherPageCurrent)() = [] { return false; };
};
void ProvInstallWalkHooks(const ProvWalkHooks& hooks);

// "tmp:browser.<rest>" or "tmp:phone.<rest>"; empty (with an assertion
// report) for another branch or a temporary key of 130 characters or more.
std::string ProvTemporaryKey(const std::string& key);
// The mode's step on one key; the settings operation's status.
int ProvSaveRestoreKey(ProvWalkContext* context, const std::string& key);
// The whole catalogue in the context's mode.
void ProvSaveRestore(ProvWalkContext* context, int showProgress);
// True for a key whose value is a secret: traces show its name only.
bool ProvKeyIsSecret(const std::string& key);

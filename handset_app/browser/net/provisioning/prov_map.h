// The mapping of a connectivity document onto the settings: proxies,
// network access points, applications, bootstrap data, client identity,
// vendor configuration and access rules, each written only where absent.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/net/provisioning/prov_document.h"

// Writer results.
inline constexpr int kProvRefused = -1;
inline constexpr int kProvAbsent = -300;
inline constexpr int kProvNoValue = -301;
inline constexpr int kProvFlagValue = -302;
inline constexpr int kProvPresent = -304;
inline constexpr int kProvFull = -305;

// Mapping statuses.
inline constexpr int kProvStatusOk = 0;
inline constexpr int kProvStatusNoProxy = 2;
inline constexpr int kProvStatusRefused = 3;

// Where a document came from: one fetched from the boot URL or one whose
// code was checked may set "browser:boot.url"; any other may not.
enum class ProvOrigin : uint8_t { kBootUrl, kAuthenticated, kOther };

// The mapper's calls into its neighbours; the defaults do nothing.
struct ProvMapHooks {
  // The proxy selection: bootstrapping starts (queued requests suspended)
  // and ends with the provisioned state (requests resumed).
  void (*BootstrapBegin)() = [] {};
  void (*BootstrapEnd)(int provisioned) = [](int) {};
  // The WAP control is in its waiting context.
  bool (*InWaitingContext)() = [] { return false; };
};
void ProvInstallMapHooks(const ProvMapHooks& hooks);

struct ProvMapContext {
  const ProvNode* document = nullptr;
  int status = kProvStatusOk;
  ProvOrigin origin = ProvOrigin::kOther;
};

// -1 when the value fails its check in the validation table, else 0.
int ProvValidate(const std::string& parameter, const std::string& value);

// The mapping alone (mode 0), over a document already read.
void ProvMapSettings(ProvMapContext* context);

// Reads, backs up, maps and, on a refused proxy, restores: -1 when the
// handle is not a version 1 provisioning document (nothing changes), else
// the mapping status (0, 2 or 3). The result is also kept in
// ProvLastMapResult.
int ProvMapDocument(HZN32MID document, ProvOrigin origin);
int ProvMapBytes(const uint8_t* data, size_t length, ProvOrigin origin);
int ProvLastMapResult();
// Gives the content handlers' provisioning call to ProvMapDocument, for
// documents fetched from the boot address.
void ProvisioningCallsInstall();
// 1 when a logical proxy or a NAPDEF is provisioned.
int ProxyIsProvisionedInSettings();

// Pushed connectivity documents: the check of their code against the
// network PIN and/or the user's PIN, and their commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr char kProvSecKey[] = "wapprov:sec";
inline constexpr char kProvMacKey[] = "wapprov:mac";
inline constexpr char kProvMessageKey[] = "wapprov:message";
inline constexpr char kProvNetworkPinKey[] = "phone:prov.network.pin";
inline constexpr size_t kProvNetworkPinMax = 10;
inline constexpr size_t kProvUserPinMax = 40;
inline constexpr size_t kProvMacTextMax = 40;
// The event posted when a document was committed.
inline constexpr uint16_t kProvEventClass = 40;
inline constexpr uint32_t kProvEventCode = 32;
inline constexpr uint16_t kProvEventGoUrl = 11;
inline constexpr char kProvUrlHome[] = "device:home";

// The commit's calls into the navigation layer: whether the provisioning
// page is the current page of the current context; the default says no.
struct ProvCommitHooks {
  bool (*ProvisioningPageCurrent)() = [] { return false; };
};
void ProvInstallCommitHooks(const ProvCommitHooks& hooks);

// 1 when a pushed document waits for its check ("wapprov:sec" exists).
int ProvDocumentPending();
// 1 when the stored document's code matches, else 0.
int ProvCheckMac(const char* pin);
// Checks, maps and clears the stored document: 1 when accepted, 0 when
// refused (nothing changes then).
int ProvCommitDocument(const char* pin);
// Deletes "wapprov:message", "wapprov:mac" and "wapprov:sec", in this order.
void ProvClearDocument();
// A received document: stored under "wapprov:message", then, by
// "wapprov:sec", tried with the PIN given (that result returned), the
// browser activated for the PIN page when none is given, or applied with
// the network PIN alone; 1 otherwise.
int ProvDocumentArrived(const uint8_t* document, size_t length, const char* pin);

// The 20 bytes of a MAC text: two characters a byte, the first the high
// nibble; a character that is not a hexadecimal digit counts 255, and a pair
// cut by the end of the text gives 0 and moves on by one character.
void ProvMacTextToBytes(const std::string& text, uint8_t out[20]);

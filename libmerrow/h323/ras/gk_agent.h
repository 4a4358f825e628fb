// The gatekeeper agent: the handset's list of call servers (up to 30, each
// one gatekeeper identity with up to 30 RAS addresses and three failure
// marks) and the moves that choose the transport address of the next
// discovery or registration attempt. Runs on h323Main.
#pragma once

#include <cstdint>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_types.h"
#include "libmerrow/h323/h225ext.h"

inline constexpr int kGkMaxServers = 30;
inline constexpr int kGkMaxAddresses = 30;
inline constexpr int kGkAlternateRows = 30;
// Characters of a gatekeeper identifier (BMPString SIZE (1..128)).
inline constexpr uint32_t kGkIdMaxChars = 128;
inline constexpr int kGkIdTextSize = 512;
inline constexpr int kGkAddressTextSize = 64;

// A gatekeeper identifier; the one-character identifier n names the n-th
// configured server, 0 the primary.
class GKID {
 public:
  GKID();
  explicit GKID(uint16_t n);
  GKID(const GKID& other);
  // Received identifiers: at most kGkIdMaxChars characters are kept.
  explicit GKID(const EmGatekeeperIdentifier& id);
  explicit GKID(const H225eGatekeeperIdentifier& id);
  ~GKID();
  GKID& operator=(const GKID& other);
  bool operator==(const GKID& other) const;
  bool operator!=(const GKID& other) const { return !(*this == other); }
  // Each character's decimal code and a space ("%d "); codes that do not
  // fit the buffer are left out.
  const char* String();

  uint16_t m_length = 0;
  uint16_t* m_chars = nullptr;
  char m_text[kGkIdTextSize] = {};

 private:
  void Assign(const uint16_t* chars, uint32_t length);
  void Assign(const char16_t* chars, uint32_t length);
};

class GKAddress {
 public:
  GKAddress();
  GKAddress(const GKAddress& other) = default;
  GKAddress& operator=(const GKAddress& other);
  // Both addresses and both ports non-zero and equal.
  bool operator==(const GKAddress& other) const;
  bool operator!=(const GKAddress& other) const { return !(*this == other); }
  // Equal IPv4 addresses, ports not compared.
  bool IsSameServerAddress(const GKAddress& other) const;

  char m_text[kGkAddressTextSize];
  uint32_t m_ip;  // network order; 0 marks an empty slot
  uint16_t m_port;
  uint32_t m_localAddress;
  uint8_t m_bUnreachable;
};

class GKAddressList {
 public:
  GKAddressList();
  GKAddressList(const GKAddressList& other);
  ~GKAddressList();
  GKAddressList& operator=(const GKAddressList& other);

  void ResetGkList();
  void RemoveAllAddresses();
  int GetListSize() const;
  // False when the address is new and the list is full (nothing added).
  bool AddAddress(GKAddress address, bool makeCurrent);
  void RemoveAddress(const GKAddress& address);
  bool IsMarked() const;
  void ClearUnreachableStatus();
  bool IsAddressListValid() const;
  void showGkList();

  GKAddress m_addresses[kGkMaxAddresses];
  uint8_t m_bNotSupportingExtension = 0;
  uint8_t m_bNaptInEffect = 0;
  uint8_t m_bWrongSetType = 0;
  GKID m_gkid;
  int32_t m_nCurrentAddressIndex = -1;
};

// One row of the configured call-server table.
struct alternateSrv {
  uint32_t address;  // network order, 0 = empty row
  uint16_t port;
  char text[kGkAddressTextSize];
  uint8_t valid;
};

class GKAgent {
 public:
  GKAgent();
  ~GKAgent();
  GKAgent(const GKAgent&) = delete;
  GKAgent& operator=(const GKAgent& other);

  // False when the agent is full (nothing added).
  bool AddServer(const GKAddressList& list, bool makeCurrent);
  void AddAddress(const GKAddress& address, const GKID& id, bool makeCurrent);
  void RemoveAddress(const GKAddress& address);
  GKAddressList* FindServer(GKID id, int& index);
  GKAddress* FindAddress(GKAddress address, bool bSetCurrent);
  void InitToUserAddresses(const alternateSrv* table);
  int FormatMIBentries(alternateSrv* table);
  int MoveToPrimaryServer();
  bool MoveToNextServer();
  GKAddress ReturnAddressOfNextServer();
  bool MoveToNextAddress(bool stayOnServer, bool rotateOnly);
  bool MoveToFirstAddress();
  int GetCurrentAddress(GKAddress** out);
  int GetCurrentAddressReference(GKAddress** out);
  void MarkAddressAsUnreachable();
  void MarkServerAsNotSupportingExtension();
  void MarkServerAsWrongSetType();
  void MarkServerAsNaptInEffect();
  void UnmarkCurrentServer();
  void UnmarkAllServers();
  bool isAllServersNotSupportingExtension() const { return m_bAllNotSupportingExtension != 0; }
  bool isNAPTInEffect() const { return m_bNaptInEffect != 0; }
  bool isGkListEmpty() const { return m_bGkListEmpty != 0; }
  GKAddressList& GetCurrentServer() { return m_servers[m_nCurrentServerIndex]; }
  GKAddressList& GetServer(int index) { return m_servers[index]; }
  GKAddressList& GetPrimaryServer();
  int GetPrimaryServerIndex();
  bool IsCurrentServerPrimary();
  bool IsServerListValid() const;
  int GetAGListSize() const;
  void ClearAllData();
  void Log();

  GKAddressList m_servers[kGkMaxServers];
  int m_nServerCount = 0;
  int32_t m_nCurrentServerIndex = -1;
  uint8_t m_bAllNotSupportingExtension = 0;
  uint8_t m_bNaptInEffect = 0;
  uint8_t m_bWrongSetType = 0;
  uint8_t m_bGkListEmpty = 0;

 private:
  // Probes the servers after the current one; the first unmarked one
  // becomes current. The marks of those passed over are or'ed into the
  // three flags. False when every server is marked.
  bool ProbeNextServer(uint8_t& notSupporting, uint8_t& napt, uint8_t& wrongSet);
};

bool operator==(const Em_ObjectID& a, const Em_ObjectID& b);

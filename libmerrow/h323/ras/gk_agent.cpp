#include "libmerrow/h323/ras/gk_agent.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "libmerrow/h323/config/hal_log.h"
#include "libmerrow/h323/config/hal_settings.h"
#include "libmerrow/h323/ras/ras_endpoint.h"

namespace {

const char* Dotted(uint32_t address, char* out, size_t size) {
  struct in_addr a {};
  a.s_addr = address;
  if (inet_ntop(AF_INET, &a, out, static_cast<socklen_t>(size)) == nullptr && size) out[0] = '\0';
  return out;
}

const char* TrueFalse(bool v) { return v ? "true" : "false"; }

}  // namespace

bool operator==(const Em_ObjectID& a, const Em_ObjectID& b) { return mHAL_ras_OIDIsEqual(a, b); }

// ---- GKID -------------------------------------------------------------------

GKID::GKID() = default;

GKID::GKID(uint16_t n) {
  const uint16_t c = n;
  Assign(&c, 1);
}

GKID::GKID(const GKID& other) { Assign(other.m_chars, other.m_length); }

GKID::GKID(const EmGatekeeperIdentifier& id) { Assign(id.value, id.length); }

GKID::GKID(const H225eGatekeeperIdentifier& id) { Assign(id.value, id.length); }

GKID::~GKID() {
  delete[] m_chars;
  m_chars = nullptr;
  m_length = 0;
}

void GKID::Assign(const uint16_t* chars, uint32_t length) {
  delete[] m_chars;
  m_chars = nullptr;
  m_length = 0;
  if (chars == nullptr || length == 0) return;
  if (length > kGkIdMaxChars) length = kGkIdMaxChars;
  m_chars = new (std::nothrow) uint16_t[length];
  if (m_chars == nullptr) return;
  std::memcpy(m_chars, chars, length * sizeof(uint16_t));
  m_length = static_cast<uint16_t>(length);
}

void GKID::Assign(const char16_t* chars, uint32_t length) {
  static_assert(sizeof(char16_t) == sizeof(uint16_t));
  Assign(reinterpret_cast<const uint16_t*>(chars), length);
}

GKID& GKID::operator=(const GKID& other) {
  if (this != &other) Assign(other.m_chars, other.m_length);
  return *this;
}

bool GKID::operator==(const GKID& other) const {
  if (m_length != other.m_length) return false;
  if (m_length == 0) return true;
  return std::memcmp(m_chars, other.m_chars, m_length * sizeof(uint16_t)) == 0;
}

const char* GKID::String() {
  size_t used = 0;
  m_text[0] = '\0';
  for (uint16_t i = 0; i < m_length; ++i) {
    char item[8];
    const int n = std::snprintf(item, sizeof item, "%d ", m_chars[i]);
    if (n <= 0 || used + static_cast<size_t>(n) >= sizeof m_text) break;
    std::memcpy(m_text + used, item, static_cast<size_t>(n) + 1);
    used += static_cast<size_t>(n);
  }
  return m_text;
}

// ---- GKAddress --------------------------------------------------------------

GKAddress::GKAddress() : m_ip(0), m_port(0), m_localAddress(0), m_bUnreachable(0) {
  m_text[0] = '\0';
}

GKAddress& GKAddress::operator=(const GKAddress& other) {
  if (this != &other) {
    std::memcpy(m_text, other.m_text, sizeof m_text);
    m_text[sizeof m_text - 1] = '\0';
    m_ip = other.m_ip;
    m_port = other.m_port;
    m_localAddress = other.m_localAddress;
    m_bUnreachable = other.m_bUnreachable;
  }
  return *this;
}

bool GKAddress::operator==(const GKAddress& other) const {
  return m_ip != 0 && other.m_ip != 0 && m_ip == other.m_ip && m_port != 0 && other.m_port != 0 &&
         m_port == other.m_port;
}

bool GKAddress::IsSameServerAddress(const GKAddress& other) const {
  const bool same = m_ip == other.m_ip;
  mHAL_Log(8, "GKAddress::IsSameServerAddress: %s", same ? "Same address" : "Not the same address");
  return same;
}

// ---- GKAddressList ----------------------------------------------------------

GKAddressList::GKAddressList() { ResetGkList(); }

GKAddressList::GKAddressList(const GKAddressList& other) {
  ResetGkList();
  *this = other;
}

GKAddressList::~GKAddressList() { RemoveAllAddresses(); }

void GKAddressList::ResetGkList() {
  m_nCurrentAddressIndex = -1;
  m_bNotSupportingExtension = 0;
  m_bNaptInEffect = 0;
  m_bWrongSetType = 0;
  RemoveAllAddresses();
}

void GKAddressList::RemoveAllAddresses() {
  for (GKAddress& a : m_addresses) {
    a.m_ip = 0;
    a.m_port = 0;
    a.m_localAddress = 0;
    a.m_bUnreachable = 0;
    a.m_text[0] = '\0';
  }
}

int GKAddressList::GetListSize() const {
  int n = 0;
  for (const GKAddress& a : m_addresses)
    if (a.m_ip != 0) ++n;
  mHAL_Log(8, "GKAddressList::GetListSize: %d gatekeepers", n);
  return n;
}

GKAddressList& GKAddressList::operator=(const GKAddressList& other) {
  if (this == &other) return *this;
  ResetGkList();
  for (int i = 0; i < kGkMaxAddresses && other.m_addresses[i].m_ip != 0; ++i) {
    mHAL_Log(8, "Add Address[%d] to the current list", i);
    m_addresses[i] = other.m_addresses[i];
  }
  m_bNotSupportingExtension = other.m_bNotSupportingExtension;
  m_bNaptInEffect = other.m_bNaptInEffect;
  m_bWrongSetType = other.m_bWrongSetType;
  m_gkid = other.m_gkid;
  m_nCurrentAddressIndex = other.m_nCurrentAddressIndex;
  return *this;
}

bool GKAddressList::AddAddress(GKAddress address, bool makeCurrent) {
  char dotted[INET_ADDRSTRLEN];
  mHAL_Log(8, "GKAddressList::AddAddress: address= %s", address.m_text);
  if (address.m_text[0] != '\0')
    std::snprintf(address.m_text, sizeof address.m_text, "%s",
                  Dotted(address.m_ip, dotted, sizeof dotted));
  const int size = GetListSize();
  int slot = -1;
  for (int i = 0; i < size; ++i) {
    if (m_addresses[i].IsSameServerAddress(address)) {
      std::memcpy(m_addresses[i].m_text, address.m_text, sizeof address.m_text);
      if (address.m_ip != 0) m_addresses[i].m_ip = address.m_ip;
      mHAL_Log(8, "GKAddressList::AddAddress: Address found in the list");
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    if (size >= kGkMaxAddresses) {
      mHAL_Log(4, "GKAddressList::AddAddress: the list is full, %s not added", address.m_text);
      return false;
    }
    mHAL_Log(8, "GKAddressList::AddAddress: Address not found in the list. Adding address to the list");
    m_addresses[size] = address;
    slot = size;
  }
  if (makeCurrent) m_nCurrentAddressIndex = slot;
  return true;
}

void GKAddressList::RemoveAddress(const GKAddress& address) {
  mHAL_Log(8, "GKAddressList::RemoveAddress: GKID= %s, address= %s\n", m_gkid.String(),
           address.m_text);
  int size = GetListSize();
  for (int i = 0; i < size;) {
    if (!m_addresses[i].IsSameServerAddress(address)) {
      ++i;
      continue;
    }
    mHAL_Log(8, "GKAddressList::RemoveAddress: Removing address %s.\n", m_addresses[i].m_text);
    for (int k = i; k + 1 < size; ++k) m_addresses[k] = m_addresses[k + 1];
    GKAddress& last = m_addresses[size - 1];
    last.m_ip = 0;
    last.m_port = 0;
    last.m_localAddress = 0;
    last.m_bUnreachable = 0;
    last.m_text[0] = '\0';
    --size;
  }
}

bool GKAddressList::IsMarked() const {
  return m_bNotSupportingExtension != 0 || m_bNaptInEffect != 0 || m_bWrongSetType != 0;
}

void GKAddressList::ClearUnreachableStatus() {
  const int size = GetListSize();
  for (int i = 0; i < size; ++i) m_addresses[i].m_bUnreachable = 0;
}

bool GKAddressList::IsAddressListValid() const {
  const int size = GetListSize();
  return size > 0 && m_nCurrentAddressIndex >= 0 && m_nCurrentAddressIndex < size;
}

void GKAddressList::showGkList() {
  const int size = GetListSize();
  if (size == 0) return;
  char dotted[INET_ADDRSTRLEN];
  mHAL_Log(8, "Gatekeeper ID      : %s", m_gkid.String());
  mHAL_Log(8, "Supports extension : %s", TrueFalse(m_bNotSupportingExtension == 0));
  mHAL_Log(8, "NAPT in effect     : %s", TrueFalse(m_bNaptInEffect != 0));
  mHAL_Log(8, "Wrong set type     : %s", TrueFalse(m_bWrongSetType != 0));
  for (int i = 0; i < size; ++i) {
    const GKAddress& a = m_addresses[i];
    mHAL_Log(8, "[%d]: address= %s (%s), port= %d, unreach= %s", i, a.m_text,
             Dotted(a.m_ip, dotted, sizeof dotted), a.m_port, TrueFalse(a.m_bUnreachable != 0));
    mHAL_Log(8, "local address= %s", Dotted(a.m_localAddress, dotted, sizeof dotted));
  }
  mHAL_Log(8, "Current Address Pointer Index:%d", m_nCurrentAddressIndex);
}

// ---- GKAgent ----------------------------------------------------------------

GKAgent::GKAgent() { mHAL_Log(8, "GKAgent::GKAgent: GKAgent constructor"); }

GKAgent::~GKAgent() { mHAL_Log(8, "GKAgent::GKAgent: GKAgent destructor"); }

bool GKAgent::AddServer(const GKAddressList& list, bool makeCurrent) {
  if (m_nServerCount >= kGkMaxServers) {
    mHAL_Log(4, "GKAgent::AddServer: the server list is full");
    return false;
  }
  m_servers[m_nServerCount] = list;
  if (makeCurrent) m_nCurrentServerIndex = m_nServerCount;
  ++m_nServerCount;
  return true;
}

void GKAgent::AddAddress(const GKAddress& address, const GKID& id, bool makeCurrent) {
  GKID name(id);
  mHAL_Log(8, "GKAgent::AddAddress: svr string address=%s, id= %s", address.m_text, name.String());
  if (address.m_ip == 0) {
    mHAL_Log(4, "GKAgent::AddAddress: 0 server address");
    return;
  }
  int index = -1;
  GKAddressList* server = FindServer(id, index);
  if (server == nullptr) {
    GKAddressList* list = new (std::nothrow) GKAddressList;
    if (list == nullptr) return;
    list->m_gkid = id;
    list->AddAddress(address, true);
    AddServer(*list, makeCurrent);
    delete list;
    return;
  }
  server->AddAddress(address, makeCurrent);
  if (makeCurrent) m_nCurrentServerIndex = index;
}

void GKAgent::RemoveAddress(const GKAddress& address) {
  mHAL_Log(8, "GKAgent::RemoveAddress: RemoveAddress(address= %x)", address.m_ip);
  for (int i = 0; i < m_nServerCount; ++i) m_servers[i].RemoveAddress(address);
}

GKAddressList* GKAgent::FindServer(GKID id, int& index) {
  for (int i = 0; i < m_nServerCount; ++i) {
    if (m_servers[i].m_gkid == id) {
      index = i;
      return &m_servers[i];
    }
  }
  return nullptr;
}

GKAddress* GKAgent::FindAddress(GKAddress address, bool bSetCurrent) {
  mHAL_Log(8, "GKAgent::FindAddress: inAddress= %s, bSetCurrent= %d", address.m_text,
           bSetCurrent ? 1 : 0);
  for (int s = 0; s < m_nServerCount; ++s) {
    GKAddressList& server = m_servers[s];
    const int size = server.GetListSize();
    for (int a = 0; a < size; ++a) {
      GKAddress& candidate = server.m_addresses[a];
      if (candidate.m_ip != address.m_ip || candidate.m_port != address.m_port) continue;
      mHAL_Log(8, "GKAgent::FindAddress: %s is found in the address list", address.m_text);
      if (bSetCurrent) {
        server.m_nCurrentAddressIndex = a;
        m_nCurrentServerIndex = s;
        mHAL_Log(8, "GKAgent::FindAddress: m_nCurrentServerIndex = %d", m_nCurrentServerIndex);
      }
      return &candidate;
    }
  }
  mHAL_Log(8, "GKAgent::FindAddress: %s is not found in the address list", address.m_text);
  return nullptr;
}

void GKAgent::InitToUserAddresses(const alternateSrv* table) {
  mHAL_Log(8, "GKAgent::InitToUserAddresses: Initial list has %d servers", m_nServerCount);
  if (m_nServerCount > 0) {
    mHAL_Log(8,
             "GKAgent::InitToUserAddresses: the Gk list is already initialized to user addresses, "
             "returning");
    m_nCurrentServerIndex = 0;
    return;
  }
  unsigned long local = 0;
  mHAL_ras_getLocalAddress(&local);
  char dotted[INET_ADDRSTRLEN];
  for (int i = 0; i < kGkAlternateRows; ++i) {
    if (table[i].address == 0) continue;
    GKAddress address;
    std::snprintf(address.m_text, sizeof address.m_text, "%s",
                  Dotted(table[i].address, dotted, sizeof dotted));
    address.m_ip = table[i].address;
    address.m_port = table[i].port;
    address.m_localAddress = static_cast<uint32_t>(local);
    AddAddress(address, GKID(static_cast<uint16_t>(i)), false);
    mHAL_Log(8, "GKAgent::InitToUserAddresses: Added [%d] initial address %x, port %d", i,
             table[i].address, table[i].port);
  }
  m_nCurrentServerIndex = 0;
}

int GKAgent::FormatMIBentries(alternateSrv* table) {
  if (m_nServerCount == 0) {
    mHAL_Log(8, "GKAgent::FormatMIBentries: There is no server listed");
    return -1;
  }
  for (int i = 0; i < kGkAlternateRows; ++i) {
    table[i].address = 0;
    table[i].text[0] = '\0';
    table[i].valid = 0;
  }
  char dotted[INET_ADDRSTRLEN];
  int row = 0;
  for (int s = 0; s < m_nServerCount && row < kGkAlternateRows; ++s) {
    const int size = m_servers[s].GetListSize();
    if (size == 0) break;
    for (int a = 0; a < size && row < kGkAlternateRows; ++a, ++row) {
      const GKAddress& address = m_servers[s].m_addresses[a];
      table[row].address = address.m_ip;
      std::snprintf(table[row].text, sizeof table[row].text, "%s",
                    Dotted(address.m_ip, dotted, sizeof dotted));
      table[row].valid = 1;
      mHAL_Log(8, "GKAgent::FormatMIBentries: Current GK[%d] for the MIB 0x%x", row, address.m_ip);
    }
  }
  mHAL_Log(8, "GKAgent::FormatMIBentries: Current list has %d Gks", row);
  return 0;
}

int GKAgent::GetPrimaryServerIndex() {
  if (m_nServerCount == 0) {
    mHAL_Log(4, "GKAgent::GetPrimaryServerIndex: There is no server listed");
    return -1;
  }
  const GKID primary(static_cast<uint16_t>(0));
  for (int i = 0; i < m_nServerCount; ++i) {
    if (m_servers[i].m_gkid == primary) {
      mHAL_Log(8, "GKAgent::GetPrimaryServerIndex: Primary server index= %d", i);
      return i;
    }
  }
  mHAL_Log(8, "GKAgent::GetPrimaryServerIndex: Primary server index= 0");
  return 0;
}

GKAddressList& GKAgent::GetPrimaryServer() {
  const int p = GetPrimaryServerIndex();
  return m_servers[p < 0 ? 0 : p];
}

bool GKAgent::IsCurrentServerPrimary() {
  if (!IsServerListValid()) return false;
  return m_servers[m_nCurrentServerIndex].m_gkid == GKID(static_cast<uint16_t>(0));
}

bool GKAgent::IsServerListValid() const {
  return m_nServerCount > 0 && m_nCurrentServerIndex >= 0 && m_nCurrentServerIndex < m_nServerCount;
}

int GKAgent::MoveToPrimaryServer() {
  if (IsServerListValid()) m_servers[m_nCurrentServerIndex].ClearUnreachableStatus();
  const int p = GetPrimaryServerIndex();
  if (p < 0) return -1;
  if (!m_servers[p].IsMarked()) {
    m_nCurrentServerIndex = p;
    m_servers[p].m_nCurrentAddressIndex = 0;
    return 1;
  }
  bool marks = false;
  for (int i = 0; i < m_nServerCount; ++i) {
    if (!m_servers[i].IsMarked()) {
      m_nCurrentServerIndex = i;
      break;
    }
    marks = true;
  }
  if (marks) return -1;
  m_servers[m_nCurrentServerIndex].m_nCurrentAddressIndex = 0;
  return 1;
}

bool GKAgent::ProbeNextServer(uint8_t& notSupporting, uint8_t& napt, uint8_t& wrongSet) {
  if (m_nServerCount == 0) return false;
  const int start = m_nCurrentServerIndex < 0 ? 0 : m_nCurrentServerIndex;
  for (int k = 1; k <= m_nServerCount; ++k) {
    const int i = (start + k) % m_nServerCount;
    const GKAddressList& server = m_servers[i];
    if (!server.IsMarked()) {
      m_nCurrentServerIndex = i;
      return true;
    }
    notSupporting |= server.m_bNotSupportingExtension;
    napt |= server.m_bNaptInEffect;
    wrongSet |= server.m_bWrongSetType;
  }
  return false;
}

bool GKAgent::MoveToNextServer() {
  if (IsServerListValid()) m_servers[m_nCurrentServerIndex].ClearUnreachableStatus();
  uint8_t notSupporting = 0, napt = 0, wrongSet = 0;
  const bool found = ProbeNextServer(notSupporting, napt, wrongSet);
  if (notSupporting || napt) return false;
  if (wrongSet) {
    mHAL_Log(4, "GKAgent::MoveToNextServer: bWrongSetType is set; return false");
    return false;
  }
  if (!found) return false;
  m_servers[m_nCurrentServerIndex].m_nCurrentAddressIndex = 0;
  return true;
}

GKAddress GKAgent::ReturnAddressOfNextServer() {
  uint8_t notSupporting = 0, napt = 0, wrongSet = 0;
  if (ProbeNextServer(notSupporting, napt, wrongSet)) {
    m_servers[m_nCurrentServerIndex].m_nCurrentAddressIndex = 0;
    return m_servers[m_nCurrentServerIndex].m_addresses[0];
  }
  m_bAllNotSupportingExtension = notSupporting;
  m_bNaptInEffect = napt;
  m_bWrongSetType = wrongSet;
  return m_servers[0].m_addresses[0];
}

bool GKAgent::MoveToNextAddress(bool stayOnServer, bool rotateOnly) {
  if (!IsServerListValid()) return true;
  GKAddressList& server = m_servers[m_nCurrentServerIndex];
  const int n = server.GetListSize();
  if (n == 0) return true;
  int c = server.m_nCurrentAddressIndex;
  if (c < 0 || c >= n) c = 0;

  if (stayOnServer && rotateOnly) {
    mHAL_Log(8, "GKAgent::MoveToNextAddress: Alt list size of current server= %d", n);
    c = (c + 1) % n;
    server.m_nCurrentAddressIndex = c;
    if (server.m_addresses[c].m_bUnreachable)
      mHAL_Log(4, "GKAgent::MoveToNextAddress: it is an unreachable address");
    mHAL_Log(8, "GKAgent::MoveToNextAddress: Next Index %d, Next Gk = 0x%x", c,
             server.m_addresses[c].m_ip);
    return true;
  }
  if (c == n - 1) {
    if (!stayOnServer) {
      server.ClearUnreachableStatus();
      ReturnAddressOfNextServer();
      mHAL_Log(8, "GKAgent::MoveToNextAddress: Moving to the next server");
      return true;
    }
    for (int i = 0; i < n; ++i) {
      if (!server.m_addresses[i].m_bUnreachable) {
        server.m_nCurrentAddressIndex = i;
        mHAL_Log(8,
                 "GKAgent::MoveToNextAddress: Stay w the current server. the first reachable "
                 "address index%d",
                 i);
        return true;
      }
    }
    server.ClearUnreachableStatus();
    server.m_nCurrentAddressIndex = 0;
    mHAL_Log(8,
             "GKAgent::MoveToNextAddress: Stay with same server. All addresses are marked as "
             "unreachable.Moved to [0]");
    return true;
  }
  mHAL_Log(8, "GKAgent::MoveToNextAddress: Not the end of the current server's address list");
  mHAL_Log(8, "GKAgent::MoveToNextAddress: current index %d, List size %d", c, n);
  for (int k = 1; k <= n; ++k) {
    const int i = (c + k) % n;
    if (!server.m_addresses[i].m_bUnreachable) {
      server.m_nCurrentAddressIndex = i;
      mHAL_Log(8, "GKAgent::MoveToNextAddress: next index %d, returning true", i);
      return true;
    }
  }
  mHAL_Log(4, "GKAgent::MoveToNextAddress: All addresses are unreachable");
  server.ClearUnreachableStatus();
  ReturnAddressOfNextServer();
  return true;
}

bool GKAgent::MoveToFirstAddress() {
  if (!IsServerListValid() || !m_servers[m_nCurrentServerIndex].IsAddressListValid()) return false;
  m_servers[m_nCurrentServerIndex].m_nCurrentAddressIndex = 0;
  return true;
}

int GKAgent::GetCurrentAddress(GKAddress** out) {
  if (!IsServerListValid() || !m_servers[m_nCurrentServerIndex].IsAddressListValid()) return -1;
  GKAddressList& server = m_servers[m_nCurrentServerIndex];
  if (server.IsMarked()) {
    if (out != nullptr) *out = nullptr;
    return -1;
  }
  GKAddress* address = &server.m_addresses[server.m_nCurrentAddressIndex];
  if (out != nullptr) *out = address;
  mHAL_Log(8, "GKAgent::GetCurrentAddress: Address returned: %x, server index %d", address->m_ip,
           m_nCurrentServerIndex);
  return 0;
}

int GKAgent::GetCurrentAddressReference(GKAddress** out) {
  if (!IsServerListValid()) return -1;
  GKAddressList& server = m_servers[m_nCurrentServerIndex];
  if (server.m_nCurrentAddressIndex < 0 || server.m_nCurrentAddressIndex >= kGkMaxAddresses)
    return -1;
  if (server.IsMarked()) {
    if (out != nullptr) *out = nullptr;
    return -1;
  }
  GKAddress* address = &server.m_addresses[server.m_nCurrentAddressIndex];
  if (out != nullptr) *out = address;
  mHAL_Log(8, "GKAgent::GetCurrentAddressReference: Address returned: %x", address->m_ip);
  return 0;
}

void GKAgent::MarkAddressAsUnreachable() {
  if (!IsServerListValid()) return;
  GKAddressList& server = m_servers[m_nCurrentServerIndex];
  const int c = server.m_nCurrentAddressIndex;
  if (c >= 0 && c < kGkMaxAddresses) server.m_addresses[c].m_bUnreachable = 1;
}

void GKAgent::MarkServerAsNotSupportingExtension() {
  if (IsServerListValid()) m_servers[m_nCurrentServerIndex].m_bNotSupportingExtension = 1;
}

void GKAgent::MarkServerAsWrongSetType() {
  if (IsServerListValid()) m_servers[m_nCurrentServerIndex].m_bWrongSetType = 1;
}

void GKAgent::MarkServerAsNaptInEffect() {
  if (IsServerListValid()) m_servers[m_nCurrentServerIndex].m_bNaptInEffect = 1;
}

void GKAgent::UnmarkCurrentServer() {
  if (!IsServerListValid()) return;
  GKAddressList& server = m_servers[m_nCurrentServerIndex];
  server.m_bNotSupportingExtension = 0;
  server.m_bNaptInEffect = 0;
  server.m_bWrongSetType = 0;
  server.ClearUnreachableStatus();
}

void GKAgent::UnmarkAllServers() {
  for (int i = 0; i < m_nServerCount; ++i) {
    GKAddressList& server = m_servers[i];
    server.ClearUnreachableStatus();
    server.m_bNotSupportingExtension = 0;
    server.m_bNaptInEffect = 0;
    server.m_bWrongSetType = 0;
    server.m_nCurrentAddressIndex = 0;
  }
  m_nCurrentServerIndex = 0;
}

int GKAgent::GetAGListSize() const {
  if (m_nServerCount == 0) {
    mHAL_Log(4, "GKAgent::GetAGListSize: There is no server listed");
    return 0;
  }
  int total = 0;
  for (int i = 0; i < m_nServerCount; ++i) {
    const int size = m_servers[i].GetListSize();
    if (size == 0) break;
    total += size;
  }
  mHAL_Log(8, "GKAgent::GetAGListSize: AGL has %d GKs", total);
  return total;
}

void GKAgent::ClearAllData() {
  if (m_nServerCount == 0) {
    mHAL_Log(4, "GKAgent::ClearAllData: There is no server listed");
    return;
  }
  for (int i = 0; i < m_nServerCount; ++i) {
    GKAddressList& server = m_servers[i];
    server.m_gkid = GKID(static_cast<uint16_t>(0));
    server.ResetGkList();
  }
  m_nServerCount = 0;
  m_nCurrentServerIndex = -1;
}

GKAgent& GKAgent::operator=(const GKAgent& other) {
  if (this == &other) return *this;
  for (GKAddressList& server : m_servers) server.RemoveAllAddresses();
  m_nServerCount = 0;
  for (int i = 0; i < other.m_nServerCount; ++i) AddServer(other.m_servers[i], false);
  m_nCurrentServerIndex = other.m_nCurrentServerIndex;
  return *this;
}

void GKAgent::Log() {
  std::printf("Server Address List:\n");
  for (int i = 0; i < m_nServerCount; ++i) {
    std::printf("server[%d]\n{\t", i);
    m_servers[i].showGkList();
    std::printf("}\n");
  }
  std::printf("Current server index= %d.\n", m_nCurrentServerIndex);
}

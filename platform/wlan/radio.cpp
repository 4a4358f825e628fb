// The radio environment: the access points the driver can see.
#include <algorithm>
#include <cstdio>

#include "platform/wlan/wlan_internal.h"

namespace plat::wlan {
namespace detail {
namespace {
// Keeps the access points in one list, edited and copied under the mutex that Lock returns.
// Removing a point or moving it out of range also drops a link to it within the same hold of the
// lock, and announces that only after release. The rest turns a point into information elements
// and converts method names and BSSIDs to and from text.
std::vector<AccessPoint> g_aps;
}  // namespace

std::mutex& Lock() {
  static std::mutex mu;
  return mu;
}

std::vector<AccessPoint>& ApsLocked() { return g_aps; }

// The caller holds Lock(). The pointer is good only until the lock is released or the list
// changes, since adding and erasing can move the elements.
AccessPoint* FindLocked(const Bssid& bssid) {
  for (auto& ap : g_aps)
    if (ap.bssid == bssid) return &ap;
  return nullptr;
}
}  // namespace detail

const char* MethodName(Method m) {
  switch (m) {
    case Method::kOpen: return "open";
    case Method::kWep: return "wep";
    case Method::kPsk: return "psk";
    case Method::k8021x: return "8021x";
  }
  return "open";
}

bool ParseMethod(const std::string& s, Method* out) {
  for (Method m : {Method::kOpen, Method::kWep, Method::kPsk, Method::k8021x}) {
    if (s == MethodName(m)) {
      *out = m;
      return true;
    }
  }
  return false;
}

std::vector<uint8_t> InformationElements(const AccessPoint& ap) {
  // SSID element first, as beacons carry it.
  std::vector<uint8_t> ie(2 + ap.ssid.size());
  // Each element is an id, a length and that many bytes: SSID "home" on channel 6 gives 0, 4, the
  // four letters, then 3, 1, 6.
  ie[0] = 0;
  ie[1] = static_cast<uint8_t>(ap.ssid.size());
  std::copy(ap.ssid.begin(), ap.ssid.end(), ie.begin() + 2);
  ie.reserve(ie.size() + 64);
  ie.insert(ie.end(), {3, 1, static_cast<uint8_t>(ap.channel)});
  if (ap.country.size() == 2) {
    // Country: code, environment ' ', then one triplet of channels 1..13.
    ie.insert(ie.end(), {7, 6, static_cast<uint8_t>(ap.country[0]),
                         static_cast<uint8_t>(ap.country[1]), ' ', 1, 13, 20});
  }
  if (ap.method == Method::kPsk || ap.method == Method::k8021x) {
    // The key management suite is 2 for a pre-shared key and 1 for 802.1X. It ends the vendor WPA
    // element (TKIP), but two capability bytes follow it in the RSN one (CCMP).
    uint8_t akm = ap.method == Method::kPsk ? 2 : 1;
    if (ap.wpa2) {
      ie.insert(ie.end(), {48, 20, 1, 0, 0x00, 0x0F, 0xAC, 4, 1, 0, 0x00, 0x0F, 0xAC, 4, 1, 0,
                           0x00, 0x0F, 0xAC, akm, 0, 0});
    } else {
      ie.insert(ie.end(), {221, 22, 0x00, 0x50, 0xF2, 1, 1, 0, 0x00, 0x50, 0xF2, 2, 1, 0,
                           0x00, 0x50, 0xF2, 2, 1, 0, 0x00, 0x50, 0xF2, akm});
    }
  }
  return ie;
}

void AddAccessPoint(const AccessPoint& ap) {
  std::lock_guard<std::mutex> lk(detail::Lock());
  if (auto* old = detail::FindLocked(ap.bssid)) {
    *old = ap;
    return;
  }
  detail::ApsLocked().push_back(ap);
}

bool RemoveAccessPoint(const Bssid& bssid) {
  bool dropped = false;
  {
    std::lock_guard<std::mutex> lk(detail::Lock());
    auto& aps = detail::ApsLocked();
    bool found = false;
    for (auto it = aps.begin(); it != aps.end(); ++it) {
      if (it->bssid == bssid) {
        aps.erase(it);
        found = true;
        break;
      }
    }
    if (!found) return false;
    dropped = detail::DropLinkIfLocked(bssid);
  }
  if (dropped) detail::AnnounceLinkDown();
  return true;
}

bool MoveAccessPoint(const Bssid& bssid, int rssi, int noise, bool in_range) {
  bool dropped = false;
  {
    std::lock_guard<std::mutex> lk(detail::Lock());
    auto* ap = detail::FindLocked(bssid);
    if (!ap) return false;
    ap->rssi = rssi;
    ap->noise = noise;
    ap->in_range = in_range;
    if (!in_range) dropped = detail::DropLinkIfLocked(bssid);
  }
  if (dropped) detail::AnnounceLinkDown();
  return true;
}

std::vector<AccessPoint> AccessPoints() {
  std::lock_guard<std::mutex> lk(detail::Lock());
  return detail::ApsLocked();
}

void ClearAccessPoints() {
  // Walks a copy, because RemoveAccessPoint takes the lock itself and erases from the real list.
  for (const auto& ap : AccessPoints()) RemoveAccessPoint(ap.bssid);
}

bool ParseBssid(const std::string& s, Bssid* out) {
  unsigned b[6];
  char tail;
  // Trailing text would fill `tail` and make the count 7. The size check refuses short forms such
  // as "2:0:5e:0:0:fe", which scans as six fields but has 13 characters.
  if (std::sscanf(s.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                  &tail) != 6 || s.size() != 17)
    return false;
  for (int i = 0; i < 6; ++i) (*out)[i] = static_cast<uint8_t>(b[i]);
  return true;
}

std::string FormatBssid(const Bssid& b) {
  char buf[18];
  std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
  return buf;
}

}  // namespace plat::wlan

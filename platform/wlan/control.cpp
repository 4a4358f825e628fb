// The "wlan" control command: the access points of the radio environment
// and the driver's state.
#include <cstdlib>

#include "platform/board/control.h"
#include "platform/fs/root_fs.h"
#include "platform/wlan/wlan.h"

namespace plat::wlan {
namespace {

using plat::board::ControlError;
using plat::board::ControlReply;

bool ParseInt(const std::string& s, int* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || v < -1000 || v > 1000) return false;
  *out = static_cast<int>(v);
  return true;
}

ControlReply Add(const std::vector<std::string>& a) {
  if (a.size() < 5) return ControlError("usage: wlan ap add SSID BSSID [key=value ...]");
  AccessPoint ap;
  ap.ssid = a[3];
  if (ap.ssid.empty() || ap.ssid.size() > 32) return ControlError("bad SSID");
  if (!ParseBssid(a[4], &ap.bssid)) return ControlError("bad BSSID");
  for (size_t i = 5; i < a.size(); ++i) {
    auto eq = a[i].find('=');
    std::string k = a[i].substr(0, eq), v = eq == std::string::npos ? "" : a[i].substr(eq + 1);
    bool ok = true;
    if (k == "channel") ok = ParseInt(v, &ap.channel) && ap.channel >= 1 && ap.channel <= 14;
    else if (k == "rssi") ok = ParseInt(v, &ap.rssi);
    else if (k == "noise") ok = ParseInt(v, &ap.noise);
    else if (k == "method") ok = ParseMethod(v, &ap.method);
    else if (k == "secret") ap.secret = v;
    else if (k == "user") ap.user = v;
    else if (k == "eap") ap.eap = v;
    else if (k == "country") ok = v.size() == 2;
    else if (k == "wpa") ap.wpa2 = false;
    else if (k == "adhoc") ap.ibss = true;
    else ok = false;
    if (k == "country" && ok) ap.country = v;
    if (!ok) return ControlError("bad " + a[i].substr(0, eq));
  }
  AddAccessPoint(ap);
  return {};
}

ControlReply Command(const std::vector<std::string>& a) {
  if (a.size() >= 2 && a[1] == "status") {
    LinkStatus s = Status();
    ControlReply r;
    r.lines.push_back(std::string("driver ") + (DriverLoaded() ? "loaded" : "absent") + ", interface " +
                      (s.up ? "up" : "down"));
    if (s.associated)
      r.lines.push_back("associated " + s.ssid + " " + FormatBssid(s.bssid) + " channel " +
                        std::to_string(s.channel) + " sup_auth_status " + std::to_string(s.sup_auth_status));
    else
      r.lines.push_back("not associated");
    return r;
  }
  if (a.size() < 3 || a[1] != "ap") return ControlError("usage: wlan status | wlan ap add|remove|move|out|in|list");
  const std::string& sub = a[2];
  if (sub == "list") {
    ControlReply r;
    for (const auto& ap : AccessPoints())
      r.lines.push_back(ap.ssid + " " + FormatBssid(ap.bssid) + " channel " + std::to_string(ap.channel) +
                        " rssi " + std::to_string(ap.rssi) + " noise " + std::to_string(ap.noise) + " " +
                        MethodName(ap.method) + (ap.in_range ? "" : " out-of-range"));
    return r;
  }
  if (sub == "add") return Add(a);
  Bssid b;
  if (a.size() < 4 || !ParseBssid(a[3], &b)) return ControlError("bad BSSID");
  if (sub == "remove") return RemoveAccessPoint(b) ? ControlReply{} : ControlError("no such access point");
  AccessPoint cur;
  bool found = false;
  for (const auto& ap : AccessPoints())
    if (ap.bssid == b) cur = ap, found = true;
  if (!found) return ControlError("no such access point");
  if (sub == "out" || sub == "in") {
    MoveAccessPoint(b, cur.rssi, cur.noise, sub == "in");
    return {};
  }
  if (sub == "move") {
    int rssi, noise = cur.noise;
    if (a.size() < 5 || !ParseInt(a[4], &rssi) || (a.size() > 5 && !ParseInt(a[5], &noise)))
      return ControlError("usage: wlan ap move BSSID RSSI [NOISE]");
    MoveAccessPoint(b, rssi, noise, cur.in_range);
    return {};
  }
  return ControlError("unknown wlan command");
}

}  // namespace

// The board's radio environment at start: "/board/access-points" under the
// root folder, one access point a line as `wlan ap add` takes it.
void LoadAccessPointFile() {
  std::string text;
  if (plat::fs::ReadFile(kAccessPointFile, &text, 65536) < 0) return;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> args = {"wlan", "ap", "add"};
    size_t at = 0;
    while (at < line.size()) {
      const size_t sp = line.find(' ', at);
      const std::string w = line.substr(at, sp == std::string::npos ? std::string::npos : sp - at);
      if (!w.empty()) args.push_back(w);
      if (sp == std::string::npos) break;
      at = sp + 1;
    }
    Add(args);
  }
}

// The emulated DHCP server's lease: "ADDRESS [NETMASK]" in kLeaseFile.
void LoadLeaseFile() {
  std::string text;
  if (plat::fs::ReadFile(kLeaseFile, &text, 256) < 0) return;
  const size_t sp = text.find_first_of(" \n");
  const std::string a = text.substr(0, sp);
  std::string m = "255.0.0.0";
  if (sp != std::string::npos && text[sp] == ' ') m = text.substr(sp + 1, text.find('\n', sp + 1) - sp - 1);
  in_addr address{}, mask{};
  if (inet_pton(AF_INET, a.c_str(), &address) != 1 || inet_pton(AF_INET, m.c_str(), &mask) != 1) return;
  SetEmulatedLease(address.s_addr, mask.s_addr, htonl(0x7F000001), 86400);
}

void RegisterControl() {
  LoadAccessPointFile();
  LoadLeaseFile();
  plat::board::RegisterControlCommand(
      "wlan",
      "wlan status | wlan ap list | wlan ap add SSID BSSID [channel=N rssi=N noise=N method=open|wep|psk|8021x "
      "secret=S user=U eap=E country=CC wpa adhoc] | wlan ap remove|out|in BSSID | wlan ap move BSSID RSSI [NOISE]",
      Command);
}

}  // namespace plat::wlan

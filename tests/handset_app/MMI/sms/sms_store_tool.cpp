// Line tool over the handset store: "root DIR" sets the root folder,
// "load" reads the store into fresh lists, "receive HEX" stores a received
// {service-centre field, TPDU} and prints the store's result, "inbox"
// prints each entry (address, parts received, part count, the parts' texts
// joined in part order), "prime HEX" takes a message without storing it,
// "churn" receives and deletes that message for ever.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "handset_app/MMI/sms/sms_store.h"
#include "platform/fs/root_fs.h"
#include "tests/support/hex.h"

namespace {

using namespace sms;
using test_support::FromHex;

void Inbox() {
  for (uint16_t i = 0; i < Count(kInbox); ++i) {
    ListEntry e{};
    GetEntry(kInbox, i, &e);
    GroupPart parts[kMaxParts];
    const uint8_t n = EntryParts(i, kInbox, parts);
    std::string text;
    for (uint8_t p = 0; p < n; ++p) {
      uint8_t packet[kPacketSize];
      char t[500];
      if (parts[p].storage != kInHandset || !ReadSlotPacket(parts[p].index, packet)) continue;
      DecodeText(packet, t, sizeof t);
      text += t;
    }
    std::cout << e.address << '\t' << int(ReceivedParts(i, kInbox)) << '\t' << int(PartCount(i, kInbox)) << '\t'
              << text << '\n';
  }
  std::cout << "end" << std::endl;
}

}  // namespace

int main() {
  std::string line;
  std::vector<uint8_t> last;
  while (std::getline(std::cin, line)) {
    const size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "root") {
      std::string err;
      std::cout << (plat::fs::SetRoot(arg, &err) ? "ok" : err) << std::endl;
    } else if (verb == "load") {
      ClearTables(1);
      EmptyLists();
      LoadStore();
      std::cout << "ok" << std::endl;
    } else if (verb == "receive") {
      const std::vector<uint8_t> pdu = FromHex(arg);
      uint8_t packet[kPacketSize];
      if (!PacketFromPdu(pdu.data(), pdu.size(), packet)) {
        std::cout << "-" << std::endl;
        continue;
      }
      last.assign(packet, packet + kPacketSize);
      std::cout << int(StoreReceived(packet)) << std::endl;
    } else if (verb == "prime") {
      const std::vector<uint8_t> pdu = FromHex(arg);
      uint8_t packet[kPacketSize];
      const bool ok = PacketFromPdu(pdu.data(), pdu.size(), packet);
      if (ok) last.assign(packet, packet + kPacketSize);
      std::cout << (ok ? "ok" : "-") << std::endl;
    } else if (verb == "inbox") {
      Inbox();
    } else if (verb == "churn" && !last.empty()) {
      std::cout << "churning" << std::endl;
      for (;;) {
        StoreReceived(last.data());
        DeleteEntry(kInbox, static_cast<uint16_t>(Count(kInbox) - 1));
      }
    }
  }
  return 0;
}

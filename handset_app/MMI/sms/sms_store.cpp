#include "handset_app/MMI/sms/sms_store.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/sms/sms_read.h"
#include "handset_app/MMI/sms/sms_trace.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/files/ffs.h"
#include "platform/fs/root_fs.h"

namespace sms {

namespace {

constexpr uint32_t kDefenceNoSlot = 0x8C030102;
uint8_t g_loaded = 0;

const char* Path() { return ffsFileNameOfRow(kFfsSmsStoreRow); }

// The whole file, 0xFF where it is short or missing.
std::vector<uint8_t> Load() {
  std::vector<uint8_t> buf(kStoreSize, 0xFF);
  std::string data;
  if (plat::fs::ReadFile(Path(), &data, kStoreSize) == 0) {
    std::memcpy(buf.data(), data.data(), data.size() < kStoreSize ? data.size() : kStoreSize);
  }
  return buf;
}

bool Save(const std::vector<uint8_t>& buf) {
  const int r = plat::fs::ReplaceFile(Path(), std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size()),
                                      0600, true);
  if (r != 0) std::printf("Create File(%s) error code = %d\n", Path(), kFfsFailed);
  return r == 0;
}

// Removes what an interrupted write left beside the file: "sms.dat." and
// twelve hex digits.
void RemoveLeftovers() {
  const std::string path = Path();
  const size_t cut = path.find_last_of('/');
  const std::string folder = path.substr(0, cut), name = path.substr(cut + 1) + ".";
  const int fd = plat::fs::OpenDir(folder);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* e = readdir(dir)) {
    const std::string n = e->d_name;
    if (n.size() == name.size() + 12 && n.compare(0, name.size(), name) == 0 &&
        n.find_first_not_of("0123456789abcdef", name.size()) == std::string::npos) {
      stale.push_back(n);
    }
  }
  closedir(dir);
  for (const std::string& n : stale) plat::fs::Unlink(folder + "/" + n);
}

bool ValidStatus(uint8_t s) { return s == 1 || s == 3 || s == 5 || s == 7 || s == 0x19 || s == 0x1B; }

bool SlotHolds(const uint8_t* slot) {
  return slot[0] == 0 && ValidStatus(slot[kSlStatus]) && std::memcmp(slot + kSlStamp, kStamp, 8) == 0;
}

HandsetEntry EntryOfSlot(const uint8_t* slot) {
  HandsetEntry h{};
  h.status = slot[kSlStatus];
  const uint8_t* p = slot + kSlPacket;
  ServiceCentreText(p + kPkServiceCentre, h.service_centre, sizeof h.service_centre);
  h.first_octet = p[kPkFirstOctet];
  h.reference = p[kPkReference];
  AddressText(p + kPkAddress, h.address, sizeof h.address);
  h.pid = p[kPkPid];
  h.dcs = p[kPkDcs];
  std::memcpy(h.stamp, p + kPkTime, 7);
  std::memcpy(h.discharge, slot + kSlDischarge, 7);
  h.report = slot[kSlReportStatus];
  h.byte186 = slot[kSl186];
  return h;
}

struct Concat {
  uint8_t flag = 0;
  uint16_t reference = 0;
  uint8_t total = 0;
  uint8_t sequence = 0;
};

Concat ConcatOf(const uint8_t* packet) {
  Concat c;
  if ((packet[kPkFirstOctet] & kFirstOctetUdhi) == 0) return c;
  UdhSummary s{};
  ParseUdh(&s, packet + kPkUserData, kUserDataOctets);
  if ((s.present & (kUdhConcat8 | kUdhConcat16)) == 0 || s.total < 2) return c;
  c.flag = 1;
  c.reference = s.reference;
  c.total = s.total;
  c.sequence = s.sequence;
  return c;
}

uint8_t List(uint16_t slot, const uint8_t* record) {
  const HandsetEntry h = EntryOfSlot(record);
  SetHandsetEntry(slot, h);
  const Concat c = ConcatOf(record + kSlPacket);
  return AddMessage(h.status, slot, kInHandset, h.address, c.reference, c.total, c.sequence, c.flag);
}

uint8_t WriteOne(uint16_t slot, const uint8_t* record) {
  const uint16_t slots[] = {slot, kSlotListEnd};
  return WriteSlots(slots, record);
}

// The record in the first free slot, listed: the list's result, 2 when no
// slot is free or the file could not be written.
uint8_t StoreInFreeSlot(const uint8_t* record) {
  const uint16_t slot = FindFreeSlot(0);
  if (slot == kNoIndex) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefenceNoSlot);
    return 2;
  }
  if (WriteOne(slot, record) == 0) return 2;
  return List(slot, record);
}

void Stamp(uint8_t* record) { std::memcpy(record + kSlStamp, kStamp, 8); }

bool ValidPacket(const uint8_t* p) {
  const uint8_t type = p[kPkFirstOctet] & 3;
  if (type != 0 && type != 1) return false;
  if (p[kPkAddress] > 20) return false;
  const size_t udl = p[kPkUserDataLength];
  const size_t octets = DcsAlphabet(p[kPkDcs]) == 0 ? (udl * 7 + 7) / 8 : udl;
  return octets <= kUserDataOctets;
}

}  // namespace

uint8_t WriteSlots(const uint16_t* slots, const uint8_t* records) {
  std::vector<uint8_t> buf = Load();
  for (size_t i = 0; slots[i] != kSlotListEnd; ++i) {
    if (slots[i] >= kHandsetSlots) continue;
    std::memcpy(buf.data() + slots[i] * kSlotSize, records + i * kSlotSize, kSlotSize);
  }
  return Save(buf) ? 1 : 0;
}

uint8_t EraseSlots(const uint16_t* slots) {
  std::vector<uint8_t> buf = Load();
  for (size_t i = 0; slots[i] != kSlotListEnd; ++i) {
    if (slots[i] < kHandsetSlots) std::memset(buf.data() + slots[i] * kSlotSize, 0xFF, kSlotSize);
  }
  return Save(buf) ? 1 : 0;
}

void LoadStore() {
  RemoveLeftovers();
  const std::vector<uint8_t> buf = Load();
  for (uint16_t s = 0; s < kHandsetSlots; ++s) {
    const uint8_t* slot = buf.data() + s * kSlotSize;
    if (SlotHolds(slot)) {
      List(s, slot);
    } else {
      HandsetEntry h{};
      SetHandsetEntry(s, h);
    }
  }
  Sort(kInbox);
  Sort(kOutbox);
  Sort(kOutbox);
  g_loaded = 1;
}

uint8_t StoreLoaded() { return g_loaded; }

bool ReadSlotPacket(uint16_t slot, uint8_t packet[kPacketSize]) {
  if (slot >= kHandsetSlots) return false;
  const std::vector<uint8_t> buf = Load();
  std::memcpy(packet, buf.data() + slot * kSlotSize + kSlPacket, kPacketSize);
  return true;
}

uint8_t StoreReceived(const uint8_t packet[kPacketSize], uint8_t status) {
  uint8_t record[kSlotSize];
  std::memset(record, 0xFF, sizeof record);
  record[0] = 0;
  record[kSlStatus] = status == kStRead ? kStRead : kStUnread;
  std::memcpy(record + kSlPacket, packet, kPacketSize);
  Stamp(record);
  const HandsetEntry h = EntryOfSlot(record);
  const uint8_t kind = h.pid & 0x3F;
  if ((h.pid & 0xC0) == 0x40 && kind >= 1 && kind <= 7) {
    const uint16_t slot = FindReplaced(h.pid, h.service_centre, h.address);
    if (slot != kNoIndex) {
      if (WriteOne(slot, record) == 0) return 2;
      SetHandsetEntry(slot, h);
      return 1;
    }
  }
  return StoreInFreeSlot(record);
}

uint8_t StoreReport(const uint8_t packet[kPacketSize], const uint8_t discharge[7], uint8_t report_status) {
  uint8_t record[kSlotSize];
  std::memset(record, 0xFF, sizeof record);
  record[0] = 0;
  record[kSlStatus] = 0x1B;
  std::memcpy(record + kSlPacket, packet, kPacketSize);
  record[kSlPacket + kPkFirstOctet] = packet[kPkFirstOctet] & 0x24;
  std::memcpy(record + kSlDischarge, discharge, 7);
  record[kSlReportStatus] = report_status;
  Stamp(record);
  return StoreInFreeSlot(record);
}

uint8_t SaveComposed(const uint8_t (*packets)[kPacketSize], uint8_t count, uint8_t status) {
  if (count == 0) return 0;
  if (status != kStRead && status != kStSent && status != kStUnsent) din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefenceNoSlot);
  const Concat first = ConcatOf(packets[0]);
  uint8_t parts = first.flag != 0 ? first.total : 1;
  if (parts == 0) parts = 1;
  if (parts > 4 || parts > count) return 0;
  std::vector<uint8_t> records(static_cast<size_t>(parts) * kSlotSize, 0);
  uint16_t slots[5];
  uint16_t from = 0;
  for (uint8_t i = 0; i < parts; ++i) {
    const uint16_t slot = FindFreeSlot(from);
    if (slot == kNoIndex) return 0;
    slots[i] = slot;
    from = static_cast<uint16_t>(slot + 1);
    uint8_t* r = records.data() + static_cast<size_t>(i) * kSlotSize;
    r[kSlStatus] = status;
    r[kSlPacket + 0] = 0;
    r[kSlPacket + 1] = 0x81;
    std::memcpy(r + kSlPacket + kPkFirstOctet, packets[i] + kPkFirstOctet, kPacketSize - kPkFirstOctet);
    Stamp(r);
  }
  slots[parts] = kSlotListEnd;
  if (WriteSlots(slots, records.data()) == 0) return 0;
  for (uint8_t i = 0; i < parts; ++i) List(slots[i], records.data() + static_cast<size_t>(i) * kSlotSize);
  return 1;
}

uint8_t CopyPackets(const uint8_t (*packets)[kPacketSize], uint8_t count, uint8_t box) {
  if (count > kMaxParts) count = kMaxParts;
  std::vector<uint8_t> records;
  uint16_t slots[kMaxParts + 1];
  uint8_t n = 0;
  uint16_t from = 0;
  for (uint8_t i = 0; i < count; ++i) {
    if (!ValidPacket(packets[i])) continue;
    const uint16_t slot = FindFreeSlot(from);
    if (slot == kNoIndex) {
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefenceNoSlot);
      return 0;
    }
    from = static_cast<uint16_t>(slot + 1);
    records.resize(static_cast<size_t>(n + 1) * kSlotSize, 0xFF);
    uint8_t* r = records.data() + static_cast<size_t>(n) * kSlotSize;
    r[0] = 0;
    r[kSlStatus] = box == kOutbox ? kStUnsent : kStRead;
    std::memcpy(r + kSlPacket + kPkFirstOctet, packets[i] + kPkFirstOctet, kPacketSize - kPkFirstOctet);
    std::memset(r + kSlDischarge, 0, kSlStamp - kSlDischarge);
    Stamp(r);
    slots[n++] = slot;
  }
  if (n == 0) return 0;
  slots[n] = kSlotListEnd;
  if (WriteSlots(slots, records.data()) == 0) return 0;
  for (uint8_t i = 0; i < n; ++i) List(slots[i], records.data() + static_cast<size_t>(i) * kSlotSize);
  return 1;
}

uint8_t DeleteEntry(uint8_t box, uint16_t list_index) {
  GroupPart parts[kMaxParts];
  const uint8_t n = EntryParts(list_index, box, parts);
  uint16_t slots[kMaxParts + 1];
  uint8_t k = 0;
  for (uint8_t i = 0; i < n; ++i) {
    if (parts[i].storage == kInHandset) slots[k++] = parts[i].index;
  }
  slots[k] = kSlotListEnd;
  if (k > 0 && EraseSlots(slots) == 0) return 0;
  DeleteListEntry(list_index, box);
  return 1;
}

uint8_t EraseHandsetParts(uint8_t box, uint16_t list_index) {
  GroupPart parts[kMaxParts];
  const uint8_t n = EntryParts(list_index, box, parts);
  uint16_t slots[kMaxParts + 1];
  uint8_t k = 0;
  for (uint8_t i = 0; i < n; ++i) {
    if (parts[i].storage == kInHandset) slots[k++] = parts[i].index;
  }
  slots[k] = kSlotListEnd;
  if (k > 0 && EraseSlots(slots) == 0) return 0;
  for (uint8_t i = 0; i < k; ++i) {
    RemovePart(box, list_index, slots[i], kInHandset);
    if (slots[i] < kHandsetSlots) FreeHandsetEntry(slots[i]);
  }
  return 1;
}

uint8_t SetHandsetStatus(uint8_t box, uint16_t list_index, uint8_t from, uint8_t to, const char* destination) {
  GroupPart parts[kMaxParts];
  const uint8_t n = EntryParts(list_index, box, parts);
  std::vector<uint8_t> buf = Load();
  bool changed = false;
  const auto moved = [to](uint8_t status) { return static_cast<uint8_t>((status & ~7u) | to); };
  for (uint8_t i = 0; i < n; ++i) {
    if (parts[i].storage != kInHandset || parts[i].index >= kHandsetSlots) continue;
    uint8_t* slot = buf.data() + parts[i].index * kSlotSize;
    if ((slot[kSlStatus] & 7) != from) continue;
    slot[kSlStatus] = moved(slot[kSlStatus]);
    if (destination != nullptr) AddressField(destination, slot + kSlPacket + kPkAddress);
    HandsetEntry h{};
    if (GetHandsetEntry(parts[i].index, &h)) {
      h.status = moved(h.status);
      SetHandsetEntry(parts[i].index, h);
    }
    changed = true;
  }
  if (changed && destination != nullptr) SetEntryAddress(box, list_index, destination);
  return !changed || Save(buf) ? 1 : 0;
}

}  // namespace sms

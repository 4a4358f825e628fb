// The label files: 24 labels of 14 big-endian UTF-16 units, then (server
// labels) 24 flag bytes. Written whole through a temporary file.
#include <fcntl.h>

#include <cstring>
#include <string>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/label_layout.h"
#include "platform/fs/root_fs.h"

// Writes button labels to a file and reads them back into the pCaFb records from `first` on. Both
// directions share one layout: unit u of label r starts at byte (r * kCaFbLabelUnits + u) * 2,
// high byte first, and a server file adds one flag byte per label after the table. Both return 0,
// or -1 on failure.
int CallMgr_WriteLabelFile(const char* path, int first, bool server) {
  std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
  std::string data(server ? kLabelFileBytes : kLabelTableBytes, '\0');
  for (int r = 0; r < kCaFbOwnButtons; ++r) {
    const CaFb& rec = pCaFb[first + r];
    const uint16_t* label = server ? rec.serverLabel : rec.userLabel;
    for (int u = 0; u < kCaFbLabelUnits; ++u) {
      data[(r * kCaFbLabelUnits + u) * 2] = static_cast<char>(label[u] >> 8);
      data[(r * kCaFbLabelUnits + u) * 2 + 1] = static_cast<char>(label[u] & 0xff);
    }
    if (server) data[kLabelTableBytes + r] = static_cast<char>(rec.flags);
  }
  return plat::fs::ReplaceFile(path, data, 0600) == 0 ? 0 : -1;
}

int CallMgr_ReadLabelFile(const char* path, int first, bool server) {
  std::string data;
  const size_t want = server ? kLabelFileBytes : kLabelTableBytes;
  if (plat::fs::ReadFile(path, &data, want) < 0) return -1;
  // A short file is refused whole, before a record is touched.
  if (data.size() < want) return -1;
  std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
  for (int r = 0; r < kCaFbOwnButtons; ++r) {
    uint16_t label[kCaFbLabelUnits];
    for (int u = 0; u < kCaFbLabelUnits; ++u) {
      const size_t at = (r * kCaFbLabelUnits + u) * 2;
      // Without the inner casts a signed char would be extended: 00 E9 would become 0xFFE9 and not
      // 0x00E9.
      label[u] = static_cast<uint16_t>(static_cast<uint8_t>(data[at]) << 8 | static_cast<uint8_t>(data[at + 1]));
    }
    label[kCaFbLabelMax] = 0;
    // An empty label leaves its record, flags included, unchanged.
    if (label[0] == 0) continue;
    CaFb& rec = pCaFb[first + r];
    if (server) {
      std::memcpy(rec.serverLabel, label, sizeof label);
      rec.flags = static_cast<uint8_t>(data[kLabelTableBytes + r]);
      CallMgr_RestoreLabel(first + r);
    } else {
      std::memcpy(rec.userLabel, label, sizeof label);
      rec.userLabelPresent = 1;
    }
  }
  return 0;
}

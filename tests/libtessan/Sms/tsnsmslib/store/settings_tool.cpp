// Reads hex texts, one a line ("-" for the device's own default), and
// writes for each the engine's MD5 of the text and the IMEI and IMSI
// fingerprints the settings record takes when the device gives that text
// as both identities, in hex.
#include <cstdio>
#include <cstring>
#include <string>

#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "libtessan/Sms/tsnsmslib/store/settings.h"

namespace {

alignas(8) uint8_t gHeap[4096];
std::string gIdentity;

uint8_t* Give(uint8_t* buffer) {
  std::memcpy(buffer, gIdentity.data(), gIdentity.size());
  return buffer;
}

std::string Hex(const uint8_t* bytes) {
  std::string out;
  char two[3];
  for (uint32_t i = 0; i < kFingerprintBytes; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes != nullptr ? bytes[i] : 0);
    out += two;
  }
  return out;
}

}  // namespace

int main() {
  MemMgr_Initialise(gHeap, sizeof gHeap);
  char line[2048];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    std::string text;
    const bool device = line[0] == '-';
    for (size_t i = 0; !device && line[i] != 0 && line[i + 1] != 0 && line[i] != '\n'; i += 2) {
      unsigned byte = 0;
      std::sscanf(line + i, "%2x", &byte);
      text += static_cast<char>(byte);
    }
    uint8_t digest[kFingerprintBytes];
    MDString(reinterpret_cast<const uint8_t*>(text.c_str()), digest);
    gIdentity = text + '\0';
    TsnDeviceOps ops;
    if (!device && gIdentity.size() <= kIdentityBufferBytes) ops.DeviceGetIMEI = ops.DeviceGetIMSI = Give;
    tsn_InstallDeviceOps(ops);
    IniSettings_Initialise();
    std::printf("%s %s %s\n", Hex(digest).c_str(), Hex(IniSettings_IMEIFingerprint()).c_str(),
                Hex(IniSettings_IMSIFingerprint()).c_str());
  }
  return 0;
}

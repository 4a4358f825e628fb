// libFuzzer target: an upgrade notice's text through its parser, from an
// exact-size NUL-ended copy; what it fills stays within its fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/spvmsg/spm.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("<URL=\"http://10.0.0.5:8080/fw\"><SW_V1.2.3>"),
                  std::string("<URL=\"ftp://host/dir\"> SW_V9.9>"),
                  std::string("_AutoUpgrade_ http://a/b\" SW_V0>")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 600) return 0;
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  SpmUpgradeInfo info;
  std::memset(&info, 0x5A, sizeof info);
  if (smsXmldata(text.data(), "1.2.3", &info) == 0) {
    if (std::memchr(info.host, 0, sizeof info.host) == nullptr) std::abort();
    if (std::memchr(info.directory, 0, sizeof info.directory) == nullptr) std::abort();
    if (info.directory[0] != '/' || info.port > 65535 || info.package != 1) std::abort();
  }
  return 0;
}

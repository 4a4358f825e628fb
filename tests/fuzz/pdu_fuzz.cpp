// Fuzz target of one PDU decoder (FUZZ_TABLE, FUZZ_PDU): decodes through the
// run-time's operations as received data is decoded, and checks that what
// decodes re-encodes to octets that decode and encode again unchanged.
// Corpus folders named on the command line that are missing or empty are
// filled with valid encodings first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h245.h"
#include "libmerrow/h323/h225ext.h"
#include "platform/asn1/oss.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

const plat::asn1::ControlTable& kTable = FUZZ_TABLE;
constexpr int kPdu = FUZZ_PDU;

void WriteSeeds(const char* dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_empty(dir, ec) || ec) return;
  int n = 0;
  for (const auto& seed : FuzzSeeds(kTable, kPdu)) {
    std::string path = std::string(dir) + "/seed" + std::to_string(n++);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
    }
  }
}

std::vector<uint8_t> EncodeValue(Asn1World* world, const void* value, int* rc) {
  Asn1Buffer out{0, nullptr};
  *rc = ossEncode(world, kPdu, value, &out);
  std::vector<uint8_t> bytes;
  if (*rc == 0) {
    bytes.assign(out.value, out.value + out.length);
    ossFreeBuf(world, out.value);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if ((*argv)[i][0] != '-') WriteSeeds((*argv)[i]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Asn1World world{};
  static bool ready = ossinit(&world, &kTable) == 0;
  if (!ready) std::abort();
  std::vector<uint8_t> input(data, data + size);  // exact size: reads past it are caught
  Asn1Buffer in{static_cast<long>(size), input.data()};
  void* value = nullptr;
  if (ossDecode(&world, kPdu, &in, &value) != 0) {
    if (value) std::abort();  // a failed decode leaves nothing behind
    return 0;
  }
  if (in.length < 0 || static_cast<size_t>(in.length) > size) std::abort();
  int rc;
  std::vector<uint8_t> again = EncodeValue(&world, value, &rc);
  ossFreePDU(&world, kPdu, value);
  // Values holding additions or alternatives the table lacks do not re-encode.
  if (rc != 0) return 0;
  Asn1Buffer in2{static_cast<long>(again.size()), again.data()};
  void* second = nullptr;
  if (ossDecode(&world, kPdu, &in2, &second) != 0) std::abort();
  std::vector<uint8_t> third = EncodeValue(&world, second, &rc);
  ossFreePDU(&world, kPdu, second);
  if (rc != 0 || third != again) std::abort();
  return 0;
}

// Prints the name and number the engine's vCard reader takes from a file,
// for the test against python3-vobject.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "libtessan/Sms/tsnsmslib/entry/vcard_data.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 2;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  VCardData record{};
  record.data = bytes.data();
  record.length = static_cast<uint32_t>(bytes.size());
  if (GetVCardData(&record) != kEngineOk) return 1;
  std::printf("name %s\nnumber %s\n", record.name, record.number);
  return 0;
}

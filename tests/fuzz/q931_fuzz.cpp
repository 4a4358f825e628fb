// Fuzz targets of the Q.931 library: with FUZZ_IE unset, the message
// decoder (what parses is built again, and the built octets parse and build
// to the same octets but for the call reference flag); with FUZZ_IE set to
// an element identifier, that element's decoder on the contents of one
// element (what it accepts encodes with a length that matches what is
// written, and decodes and encodes again unchanged). Corpus folders named on
// the command line that are missing or empty are filled with valid input
// first.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931/em_q931.h"
#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931/em_q931_ie.h"

namespace {

// The input of the run, printed with the broken property before aborting.
const uint8_t* g_input = nullptr;
size_t g_inputSize = 0;

[[noreturn]] void Fail(const char* property) {
  std::fprintf(stderr, "q931 fuzz: %s; input:", property);
  for (size_t i = 0; i < g_inputSize; ++i) std::fprintf(stderr, " %02x", g_input[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

// Contents at a non-null address of exactly their size.
struct Exact {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
  Exact(const uint8_t* data, size_t n) : bytes(new uint8_t[n ? n : 1]), size(n) {
    if (n) std::memcpy(bytes.get(), data, n);
  }
};

std::vector<uint8_t> FromHex(const char* hex) {
  std::vector<uint8_t> out;
  int high = -1;
  for (const char* p = hex; *p; ++p) {
    const char c = *p;
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

#ifndef FUZZ_IE

const char* const kSeeds[] = {
    ("08 02 00 01 05 a1 04 03 88 d0 a5 28 05 4c 61 62 20 34 6c 06 00 80 34 37 31 31"
     " 70 05 81 31 32 33 34 7e 00 04 05 20 b8 06"),
    "08 02 80 01 02 7e 00 03 05 21 80",
    "08 02 80 01 01 1e 02 82 88 34 01 01 7e 00 03 05 23 00",
    "08 02 80 01 03 1e 02 81 88 08 02 80 90 7e 00 02 05 00",
    "08 02 80 01 07 29 06 18 0c 13 0e 1e 00 7e 00 03 05 22 c0",
    "08 02 80 01 0d 28 02 41 42",
    "08 02 00 01 5a 08 04 80 90 01 02 7e 00 03 05 25 80",
    "08 02 00 01 62 1c 03 91 a1 04 7e 00 02 05 27",
    "08 02 00 01 6e 27 01 81",
    "08 02 00 01 75",
    "08 02 00 01 7b 2c 03 31 32 23 70 02 81 39 7e 00 02 05 29",
    "08 02 00 01 7d 08 02 80 9e 14 01 0a",
    "08 02 00 01 05 04 03 88 d0 a5 96 7f 02 00 00 7e 00 02 05 00",
};

void WriteSeeds(const char* dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_empty(dir, ec) || ec) return;
  int n = 0;
  for (const char* hex : kSeeds) {
    const std::vector<uint8_t> seed = FromHex(hex);
    std::string path = std::string(dir) + "/seed" + std::to_string(n++);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      if (!seed.empty()) std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
    }
  }
}

// The built octets, or empty when the record does not build.
std::vector<uint8_t> Build(EmQ931Msg* msg) {
  std::vector<uint8_t> out(8192);
  int length = static_cast<int>(out.size());
  if (EmQ931BuildMessage(msg, out.data(), &length) != 0) return {};
  if (length < 4 || length > static_cast<int>(out.size())) Fail("built length out of bounds");
  out.resize(static_cast<size_t>(length));
  return out;
}

int Run(const uint8_t* data, size_t size) {
  if (size == 0 || size > INT_MAX) return 0;
  const Exact input(data, size);  // reads past it are caught
  auto msg = std::make_unique<EmQ931Msg>();
  const uint32_t rc = EmQ931ParseMessage(msg.get(), input.bytes.get(), static_cast<int>(size));
  if (msg->q931rec.used > EM_Q931_STORAGE_SIZE) Fail("storage overrun");
  if (rc != 0) {
    if (msg->msgType != 0) Fail("a failed parse left a message type");
    return 0;
  }
  // A Display that starts with a NUL holds no text: built as an empty
  // element, which a parse takes for none.
  void* display = nullptr;
  if (EmQ931TestIEFlag(msg.get(), EM_Q931_IE_DISPLAY) &&
      EmQ931GetIE(EM_Q931_IE_DISPLAY, msg.get(), &display) == 0 &&
      static_cast<EmQ931Display*>(display)->text[0] == '\0')
    EmQ931ClearFlag(msg->q931rec.ieSet, EM_Q931_KIND_DISPLAY);
  const std::vector<uint8_t> first = Build(msg.get());
  if (first.empty()) return 0;  // headers the encoder does not write
  auto again = std::make_unique<EmQ931Msg>();
  if (EmQ931ParseMessage(again.get(), first.data(), static_cast<int>(first.size())) != 0)
    Fail("a built message does not parse");
  std::vector<uint8_t> second = Build(again.get());
  if (second.size() != first.size()) Fail("a rebuilt message differs in length");
  second[2] ^= 0x80;  // the call reference flag is inverted by every parse
  if (second != first) Fail("a rebuilt message differs");
  return 0;
}

#else

constexpr uint8_t kId = FUZZ_IE;

struct Seed {
  uint8_t id;
  const char* hex;
};
const Seed kSeeds[] = {
    {0x04, "88 d0 a5"},           {0x04, "80 90 a3"},      {0x04, "88 18 82 a5"},
    {0x04, "90 10 21 80 a2 c6"},  {0x08, "80 90"},         {0x08, "02 80 81 01 02 03"},
    {0x14, "0a"},                 {0x1c, "91 a1 04 02 01 01"},
    {0x1e, "82 88"},              {0x1e, "01 80 88"},      {0x27, "81"},
    {0x28, "4c 61 62 20 34"},     {0x29, "18 0c 13 0e 1e 00"},
    {0x2c, "31 32 33 23"},        {0x34, "01"},            {0x6c, "00 80 34 37 31 31"},
    {0x6c, "81 31 32"},           {0x70, "81 31 32 33 34"}, {0x70, ""},
    {0x7e, "05 20 b8 06 00 08 91 4a 00 02"},
};

void WriteSeeds(const char* dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_empty(dir, ec) || ec) return;
  int n = 0;
  for (const Seed& s : kSeeds) {
    if (s.id != kId) continue;
    const std::vector<uint8_t> seed = FromHex(s.hex);
    std::string path = std::string(dir) + "/seed" + std::to_string(n++);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      if (!seed.empty()) std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
    }
  }
}

// Decodes the contents into a fresh record and encodes what was accepted;
// the contents of the encoding, or false when the decoder refused them.
bool RoundTrip(const EmQ931IeInfo& info, const Exact& contents, std::vector<uint8_t>* encoded) {
  auto rec = std::make_unique<EmQ931Rec>();
  std::memset(rec.get(), 0, sizeof *rec);
  rec->capacity = EM_Q931_STORAGE_SIZE;
  const int status =
      info.decode(rec.get(), contents.bytes.get(), contents.size, EM_Q931_RULE_MANDATORY);
  if (rec->used > EM_Q931_STORAGE_SIZE) Fail("storage overrun");
  if (status != EM_Q931_ST_DONE || !EmQ931FlagIsSet(rec->ieSet, info.kind)) return false;
  static std::vector<uint8_t> out(70000);  // one buffer for every run: large blocks are slow to map
  EmQ931Writer w{out.data(), out.size()};
  if (info.encode(rec.get(), &w) != EM_Q931_ST_DONE || w.full) Fail("an accepted element does not encode");
  const bool wide = info.id == EM_Q931_IE_USER_USER;  // two length octets
  const size_t header = wide ? 3 : 2;
  if (w.length < header || out[0] != info.id) Fail("encoded header");
  const size_t declared = wide ? size_t{out[1]} << 8 | out[2] : out[1];
  if (declared != w.length - header) Fail("encoded length differs from the octets written");
  encoded->assign(out.begin() + static_cast<long>(header), out.begin() + static_cast<long>(w.length));
  return true;
}

int Run(const uint8_t* data, size_t size) {
  static const EmQ931IeInfo* info = EmQ931FindIE(kId);
  if (info == nullptr || info->decode == nullptr || info->encode == nullptr) Fail("no codec");
  // The element's length octets bound its contents.
  const size_t max = kId == EM_Q931_IE_USER_USER ? 0xFFFF : 0xFF;
  const Exact input(data, size < max ? size : max);
  std::vector<uint8_t> first, second;
  if (!RoundTrip(*info, input, &first)) return 0;
  // A Display without text encodes as an empty element, which stores nothing.
  if (kId == EM_Q931_IE_DISPLAY && first.empty()) return 0;
  if (!RoundTrip(*info, Exact(first.data(), first.size()), &second))
    Fail("an encoded element does not decode");
  if (second != first) Fail("an element encodes differently after a second decode");
  return 0;
}

#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  EmQ931InitMsgLib();
  for (int i = 1; i < *argc; ++i)
    if ((*argv)[i][0] != '-') WriteSeeds((*argv)[i]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_input = data;
  g_inputSize = size;
  return Run(data, size);
}

// libFuzzer target: a settings section file. The first byte picks the
// section, the rest is its stored image (cut or padded with 0xFF to the
// section's size) on a medium in memory; the flash writer opens it, checks
// and loads the section (its repair where the check fails) and every block
// of it is read back from the RAM image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/fmm/fmm_writer.h"
#include "handset_app/eep/fmm/section_backend.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/section_image.h"
#include "tests/fuzz/seed_dir.h"

namespace {

std::vector<uint8_t> g_images[eep::kSectionCount];
int g_section = -1;
std::vector<uint8_t> g_input;

void Quiet(uint8_t, uint32_t) {}

void Open(eep::SectionOpenReport* report) {
  for (uint8_t s = 0; s < eep::kSectionCount; ++s) {
    std::vector<uint8_t>& image = g_images[s];
    image.assign(eep::kSections[s].size, 0xFF);
    if (s == g_section) {
      if (!g_input.empty()) std::memcpy(image.data(), g_input.data(), std::min(g_input.size(), image.size()));
    } else if (!eep::FillDefaults(s, image.data())) {
      report->unwritten |= 1ull << s;
    }
  }
}
const uint8_t* Read(uint8_t s) { return s < eep::kSectionCount ? g_images[s].data() : nullptr; }
int Replace(uint8_t s, const uint8_t* bytes) {
  std::memcpy(g_images[s].data(), bytes, g_images[s].size());
  return 0;
}
void Close() {}
uint32_t FreeBytes() { return 0; }

const eep::SectionBackend kMemory{Open, Read, Replace, Close, FreeBytes, nullptr, nullptr};

std::string Seed(uint8_t s) {
  std::vector<uint8_t> image(eep::kSections[s].size);
  if (!eep::FillDefaults(s, image.data())) return std::string(1, static_cast<char>(s));
  std::string out(1, static_cast<char>(s));
  out.append(image.begin(), image.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  din3_SetSink(Quiet);
  WriteSeedsInto(*argc, *argv, {Seed(eep::HEE_HOTKEY_SECTION), Seed(15), Seed(34), Seed(eep::HEE_IMEI_SECTION)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  g_section = data[0] % eep::kSectionCount;
  g_input.assign(data + 1, data + size);
  const auto s = static_cast<uint8_t>(g_section);
  eep::FmmForget();
  eep::FmmUseBackend(kMemory);
  eep::FmmOpenFiles();
  eep::FmmCheckAndLoad(s);
  for (int b = 0; b < eep::kBlockCount; ++b) {
    const uint16_t id = eep::kBlocks[b].id;
    uint16_t offset = 0, bytes = 0;
    if (eep::SectionOf(id) != s || !eep::LocateBlock(id, &offset, &bytes)) continue;
    const uint8_t* block = hfd2_30ReadBlockNameInRamImage(id);
    if (block == nullptr) continue;
    volatile uint8_t sum = 0;
    for (uint16_t i = 0; i < bytes; ++i) sum = static_cast<uint8_t>(sum + block[i]);
  }
  eep::FmmCloseFiles();
  return 0;
}

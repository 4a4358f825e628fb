// libFuzzer target: reads arbitrary text as a virtual SIM card file; a card
// that parses then answers a round of commands (selects, reads, updates,
// seeks, increases, code checks) over the files it declared.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/devices/sim_card_files.h"
#include "tests/fuzz/seed_dir.h"

namespace {

using plat::devices::SimCardFiles;

// The input is parsed once into a card, and a fixed script of commands then runs against it, so
// only the card's contents vary between runs. Every command goes through this helper, which builds
// the five-byte header. Status words are ignored, since many commands are bound to fail on a card
// that lacks the file; the run looks for misbehaviour inside the card code.
SimCardFiles::Answer Run(SimCardFiles& card, uint8_t ins, uint8_t p1, uint8_t p2, std::vector<uint8_t> data,
                         uint8_t p3 = 0) {
  // With data present the last header byte is its length and the p3 argument is ignored; without
  // data, p3 is the length asked for.
  const uint8_t header[5] = {0xA0, ins, p1, p2, data.empty() ? p3 : static_cast<uint8_t>(data.size())};
  return card.Command(header, data);
}

void Select(SimCardFiles& card, uint16_t id) {
  Run(card, 0xA4, 0, 0, {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)});
  // GET RESPONSE fetches the description that the select made available.
  Run(card, 0xC0, 0, 0, {}, 15);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::ifstream in(SIM_CARD_SEED);
  std::stringstream text;
  text << in.rdbuf();
  WriteSeedsInto(*argc, *argv,
                 {text.str(), "mf 3F00\nef 2FE2 parent=3F00 size=4 data=01020304\n",
                  "mf 3F00\nprofile-required 01\nproactive D0038103010200\nenvelope-answer D3 sw=9300\n"
                  "envelope-answer D1 0102 sw=9E02\n"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SimCardFiles card;
  std::string err;
  if (!SimCardFiles::Parse(std::string(reinterpret_cast<const char*>(data), size), &card, &err)) return 0;
  Run(card, 0xF2, 0, 0, {}, 22);
  // VERIFY CHV takes eight bytes, so the four digits are padded with 0xFF.
  Run(card, 0x20, 0, 1, {'1', '2', '3', '4', 0xFF, 0xFF, 0xFF, 0xFF});
  // Order matters: directories 7F10 and 7F20 come before the files expected under them.
  for (uint16_t id : {0x3F00, 0x2FE2, 0x7F10, 0x6F3A, 0x6F3C, 0x6F43, 0x7F20, 0x6F07, 0x6F39, 0x6F3E}) {
    Select(card, id);
    Run(card, 0xB0, 0, 0, {}, 8);
    // P1 and P2 form the offset, here 0x01FF or 511, to read far into or past the file.
    Run(card, 0xB0, 1, 0xFF, {}, 255);
    Run(card, 0xB2, 1, 4, {}, 28);
    Run(card, 0xB2, 0, 2, {}, 28);
    Run(card, 0xB2, 0, 3, {}, 28);
    Run(card, 0xD6, 0, 1, {0x11, 0x22});
    Run(card, 0xDC, 1, 4, std::vector<uint8_t>(28, 0x33));
    Run(card, 0xA2, 0, 0x10, {0x33});
    Run(card, 0x32, 0, 0, {0, 0, 1});
    Run(card, 0x04, 0, 0, {});
    Run(card, 0x44, 0, 0, {});
  }
  // The toolkit's commands, each answer's data bounded by what was asked.
  Run(card, 0x10, 0, 0, {0xFF, 0xFF, 0xFF});
  // Bounded, because the number of pending commands comes from the card text.
  for (size_t i = 0; i < 3 && card.ProactivePending() > 0; ++i) Run(card, 0x12, 0, 0, {}, 7);
  Run(card, 0x14, 0, 0, {0x81, 0x03, 0x01, 0x02, 0x00});
  for (uint8_t tag : {0xD1, 0xD3, 0xD4, 0xD6}) {
    Run(card, 0xC2, 0, 0, {tag, 0x00});
    Run(card, 0xC0, 0, 0, {}, 2);
  }
  card.Reset();
  // UNBLOCK CHV carries the eight-digit unblocking code, then the new code padded to eight bytes.
  Run(card, 0x2C, 0, 1, {'1', '2', '3', '4', '5', '6', '7', '8', '4', '3', '2', '1', 0xFF, 0xFF, 0xFF, 0xFF});
  return 0;
}

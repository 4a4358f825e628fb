// The DLS bank's index and its choice of sounds, on small big-endian banks
// built here.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chimora/engine/dls_bank.h"
#include "tests/chimora/dls_builder.h"

namespace {

using namespace chimora;
using namespace dls_builder;

// The image is kept beside the bank because the page base points into its bytes; it has to live as
// long as sounds are looked up. `ok` is what opening returned, null for a refused bank.
struct Opened {
  Bytes image;
  std::unique_ptr<DlsBank> bank = std::make_unique<DlsBank>();
  DlsBank* ok = nullptr;
};

// The image is moved to its final place first, then the page base is set, and only then is the
// page pointer made from it. Every call sets the same page, so a test works with the bank it
// opened last.
std::unique_ptr<Opened> Open(Bytes image) {
  auto o = std::make_unique<Opened>();
  o->image = std::move(image);
  SetPageBase(kPageWavetable, o->image.data(), static_cast<uint32_t>(o->image.size()));
  o->ok = DLS_OpenMemory(o->bank.get(), SetupBytePtr(kPageWavetable, o->image.data()),
                         static_cast<uint32_t>(o->image.size()));
  return o;
}

// Program 0 is split at key 60 between waves 0 and 1, program 11 uses wave 2, the drum kit has
// gaps between its keys, and program 48 covers only keys 21 to 108. The tests below rely on these
// edges.
std::vector<Bytes> GmLike() {
  return {Instrument(0, 0, {{0, 59, 0}, {60, 127, 1}}), Instrument(0, 11, {{0, 127, 2}}),
          Instrument(kDlsDrumBank, 0, {{35, 38, 0}, {54, 54, 1}}), Instrument(0, 48, {{21, 108, 1}})};
}

TEST(ChimoraDls, FindsTheRegionAndWaveOfAKey) {
  auto o = Open(Bank(GmLike()));
  ASSERT_NE(o->ok, nullptr);
  EXPECT_EQ(o->bank->melodicBanks, 1U);
  EXPECT_EQ(o->bank->drumBanks, 1U);
  EXPECT_EQ(o->bank->instruments, 4U);
  DlsSound s;
  DlsBankRequest req{0, 0, 0, 64, 100};
  // Key 64 misses the region 0 to 59 and falls in 60 to 127, which links wave 1.
  ASSERT_EQ(DLS_GetSound(o->bank.get(), &s, &req, 0), 1);
  EXPECT_EQ(s.keyLow, 60);
  EXPECT_EQ(s.keyHigh, 127);
  EXPECT_EQ(s.unityNote, 60);
  EXPECT_TRUE(s.hasLoop);
  EXPECT_EQ(s.loopStart, 4U);
  EXPECT_EQ(s.loopLength, 8U);
  EXPECT_EQ(s.tableIndex, 1U);
  EXPECT_EQ(s.samplesPerSec, 22050U);
  EXPECT_EQ(s.bitsPerSample, 16);
  EXPECT_EQ(s.dataLength, 18U);
  EXPECT_EQ(GetFromRom(s.data), 0x11);
  ASSERT_EQ(s.artCount, 1U);
  DlsConnection c;
  ASSERT_EQ(DLS_GetConnection(&s, 0, &c), 1);
  EXPECT_EQ(c.destination, 0x206);
  EXPECT_EQ(c.scale, 1000);
  // 59 is the last key of the first region: the high key belongs to its region, so wave 0 is
  // found.
  req.note = 59;
  ASSERT_EQ(DLS_GetSound(o->bank.get(), &s, &req, 0), 1);
  EXPECT_EQ(s.tableIndex, 0U);
}

TEST(ChimoraDls, GeneralMidiFallbacks) {
  auto o = Open(Bank(GmLike()));
  ASSERT_NE(o->ok, nullptr);
  DlsSound s;
  DlsBankRequest req{0, 0, 45, 60, 100};
  // With 0 as the last argument only an exact match counts; with 1 the substitutes are tried.
  EXPECT_EQ(DLS_GetSound(o->bank.get(), &s, &req, 0), 0);
  ASSERT_EQ(DLS_GetSound(o->bank.get(), &s, &req, 1), 1);  // 45 sounds as 11
  EXPECT_EQ(s.tableIndex, 2U);
  req = {0, 0, 120, 60, 100};
  EXPECT_EQ(DLS_GetSound(o->bank.get(), &s, &req, 1), 0);  // substitutes to itself
  req = {0, 0x0100, 0, 60, 100};  // bank MSB 1: not in the collection
  EXPECT_EQ(DLS_GetSound(o->bank.get(), &s, &req, 0), 0);
  EXPECT_EQ(DLS_GetSound(o->bank.get(), &s, &req, 1), 1);
  // Key 39 lies in neither drum region, 35 to 38 or 54. The substitute is written back into the
  // request, so the request is filled anew before the next lookup.
  req = {1, 0, 0, 39, 100};
  ASSERT_EQ(DLS_GetSound(o->bank.get(), &s, &req, 1), 1);  // drum key 39 sounds as 54
  EXPECT_EQ(req.note, 54);
  EXPECT_EQ(s.keyLow, 54);
  req = {1, 0, 25, 36, 100};  // no drum kit 25: the first kit, program 0
  EXPECT_EQ(DLS_GetSound(o->bank.get(), &s, &req, 1), 1);
  req = {0, 0, 48, 20, 100};  // below the first region's low key
  EXPECT_EQ(DLS_GetSound(o->bank.get(), &s, &req, 0), 0);
  EXPECT_EQ(DLS_SubstituteProgram(45), 11);
  EXPECT_EQ(DLS_SubstituteProgram(127), 127);
  EXPECT_EQ(DLS_SubstituteDrumKey(30), 75);
  EXPECT_EQ(DLS_SubstituteDrumKey(81), 46);
  EXPECT_EQ(DLS_SubstituteDrumKey(82), 82);
}

TEST(ChimoraDls, RefusesBanksPastItsLimitsOrInconsistent) {
  std::vector<Bytes> three = GmLike();
  // The list already has a melodic bank and the drum bank, so this one is the third.
  three.push_back(Instrument(0x0100, 0, {{0, 127, 0}}));
  std::vector<Bytes> many;
  for (uint32_t p = 0; p < DLS_MAX_INSTRUMENTS + 1; ++p) many.push_back(Instrument(0, p, {{0, 127, 0}}));
  std::vector<Bytes> regions;
  // 80 regions in each of three instruments give 240 in total, with the instrument count far below
  // its own limit.
  for (uint32_t p = 0; p < 3; ++p) {
    std::vector<Region> r;
    for (uint16_t k = 0; k < 80; ++k) r.push_back({k, k, 0});
    regions.push_back(Instrument(0, p, r));
  }
  const struct {
    const char* what;
    Bytes image;
  } cases[] = {
      {"three banks", Bank(three)},
      {"89 instruments", Bank(many)},
      {"240 regions", Bank(regions)},
      {"a region count unlike its header", Bank({Instrument(0, 0, {{0, 127, 0}}, 2)})},
      {"not DLS", Ck("RIFF", Cat({Id("WAVE"), Ck("fmt ", Bytes(16))}))},
      {"a length past the image", Cat({Id("RIFF"), Be32(1000), Id("DLS ")})},
  };
  for (const auto& c : cases) EXPECT_EQ(Open(c.image)->ok, nullptr) << c.what;
  // A wave link past the pool table finds no sound.
  auto o = Open(Bank({Instrument(0, 0, {{0, 127, 7}})}));
  // Opening does not check wave links, so this bank is accepted; the bad link shows only at the
  // lookup, which fails even with substitutes allowed.
  ASSERT_NE(o->ok, nullptr);
  DlsSound s;
  DlsBankRequest req{0, 0, 0, 60, 100};
  EXPECT_EQ(DLS_GetSound(o->bank.get(), &s, &req, 1), 0);
}

}  // namespace

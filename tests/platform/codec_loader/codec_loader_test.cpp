/*
 * Checks that calls to the tonware codec functions bring in a shared library on first use and
 * return what that library's own function table returns. The tests look for the library with a
 * probe that never loads it, so finding it shows that a codec call did the loading. The first test
 * has to run before anything else in the process uses a codec, because it begins by expecting the
 * library to be absent. Both sides then get the same input, and their outputs are compared byte
 * for byte.
 */
#include "platform/codecs/codec_kit.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// RTLD_NOLOAD gives null when the library is not yet in the process. When it is, the handle counts
// as one more reference, so a caller that gets one has to dlclose it.
void* KitIfLoaded() { return dlopen(HANDSET_CODEC_KIT_PATH, RTLD_NOW | RTLD_NOLOAD); }

const tonware::CodecKitTable* KitTable(void* handle) {
  using TableFn = const tonware::CodecKitTable* (*)();
  auto fn = reinterpret_cast<TableFn>(dlsym(handle, kCodecKitTableSymbol));
  return fn != nullptr ? fn() : nullptr;
}

std::vector<int16_t> Tone(int n) {
  std::vector<int16_t> pcm(static_cast<size_t>(n));
  // The step of 0.31 radians gives a period of about 20 samples, so 160 samples hold nearly eight
  // cycles. Sample 0 is 0, sample 1 is 2745, and the peak of 9000 fits in int16_t.
  for (int i = 0; i < n; ++i) pcm[static_cast<size_t>(i)] = static_cast<int16_t>(9000.0 * std::sin(0.31 * i));
  return pcm;
}

// One test: the kit loads once per process, on the first codec call.
TEST(CodecLoader, LoadsTheKitOnFirstUseAndForwardsToIt) {
  EXPECT_EQ(KitIfLoaded(), nullptr) << "kit loaded before any codec was used";

  const std::vector<int16_t> pcm = Tone(160);
  std::vector<uint8_t> ulaw(160), alaw(160);
  tonware::g711UlawCompress(160, pcm.data(), ulaw.data());

  void* handle = KitIfLoaded();
  ASSERT_NE(handle, nullptr);
  const tonware::CodecKitTable* kit = KitTable(handle);
  ASSERT_NE(kit, nullptr);
  // The kit's names stay out of the global scope: the loader's are found.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, kCodecKitTableSymbol), nullptr);

  // G.711 both laws, both ways, as the kit gives them.
  std::vector<uint8_t> want(160);
  // The expected codes come from the table and not from constants, so this checks forwarding only.
  kit->g711UlawCompress(160, pcm.data(), want.data());
  EXPECT_EQ(ulaw, want);
  tonware::g711AlawCompress(160, pcm.data(), alaw.data());
  kit->g711AlawCompress(160, pcm.data(), want.data());
  EXPECT_EQ(alaw, want);
  std::vector<int16_t> got(160), wantPcm(160);
  tonware::g711UlawExpand(160, ulaw.data(), got.data());
  kit->g711UlawExpand(160, ulaw.data(), wantPcm.data());
  EXPECT_EQ(got, wantPcm);
  tonware::g711AlawExpand(160, alaw.data(), got.data());
  kit->g711AlawExpand(160, alaw.data(), wantPcm.data());
  EXPECT_EQ(got, wantPcm);

  // G.726-32 and G.722 through the loader and through the kit, from equal states.
  tonware::G726State a{}, b{};
  // G.726 adapts to what it has coded so far, so both states must start alike and see the same
  // samples, or the codes would drift apart.
  tonware::g726_configure(&a, 2);
  kit->g726Configure(&b, 2);
  std::vector<uint8_t> codesA(160), codesB(160);
  EXPECT_EQ(tonware::g726_encode(&a, pcm.data(), codesA.data(), 160), 160);
  EXPECT_EQ(kit->g726Encode(&b, pcm.data(), codesB.data(), 160), 160);
  EXPECT_EQ(codesA, codesB);
  EXPECT_EQ(tonware::g726BitsPerCode(2), kit->g726BitsPerCode(2));

  tonware::G722EncState ea{}, eb{};
  tonware::g722_reset_state(&ea);
  kit->g722ResetEnc(&eb);
  // G.722 packs two samples into an octet: 160 samples give 80 octets, and decoding those gives
  // 160 samples again.
  std::vector<uint8_t> octA(80), octB(80);
  EXPECT_EQ(tonware::g722_encode(&ea, pcm.data(), octA.data(), 160), 80);
  EXPECT_EQ(kit->g722Encode(&eb, pcm.data(), octB.data(), 160), 80);
  EXPECT_EQ(octA, octB);
  tonware::G722DecState da{}, db{};
  tonware::g722_reset_state(&da, 1);
  kit->g722ResetDec(&db, 1);
  std::vector<int16_t> outA(160), outB(160);
  EXPECT_EQ(tonware::g722_decode(&da, octA.data(), outA.data(), 80), 160);
  EXPECT_EQ(kit->g722Decode(&db, octA.data(), outB.data(), 80), 160);
  EXPECT_EQ(outA, outB);

  // G.729A: a channel opened through the loader encodes and decodes speech.
  tonware::G729EncState enc{};
  tonware::G729DecState dec{};
  ASSERT_EQ(tonware::g729EncodeInit(&enc, tonware::kG729Variant), 0);
  ASSERT_EQ(tonware::g729EncodeCfg(&enc, 1, 0), 0);
  ASSERT_EQ(tonware::g729DecodeInit(&dec, tonware::kG729Variant), 0);
  ASSERT_EQ(tonware::g729DecodeCfg(&dec, 1), 0);
  // Two frames of 80 samples use up the tone. The sum of squares only shows that the decoder gave
  // something other than silence.
  double energy = 0;
  for (int frame = 0; frame < 2; ++frame) {
    uint8_t bits[10] = {};
    EXPECT_EQ(tonware::g729Encoder(&enc, pcm.data() + frame * 80, bits), tonware::kG729VoiceBits);
    std::vector<int16_t> speech(80);
    tonware::g729Decoder(&dec, bits, tonware::kG729VoiceBits, 0, speech.data());
    for (int16_t v : speech) energy += double(v) * v;
  }
  EXPECT_GT(energy, 0.0);
  tonware::g729EncodeRelease(&enc);
  tonware::g729DecodeRelease(&dec);
  EXPECT_EQ(enc.channel, 0);
  EXPECT_EQ(dec.channel, 0);
  // Gives back the reference the probe took.
  dlclose(handle);
}

// Threads whose first codec calls meet: each gets the kit's answer.
TEST(CodecLoader, ThreadsCallingAtOnceAllGetTheKit) {
  const std::vector<int16_t> pcm = Tone(160);
  // Sized before any thread starts, so the references the threads hold stay valid and each thread
  // writes to a buffer of its own.
  std::vector<std::vector<uint8_t>> codes(8, std::vector<uint8_t>(160));
  std::vector<std::thread> threads;
  for (auto& c : codes) {
    threads.emplace_back([&pcm, &c] { tonware::g711AlawCompress(160, pcm.data(), c.data()); });
  }
  // The joins come before the probe and the comparison, so every load and write is finished by
  // then.
  for (auto& t : threads) t.join();
  void* handle = KitIfLoaded();
  ASSERT_NE(handle, nullptr);
  std::vector<uint8_t> want(160);
  KitTable(handle)->g711AlawCompress(160, pcm.data(), want.data());
  for (const auto& c : codes) EXPECT_EQ(c, want);
  dlclose(handle);
}

}  // namespace

// The DSP's Yamaha ADPCM decoder against ffmpeg's adpcm_yamaha decoder on
// the same bytes (a WAV file of format tag 0x20).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dsp/yamaha_adpcm.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace {

using plat::dsp::YamahaAdpcm;

void Put16(std::string& s, uint32_t v) { s.append({char(v & 0xFF), char((v >> 8) & 0xFF)}); }
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

std::string AdpcmWav(const std::vector<uint8_t>& data, uint32_t rate) {
  std::string fmt;
  Put16(fmt, 0x20);  // Yamaha ADPCM
  Put16(fmt, 1);
  Put32(fmt, rate);
  Put32(fmt, rate / 2);
  Put16(fmt, 1);
  Put16(fmt, 4);
  Put16(fmt, 0);  // no extra bytes
  std::string body = "WAVEfmt ";
  Put32(body, static_cast<uint32_t>(fmt.size()));
  body += fmt + "data";
  Put32(body, static_cast<uint32_t>(data.size()));
  body.append(data.begin(), data.end());
  std::string out = "RIFF";
  Put32(out, static_cast<uint32_t>(body.size()));
  return out + body;
}

// An encoding of a tone with every nibble in it: a greedy encoder on our
// decoder's state (any bytes decode; these make a signal worth comparing).
std::vector<uint8_t> EncodeTone(size_t samples) {
  YamahaAdpcm enc;
  std::vector<uint8_t> out;
  uint8_t pending = 0;
  for (size_t i = 0; i < samples; ++i) {
    const double want = 12000.0 * std::sin(2 * M_PI * 440.0 * i / 8000.0) * (i % 2000 < 1000 ? 1.0 : 0.2);
    unsigned best = 0;
    double bestErr = 1e18;
    for (unsigned n = 0; n < 16; ++n) {
      YamahaAdpcm trial = enc;
      const double err = std::fabs(plat::dsp::YamahaAdpcmNibble(trial, n) - want);
      if (err < bestErr) {
        bestErr = err;
        best = n;
      }
    }
    plat::dsp::YamahaAdpcmNibble(enc, best);
    if (i % 2 == 0) {
      pending = static_cast<uint8_t>(best);
    } else {
      out.push_back(static_cast<uint8_t>(pending | (best << 4)));
    }
  }
  return out;
}

TEST(YamahaAdpcm, DecodesAsFfmpegDoes) {
  handset_testing::TempDir dir("adpcm-test");
  ASSERT_TRUE(dir.ok());
  std::vector<uint8_t> data = EncodeTone(8000);
  // Bytes that drive the step to both of its limits.
  data.insert(data.end(), 300, 0x77);
  data.insert(data.end(), 300, 0x00);
  data.insert(data.end(), 300, 0xFF);
  {
    std::ofstream f(dir.path() + "/in.wav", std::ios::binary);
    f << AdpcmWav(data, 8000);
  }
  handset_testing::RunTool(dir.path(), {"ffmpeg", "-v", "error", "-y", "-i", dir.path() + "/in.wav", "-f", "s16le", "-acodec",
                                        "pcm_s16le", dir.path() + "/out.raw"});
  std::ifstream in(dir.path() + "/out.raw", std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(raw.size(), data.size() * 4);
  YamahaAdpcm dec;
  std::vector<int16_t> ours(data.size() * 2);
  ASSERT_EQ(plat::dsp::YamahaAdpcmDecode(dec, data.data(), data.size(), ours.data()), ours.size());
  size_t differ = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const auto theirs = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
    if (theirs != ours[i] && differ++ < 5) ADD_FAILURE() << "sample " << i << ": " << ours[i] << " against " << theirs;
  }
  EXPECT_EQ(differ, 0U);
  EXPECT_EQ(dec.step, 24576);  // at its ceiling after the last large nibbles
  EXPECT_EQ(ours.back(), -32768);
}

}  // namespace

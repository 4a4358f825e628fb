#include "libtessan/Sms/tsnsmslib/store/lzss.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& input) {
  const uint32_t counted = LZSSCompress(input.data(), nullptr, static_cast<uint32_t>(input.size()), 0);
  Bytes out(counted + 1, 0xEE);
  EXPECT_EQ(LZSSCompress(input.data(), out.data(), static_cast<uint32_t>(input.size()), 1), counted);
  EXPECT_EQ(out.back(), 0xEE) << "wrote past the counted length";
  out.pop_back();
  return out;
}

uint32_t Expand(const Bytes& stream, Bytes& out, uint32_t capacity) {
  out.assign(capacity, 0);
  const uint32_t counted = LZSSExpand(stream.data(), nullptr, static_cast<uint32_t>(stream.size()), 0, capacity);
  const uint32_t written = LZSSExpand(stream.data(), out.data(), static_cast<uint32_t>(stream.size()), 1, capacity);
  EXPECT_EQ(counted, written);
  if (written != kLzssMalformed) out.resize(written);
  return written;
}

// Reads a stream back into its items, checking each against the format.
struct Item {
  bool literal;
  uint32_t length;
  uint32_t offset;
};

std::vector<Item> Items(const Bytes& stream) {
  std::vector<Item> items;
  for (size_t at = 0; at < stream.size();) {
    if ((stream[at] & 0x80) != 0) {
      items.push_back({true, stream[at] & 0x7Fu, 0});
      at += 1 + (stream[at] & 0x7Fu);
    } else {
      const uint32_t word = (uint32_t{stream[at]} << 8) | stream[at + 1];
      items.push_back({false, word >> 9, word & 0x1FF});
      at += 2;
    }
  }
  return items;
}

std::vector<Bytes> Corpus() {
  std::vector<Bytes> corpus;
  corpus.push_back({});
  corpus.push_back({0x42});
  std::mt19937 random(7);
  for (size_t size : {5u, 127u, 128u, 300u, 1000u, 2000u}) {
    Bytes noise(size);
    for (auto& byte : noise) byte = static_cast<uint8_t>(random());
    corpus.push_back(noise);
    Bytes sparse(size);
    for (auto& byte : sparse) byte = random() % 8 == 0 ? static_cast<uint8_t>(random() % 4) : 0;
    corpus.push_back(sparse);
  }
  // A small picture: rows of a repeated pattern with a diagonal.
  Bytes picture(16 * 16 / 8 * 8, 0);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 17 == 0 ? 0x81 : 0x18);
  corpus.push_back(picture);
  const std::string melody =
      "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nMELODY:c2d2e2f2g2a2b2c2d2e2f2g2a2b2\r\nEND:IMELODY\r\n";
  corpus.push_back(Bytes(melody.begin(), melody.end()));
  return corpus;
}

TEST(Lzss, RoundTripsOverTheCorpus) {
  for (const Bytes& input : Corpus()) {
    const Bytes stream = Compress(input);
    EXPECT_LE(stream.size(), input.size() + (input.size() + 126) / 127);
    for (const Item& item : Items(stream)) {
      if (item.literal) {
        EXPECT_GE(item.length, 1u);
        EXPECT_LE(item.length, kLzssMaxLiterals);
      } else {
        EXPECT_GE(item.length, kLzssMinSlice);
        EXPECT_LE(item.length, kLzssMaxSlice);
        EXPECT_GE(item.offset, 1u);
        EXPECT_LE(item.offset, kLzssMaxOffset);
        EXPECT_LE(item.length, item.offset) << "a slice overlaps its own output";
      }
    }
    Bytes out;
    ASSERT_EQ(Expand(stream, out, static_cast<uint32_t>(input.size())), input.size());
    EXPECT_EQ(out, input);
  }
}

TEST(Lzss, LiteralBlocksOf127) {
  for (const auto& [size, blocks] :
       std::vector<std::pair<size_t, std::vector<uint32_t>>>{{127, {127}}, {128, {127, 1}}, {255, {127, 127, 1}}}) {
    Bytes distinct(size);
    // Distinct neighbours and no repeated triple.
    for (size_t i = 0; i < size; ++i) distinct[i] = static_cast<uint8_t>(i);
    const Bytes stream = Compress(distinct);
    std::vector<uint32_t> lengths;
    for (const Item& item : Items(stream)) {
      EXPECT_TRUE(item.literal);
      lengths.push_back(item.length);
    }
    EXPECT_EQ(lengths, blocks);
    EXPECT_EQ(stream.size(), size + blocks.size());
  }
}

TEST(Lzss, RunsGrowWithTheOffset) {
  const Bytes run(100, 'a');
  const std::vector<Item> items = Items(Compress(run));
  ASSERT_EQ(items.size(), 7u);
  EXPECT_TRUE(items[0].literal);
  EXPECT_EQ(items[0].length, 3u);
  const uint32_t slices[6][2] = {{3, 3}, {6, 6}, {12, 12}, {24, 24}, {48, 48}, {4, 4}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(items[i + 1].length, slices[i][0]);
    EXPECT_EQ(items[i + 1].offset, slices[i][1]);
  }
  const std::vector<Item> long_run = Items(Compress(Bytes(400, 0)));
  for (const Item& item : long_run) EXPECT_LE(item.length, kLzssMaxSlice);
}

struct Malformed {
  const char* name;
  Bytes stream;
  uint32_t capacity;
};

TEST(Lzss, MalformedStreamsAreRefused) {
  const Malformed cases[] = {
      {"offset 0", {0x81, 'a', 0x06, 0x00}, 100},
      {"offset beyond the output", {0x81, 'a', 0x06, 0x02}, 100},
      {"slice first", {0x06, 0x01}, 100},
      {"slice word cut", {0x81, 'a', 0x06}, 100},
      {"literal block past the input", {0x85, 'a', 'b'}, 100},
      {"literals past the destination", {0x84, 'a', 'b', 'c', 'd'}, 3},
      {"slice past the destination", {0x81, 'a', 0x0A, 0x01}, 4},
  };
  for (const Malformed& c : cases) {
    Bytes out;
    EXPECT_EQ(Expand(c.stream, out, c.capacity), kLzssMalformed) << c.name;
  }
  // The same streams, cut to fit, are taken.
  Bytes out;
  EXPECT_EQ(Expand({0x81, 'a', 0x06, 0x01}, out, 4), 4u);
  EXPECT_EQ(out, (Bytes{'a', 'a', 'a', 'a'}));
}

}  // namespace

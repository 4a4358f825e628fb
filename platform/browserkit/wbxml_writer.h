// A writer of WBXML documents into a growing byte buffer: the header
// (version, public id as a number, charset, an empty string table), tokens,
// code page switches, inline strings and multi-byte integers. The writer
// knows no language; the caller gives tokens of its own code pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class WbxmlWriter {
 public:
  static constexpr uint8_t kSwitchPage = 0x00;
  static constexpr uint8_t kEnd = 0x01;
  static constexpr uint8_t kStrI = 0x03;

  explicit WbxmlWriter(std::vector<uint8_t>* out) : out_(out) {}

  // Version byte (0x00-0x03), public id, charset (IANA MIBenum) and a
  // string table of length 0.
  void Header(uint8_t version, uint32_t publicId, uint32_t charset);
  void Token(uint8_t token) { out_->push_back(token); }
  void SwitchPage(uint8_t page);
  void End() { out_->push_back(kEnd); }
  // STR_I with the bytes and a terminating zero; a zero byte inside the
  // text would end the string early, so the text is cut there.
  void InlineString(const char* text, size_t length);
  void MultiByte(uint32_t value);

 private:
  std::vector<uint8_t>* out_;
};

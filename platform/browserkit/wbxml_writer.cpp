#include "platform/browserkit/wbxml_writer.h"

#include <cstring>

void WbxmlWriter::Header(uint8_t version, uint32_t publicId, uint32_t charset) {
  out_->push_back(version);
  MultiByte(publicId);
  MultiByte(charset);
  MultiByte(0);
}

void WbxmlWriter::SwitchPage(uint8_t page) {
  out_->push_back(kSwitchPage);
  out_->push_back(page);
}

void WbxmlWriter::InlineString(const char* text, size_t length) {
  const void* nul = length ? std::memchr(text, 0, length) : nullptr;
  if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - text);
  out_->push_back(kStrI);
  out_->insert(out_->end(), text, text + length);
  out_->push_back(0);
}

void WbxmlWriter::MultiByte(uint32_t value) {
  uint8_t bytes[5];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value);
  while (n > 1) out_->push_back(static_cast<uint8_t>(bytes[--n] | 0x80));
  out_->push_back(bytes[0]);
}

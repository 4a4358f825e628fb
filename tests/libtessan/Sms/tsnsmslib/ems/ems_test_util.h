// Shared helpers of the content-model tests: an engine heap per test that
// must be empty again at the end, and short written forms of tag lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "libtessan/Sms/tsnsmslib/ems/ems_tags.h"

class EmsHeapTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Every test releases what it made: no block may be left.
  void TearDown() override;
};

// A run-form list: "text" for a plain run, "<f>text" for format f (hex),
// "$" after a run that ends a line, "[b]" for an object of base type b.
std::string Describe(const TagQueue* queue);
// A position-form list: "F<f>@pos+len" for formatting, "[b]@pos" objects.
std::string DescribePositions(const TagQueue* queue);

// A text run (run form) or a formatting run (position form, no text).
TInfo* MakeRun(const std::string& text, uint8_t format = kEmsFormatDefault);
TInfo* MakeFormat(uint16_t position, uint16_t length, uint8_t format);
// An object tag with a heap copy of `bytes` bytes of picture data.
TInfo* MakePicture(uint16_t position, uint8_t width, uint8_t height, uint8_t bpp, uint8_t fill);
TInfo* MakeObject(uint8_t baseType, uint16_t position = 0);
// Appends at the end of the list.
void Append(TagQueue* queue, TInfo* tag);
// The queue's text (position form).
void SetText(TagQueue* queue, const std::string& text);
std::string TextOf(const TagQueue* queue);

// The medium under the flash writer: one stored image of each section, of
// the section's size. Only the writer's task calls it; the file backend
// (file_backend.h) keeps the images as the section files.
#pragma once

#include <cstdint>

#include "handset_app/eep/image/catalogue.h"

namespace eep {

// What opening the medium met.
struct SectionOpenReport {
  // Errno values of the failures, in the order met.
  int errors[kSectionCount + 2];
  int error_count;
  // Sections whose image never held a section: new, or blank (all 0xFF).
  uint64_t unwritten;
  // The medium itself could not be made or opened: its one error is the
  // only one listed, and no section is open.
  bool no_medium;
  void Add(int err) {
    if (error_count < static_cast<int>(sizeof errors / sizeof errors[0])) errors[error_count++] = err;
  }
};

struct SectionBackend {
  // Opens the medium and every section. A section that is missing, or
  // damaged beyond its size, gets a blank image.
  void (*open)(SectionOpenReport* report);
  // The stored image of section s, or null when it is not open; valid
  // until s is replaced or the medium closed.
  const uint8_t* (*read)(uint8_t s);
  // Replaces the stored image of s by `bytes` (the section's size) whole,
  // so that a crash leaves the old or the new image. 0 or an errno.
  int (*replace)(uint8_t s, const uint8_t* bytes);
  // Closes every section and the medium.
  void (*close)();
  // Block size times free blocks of the medium (a 32-bit product), 0 when
  // unknown.
  uint32_t (*free_bytes)();
  // Optional, both or neither: a save pass stages each section as replace
  // does but without making the replacement durable (a crash leaves the
  // old or the new image), then makes everything staged durable with one
  // sync. A staged image reads back at once. 0 or an errno each.
  int (*stage)(uint8_t s, const uint8_t* bytes);
  int (*sync)();
};

}  // namespace eep

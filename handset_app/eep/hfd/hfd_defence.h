// Defence codes of the library calls. The low byte carries the detail
// below, or the section number for a section that is not held.
#pragma once

#include <cstdint>

namespace eep {

constexpr uint32_t kHfdDefRead = 0x41021E00;  // hfd2_30ReadBlockNameInRamImage
constexpr uint32_t kHfdDefSave = 0x41021F00;  // the saves

// Low bytes.
constexpr uint8_t kHfdDefNotInImage = 0x06;      // section outside the image set
constexpr uint8_t kHfdDefNoBlock = 0x07;         // block past the section's last
constexpr uint8_t kHfdDefWriterNotStarted = 0xA5;  // a save before the writer's start

}  // namespace eep

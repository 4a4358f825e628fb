// SPA's conversions: names between UCS-2 and POSIX, FSS's and MEA's errors
// into SPA's, and the generated default file names.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/spa/spa.h"
#include "handset_app/charset/cnv.h"
#include "handset_app/files/fss.h"

void spa3_01ConvertUCS2ToPOSIX(const uint8_t* ucs2, char* dest) {
  char* encoded = nullptr;
  dest[0] = 0;
  if (ucs2[0] != 0 || ucs2[1] > kSpaNameChars) return;
  if (ffsEncodeFileName(ucs2, &encoded) == 0 || encoded == nullptr) return;
  const size_t n = std::min(std::strlen(encoded), kSpaPosixNameSize - 1);
  std::memcpy(dest, encoded, n);
  dest[n] = 0;
  RtkReleaseMemory(encoded);
}

uint8_t spa3_02ConvertPOSIXToUCS2(const char* posix, uint8_t* ucs2) {
  uint8_t* decoded = nullptr;
  if (std::strlen(posix) >= kSpaPosixNameSize || ffsDecodeFileName(posix, &decoded) == 0 || decoded == nullptr)
    return 0;
  const size_t count = static_cast<size_t>(decoded[0] << 8 | decoded[1]);
  if (count > kSpaNameChars) {
    RtkReleaseMemory(decoded);
    return 0;
  }
  std::memcpy(ucs2, decoded, 2 + 2 * count);
  RtkReleaseMemory(decoded);
  return 1;
}

void spa3_05ConvertFSSErrorInSPAError(uint32_t fss, uint8_t* spa) {
  switch (fss) {
    case 16: *spa = kSpaErrTooLarge; break;
    case 6: *spa = kSpaErrExists; break;
    case 15: *spa = kSpaErrNoSuchFile; break;
    case 107: *spa = kSpaErrFss107; break;
    case 105: *spa = kSpaErrFss105; break;
    case 110: *spa = kSpaErrFss110; break;
    default: *spa = kSpaErrOther; break;
  }
}

void spa3_06ConvertMEAErrorInSPAError(uint8_t mea, uint8_t* spa) { *spa = mea == 0 ? kSpaErrMea : kSpaErrOther; }

void spa3_08MakeDefaultFileName(uint8_t* ucs2, uint16_t index, uint16_t counter) {
  const char text[6] = {static_cast<char>('0' + index / 100 % 10), static_cast<char>('0' + index % 100 / 10),
                        static_cast<char>('0' + index % 10),       '-',
                        static_cast<char>('0' + counter / 10 % 10), static_cast<char>('0' + counter % 10)};
  ucs2[0] = 0;
  ucs2[1] = 6;
  for (size_t i = 0; i < 6; ++i) ucs2[2 + 2 * i] = 0, ucs2[3 + 2 * i] = static_cast<uint8_t>(text[i]);
}

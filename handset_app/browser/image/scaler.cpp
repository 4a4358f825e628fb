/*
 * Reduces pictures by dropping whole rows and columns, with no blending of neighbours. ScalerInit
 * works out two maps once per picture, and the row functions then pick the kept columns of each
 * source row through the column map, while the caller consults the row map to decide which rows to
 * pass in. A target as large as the source or larger keeps everything at its own size. The maps
 * are locked while rows are converted, and ScalerFree drops a lock that is still held.
 */
#include "handset_app/browser/image/scaler.h"

#include <cstring>

namespace {

void MakeRowMap(uint16_t* map, const ImageScaler* s) {
  const uint32_t src = s->srcHeight;
  if (s->dstHeight >= src) {
    for (uint32_t i = 0; i < src; ++i) map[i] = static_cast<uint16_t>(i + 1);
    return;
  }
  // Row i is kept when i times the 16.16 ratio first reaches the next whole number. For 10 rows to
  // 4 the ratio is 26214 and rows 0, 3, 6 and 8 are kept; row 5 falls just below 2 because the
  // ratio is truncated.
  uint32_t j = 0;
  uint32_t n = 1;
  for (uint32_t i = 0; i < src; ++i) {
    if (((static_cast<uint64_t>(i) * s->rowRatio) >> 16) == j) {
      map[i] = static_cast<uint16_t>(n++);
      ++j;
    } else {
      map[i] = 0;
    }
  }
  // Truncation can leave the count one short, and the last source row then takes the remaining
  // number. For 350 rows to 349, row 349 reaches only 347.99, so it is numbered here.
  if (n - 1 < s->dstHeight && src > 0) map[src - 1] = static_cast<uint16_t>(n);
}

void MakeColumnMap(uint16_t* map, const ImageScaler* s) {
  const uint32_t src = s->srcWidth;
  const uint32_t dst = s->dstWidth;
  if (dst >= src) {
    for (uint32_t i = 0; i < src; ++i) map[i] = static_cast<uint16_t>(i + 1);
    return;
  }
  std::memset(map, 0, src * sizeof(uint16_t));
  if (dst == 0) return;
  uint32_t p = 0;
  uint32_t h = 0;
  // Steps through the columns with an integer remainder, so output column k comes from source
  // column k * src / dst rounded down. For 10 columns to 4 these are 0, 2, 5 and 7.
  for (uint32_t k = 0; k < dst; ++k) {
    map[p] = static_cast<uint16_t>(k + 1);
    h += src;
    while (h >= dst) {
      ++p;
      h -= dst;
      if (p < src) map[p] = 0;
      if (k + 1 == dst) break;
    }
  }
}

}  // namespace

int ScalerInit(const ImageMemServices* svc, ImageScaler* s, uint16_t srcWidth, uint16_t srcHeight, uint16_t dstWidth,
               uint16_t dstHeight) {
  s->srcWidth = srcWidth;
  s->srcHeight = srcHeight;
  s->dstWidth = dstWidth;
  s->dstHeight = dstHeight;
  s->srcBitRowBytes = static_cast<uint16_t>((srcWidth + 7) / 8);
  s->dstBitRowBytes = static_cast<uint16_t>((dstWidth + 7) / 8);
  // Target over source height in 16.16 fixed point, widened to 64 bits for the product; a height
  // of 0 avoids the division.
  s->rowRatio = srcHeight == 0 ? 0 : static_cast<uint32_t>((static_cast<uint64_t>(dstHeight) * 65536) / srcHeight);
  s->mapsLocked = 0;
  svc->memSetNull(&s->rowMap);
  svc->memSetNull(&s->columnMap);
  svc->memAlloc(&s->rowMap, 0, (srcHeight ? srcHeight : 1) * 2u);
  if (svc->memIsNull(s->rowMap)) return 0;
  svc->memAlloc(&s->columnMap, 0, (srcWidth ? srcWidth : 1) * 2u);
  if (svc->memIsNull(s->columnMap)) {
    // The row map is given back here, so a caller that gets 0 has nothing to free.
    svc->memFree(0, s->rowMap);
    svc->memSetNull(&s->rowMap);
    return 0;
  }
  MakeRowMap(static_cast<uint16_t*>(svc->memLock(s->rowMap)), s);
  svc->memUnlock(s->rowMap);
  MakeColumnMap(static_cast<uint16_t*>(svc->memLock(s->columnMap)), s);
  svc->memUnlock(s->columnMap);
  return 1;
}

void ScalerLock(const ImageMemServices* svc, ImageScaler* s) {
  svc->memLock(s->rowMap);
  svc->memLock(s->columnMap);
  // A plain flag and not a count: ScalerUnlock undoes one lock, and ScalerFree relies on the flag
  // to know whether one is held.
  s->mapsLocked = 1;
}

void ScalerUnlock(const ImageMemServices* svc, ImageScaler* s) {
  svc->memUnlock(s->rowMap);
  svc->memUnlock(s->columnMap);
  s->mapsLocked = 0;
}

void ScalerFree(const ImageMemServices* svc, ImageScaler* s) {
  if (s->mapsLocked) ScalerUnlock(svc, s);
  if (!svc->memIsNull(s->rowMap)) svc->memFree(0, s->rowMap);
  if (!svc->memIsNull(s->columnMap)) svc->memFree(0, s->columnMap);
  svc->memSetNull(&s->rowMap);
  svc->memSetNull(&s->columnMap);
}

const uint16_t* ScalerRowMap(const ImageMemServices* svc, const ImageScaler* s) {
  return static_cast<const uint16_t*>(svc->memAddress(s->rowMap));
}

const uint16_t* ScalerColumnMap(const ImageMemServices* svc, const ImageScaler* s) {
  return static_cast<const uint16_t*>(svc->memAddress(s->columnMap));
}

void ScaleRowRgb(const ImageMemServices* svc, const uint8_t* src, uint16_t* dst, const ImageScaler* s) {
  if (s->dstWidth >= s->srcWidth) {
    for (uint32_t i = 0; i < s->srcWidth; ++i, src += 3) dst[i] = ImageRgb565(src[0], src[1], src[2]);
    return;
  }
  // The scan resumes at c for each output pixel, so the source row is crossed only once.
  const uint16_t* map = ScalerColumnMap(svc, s);
  uint32_t c = 0;
  for (uint32_t k = 0; k < s->dstWidth; ++k) {
    while (c < s->srcWidth && map[c] == 0) ++c;
    if (c >= s->srcWidth) break;
    dst[k] = ImageRgb565(src[c * 3], src[c * 3 + 1], src[c * 3 + 2]);
    ++c;
  }
}

void ScaleRowBits(const ImageMemServices* svc, const uint8_t* src, uint8_t* dst, const ImageScaler* s) {
  if (s->dstWidth >= s->srcWidth) {
    std::memcpy(dst, src, s->dstBitRowBytes);
    return;
  }
  std::memset(dst, 0, s->dstBitRowBytes);
  const uint16_t* map = ScalerColumnMap(svc, s);
  uint32_t c = 0;
  for (uint32_t k = 0; k < s->dstWidth; ++k) {
    while (c < s->srcWidth && map[c] == 0) ++c;
    if (c >= s->srcWidth) break;
    // Bits are numbered from the low end on both sides: source column 10, bit 2 of byte 1, lands
    // in bit 4 of byte 0 when it becomes output column 4.
    if (src[c / 8] & (1u << (c % 8))) dst[k / 8] = static_cast<uint8_t>(dst[k / 8] | (1u << (k % 8)));
    ++c;
  }
}

// The row scaler: which source rows and columns survive a reduction
// (nearest lower neighbour, never enlarging), and the conversion of one
// source row into output pixels or mask bits.
#pragma once

#include <cstdint>

#include "handset_app/browser/image/image_decoder.h"

struct ImageScaler {
  uint16_t srcWidth;
  uint16_t srcHeight;
  uint16_t dstWidth;
  uint16_t dstHeight;
  uint16_t srcBitRowBytes;
  uint16_t dstBitRowBytes;
  uint32_t rowRatio;
  ImageMemRef columnMap;  // srcWidth entries: 0 dropped, k + 1 output column k
  ImageMemRef rowMap;     // srcHeight entries, as the columns
  int mapsLocked;
};

// 1, or 0 when a map cannot be allocated.
int ScalerInit(const ImageMemServices* svc, ImageScaler* s, uint16_t srcWidth, uint16_t srcHeight, uint16_t dstWidth,
               uint16_t dstHeight);
void ScalerLock(const ImageMemServices* svc, ImageScaler* s);
void ScalerUnlock(const ImageMemServices* svc, ImageScaler* s);
void ScalerFree(const ImageMemServices* svc, ImageScaler* s);
// The locked maps.
const uint16_t* ScalerRowMap(const ImageMemServices* svc, const ImageScaler* s);
const uint16_t* ScalerColumnMap(const ImageMemServices* svc, const ImageScaler* s);
// One source row of srcWidth RGB triples into output pixels.
void ScaleRowRgb(const ImageMemServices* svc, const uint8_t* src, uint16_t* dst, const ImageScaler* s);
// One source mask row into an output mask row.
void ScaleRowBits(const ImageMemServices* svc, const uint8_t* src, uint8_t* dst, const ImageScaler* s);

// Frees the scaler when it leaves scope.
class ScalerHold {
 public:
  ScalerHold(const ImageMemServices* svc, ImageScaler* s) : svc_(svc), s_(s) {}
  ~ScalerHold() { ScalerFree(svc_, s_); }
  ScalerHold(const ScalerHold&) = delete;
  ScalerHold& operator=(const ScalerHold&) = delete;

 private:
  const ImageMemServices* svc_;
  ImageScaler* s_;
};

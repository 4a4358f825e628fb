// The MMS client heap the picture decoder allocates from, and a picture in
// the handset's MMS picture folder, for the tests of the picture preview.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "platform/fs/root_fs.h"
#include "platform/png/png_image.h"

namespace mms_testing {

// The client heap, kept for the process (the decoder's allocations outlive
// a test), and the device's name comparison, which gives the file type.
inline void InitPictureDecoding() {
  static std::vector<uint8_t> heap(kMmsClientHeapSize + 16, 0);
  const auto base = reinterpret_cast<uintptr_t>(heap.data());
  ASSERT_EQ(MMS_MemMgr_Initialise(reinterpret_cast<void*>((base + 15) & ~uintptr_t{15}), kMmsClientHeapSize), 1);
  MmsDeviceOps ops = mms_DeviceOps();
  ops.mms3_201StriCmp = mms3_201StriCmp;
  mms_InstallDeviceOps(ops);
}

// A red 64x48 picture as /data/mms/mmsimage/garden.png.
inline void WriteGardenPicture() {
  plat::png::Picture565 picture;
  picture.width = 64;
  picture.height = 48;
  picture.pixels.assign(64 * 48, 0xF800);
  std::string err;
  std::filesystem::create_directories(plat::fs::Map("/data/mms/mmsimage"));
  ASSERT_TRUE(plat::png::WriteRgb565(plat::fs::Map("/data/mms/mmsimage/garden.png"), picture, 1, &err)) << err;
}

}  // namespace mms_testing

// libFuzzer target: the device plug-ins' content checks and classification
// over arbitrary downloads: the melody checks, the title of a URI, the
// class of a content type, the picture decoders' parameters, and a whole
// download of the bytes under each plug-in type.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "handset_app/WAP/wctr/downloads.h"
#include "handset_app/WAP/wctr/plugins.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wctr_MelodyWhole(data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  wctr_TitleOfUri(text);
  wctr_ContentClassOf(text.c_str());
  wctr_ContentTypeOf(text.c_str());
  uint16_t w = 0, h = 0, frames = 0;
  for (uint32_t type : {kWctrImageGif, kWctrImageJpeg, kWctrImagePng, kWctrImageWbmp})
    wctr_ReadImageParameters(data, type, static_cast<uint32_t>(size), &w, &h, &frames);
  // The bytes as a finished download of each kind (no kernel: the
  // structure is made and classified directly).
  for (const WctrPluginType& t : kWctrPluginTypeTable) {
    DownStructure d;
    d.content_class = wctr_ContentClassOf(t.mime);
    d.mime = t.mime;
    d.uri = size > 0 && data[0] < 0x80 ? "http://h/" + text.substr(0, 60) : "http://h/x/pre-a.b";
    d.total = static_cast<uint32_t>(size);
    d.received = d.total;
    d.data = WctrDownloadData(new uint8_t[size + 1], [](uint8_t* p) { delete[] p; });
    if (size) std::copy(data, data + size, d.data.get());
    d.data.get()[size] = 0;
    wcr_GetMultimediaType(&d);
  }
  return 0;
}

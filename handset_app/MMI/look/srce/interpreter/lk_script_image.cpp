// Loading of script images and the lookups over the loaded ones.
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"

namespace {

std::vector<std::unique_ptr<LkScriptImage>>& Images() {
  static std::vector<std::unique_ptr<LkScriptImage>> images;
  return images;
}

const LkScriptImage* ImageOf(const MccRecord* record) {
  for (const auto& image : Images()) {
    const MccRecord* begin = image->records.data();
    if (record >= begin && record < begin + image->records.size()) return image.get();
  }
  return nullptr;
}

bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

// A text of the string table: inside it and ended by a NUL inside it.
bool TextOk(const std::vector<char>& strings, uint32_t offset) {
  if (offset >= strings.size()) return false;
  return std::memchr(strings.data() + offset, '\0', strings.size() - offset) != nullptr;
}

bool Parse(const uint8_t* b, size_t size, LkScriptImage* out, std::string* error) {
  if (b == nullptr || size < kMccImageHeaderSize) return Fail(error, "image shorter than its header");
  if (std::memcmp(b, kMccImageMagic, 4) != 0) return Fail(error, "not a script image");
  if (LkGetBe16(b + 4) != kMccImageVersion) return Fail(error, "unknown image version");
  const uint32_t scripts = LkGetBe16(b + 6);
  const uint64_t records = LkGetBe32(b + 8);
  const uint64_t strings = LkGetBe32(b + 12);
  const uint64_t need = kMccImageHeaderSize + scripts * kMccImageScriptEntrySize +
                        records * kMccImageRecordSize + strings;
  if (need != size) return Fail(error, "image size does not match its tables");
  const uint8_t* sp = b + kMccImageHeaderSize;
  const uint8_t* rp = sp + scripts * kMccImageScriptEntrySize;
  const uint8_t* tp = rp + records * kMccImageRecordSize;
  out->strings.assign(reinterpret_cast<const char*>(tp), reinterpret_cast<const char*>(tp) + strings);
  out->records.resize(records);
  for (uint64_t i = 0; i < records; ++i) {
    MccRecord& r = out->records[i];
    MccDecodeRecord(rp + i * kMccImageRecordSize, &r);
    if (r.v_ctrl_code > kMccLastOpcode) return Fail(error, "record " + std::to_string(i) + ": opcode above 230");
    if (r.p_link == kMccNoLink) continue;
    if (MccIsTextLink(r.p_link)) {
      if (!TextOk(out->strings, MccTextOffset(r.p_link)))
        return Fail(error, "record " + std::to_string(i) + ": text link outside the string table");
    } else if (r.p_link >= records) {
      return Fail(error, "record " + std::to_string(i) + ": link past the last record");
    }
  }
  for (uint32_t s = 0; s < scripts; ++s) {
    const uint8_t* e = sp + s * kMccImageScriptEntrySize;
    const uint32_t name = LkGetBe32(e);
    const uint64_t first = LkGetBe32(e + 4);
    const uint64_t count = LkGetBe32(e + 8);
    if (!TextOk(out->strings, name)) return Fail(error, "script " + std::to_string(s) + ": bad name");
    if (count == 0 || first + count > records)
      return Fail(error, "script " + std::to_string(s) + ": records outside the image");
    out->scripts.push_back(LkScript{out->strings.data() + name, out->records.data() + first,
                                    static_cast<uint32_t>(count)});
  }
  out->by_first.resize(out->scripts.size());
  for (uint32_t i = 0; i < out->by_first.size(); ++i) out->by_first[i] = i;
  std::sort(out->by_first.begin(), out->by_first.end(),
            [&](uint32_t a, uint32_t b) { return out->scripts[a].first < out->scripts[b].first; });
  for (size_t k = 1; k < out->by_first.size(); ++k) {
    const LkScript& before = out->scripts[out->by_first[k - 1]];
    if (before.first + before.count > out->scripts[out->by_first[k]].first) return Fail(error, "scripts overlap");
  }
  return true;
}

}  // namespace

const LkScriptImage* lk_LoadScriptImage(const uint8_t* bytes, size_t size, std::string* error) {
  auto image = std::make_unique<LkScriptImage>();
  if (!Parse(bytes, size, image.get(), error)) return nullptr;
  Images().push_back(std::move(image));
  return Images().back().get();
}

void lk_UnloadScriptImages() { Images().clear(); }

bool lk_IsImageLoaded(const LkScriptImage* image) {
  for (const auto& loaded : Images()) {
    if (loaded.get() == image) return true;
  }
  return false;
}

const MccRecord* lk_FindScript(const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& image : Images()) {
    for (const LkScript& s : image->scripts) {
      if (std::strcmp(s.name, name) == 0) return s.first;
    }
  }
  return nullptr;
}

const LkScript* lk_ScriptOf(const MccRecord* record) {
  const LkScriptImage* image = ImageOf(record);
  if (image == nullptr) return nullptr;
  // The last script that starts at or before the record (scripts do not overlap).
  auto it = std::upper_bound(image->by_first.begin(), image->by_first.end(), record,
                             [&](const MccRecord* r, uint32_t i) { return r < image->scripts[i].first; });
  if (it == image->by_first.begin()) return nullptr;
  const LkScript& s = image->scripts[*(it - 1)];
  return record < s.first + s.count ? &s : nullptr;
}

const MccRecord* lk_LinkRecord(const MccRecord* from) {
  const LkScriptImage* image = ImageOf(from);
  if (image == nullptr || from->p_link == kMccNoLink || !MccIsRecordLink(from->p_link)) return nullptr;
  return image->records.data() + from->p_link;
}

const char* lk_LinkText(const MccRecord* from) {
  const LkScriptImage* image = ImageOf(from);
  if (image == nullptr || !MccIsTextLink(from->p_link)) return nullptr;
  return image->strings.data() + MccTextOffset(from->p_link);
}

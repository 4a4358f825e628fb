// A fresh engine heap, the handset's MMS view and colour names, and parse
// sessions built from parts held by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/viewmgr.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_mime.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_tree.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace pp_test {

// Converts char by char without decoding UTF-8, so it suits ASCII text only.
inline std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A heap copy of a text, as the engine's records own them.
inline uint16_t* Heap(const std::u16string& s) {
  // The extra unit is the terminator. The loop does not write it and relies on the allocation
  // being zeroed.
  auto* t = static_cast<uint16_t*>(MMS_MemMgr_Callocate(static_cast<uint32_t>(s.size() + 1), 2));
  for (size_t k = 0; k < s.size(); ++k) t[k] = s[k];
  return t;
}
inline uint16_t* Heap(const std::string& s) { return Heap(U(s)); }

// Gives an empty string for null, and otherwise stops at the terminator or after n units. Only the
// low byte of a unit is kept.
inline std::string Narrow(const uint16_t* t, size_t n = std::string::npos) {
  std::string out;
  for (size_t k = 0; t != nullptr && k < n && t[k] != 0; ++k) out += static_cast<char>(t[k]);
  return out;
}

struct Part {
  Part(uint32_t t, std::string l, std::string id, std::string d, uint16_t c = kCharsetUtf8, std::string n = "")
      : type(t), location(std::move(l)), contentId(std::move(id)), data(std::move(d)), charset(c), name(std::move(n)) {}
  uint32_t type;
  std::string location;   // empty: none
  std::string contentId;  // with brackets; empty: none
  std::string data;
  uint16_t charset;
  std::string name;  // empty: none
};

class PpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 16 spare bytes leave room to move the start up to a multiple of 16. A base ending in 8,
    // for example, moves up by 8.
    heap_.assign(kMmsClientHeapSize + 16, 0);
    auto base = reinterpret_cast<uintptr_t>(heap_.data());
    ASSERT_EQ(MMS_MemMgr_Initialise(reinterpret_cast<void*>((base + 15) & ~uintptr_t{15}), kMmsClientHeapSize), 1);
    MmsDeviceOps ops;
    ops.DeviceMMSGetClientRect = [](MmsDeviceRect* r) { *r = MmsDeviceRect{0, 18, 127, 109}; };
    ops.DeviceGetMaxFilenameLength = [] { return 16; };
    mms_InstallDeviceOps(ops);
    vm_BindColourNames();
    Mime_Initialize();
    // Fresh counters make object ids and generated names the same in every test, whatever ran
    // before.
    gObjIdCounter = kObjIdFirst;
    gnContIdCount = 0;
    gnContLocCount = 0;
    // Taken last, so that blocks held by the set-up itself do not count as leaks.
    baseline_ = MMS_MemMgr_UsedList().blocks;
  }
  void TearDown() override {
    Mime_UnInitialize();
    // Compared after the parse tables are shut down, because the objects of open sessions are
    // still on the heap until then.
    EXPECT_EQ(MMS_MemMgr_UsedList().blocks, baseline_) << "blocks left on the engine heap";
    mms_InstallDeviceOps(MmsDeviceOps{});
  }

  // A parse session holding the parts in order; returns its id.
  uint16_t Session(const std::vector<Part>& parts) {
    uint16_t session = 0;
    EXPECT_EQ(Mime_TakeSessionRow(&session), 0u);
    for (const Part& p : parts) {
      ObjInfoTable* o = nullptr;
      EXPECT_EQ(CreateObjInfoTable(&o), 0u);
      o->contentType.objectType = p.type;
      o->contentType.charset = p.charset;
      if (!p.location.empty()) o->contentLocation = Heap(p.location);
      if (!p.name.empty()) o->name = Heap(p.name);
      if (!p.contentId.empty()) {
        o->contentId.text = Heap(p.contentId);
        // The length leaves out the terminator that Heap adds.
        o->contentId.length = static_cast<int16_t>(p.contentId.size());
      }
      if (p.type == pp_type::kSmil) o->disposition = kPpInline;
      o->objectId = Mime_NextObjectId();
      // The object keeps pointers into these bytes. A deque does not move its elements on
      // push_back, whereas a growing vector would move short strings and leave the earlier pieces
      // dangling.
      bodies_.push_back(p.data);
      std::string& bytes = bodies_.back();
      ObjDataPtr* piece = nullptr;
      EXPECT_EQ(CreateObjDataPtr(&piece), 0u);
      piece->start = reinterpret_cast<uint8_t*>(bytes.data());
      piece->end = piece->start + bytes.size();
      o->data->next = piece;
      o->size = static_cast<uint32_t>(bytes.size());
      Mime_AppendObject(session, o);
    }
    return session;
  }

  std::vector<uint8_t> heap_;
  std::deque<std::string> bodies_;
  uint32_t baseline_ = 0;
};

// Counts from 0 and returns null when the list has no such slide.
inline SmilSlide* SlideAt(const SmilDoc* d, uint32_t k) {
  LLNode* n = d->slideList;
  while (n != nullptr && k-- > 0) n = GetNextLLNode(n);
  return n == nullptr ? nullptr : static_cast<SmilSlide*>(RetrieveInfoLLNode(n));
}

}  // namespace pp_test

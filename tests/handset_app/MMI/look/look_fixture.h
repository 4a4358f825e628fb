// Test support for the look engine: scripts assembled from text and
// loaded, handlers put in place for a test, and the defences reported.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/din/din3_defense.h"
#include "tools/mccasm/mcc_asm.h"

namespace looktest {

// Assembles and loads the text; fails the test on a refusal.
inline const LkScriptImage* LoadTestScripts(const std::string& text) {
  std::vector<uint8_t> image;
  std::vector<std::string> problems;
  if (!MccAssemble({MccSource{"test.mcc", text}}, &image, &problems)) {
    for (const auto& p : problems) ADD_FAILURE() << p;
    return nullptr;
  }
  std::string error;
  const LkScriptImage* loaded = lk_LoadScriptImage(image.data(), image.size(), &error);
  EXPECT_NE(loaded, nullptr) << error;
  return loaded;
}

inline const MccRecord* FindTestScript(const char* name) {
  const MccRecord* s = lk_FindScript(name);
  EXPECT_NE(s, nullptr) << name;
  return s;
}

// A handler in place of the registered one for the scope of the object.
class HandlerOverride {
 public:
  HandlerOverride(uint8_t opcode, LkMccHandler handler)
      : opcode_(opcode), old_(lk_ReplaceMccHandler(opcode, handler)) {}
  ~HandlerOverride() { lk_ReplaceMccHandler(opcode_, old_); }
  HandlerOverride(const HandlerOverride&) = delete;
  HandlerOverride& operator=(const HandlerOverride&) = delete;

 private:
  uint8_t opcode_;
  LkMccHandler old_;
};

inline std::vector<std::pair<uint8_t, uint32_t>>& Defences() {
  static std::vector<std::pair<uint8_t, uint32_t>> d;
  return d;
}
inline void RecordDefence(uint8_t severity, uint32_t code) { Defences().emplace_back(severity, code); }

// Fresh look state, no images, defences recorded.
class LookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_sink_ = din3_SetSink(RecordDefence);
    Defences().clear();
    lk_UnloadScriptImages();
    lk3_ClearAllEditBuffers();
    gs_look.s_me = LkMeState{};
    lk2_11init_menu_edit_fsm();
  }
  void TearDown() override {
    lk3_ClearAllEditBuffers();
    lk_UnloadScriptImages();
    din3_SetSink(old_sink_);
  }

  const LkScriptImage* Load(const std::string& text) { return LoadTestScripts(text); }
  const MccRecord* Script(const char* name) { return FindTestScript(name); }

  LkMeState& me() { return gs_look.s_me; }

 private:
  Din3Sink old_sink_ = nullptr;
};

}  // namespace looktest

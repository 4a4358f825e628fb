// The call screen's choice tables, generated from data/callscreen by
// tools/gen_callscreen: the header text and the lamp icon of an
// appearance by view, state, sub state and the other calls' code, and
// the background of each look screen id.
#pragma once

#include <cstdint>

// The view a row belongs to.
enum : int8_t { kDvrxViewCa = 0, kDvrxViewFb = 1, kDvrxViewUnnamed = 2 };

struct DvrxChoiceRow {
  int8_t view;
  int8_t state;     // -1: any state
  uint8_t subs;     // bit U: the sub states matched
  uint8_t others;   // bit C + 1: the other-call codes -1..3 matched
  int8_t bridged;   // label flag bit 4: -1 either, 0 clear, 1 set
  uint16_t value;   // UI text id or icon id
  uint16_t image;   // display image drawn in the icon's place, 0 none
};

extern const DvrxChoiceRow kDvrxHeaderTexts[];
extern const int kDvrxHeaderTextRows;
extern const DvrxChoiceRow kDvrxLampIcons[];
extern const int kDvrxLampIconRows;

// Backgrounds by look screen id 0..53.
enum : uint8_t { kDvrxBgNone = 0, kDvrxBgStartup = 1, kDvrxBgList = 2, kDvrxBgListIcon = 3 };
inline constexpr int kDvrxScreenIds = 54;
extern const uint8_t kDvrxScreenBackground[kDvrxScreenIds];

// MAT's fixed notices: the actions that only show lines that say what the
// feature needs (generated from data/eng/tat_notices.tsv).
#pragma once

#include <cstdint>

struct TatNotice {
  uint16_t action;
  bool once;  // sent as a screen that never repeats
  uint8_t count;
  const char* lines[7];
};
extern const TatNotice tat_Notices[];
extern const int tat_NoticeCount;

#include "handset_app/browser/net/devmgmt/mmc_tables.h"

#include <cstring>

#include "handset_app/browser/net/devmgmt/mmc_code_pages.h"

const MmcToken* const mmcTags_mapping0 = kmmcTags_mapping0;
const MmcToken* const mmcAttrs_mapping0 = kmmcAttrs_mapping0;
const MmcToken* const mmcAttrs_mapping1 = kmmcAttrs_mapping1;
const MmcToken* const mmcAttrs_mapping2 = kmmcAttrs_mapping2;

namespace {
struct Page {
  const MmcToken* rows;
  uint32_t count;
};
constexpr Page kAttrPages[] = {{kmmcAttrs_mapping0, kmmcAttrs_mapping0Count},
                               {kmmcAttrs_mapping1, kmmcAttrs_mapping1Count},
                               {kmmcAttrs_mapping2, kmmcAttrs_mapping2Count}};
}  // namespace

const char* MmcAttrText(uint8_t page, uint8_t token) {
  if (page >= 3) return nullptr;
  for (uint32_t i = 0; i < kAttrPages[page].count; ++i)
    if (kAttrPages[page].rows[i].token >> 24 == token) return kAttrPages[page].rows[i].text;
  return nullptr;
}

int MmcAttrFind(const char* text, uint8_t* page, uint8_t* token) {
  for (uint8_t p = 0; p < 3; ++p)
    for (uint32_t i = 0; i < kAttrPages[p].count; ++i)
      if ((kAttrPages[p].rows[i].token >> 24) < 0x80 && std::strcmp(kAttrPages[p].rows[i].text, text) == 0) {
        *page = p;
        *token = static_cast<uint8_t>(kAttrPages[p].rows[i].token >> 24);
        return 1;
      }
  return 0;
}

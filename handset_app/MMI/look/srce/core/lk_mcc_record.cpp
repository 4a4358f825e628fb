// Records as image bytes and the module column names.
#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"

const char* const kLkModuleColumnNames[kLkModuleColumnCount] = {
    "cal", "net", "sec", "ss", "acc", "dir", "pap", "empty7", "sms", "ed",
    "set", "aoc", "wap", nullptr, "srg", "org", "stk", "game", nullptr, "mms",
};

void MccDecodeRecord(const uint8_t* b, MccRecord* r) {
  r->v_ctrl_code = b[0];
  r->v_attrib1 = b[1];
  r->v_attrib2 = LkGetBe16(b + 2);
  r->v_attrib3 = LkGetBe16(b + 4);
  r->v_attrib4 = LkGetBe16(b + 6);
  r->p_link = LkGetBe32(b + 8);
  r->v_attrib5 = LkGetBe16(b + 12);
  r->v_reserved = LkGetBe16(b + 14);
}

void MccEncodeRecord(const MccRecord& r, uint8_t* b) {
  b[0] = r.v_ctrl_code;
  b[1] = r.v_attrib1;
  LkPutBe16(b + 2, r.v_attrib2);
  LkPutBe16(b + 4, r.v_attrib3);
  LkPutBe16(b + 6, r.v_attrib4);
  LkPutBe32(b + 8, r.p_link);
  LkPutBe16(b + 12, r.v_attrib5);
  LkPutBe16(b + 14, 0);
}

// Script images: the assembler's output read back field by field, the
// loader's refusals of damaged images and the assembler's refusals.
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/scripts/lk_scripts.h"
#include "handset_app/uitexts/lk_texts.h"
#include "tests/handset_app/MMI/look/look_fixture.h"

namespace looktest {
namespace {

// Script sources go through MccAssemble into a byte image, and the tests then read that image as
// raw bytes, load it with lk_LoadScriptImage or hand the loaded image to MccValidate. Refusals are
// checked at three stages: the assembler names a source line, the loader gives one reason for a
// damaged image, and the validator names a script and record in an image that did load. Bad images
// are made by changing bytes of a good one, so the offsets used here must follow the image layout.
// The last test looks into the built-in scripts instead.
std::vector<uint8_t> Assemble(const std::string& text) {
  std::vector<uint8_t> image;
  std::vector<std::string> problems;
  EXPECT_TRUE(MccAssemble({MccSource{"t.mcc", text}}, &image, &problems));
  for (const auto& p : problems) ADD_FAILURE() << p;
  return image;
}

using ScriptImageTest = LookTest;

// Links to records are indexes into the whole image, not into the script. The tracking record put
// in front of mcc_a is record 0, so top is record 1, MCC_EXIT is record 3 and the only record of
// mcc_b, which has notrack, is record 4.
TEST_F(ScriptImageTest, RecordsAreBigEndianAndLinksAreIndexes) {
  const auto image = Assemble(
      "script mcc_a\n"
      "top: MCC_BSRP att1=net att2=0x1234 att3=-15 att4=lo(MMI_AUTO_ANSWER_TIMEOUT) att5=7 link=top\n"
      "     MCC_TIMER att1=timer(MMI_AUTO_ANSWER_TIMEOUT) att3=hi(MMI_AUTO_ANSWER_TIMEOUT) link=mcc_b\n"
      "     MCC_EXIT\n"
      "script mcc_b notrack\n  MCC_RETURN\n");
  // Record 1 (after the tracking record) as bytes.
  const uint8_t* r1 = image.data() + kMccImageHeaderSize + 2 * kMccImageScriptEntrySize + 16;
  // The bytes in order are opcode 0x11, att1, then att2, att3 and att4 with the high byte first,
  // the 32-bit link, att5 and two zero bytes. The -15 of att3 is stored as 0xFFF1, and link=top
  // becomes 1, this record's own index.
  const uint8_t want[16] = {0x11, 0x01, 0x12, 0x34, 0xFF, 0xF1, 0x36, 0x04,
                            0x00, 0x00, 0x00, 0x01, 0x00, 0x07, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(r1, want, 16), 0);

  const LkScriptImage* loaded = lk_LoadScriptImage(image.data(), image.size(), nullptr);
  ASSERT_NE(loaded, nullptr);
  const MccRecord* a = lk_FindScript("mcc_a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0].v_ctrl_code, MCC_TRACKING_MCC);
  // The link of a tracking record is text, here the script's name, while the links of the records
  // below lead to other records.
  EXPECT_STREQ(lk_LinkText(&a[0]), "mcc_a");
  EXPECT_EQ(a[1].v_attrib1, LK_MOD_NET);
  EXPECT_EQ(a[1].v_attrib2, 0x1234);
  EXPECT_EQ(a[1].v_attrib3, 0xFFF1);
  EXPECT_EQ(lk_LinkRecord(&a[1]), &a[1]);
  // timer() gives 4, the low byte of the 0x3604 that lo() gave for the same name; hi() gives the
  // upper part, 0x1B.
  EXPECT_EQ(a[2].v_attrib1, 0x04);
  EXPECT_EQ(a[2].v_attrib3, 0x1B);
  EXPECT_EQ(lk_LinkRecord(&a[2]), lk_FindScript("mcc_b"));
  // A record written without link= has no target, so the lookup gives null and not record 0.
  EXPECT_EQ(lk_LinkRecord(&a[3]), nullptr);
  // Any record of a script leads back to its script entry. The count of 4 includes the tracking
  // record.
  EXPECT_EQ(lk_ScriptOf(&a[3])->count, 4u);
  EXPECT_STREQ(lk_ScriptOf(lk_FindScript("mcc_b"))->name, "mcc_b");
  EXPECT_EQ(lk_FindScript("mcc_c"), nullptr);
}

// One change to a good image and the exact reason the loader must give. With offset SIZE_MAX the
// value is not used.
struct Damage {
  const char* what;
  size_t offset;  // byte changed (SIZE_MAX: cut the last byte)
  uint8_t value;
  const char* reason;
};

TEST_F(ScriptImageTest, DamagedImagesAreRefused) {
  // This image has two records, tracking as 0 and MCC_TRANSF as 1. A record count of 3 therefore
  // disagrees with the size, a link to 2 is just past the end, and a script of 3 records does not
  // fit.
  const auto good = Assemble("script mcc_a\n x: MCC_TRANSF link=x\n");
  // The records start after the header and one script entry. A record's link is at byte 8 of its
  // 16, so +11 is the link's low byte, and +16+11 is that of record 1.
  const size_t records = kMccImageHeaderSize + kMccImageScriptEntrySize;
  const Damage cases[] = {
      {"magic", 0, 'X', "not a script image"},
      {"version", 5, 2, "unknown image version"},
      {"record count", 11, 3, "image size does not match its tables"},
      {"short", SIZE_MAX, 0, "image size does not match its tables"},
      {"opcode", records, 231, "record 0: opcode above 230"},
      {"record link", records + 16 + 11, 2, "record 1: link past the last record"},
      {"text link", records + 11, 0x40, "record 0: text link outside the string table"},
      {"script records", kMccImageHeaderSize + 11, 3, "script 0: records outside the image"},
      {"script name", kMccImageHeaderSize + 3, 9, "script 0: bad name"},
  };
  for (const Damage& d : cases) {
    // Each case starts from a fresh copy, so one change alone is behind the reason reported.
    std::vector<uint8_t> bad = good;
    if (d.offset == SIZE_MAX) {
      bad.pop_back();
    } else {
      bad[d.offset] = d.value;
    }
    std::string error;
    EXPECT_EQ(lk_LoadScriptImage(bad.data(), bad.size(), &error), nullptr) << d.what;
    EXPECT_EQ(error, d.reason) << d.what;
  }
  // Two scripts that share a record.
  {
    // With notrack each script has exactly one record: a has record 0 and b has record 1.
    const auto two = Assemble("script a notrack\n MCC_EXIT\nscript b notrack\n MCC_EXIT\n");
    std::vector<uint8_t> bad = two;
    // Two records for script a still fit in the image of two, so the range check passes and the
    // overlap on record 1 is what gets refused.
    LkPutBe32(bad.data() + kMccImageHeaderSize + 8, 2);  // script a: two records
    std::string error;
    EXPECT_EQ(lk_LoadScriptImage(bad.data(), bad.size(), &error), nullptr);
    EXPECT_EQ(error, "scripts overlap");
  }
  // The name's NUL is part of the string table.
  std::vector<uint8_t> bad = good;
  bad.back() = 'x';
  EXPECT_EQ(lk_LoadScriptImage(bad.data(), bad.size(), nullptr), nullptr);
  // The unchanged image still loads after the refusals, which shows that they came from the
  // changes. Both calls here also pass null for the reason.
  EXPECT_NE(lk_LoadScriptImage(good.data(), good.size(), nullptr), nullptr);
}

// A source and the first problem expected for it; an empty problem means that the source must
// assemble.
struct Refusal {
  const char* source;
  const char* problem;
};

// Problems carry the source name and the line at fault. A repeated label or script is reported
// where it is repeated, and a script without records at its own script line.
TEST_F(ScriptImageTest, TheAssemblerRefusesBadSources) {
  const Refusal cases[] = {
      {"MCC_EXIT\n", "t.mcc:1: record outside a script"},
      {"script s\n MCC_NOPE\n", "t.mcc:2: unknown opcode: MCC_NOPE"},
      {"script s\n MCC_BSRP att1=256\n", "t.mcc:2: att1 out of range: 256"},
      {"script s\n MCC_BSRP att2=65536\n", "t.mcc:2: att2 out of range: 65536"},
      {"script s\n MCC_BSRP att2=-32769\n", "t.mcc:2: att2 out of range: -32769"},
      {"script s\n MCC_BSRP att3=MMI_AUTO_ANSWER_TIMEOUT\n", "t.mcc:2: att3 out of range: MMI_AUTO_ANSWER_TIMEOUT"},
      {"script s\n MCC_BSRP att1=nosuch\n", "t.mcc:2: unknown name: nosuch"},
      {"script s\n MCC_TIMER att1=timer(APPI_EDP_KEY_INFO_IND)\n", "t.mcc:2: not an MMI timer: APPI_EDP_KEY_INFO_IND"},
      {"script s\n MCC_BSRP att7=1\n", "t.mcc:2: unknown field: att7"},
      {"script s\n MCC_BSRP 1\n", "t.mcc:2: expected FIELD=VALUE: 1"},
      {"script s\n MCC_CALL link=mcc_missing\n", "t.mcc:2: call to missing script or label: mcc_missing"},
      {"script s\n x: MCC_EXIT\n x: MCC_EXIT\n", "t.mcc:3: label defined twice: x"},
      {"script s\n MCC_EXIT\n end:\n MCC_TRANSF link=end\n", ""},
      {"script s\n MCC_TRANSF link=end\n end:\n", "t.mcc:2: label past the last record: end"},
      {"script s\n MCC_EXIT\nscript s\n MCC_EXIT\n", "t.mcc:3: script defined twice: s"},
      {"script s notrack\nscript t\n MCC_EXIT\n", "t.mcc:1: script without records: s"},
      {"script s\n MCC_TRACKING_MCC link=\"open\n", "t.mcc:2: unterminated text"},
  };
  for (const Refusal& c : cases) {
    std::vector<uint8_t> image;
    std::vector<std::string> problems;
    const bool ok = MccAssemble({MccSource{"t.mcc", c.source}}, &image, &problems);
    if (c.problem[0] == '\0') {
      EXPECT_TRUE(ok) << c.source;
      continue;
    }
    EXPECT_FALSE(ok) << c.source;
    ASSERT_FALSE(problems.empty()) << c.source;
    // Only the first problem is compared; a source may give more.
    EXPECT_EQ(problems[0], c.problem) << c.source;
  }
}

// Gives an opcode a non-null handler, which is what counts as built in the validator test below.
uint8_t Dummy(LkMeState*) { return MCC_TAKEN; }

// A source whose image must load but may fail validation. The patch sets a link in the assembled
// bytes, after the assembler has done its own checks.
struct Invalid {
  const char* source;
  size_t patch_record;  // SIZE_MAX: none; else the record whose link is set
  // An index into the whole image, or kMccNoLink to take the link away.
  uint32_t patch_link;
  const char* problem;  // "" when the image passes
};

TEST_F(ScriptImageTest, TheValidatorsRefusalsAsATable) {
  // Built for the test: these opcodes; MCC_GAME is not built.
  HandlerOverride built[] = {
      {MCC_TRACKING_MCC, Dummy}, {MCC_EXIT, Dummy},   {MCC_CALL, Dummy},
      {MCC_TRANSF, Dummy},       {MCC_BSRP, Dummy},   {MCC_IF, Dummy},
      {MCC_USER_EVENT, Dummy},   {MCC_RETURN, Dummy}, {MCC_USER_EVENT_START, Dummy},
  };
  // A null handler makes MCC_GAME an opcode that is not built. Like the overrides above, it has to
  // stay in place until the last row is validated.
  HandlerOverride game{MCC_GAME, nullptr};
  // In the row patched to link 4, s has records 0 and 1 and t has 2 to 4. The link is in range for
  // the loader, yet it lands in the middle of t, so the validator refuses it. MCC_CALL link=t
  // passes because it leads to the start of t.
  const Invalid cases[] = {
      {"script s\n MCC_EXIT\n", SIZE_MAX, 0, ""},
      {"script s\n MCC_GAME\n MCC_EXIT\n", SIZE_MAX, 0, "s[1] MCC_GAME: opcode not built"},
      {"script s\n MCC_BSRP att1=13\n MCC_EXIT\n", SIZE_MAX, 0, "s[1] MCC_BSRP: module column out of range: 13"},
      {"script s\n MCC_IF att1=18\n MCC_EXIT\n", SIZE_MAX, 0, "s[1] MCC_IF: module column out of range: 18"},
      {"script s\n MCC_BSRP att1=20\n MCC_EXIT\n", SIZE_MAX, 0, "s[1] MCC_BSRP: module column out of range: 20"},
      {"script s\n MCC_BSRP att1=mms\n MCC_EXIT\n", SIZE_MAX, 0, ""},
      {"script s\n MCC_CALL\n MCC_EXIT\n", SIZE_MAX, 0, "s[1] MCC_CALL: link must be set"},
      {"script s\n MCC_TRANSF link=\"x\"\n", SIZE_MAX, 0, "s[1] MCC_TRANSF: link must be set"},
      {"script s\n MCC_EXIT\nscript t\n MCC_EXIT\n MCC_EXIT\n", 1, 4, "s[1] MCC_EXIT: link outside the script"},
      {"script s\n MCC_CALL link=t\n MCC_EXIT\nscript t\n MCC_RETURN\n", SIZE_MAX, 0, ""},
      {"script s\n MCC_USER_EVENT\n MCC_EXIT\n", SIZE_MAX, 0,
       "s[1] MCC_USER_EVENT: no MCC_USER_EVENT_START before it in the script"},
      {"script s\n MCC_USER_EVENT_START\n MCC_USER_EVENT\n MCC_EXIT\n", SIZE_MAX, 0, ""},
      {"script s\n MCC_BSRP att1=net\n", SIZE_MAX, 0, "s: runs past its last record"},
      {"script s notrack\n MCC_EXIT\n", SIZE_MAX, 0, ""},
      {"script s\n MCC_EXIT\n", 0, kMccNoLink, "s[0] MCC_TRACKING_MCC: name missing"},
  };
  for (const Invalid& c : cases) {
    // Every row defines a script named s, so the image of the row before is unloaded first.
    lk_UnloadScriptImages();
    std::vector<uint8_t> image = Assemble(c.source);
    if (c.patch_record != SIZE_MAX) {
      // Bytes 6 and 7 of the header hold the number of scripts, which sets where the records
      // begin: after the header and one entry per script.
      uint8_t* records = image.data() + kMccImageHeaderSize + LkGetBe16(image.data() + 6) * kMccImageScriptEntrySize;
      LkPutBe32(records + c.patch_record * kMccImageRecordSize + 8, c.patch_link);
    }
    const LkScriptImage* loaded = lk_LoadScriptImage(image.data(), image.size(), nullptr);
    // Loading must succeed even for the bad rows, as otherwise the validator would not be what
    // refuses them.
    ASSERT_NE(loaded, nullptr) << c.source;
    std::vector<std::string> problems;
    const bool ok = MccValidate(*loaded, &problems);
    if (c.problem[0] == '\0') {
      EXPECT_TRUE(ok) << c.source << (problems.empty() ? "" : problems[0]);
    } else {
      EXPECT_FALSE(ok) << c.source;
      ASSERT_FALSE(problems.empty()) << c.source;
      EXPECT_EQ(problems[0], c.problem) << c.source;
    }
  }
}

// The placeholder scripts report "Not available" (3196), not "Not allowed".
TEST_F(ScriptImageTest, ThePlaceholderScreensReportNotAvailable) {
  ASSERT_TRUE(lk_LoadBuiltInScripts());
  for (const char* name : {"mcc_sms_cb_view", "mcc_sec_privacy_enter_pw_from_mms_idle", "mcc_ed_dial_prep"}) {
    const MccRecord* s = lk_FindScript(name);
    ASSERT_NE(s, nullptr) << name;
    const MccRecord* report = nullptr;
    // The loop takes the first MCC_REPORT record and stays within the script's own count, since
    // the records of other scripts may follow it.
    for (size_t i = 0; i < lk_ScriptOf(s)->count && report == nullptr; ++i) {
      if (s[i].v_ctrl_code == MCC_REPORT) report = &s[i];
    }
    ASSERT_NE(report, nullptr) << name;
    // The text id of a report is in attribute 4.
    EXPECT_STREQ(lk_get_text(report->v_attrib4), "Not available") << name;
  }
}

}  // namespace
}  // namespace looktest

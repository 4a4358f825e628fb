// The generated tables give the figures the codec would work out itself:
// every SEQUENCE its optional fields, every permitted alphabet its count,
// and each one checks.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h245.h"
#include "libmerrow/h323/h225ext.h"
#include "platform/asn1/per.h"

namespace {

using plat::asn1::CheckTable;
using plat::asn1::ControlTable;
using plat::asn1::Kind;
using plat::asn1::Type;

struct Walk {
  std::set<const Type*> seen;
  int sequences = 0;
  int alphabets = 0;

  void Visit(const Type* t) {
    if (!t || !seen.insert(t).second) return;
    EXPECT_EQ(CheckTable(*t), plat::asn1::kOk) << t->name;
    if (t->kind == Kind::Sequence) {
      ++sequences;
      EXPECT_NE(t->optionalFigure, 0) << t->name;
    }
    if (t->alphabet) {
      ++alphabets;
      EXPECT_NE(t->alphabetCount, 0) << t->name;
    }
    for (uint16_t i = 0; i < t->fieldCount; ++i) Visit(t->fields[i].type);
    Visit(t->element);
  }
};

TEST(GeneratedTables, FiguresAreGivenAndCheck) {
  for (const ControlTable* table : {&em_h225, &em_h245, &h225ext}) {
    Walk w;
    for (uint32_t i = 1; i < table->pduCount; ++i) w.Visit(table->pdus[i]);
    EXPECT_GT(w.sequences, 0) << table->name;
    if (table != &h225ext) {
      EXPECT_GT(w.alphabets, 0) << table->name;
    }
  }
}

}  // namespace

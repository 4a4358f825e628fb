// Random values of a PDU through both aligned-PER codecs: one value a seed,
// encoded by ours and by Erlang's asn1 (from the value written as an Erlang
// term), the octets compared, and each side's octets decoded by the other
// (Erlang to the very term, ours to the very value) and encoded again; and
// random values that Erlang draws, through ours and back to its octets.
// Needs per_referee.beam, per_values.beam and the compiled modules in the
// Erlang folder.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/asn1/per.h"
#include "platform/asn1/text/text.h"
#include "tests/support/asn1_random.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"

namespace handset_testing {

inline std::string PerHex(const std::vector<uint8_t>& b) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t c : b) {
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}

inline bool PerUnhex(const std::string& s, std::vector<uint8_t>* out) {
  out->clear();
  if (s.size() % 2) return false;
  for (size_t i = 0; i < s.size(); i += 2) {
    try {
      out->push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
    } catch (...) {
      return false;
    }
  }
  return true;
}

// One value for the referee: what names it in a failure, its text form,
// our encoding and its Erlang term.
struct RefereeValue {
  std::string label;
  std::string text;
  std::vector<uint8_t> ours;
  std::string term;
  // False where Erlang's encoder is known to fail the value: only Erlang's
  // decoding of ours is checked.
  bool erlangEncodes = true;
};

// Erlang encodes each term to our octets and decodes our octets to the very
// term; ours decodes Erlang's octets to the very value; both encode what
// they decoded to the same octets. Each disagreement fails the test.
inline void CheckWithErlang(const plat::asn1::Type& pdu, const std::string& erlangModule,
                            const std::string& erlangDir, const std::vector<RefereeValue>& values) {
  using namespace plat::asn1;
  TempDir dir("per-referee");
  ASSERT_TRUE(dir.ok()) << dir.error();
  const std::string input = dir.path() + "/values";
  {
    std::ofstream out(input);
    for (const RefereeValue& v : values)
      out << pdu.name << ' ' << PerHex(v.ours) << ' ' << v.term << ".\n";
  }
  auto rows = Rows(RunTool(dir.path(), {"erl", "-noshell", "-pa", erlangDir, "-run", "per_referee",
                                        "main", erlangModule, input}),
                   ' ');
  ASSERT_EQ(rows.size(), values.size());
  unsigned failures = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const RefereeValue& d = values[i];
    const std::vector<std::string>& row = rows[i];
    std::string why;
    std::vector<uint8_t> theirs, again;
    if (row.size() < 4 || row[0] != "ok") {
      why = "Erlang failed:";
      for (const std::string& c : row) why += " " + c;
    } else if (!PerUnhex(row[1], &theirs) || !PerUnhex(row[3], &again)) {
      why = "bad hex from Erlang";
    } else if (!d.erlangEncodes) {
      if (row[2] != "same") {
        why += "\n  Erlang decodes ours to another value:";
        for (size_t c = 4; c < row.size(); ++c) why += " " + row[c];
      }
    } else {
      if (theirs != d.ours) why += "\n  octets differ: ours " + PerHex(d.ours) + "\n  Erlang's " + row[1];
      if (row[2] != "same") {
        why += "\n  Erlang decodes ours to another value:";
        for (size_t c = 4; c < row.size(); ++c) why += " " + row[c];
      }
      if (again != d.ours) why += "\n  Erlang encodes what it decoded as " + row[3];
      Arena arena(size_t{64} << 20);
      std::vector<uint64_t> value((pdu.size + 7) / 8 + 1);
      size_t consumed = 0;
      const int rc = Decode(pdu, theirs.data(), theirs.size(), value.data(), &arena, &consumed);
      std::string text;
      std::vector<uint8_t> ours2;
      if (rc != kOk) {
        why += "\n  ours does not decode Erlang's octets: status " + std::to_string(rc);
      } else {
        if (consumed != theirs.size()) why += "\n  ours decodes Erlang's octets with octets left";
        if (FormatValue(pdu, value.data(), &text) != kOk || text != d.text)
          why += "\n  ours decodes Erlang's octets to " + text;
        if (Encode(pdu, value.data(), &ours2) != kOk || ours2 != theirs)
          why += "\n  ours encodes what it decoded as " + PerHex(ours2);
      }
    }
    if (!why.empty() && ++failures <= 5)
      ADD_FAILURE() << pdu.name << " " << d.label << ": " << why << "\n  value " << d.text;
  }
  EXPECT_EQ(failures, 0u) << "values on which the codecs disagree, of " << values.size();
}

// How values are drawn: components left out, and the chance of strings long
// enough to be fragmented.
struct DrawOptions {
  std::vector<std::string> leave;
  unsigned fragments = 0;
};

// Values drawn with the seeds first..first+count-1, one each, encoded by
// ours and checked with Erlang.
inline void CheckRandomValues(const plat::asn1::Type& pdu, const std::string& erlangModule,
                              const std::string& erlangDir, uint64_t first, unsigned count,
                              const DrawOptions& options = {}) {
  using namespace plat::asn1;
  std::map<std::string, const Type*> types;
  asn1_random::CollectTypes(pdu, &types);
  std::vector<RefereeValue> values;
  for (uint64_t seed = first; seed < first + count; ++seed) {
    Arena arena(size_t{64} << 20);
    void* value = arena.Alloc(pdu.size);
    ASSERT_NE(value, nullptr);
    asn1_random::Generator gen(seed, &arena, types);
    for (const std::string& c : options.leave) gen.Leave(c);
    gen.Fragments(options.fragments);
    RefereeValue v{"seed " + std::to_string(seed), {}, {}, {}};
    ASSERT_TRUE(gen.Fill(pdu, value)) << v.label;
    ASSERT_EQ(FormatValue(pdu, value, &v.text), kOk) << v.label;
    ASSERT_EQ(Encode(pdu, value, &v.ours), kOk) << v.label << ": " << v.text;
    ASSERT_TRUE(asn1_random::ErlangTerm(pdu, value, pdu.name, gen.OpenValues(), &v.term)) << v.label;
    values.push_back(std::move(v));
  }
  CheckWithErlang(pdu, erlangModule, erlangDir, values);
}

// Random values that Erlang's asn1 draws itself (asn1ct:value/2, through
// per_values.beam in the Erlang folder): values 1 to count of the seed, each
// encoded by Erlang, decoded by ours to its last octet and encoded again to
// the very octets. Skipped: a value that Erlang cannot take through its own
// codec (at most a tenth of them), one too large to draw, and one nested
// past the decoder's bound, which ours must refuse as too deep and nothing
// else. At least half of the values are checked.
inline void CheckErlangDrawnValues(const plat::asn1::Type& pdu, const std::string& erlangModule,
                                   const std::string& erlangDir, uint64_t seed, unsigned count) {
  using namespace plat::asn1;
  TempDir dir("per-values");
  ASSERT_TRUE(dir.ok()) << dir.error();
  const std::string output = dir.path() + "/values";
  RunTool(dir.path(), {"erl", "-noshell", "-pa", erlangDir, "-run", "per_values", "main",
                       erlangModule, pdu.name, std::to_string(seed), std::to_string(count), output});
  std::ifstream in(output);
  ASSERT_TRUE(in) << "per_values wrote no values";
  unsigned index = 0, skipped = 0, large = 0, deep = 0, failures = 0;
  for (std::string line; std::getline(in, line);) {
    ++index;
    const std::string label = pdu.name + std::string(" value ") + std::to_string(index) +
                              " of seed " + std::to_string(seed);
    if (line.rfind("skip ", 0) == 0) {
      ++skipped;
      continue;
    }
    if (line == "large") {
      ++large;
      continue;
    }
    // "ok Depth Hex"
    const size_t space = line.find(' ', 3);
    std::vector<uint8_t> theirs, ours;
    ASSERT_TRUE(line.rfind("ok ", 0) == 0 && space != std::string::npos &&
                PerUnhex(line.substr(space + 1), &theirs))
        << label;
    const int depth = std::stoi(line.substr(3, space - 3));
    std::string why;
    Arena arena(size_t{1} << 30);
    std::vector<uint64_t> value((pdu.size + 7) / 8 + 1);
    size_t consumed = 0;
    std::string text;
    const int rc = Decode(pdu, theirs.data(), theirs.size(), value.data(), &arena, &consumed);
    if (depth > kMaxDepth) {
      ++deep;
      if (rc != kOk && rc != kTooDeep)
        why = "ours refuses a value nested " + std::to_string(depth) + " deep with status " +
              std::to_string(rc);
    } else if (rc != kOk) {
      why = "ours does not decode Erlang's octets: status " + std::to_string(rc);
    } else if (consumed != theirs.size()) {
      why = "ours decodes Erlang's octets with " + std::to_string(theirs.size() - consumed) +
            " octets left";
    } else if (FormatValue(pdu, value.data(), &text) != kOk) {
      why = "ours does not print what it decoded";
    } else if (const int erc = Encode(pdu, value.data(), &ours); erc != kOk) {
      why = "ours does not encode what it decoded: status " + std::to_string(erc);
    } else if (ours != theirs) {
      size_t at = 0;
      while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
      why = "ours encodes what it decoded to other octets, from octet " + std::to_string(at) +
            " of " + std::to_string(theirs.size());
    }
    if (!why.empty() && ++failures <= 5) {
      const std::string hex = line.substr(space + 1, 400);
      ADD_FAILURE() << label << " (nested " << depth << " deep): " << why << "\n  Erlang's octets "
                    << hex << (line.size() > space + 401 ? "..." : "");
    }
  }
  EXPECT_EQ(index, count) << "values from per_values";
  EXPECT_LE(skipped * 10, count) << "values that Erlang cannot take through its own codec";
  EXPECT_GE((index - skipped - large - deep) * 2, count) << "values checked";
  EXPECT_EQ(failures, 0u) << "values that ours does not take back to Erlang's octets, of " << count;
}

}  // namespace handset_testing

/*
 * Replays start tags, end tags and content into MarkupRepair and checks which closing or opening
 * operations it asks of its sink. Recorder is that sink: it writes each request to a log and
 * reports starts and ends back to the repair, so the state moves on as it would under the
 * compiler. Replay compares the log after every step, and the last test reads the state directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "handset_app/browser/markup/tables/markup_repair.h"

namespace {

// Records the compiler operations the repair asks for and, as the
// compiler does, passes its own starts and ends back to the repair state.
class Recorder : public MarkupRepairSink {
 public:
  // Holds a reference, so the repair must be declared before the recorder and outlive it.
  explicit Recorder(MarkupRepair& repair) : repair_(repair) {}
  void StagEnd() override { log += "S "; }
  // Logged before it is passed back, so anything the repair asks for in response appears after it
  // in the log.
  void EndByToken(uint8_t token) override {
    char text[8];
    std::snprintf(text, sizeof text, "</%02X ", token);
    log += text;
    repair_.EndToken(token, *this);
  }
  void EndByName(const char* name) override {
    log += std::string("</") + name + " ";
    repair_.EndName(name, *this);
  }
  void StartByName(const char* name) override {
    log += std::string("<") + name + " ";
    repair_.StartName(name, *this);
  }
  // Empties the log, so that a step sees only its own operations.
  std::string Take() {
    std::string out = log;
    log.clear();
    return out;
  }
  std::string log;

 private:
  MarkupRepair& repair_;
};

// Steps use either the token or the name, depending on kind; the expected log is empty when the
// repair has nothing to add.
struct Step {
  char kind;  // 't' start token, 'n' start name, 'T' end token, 'N' end name, 'e' content, '/' empty end
  int token;
  const char* name;
  const char* expected;
};

void Replay(const char* label, std::initializer_list<Step> steps) {
  MarkupRepair repair;
  Recorder sink(repair);
  uint16_t position = 0;
  int index = 0;
  for (const Step& s : steps) {
    switch (s.kind) {
      case 't': repair.StartToken(static_cast<uint8_t>(s.token), ++position, sink); break;
      // A start by name passes no position but still advances the count, so a later token start
      // gets its place among all the starts.
      case 'n': ++position; repair.StartName(s.name, sink); break;
      case 'T': repair.EndToken(static_cast<uint8_t>(s.token), sink); break;
      case 'N': repair.EndName(s.name, sink); break;
      case 'e': repair.ClosePendingEmpties(sink); break;
      case '/': repair.EmptyTagEnd(); break;
    }
    EXPECT_EQ(sink.Take(), s.expected) << label << " step " << index;
    ++index;
  }
}

TEST(MarkupRepair, ImpliedCloses) {
  // In the log S ends a start tag still being written and </1A closes that element, so the second
  // item first closes the one before it.
  Replay("two list items", {{'n', 0, "ul", ""}, {'t', 0x1A, nullptr, ""}, {'t', 0x1A, nullptr, "S </1A "}});
  // An item outside a list gets a ul opened around it; the next item finds that list and only
  // closes its neighbour.
  Replay("stray list item", {{'t', 0x1A, nullptr, "<ul S "}, {'t', 0x1A, nullptr, "S </1A "}});
  // Terms and definitions close each other, but the end of the list asks for nothing although a dt
  // is still open.
  Replay("definition list", {{'n', 0, "dl", ""},
                          {'n', 0, "dt", ""},
                          {'n', 0, "dd", "S </dt "},
                          {'n', 0, "dt", "S </dd "},
                          {'N', 0, "dl", ""}});
  // An image waits for its close until content arrives, and the second content step shows that it
  // closes once. In the next case the tag was already ended as empty, so nothing is pending.
  Replay("image before text", {{'t', 0x2E, nullptr, ""}, {'e', 0, nullptr, "S </2E "}, {'e', 0, nullptr, ""}});
  Replay("image as empty tag", {{'t', 0x2E, nullptr, ""}, {'/', 0, nullptr, ""}, {'e', 0, nullptr, ""}});
  Replay("link inside item", {{'n', 0, "item", ""},
                           {'t', 0x09, nullptr, ""},
                           {'e', 0, nullptr, ""},
                           {'N', 0, "item", "S </09 "}});
  Replay("title before b", {{'n', 0, "title", ""}, {'t', 0x24, nullptr, "S </title "}});
  Replay("title closes a counted ul", {{'n', 0, "ul", ""}, {'N', 0, "title", "S </ul "}});
  Replay("anchors, options", {{'t', 0x1C, nullptr, ""},
                           {'t', 0x1C, nullptr, "S </1C "},
                           {'t', 0x35, nullptr, ""},
                           {'t', 0x35, nullptr, "S </35 "}});
  // The exception among the implied closes: a row is closed without the S that the others have
  // first.
  Replay("rows close without the start-tag end", {{'t', 0x1E, nullptr, ""}, {'t', 0x1E, nullptr, "</1E "}});
  Replay("header cell before a data cell", {{'n', 0, "th", ""}, {'t', 0x1D, nullptr, "S </th "}});
  Replay("data cell before a header cell", {{'t', 0x1D, nullptr, ""}, {'n', 0, "th", "S </1D "}});
  Replay("caption closes the cell", {{'t', 0x1D, nullptr, ""}, {'n', 0, "caption", "S </1D "}});
  Replay("th closed by a td end", {{'n', 0, "th", ""}, {'T', 0x1D, nullptr, "S </th "}});
  // The start of the next element closes the pending empty one, and so does an end tag, even one
  // for an unknown name.
  Replay("empties in order", {{'n', 0, "hr", ""}, {'t', 0x26, nullptr, "S </hr "}, {'n', 0, "param", "S </26 "},
                           {'t', 0x30, nullptr, "S </param "}, {'N', 0, "x", "S </30 "}});
}

TEST(MarkupRepair, TablesAndPositions) {
  MarkupRepair repair;
  Recorder sink(repair);
  repair.StartToken(0x20, 3, sink);
  EXPECT_TRUE(repair.pOpen());
  EXPECT_EQ(repair.pPosition(), 3);
  repair.StartToken(0x1E, 4, sink);
  repair.StartToken(0x1D, 5, sink);
  EXPECT_EQ(repair.tdPosition(), 5);
  // A nested table starts with no open cell; its end makes the outer one current.
  repair.StartToken(0x1F, 6, sink);
  EXPECT_FALSE(repair.tdOpen());
  EXPECT_FALSE(repair.trOpen());
  // Ending the inner table brings back the cell and row that were open around it.
  repair.EndToken(0x1F, sink);
  EXPECT_TRUE(repair.tdOpen());
  EXPECT_TRUE(repair.trOpen());
  repair.EndToken(0x20, sink);
  EXPECT_FALSE(repair.pOpen());
  // None of the steps above may have asked the sink for anything.
  EXPECT_EQ(sink.Take(), "");
  // List counts never go below zero.
  repair.EndName("ol", sink);
  EXPECT_EQ(repair.listCount(), 0);
  repair.StartName("menu", sink);
  EXPECT_EQ(repair.listCount(), 1);
  // The outer cell was never ended, so tdOpen turning false below is the work of Reset.
  repair.Reset();
  EXPECT_EQ(repair.listCount(), 0);
  EXPECT_FALSE(repair.tdOpen());
}

}  // namespace

// The script dialogs' decks compile, and name the dialog service's
// addresses and the variables the binding sets.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "platform/browserkit/wbxml_reader.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

class DialogDecks : public KitHeapTest<1024 * 1024> {
 protected:
  int Compile(const std::string& source, std::string* out) {
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(source.size()), 0);
    std::memcpy(HZN32GetMIDData(mid), source.data(), source.size());
    int code = MarkupCompileText(0, mid);
    out->assign(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid));
    HZN32FreeMID(mid);
    return code;
  }
};

TEST_F(DialogDecks, CompileWithTheirServiceAddresses) {
  struct C {
    int id;
    std::vector<std::string> texts;
  } cases[] = {
      {20499, {"alert", "WMLS:dialog-alert-input", "message"}},
      {20500, {"prompt", "WMLS:dialog-prompt-input+", "response", "default", "message"}},
      {20501, {"confirm", "WMLS:dialog-confirm-input+Y", "WMLS:dialog-confirm-input+N", "ok", "cancel"}},
  };
  for (const C& c : cases) {
    std::ifstream in(std::string(DIALOG_DECK_DIR) + "/" + std::to_string(c.id) + ".wml");
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(source.empty()) << c.id;
    std::string compiled;
    ASSERT_EQ(Compile(source, &compiled), 0) << c.id;
    WbxmlReader reader;
    EXPECT_EQ(reader.Open(reinterpret_cast<const uint8_t*>(compiled.data()), compiled.size()), WbxmlStatus::kOk) << c.id;
    for (const std::string& t : c.texts) EXPECT_NE(compiled.find(t), std::string::npos) << c.id << " " << t;
  }
}

}  // namespace

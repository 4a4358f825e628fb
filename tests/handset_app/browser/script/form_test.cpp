/*
 * Builds request bodies from a deck's go elements and the page's own fields, and checks them with
 * independent readers. Urlencoded and multipart bodies go through a temporary file to a Python
 * script, and the binary WSP form is read back by the platform codec. The fixture loads the deck
 * and installs a character set converter. For multipart bodies, the connection kind reported by
 * the installed neighbours decides between the text and the binary form.
 */
#include "handset_app/browser/script/form.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/util/header_list.h"
#include "platform/msgcodecs/wsp_multipart.h"
#include "tests/handset_app/browser/script/deck_file.h"
#include "tests/handset_app/browser/script/script_fixture.h"

namespace {

class FormBodies : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The current table is copied and one entry replaced, so the other device operations stay as
    // the base fixture left them.
    BrowserDevOps ops = browser_DevOps();
    // The device's set is UTF-8: UTF-8 goes through as it is.
    ops.DevITextConvertFromNative = [](int charset, void*, const char* in, int32_t length, char* out, int32_t* n) {
      // Any other set is refused, which is how ValueEncoding reaches the case where the text is
      // kept.
      if (charset != 106) return 0;
      // A null out only asks for the length, so a caller can size its buffer first and convert in
      // a second call.
      if (out != nullptr) std::memcpy(out, in, static_cast<size_t>(length));
      *n = length;
      return 1;
    };
    browser_InstallDevOps(ops);
    deck = LoadDeck("forms");
    ASSERT_NE(deck, kNoMID);
  }
  void TearDown() override {
    // Some tests install a connection kind; clearing it here keeps it from changing the body
    // format in the next test.
    browser_InstallNeighbours(BrowserNeighbours{});
    ScriptTest::TearDown();
  }
  // The go of the card's anchor whose text starts with `text`.
  uint32_t Go(const char* href) {
    WmlDeck d;
    d.Open(deck);
    // Walks the whole deck with a stack and compares the full href. Children are popped last
    // first, so of two go elements with the same href the later one is returned; 0 means none was
    // found.
    std::vector<WbxmlPos> work{d.Root()};
    while (!work.empty()) {
      WbxmlPos at = work.back();
      work.pop_back();
      std::string value;
      if (d.TagIs(at, "go") && d.Attribute(at, "href", &value) && value == href) return at;
      for (WbxmlPos c : d.Children(at)) work.push_back(c);
    }
    return 0;
  }
  // Uses the block's size rather than a terminator, so zero bytes in a binary body are kept.
  static std::string Bytes(HZN32MID mid) {
    return mid == kNoMID ? "" : std::string(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid));
  }
  // Python's reading of a body.
  static std::string Python(const std::string& body, const char* mode, const std::string& type = "") {
    // mkstemp writes the final name into this array, so it has to be writable.
    char path[] = "/tmp/form_bodyXXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
    close(fd);
    std::string command = std::string(FORM_CHECK_PYTHON) + " " + FORM_CHECK + " " + mode + " " + path;
    // The type contains a semicolon, which the shell would take as the end of the command without
    // the quotes.
    if (!type.empty()) command += " '" + type + "'";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // A failing script makes the test fail and shows what it had printed.
    EXPECT_EQ(pclose(p), 0) << out;
    unlink(path);
    return out;
  }
  HZN32MID deck = kNoMID;
};

TEST_F(FormBodies, UrlencodedPostfieldsAndPageFields) {
  HZN32MID body = kNoMID;
  // Page fields arrive already urlencoded: a%2Bb+c stands for "a+b c", and a field with an empty
  // value is still sent.
  HZN32MID page = MemNewStringMID("q=a%2Bb+c&empty=");
  HZN32MID kinds = MemNewStringMID("nnnnnn");
  ASSERT_EQ(FormBuildBody(deck, Go("http://h/u"), page, kinds, 0, nullptr, 106, &body), 1);
  std::string text = Bytes(body);
  // The raw start is compared as well as the decoded fields, because the decoded result alone
  // would not show how space and plus were written.
  EXPECT_EQ(text.substr(0, 19), "a=x+y&b=1%2B1&c=%C3");
  EXPECT_EQ(Python(text, "urlencoded"),
            "b'a'=b'x y'\nb'b'=b'1+1'\nb'c'=b'\\xc3\\xa9&='\nb'q'=b'a+b c'\nb'empty'=b''\n");
  // The next call overwrites the variable, so this body has to be released first.
  HZN32MemDecUseCount(body);
  // Nothing to send: no body, success.
  ASSERT_EQ(FormBuildBody(deck, CardById(deck, "f"), kNoMID, kNoMID, 0, nullptr, 106, &body), 1);
  EXPECT_EQ(body, kNoMID);
}

TEST_F(FormBodies, ValueEncoding) {
  // Set 1014 puts the low byte first after the mark FF FE, and 1013 the high byte first after FE
  // FF. The letter's own byte needs no escape, but its zero byte becomes %00.
  EXPECT_EQ(FormValueEncode("A", 1014, false, false), "%FF%FEA%00");
  EXPECT_EQ(FormValueEncode("A", 1013, false, false), "%FE%FF%00A");
  // With the last flag set the bytes come out raw. The character U+1F600 becomes the pair D83D
  // DE00, and the explicit length 6 keeps the final zero byte.
  EXPECT_EQ(FormValueEncode("\xF0\x9F\x98\x80", 1015, false, true), std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
  EXPECT_EQ(FormValueEncode("a b+/@%~*", 106, false, false), "a+b%2B%2F%40%25~*");
  // The first flag says the input is already urlencoded, so the plus and %41 are decoded before
  // conversion.
  EXPECT_EQ(FormValueEncode("a+b%41", 106, true, true), "a bA");
  // A set the device cannot convert to keeps the text.
  EXPECT_EQ(FormValueEncode("x y", 4, false, false), "x+y");
}

TEST_F(FormBodies, MultipartOverHttpHas128PostfieldsAndExactBytes) {
  HZN32MID headers = kNoMID, body = kNoMID;
  HZN32MID page = MemNewStringMID("name=J+Doe");
  ASSERT_EQ(FormBuildBody(deck, Go("http://h/m"), page, kNoMID, 1, &headers, 106, &body), 1);
  std::string type;
  ASSERT_TRUE(HeaderListGet(headers, "Content-Type", &type));
  EXPECT_EQ(type, "multipart/form-data; boundary=--RE.Zizizur.Boundary");
  std::string text = Bytes(body);
  // The boundary itself begins with two dashes and the delimiter adds two more, hence four here.
  EXPECT_EQ(text.substr(0, 25), "----RE.Zizizur.Boundary\r\n");
  const std::string tail = "J Doe\r\n----RE.Zizizur.Boundary--";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  std::string expected;
  // The deck's postfields come first and in order, f0 to f127, and the page's field follows as
  // part 129.
  for (int i = 0; i < 128; ++i) expected += "'f" + std::to_string(i) + "'=b'v" + std::to_string(i) + "' text/plain\n";
  expected += "'name'=b'J Doe' text/plain\n";
  EXPECT_EQ(Python(text, "multipart", type), expected);
  HZN32MemDecUseCount(body);
  HeaderListFree(headers);
}

TEST_F(FormBodies, FileFieldsNeedAReadableDataFile) {
  HZN32MID headers = kNoMID, body = kNoMID;
  HZN32MID page = MemNewStringMID("up=file%3A%2F%2F%2Fetc%2Fpasswd");
  // The field index counts the postfield first.
  HZN32MID kinds = MemNewStringMID("nf");
  // The page value decodes to a file address that is not accepted. The whole build fails and
  // leaves no body, instead of sending the form without that field.
  EXPECT_EQ(FormBuildBody(deck, Go("http://h/p"), page, kinds, 1, &headers, 106, &body), 0);
  EXPECT_EQ(body, kNoMID);
  // An empty file field is no error: it is left out and only the postfield is sent.
  HZN32MID empty = MemNewStringMID("up=");
  ASSERT_EQ(FormBuildBody(deck, Go("http://h/p"), empty, kinds, 1, &headers, 106, &body), 1);
  EXPECT_EQ(Python(Bytes(body), "multipart", "multipart/form-data; boundary=--RE.Zizizur.Boundary"),
            "'z'=b'1' text/plain\n");
  HZN32MemDecUseCount(body);
  HeaderListFree(headers);
}

class HeapAllocator : public wsp::Allocator {
 public:
  // The codec takes the memory for an entry's strings from here, and FreeEntry hands it back
  // through Release.
  void* Allocate(uint32_t length) override { return ::operator new(length); }
  void Release(void* block) override { ::operator delete(block); }
};

TEST_F(FormBodies, WspMultipartReadsBackThroughTheCodec) {
  BrowserNeighbours n;
  // Kind 1 selects the binary WSP multipart body, whose content type carries no boundary.
  n.ProxyCurrentConnectionKind = [] { return 1; };
  browser_InstallNeighbours(n);
  HZN32MID headers = kNoMID, body = kNoMID;
  HZN32MID page = MemNewStringMID("name=J+Doe");
  ASSERT_EQ(FormBuildBody(deck, Go("http://h/p"), page, kNoMID, 1, &headers, 106, &body), 1);
  std::string type;
  ASSERT_TRUE(HeaderListGet(headers, "Content-Type", &type));
  EXPECT_EQ(type, "application/vnd.wap.multipart.form-data");
  std::string bytes = Bytes(body);
  // The chunk only points into bytes, so that string must outlive the cursor.
  wsp::Chunk chunk{reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
  wsp::Cursor cursor(&chunk, 1);
  uint32_t count = 0;
  // The count stands before the entries, and the cursor only moves forward, so it has to be read
  // first.
  ASSERT_EQ(wsp::ReadEntryCount(&cursor, &count), wsp::kOk);
  ASSERT_EQ(count, 2u);
  HeapAllocator heap;
  const char* const names[] = {"z", "name"};
  const char* const values[] = {"1", "J Doe"};
  for (int i = 0; i < 2; ++i) {
    wsp::Entry entry{};
    ASSERT_EQ(wsp::ReadEntry(&cursor, heap, &entry), wsp::kOk);
    ASSERT_NE(entry.type.string, nullptr);
    EXPECT_STREQ(entry.type.string, "text/plain");
    ASSERT_NE(entry.type.name, nullptr);
    EXPECT_STREQ(entry.type.name, names[i]);
    EXPECT_EQ(entry.headers.disposition, 128);
    std::string data(entry.data_length, '\0');
    ASSERT_TRUE(entry.data.Copy(reinterpret_cast<uint8_t*>(data.data()), entry.data_length));
    EXPECT_EQ(data, values[i]);
    wsp::FreeEntry(heap, &entry);
  }
  // No bytes may be left over after the two entries.
  EXPECT_TRUE(cursor.AtEnd());
  HZN32MemDecUseCount(body);
  HeaderListFree(headers);
}

TEST_F(FormBodies, UnprovisionedProxyPostsAsMultipartFormData) {
  BrowserNeighbours n;
  n.ProxyCurrentConnectionKind = [] { return 0; };
  browser_InstallNeighbours(n);
  HZN32MID headers = kNoMID, body = kNoMID;
  ASSERT_EQ(FormBuildBody(deck, Go("http://h/p"), kNoMID, kNoMID, 1, &headers, 106, &body), 1);
  std::string type;
  ASSERT_TRUE(HeaderListGet(headers, "Content-Type", &type));
  EXPECT_EQ(type, "multipart/form-data; boundary=--RE.Zizizur.Boundary");
  // The fallback to the text form is also reported in the log.
  EXPECT_NE(rec.log.find("posting with unprovisioned proxy"), std::string::npos) << rec.log;
  HZN32MemDecUseCount(body);
  HeaderListFree(headers);
}

}  // namespace

// "file:" addresses of the browser's data folder: which paths are served
// and which are refused, links included, on a root folder of the test's.
#include "handset_app/browser/core/base/local_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace {

TEST(LocalFiles, AddressesBelowTheDataFolderOnly) {
  struct Case {
    const char* url;
    const char* relative;  // null: refused
  };
  // The accepted rows show that the scheme ignores case, that "localhost" may stand as host, that
  // the query and fragment are cut off and that %20 is decoded. Dot segments are refused even when
  // written as %2e%2e, and even a harmless "./" is. "browserx" shows that the folder name must end
  // at a slash, and the last "a%2" that an incomplete escape is refused.
  const Case cases[] = {
      {"file:///data/wap/browser/deck.wml", "deck.wml"},
      {"FILE:/data/wap/browser/img/a.gif?x=1#top", "img/a.gif"},
      {"file://localhost/data/wap/browser/a%20b.png", "a b.png"},
      {"file:///data/wap/browser/../records.dat", nullptr},
      {"file:///data/wap/browser/img/../../eep/x.wml", nullptr},
      {"file:///data/wap/browser/%2e%2e/x.wml", nullptr},
      {"file:///data/wap/browser/./x.wml", nullptr},
      {"file:///data/wap/browser//etc/passwd", nullptr},
      {"file:///data/wap/browser/", nullptr},
      {"file:///data/wap/browserx/a.wml", nullptr},
      {"file:///etc/passwd", nullptr},
      {"file://otherhost/data/wap/browser/a.wml", nullptr},
      {"file:///data/wap/browser/a%00.wml", nullptr},
      {"file:///data/wap/browser/a%2", nullptr},
      {"http://h/data/wap/browser/a.wml", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string relative;
    EXPECT_EQ(LocalFilePath(c.url, &relative), c.relative != nullptr);
    if (c.relative != nullptr) {
      EXPECT_EQ(relative, c.relative);
    }
  }
  // The type comes from the extension alone, whatever its case. A name without a dot has no
  // extension, so "wml" gives null.
  EXPECT_STREQ(LocalFileMimeType("a/b.WBMP"), "image/vnd.wap.wbmp");
  EXPECT_STREQ(LocalFileMimeType("deck.wml"), "text/vnd.wap.wml");
  EXPECT_EQ(LocalFileMimeType("records.dat"), nullptr);
  EXPECT_EQ(LocalFileMimeType("wml"), nullptr);
}

TEST(LocalFiles, LinksAndOtherFilesAreRefused) {
  handset_testing::TempRoot root("local-files");
  ASSERT_TRUE(root.ok());
  std::string err;
  ASSERT_TRUE(plat::fs::MakeFolders("/data/wap/browser/img", 0755, &err)) << err;
  ASSERT_TRUE(plat::fs::MakeFolders("/data/wap/other", 0755, &err)) << err;
  ASSERT_EQ(plat::fs::ReplaceFile("/data/wap/browser/img/a.gif", "GIF89a", 0644), 0);
  ASSERT_EQ(plat::fs::ReplaceFile("/data/wap/other/secret.wml", "secret", 0644), 0);
  // One byte over the limit, so the size alone is the reason for the refusal below.
  ASSERT_EQ(plat::fs::ReplaceFile("/data/wap/browser/big.wml", std::string(kLocalFileMaxBytes + 1, 'x'), 0644), 0);
  // symlink() is called directly, so it needs the mapped path. Relative targets resolve from the
  // folder that holds the link.
  const std::string folder = plat::fs::Map("/data/wap/browser");
  // A link to a file beside the folder, one to a folder above it, one
  // absolute, and one that stays inside.
  ASSERT_EQ(symlink("../other/secret.wml", (folder + "/beside.wml").c_str()), 0);
  ASSERT_EQ(symlink("../other", (folder + "/up").c_str()), 0);
  ASSERT_EQ(symlink("/etc/hostname", (folder + "/host.txt").c_str()), 0);
  ASSERT_EQ(symlink("img/a.gif", (folder + "/inside.gif").c_str()), 0);
  std::string body;
  EXPECT_EQ(LocalFileRead("img/a.gif", &body), 0);
  EXPECT_EQ(body, "GIF89a");
  // "inside.gif" leads to the very file that was just read under its own name, so a link is
  // refused whatever its target. "up/secret.wml" has the link in the middle of the path, not at
  // its end, and "img" is a folder.
  for (const char* refused : {"beside.wml", "up/secret.wml", "host.txt", "inside.gif", "img", "missing.wml", "big.wml"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(LocalFileRead(refused, &body), -1);
  }
}

}  // namespace

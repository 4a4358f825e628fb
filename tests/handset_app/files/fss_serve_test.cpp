// The file server's operations, served in place, against the same
// sequences done with POSIX calls directly.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <vector>

#include "handset_app/files/fss.h"
#include "tests/handset_app/files/files_fixture.h"

namespace {

// Requests are built by hand and passed straight to FssServe on the test's thread, with no kernel,
// and the answer is read from the same request: error, result, or a value left in arg. Open, Read,
// Write and Close wrap the common operations, and the outcome is then checked on the host's files.
// The server keeps open records, directory streams and a working directory between calls, so steps
// within a test build on each other and TearDown resets the server before the root folder goes. A
// second fixture sends the same kind of requests through links that lead out of the root.
class FssServeTest : public files_testing::RootFixture {
 protected:
  void TearDown() override {
    FssReset();
    RootFixture::TearDown();
  }

  // Arguments left out stay 0, which the server sees as null or zero. The list is copied without a
  // bound, so it must not be longer than arg. The request is returned by value, so a caller can
  // read the answer fields after the call.
  FssRequest Serve(uint8_t op, std::initializer_list<uintptr_t> args) {
    FssRequest r{};
    r.head.length = sizeof r;
    r.head.op = FssOpType(op, kRtkReq);
    size_t i = 0;
    for (uintptr_t a : args) r.arg[i++] = a;
    FssServe(&r);
    return r;
  }
  static uintptr_t P(const void* p) { return reinterpret_cast<uintptr_t>(p); }
  // Goes through uint32_t so that a negative value fills only the low 32 bits: -1 becomes
  // 0xFFFFFFFF, not a word with all 64 bits set.
  static uintptr_t I(int32_t v) { return static_cast<uint32_t>(v); }

  // Opens through the server; null with the error in *error.
  FssFile* Open(const std::string& path, const char* mode, uint32_t* error = nullptr) {
    FssRequest r = Serve(FSS_FOPEN, {P(path.c_str()), P(mode), 0});
    if (error != nullptr) *error = r.error;
    // FOPEN leaves the record in arg[3], whereas OPENDIR leaves its stream in arg[1].
    return r.error == 0 ? reinterpret_cast<FssFile*>(r.arg[3]) : nullptr;
  }
  // data must hold at least size * count bytes, since only its address is passed on. The result
  // counts whole items, not bytes.
  FssRequest Write(FssFile* f, const std::string& data, int32_t size, int32_t count) {
    return Serve(FSS_FWRITE, {P(f), P(data.data()), I(size), I(count)});
  }
  using RootFixture::Read;
  // This overload would hide the base fixture's Read of a whole host file, which is why that one
  // is brought in by name above.
  FssRequest Read(FssFile* f, char* buf, int32_t size, int32_t count) {
    return Serve(FSS_FREAD, {P(f), P(buf), I(size), I(count)});
  }
  uint32_t Close(FssFile* f) { return Serve(FSS_FCLOSE, {P(f)}).error; }
};

// The accepted forms are a first letter r, w or a, then at most one b and one + in either order.
// Anything after that, a second b or a second letter is refused. The cases share one file, and
// "wb" empties it before "a+" is tried, so position 0 there is also the end of the file.
TEST_F(FssServeTest, ModeStrings) {
  MakeFile("/data/m", "x");
  struct Case {
    const char* mode;
    bool ok;
  } cases[] = {{"r", true}, {"rb", true}, {"r+", true}, {"rb+", true}, {"r+b", true}, {"wb", true},
               {"a+", true}, {"wr", false}, {"rbx", false}, {"r+x", false}, {"x", false}, {"rb+b", false},
               {"", false}};
  for (const Case& c : cases) {
    uint32_t error = 0;
    FssFile* f = Open("/data/m", c.mode, &error);
    EXPECT_EQ(f != nullptr, c.ok) << c.mode;
    if (f != nullptr) {
      EXPECT_EQ(f->position, 0) << c.mode;
      EXPECT_EQ(Close(f), 0u);
    } else {
      EXPECT_EQ(error, kFssErrFailed) << c.mode;
    }
  }
  // Path and mode are good here, so it is the negative third argument that is refused.
  EXPECT_EQ(Serve(FSS_FOPEN, {P("/data/m"), P("r"), I(-1)}).error, kFssErrFailed);
  EXPECT_EQ(Open("/data/missing", "r"), nullptr);
}

// The same writes, seeks and reads by the server and by POSIX calls give
// the same file and the same bytes back.
TEST_F(FssServeTest, SequenceMatchesPosix) {
  MakeFile("/data/s", std::string(100, 'z'));
  MakeFile("/data/p", std::string(100, 'z'));

  FssFile* f = Open("/data/s", "w");
  ASSERT_NE(f, nullptr);
  // Opening with "w" has already cut the 100 bytes away, before the first write.
  EXPECT_EQ(f->size, 0);
  // Results are in items: one item of 10 bytes gives 1, three items of 2 bytes give 3.
  EXPECT_EQ(Write(f, "0123456789", 10, 1).result, 1u);
  EXPECT_EQ(Write(f, "abcdef", 2, 3).result, 3u);
  // After 16 bytes the position goes back to 4 and XY replaces 4 and 5, leaving "0123XY6789abcdef"
  // with the position at 6.
  EXPECT_EQ(Serve(FSS_FSEEK, {P(f), I(4), 0}).error, 0u);
  EXPECT_EQ(Write(f, "XY", 1, 2).result, 2u);
  EXPECT_EQ(Serve(FSS_FFLUSH, {P(f)}).error, 0u);
  // Asked before the close, as the record is no longer accepted afterwards; the value is compared
  // below with the POSIX offset, 6.
  FssRequest tell = Serve(FSS_FTELL, {P(f)});
  EXPECT_EQ(Close(f), 0u);

  const int fd = open(Host("/data/p").c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "0123456789", 10), 10);
  ASSERT_EQ(write(fd, "abcdef", 6), 6);
  ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
  ASSERT_EQ(write(fd, "XY", 2), 2);
  EXPECT_EQ(tell.arg[1], static_cast<uintptr_t>(lseek(fd, 0, SEEK_CUR)));
  close(fd);
  EXPECT_EQ(Read("/data/s"), Read("/data/p"));

  f = Open("/data/s", "a+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Write(f, "++", 1, 2).result, 2u);
  // The 16 bytes already there plus the two appended.
  EXPECT_EQ(f->size, 18);
  Close(f);
  const int fa = open(Host("/data/p").c_str(), O_WRONLY | O_APPEND);
  ASSERT_EQ(write(fa, "++", 2), 2);
  close(fa);
  EXPECT_EQ(Read("/data/s"), Read("/data/p"));

  f = Open("/data/s", "r");
  char got[32] = {};
  // Origin 2 counts from the end: 18 - 8 = 10. Two items of 4 bytes then read "abcdef++" exactly
  // up to the end, and end of file is reported.
  EXPECT_EQ(Serve(FSS_FSEEK, {P(f), I(-8), 2}).error, 0u);
  EXPECT_EQ(Read(f, got, 4, 2).result, 2u);
  EXPECT_EQ(Serve(FSS_FEOF, {P(f)}).arg[1], 1u);
  Close(f);
  // got is zero-filled and longer than the 8 bytes read, so it ends as a C string.
  EXPECT_EQ(std::string(got), Read("/data/p").substr(10));

  FssStatResult st{};
  EXPECT_EQ(Serve(FSS_STAT, {P("/data/s"), P(&st)}).error, 0u);
  EXPECT_EQ(st.size, 18u);
  // 0x1FF is octal 0777, reported although a file made by an ofstream gets no execute bits on the
  // host; a directory adds the type bit 0x4000.
  EXPECT_EQ(st.attributes, 0x1FFu);
  EXPECT_EQ(Serve(FSS_STAT, {P("/data"), P(&st)}).error, 0u);
  EXPECT_EQ(st.attributes, 0x41FFu);
  EXPECT_EQ(Serve(FSS_STAT, {P("/data/none"), P(&st)}).error, kFssErrStat);
}

TEST_F(FssServeTest, ReadsWholeItemsWithinTheRecordedSize) {
  MakeFile("/data/r", std::string(25, 'r'));
  FssFile* f = Open("/data/r", "r");
  ASSERT_NE(f, nullptr);
  char buf[64];
  // Of 25 bytes, two whole items of 10 fit and the position moves to 20; the 5 bytes left over are
  // not handed out as part of a third.
  EXPECT_EQ(Read(f, buf, 10, 4).result, 2u);
  EXPECT_EQ(f->position, 20);
  // Too little is left for 10 bytes, so nothing is read and the position stays at 20, which lets
  // the next read of 5 succeed.
  EXPECT_EQ(Read(f, buf, 10, 1).result, 0u);
  EXPECT_EQ(Read(f, buf, 5, 1).result, 1u);
  EXPECT_EQ(Read(f, buf, -1, 1).error, kFssErrFailed);
  EXPECT_EQ(Read(f, buf, 0, 7).result, 0u);
  // The product is 2 to the 32nd, which would wrap to 0 in 32-bit arithmetic and look like an
  // empty read.
  EXPECT_EQ(Read(f, buf, 0x10000, 0x10000).error, kFssErrFailed);  // product beyond 31 bits
  // The position is already at the end, yet a null buffer is an error and not a read of nothing.
  EXPECT_EQ(Read(f, nullptr, 1, 1).error, kFssErrFailed);
  Close(f);
}

// On a file open for both, a switch between reading and writing needs a seek in between, as in C's
// stdio. The read leaves the position at 2, the write is refused, a seek by 0 from the current
// place lifts the refusal without moving, and "ab" then goes to bytes 2 and 3.
TEST_F(FssServeTest, DirectionAndSeekBounds) {
  MakeFile("/data/d", "0123456789");
  FssFile* f = Open("/data/d", "r+");
  ASSERT_NE(f, nullptr);
  char buf[8];
  EXPECT_EQ(Read(f, buf, 2, 1).result, 1u);
  FssRequest w = Write(f, "ab", 1, 2);
  EXPECT_EQ(w.error, kFssErrDirection);
  EXPECT_EQ(w.result, 0u);
  EXPECT_EQ(Serve(FSS_FSEEK, {P(f), I(0), 1}).error, 0u);
  EXPECT_EQ(Write(f, "ab", 1, 2).result, 2u);
  EXPECT_EQ(Read(f, buf, 1, 1).error, kFssErrDirection);
  // The end itself, 10 in a file of 10 bytes, is a valid place to seek to; 11 and -1 are not, and
  // neither is an origin other than 0, 1 or 2.
  EXPECT_EQ(Serve(FSS_FSEEK, {P(f), I(10), 0}).error, 0u);
  EXPECT_EQ(Serve(FSS_FSEEK, {P(f), I(11), 0}).error, kFssErrFailed);
  EXPECT_EQ(Serve(FSS_FSEEK, {P(f), I(-1), 0}).error, kFssErrFailed);
  EXPECT_EQ(Serve(FSS_FSEEK, {P(f), I(0), 3}).error, kFssErrFailed);
  EXPECT_EQ(Serve(FSS_REWIND, {P(f)}).error, 0u);
  EXPECT_EQ(f->position, 0);
  Close(f);
  // The refused write left no bytes behind: only the one after the seek shows.
  EXPECT_EQ(Read("/data/d"), "01ab456789");
}

TEST_F(FssServeTest, RefusesRecordsItDidNotGiveOut) {
  MakeFile("/data/c", "c");
  FssFile* f = Open("/data/c", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Close(f), 0u);
  // The closed record, a made-up one and a null one: error 9, nothing touched.
  FssFile fake{0, 0, kFssModeRead, 0, 0, false};
  // The cast on the null gives the list a single element type. Each of the three must be turned
  // down by the pointer alone, before any field of the record counts.
  for (FssFile* bad : {f, &fake, static_cast<FssFile*>(nullptr)}) {
    char buf[4];
    EXPECT_EQ(Read(bad, buf, 1, 1).error, kFssErrFailed);
    EXPECT_EQ(Close(bad), kFssErrFailed);
  }
  // Directory streams are checked in the same way: neither a file record nor null passes for one.
  EXPECT_EQ(Serve(FSS_READDIR, {P(&fake)}).error, kFssErrFailed);
  EXPECT_EQ(Serve(FSS_CLOSEDIR, {0}).error, kFssErrFailed);
}

TEST_F(FssServeTest, MkDirLevelsAndWorkingDirectory) {
  MakeDir("/data");
  char before[4096];
  // The process's own directory is noted here and compared at the end, because FSS_CHDIR must
  // change only the directory that the server keeps for itself.
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  // Missing parents are made too: a, b and c in one request.
  EXPECT_EQ(Serve(FSS_MKDIR, {P("/data/a/b/c"), 0}).error, 0u);
  EXPECT_TRUE(std::filesystem::is_directory(Host("/data/a/b/c")));
  using std::filesystem::perms;
  // The mode passed was 0, yet the levels in between get full owner rights; without them c could
  // not be made inside b.
  EXPECT_EQ(std::filesystem::status(Host("/data/a/b")).permissions() & perms::owner_all, perms::owner_all);
  // An existing folder has an error of its own, so a caller can tell it from a failed mkdir.
  EXPECT_EQ(Serve(FSS_MKDIR, {P("/data/a/b/c"), 0}).error, kFssErrDirExists);
  EXPECT_EQ(Serve(FSS_MKDIR, {P("data/x"), 0}).error, 0u);  // from the root all the same
  EXPECT_TRUE(std::filesystem::is_directory(Host("/data/x")));
  // Here climbing above the root is an error, unlike in the rename further down, where the extra
  // steps end at the root.
  EXPECT_EQ(Serve(FSS_MKDIR, {P("/data/../../y"), 0}).error, kFssErrFailed);
  EXPECT_EQ(Serve(FSS_MKDIR, {0, 0}).error, kFssErrFailed);

  EXPECT_EQ(Serve(FSS_CHDIR, {P("/data/a")}).error, 0u);
  // There is a data folder under the root but none under /data/a, which is now the working
  // directory. The failed changes leave that directory as it was, as the next lines show.
  EXPECT_EQ(Serve(FSS_CHDIR, {P("data")}).error, kFssErrFailed);
  EXPECT_EQ(Serve(FSS_CHDIR, {P("/data/none")}).error, kFssErrFailed);
  char cwd[16] = {};
  EXPECT_EQ(Serve(FSS_GETCWD, {P(cwd), I(sizeof cwd)}).error, 0u);
  EXPECT_STREQ(cwd, "/data/a");
  // "/data/a" is 7 characters and needs 8 bytes with its terminator, so a buffer of 7 is refused
  // rather than given a cut string.
  EXPECT_EQ(Serve(FSS_GETCWD, {P(cwd), I(7)}).error, kFssErrFailed);
  EXPECT_EQ(Serve(FSS_GETCWD, {P(cwd), I(0)}).error, kFssErrFailed);
  // Relative paths resolve against the server's directory, under the root.
  FssFile* f = Open("b/rel", "w");
  ASSERT_NE(f, nullptr);
  Close(f);
  EXPECT_TRUE(std::filesystem::exists(Host("/data/a/b/rel")));
  // From /data/a two steps up reach the root and the other two stay there, so the file ends up as
  // /moved.
  EXPECT_EQ(Serve(FSS_RENAME, {P("b/rel"), P("../../../../moved")}).error, 0u);
  EXPECT_TRUE(std::filesystem::exists(Host("/moved")));
  EXPECT_EQ(Serve(FSS_REMOVE, {P("/moved")}).error, 0u);
  EXPECT_EQ(Serve(FSS_REMOVE, {P("/moved")}).error, kFssErrFailed);
  EXPECT_EQ(Serve(FSS_RMDIR, {P("b/c")}).error, 0u);

  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
}

TEST_F(FssServeTest, DirectoryStreamsAndMappings) {
  for (const char* n : {"f1", "f2", "f3", "f4", "f5"}) MakeFile(std::string("/data/m/") + n, n);
  // A FIFO among the files is passed over, without waiting for a writer.
  ASSERT_EQ(mkfifo(Host("/data/m/pipe").c_str(), 0600), 0);
  FssRequest o = Serve(FSS_OPENDIR, {P("/data/m")});
  ASSERT_EQ(o.error, 0u);
  auto* d = reinterpret_cast<FssDirStream*>(o.arg[1]);
  int names = 0;
  for (FssRequest r = Serve(FSS_READDIR, {P(d)}); r.arg[1] != 0; r = Serve(FSS_READDIR, {P(d)})) ++names;
  // Five files, the pipe, and the entries "." and "..".
  EXPECT_EQ(names, 8);
  // Mapping goes on from where the stream stands, and the loop above has read it to the end.
  EXPECT_EQ(Serve(FSS_REWINDDIR, {P(d)}).error, 0u);

  FssFileMapping maps[8] = {};
  FssRequest m = Serve(FSS_GETFILESADDROFDIR, {P(d), I(3), P(maps), sizeof maps});
  ASSERT_EQ(m.error, 0u);
  // At most 3, because how many files a call yields can depend on the order in which the host
  // lists the entries; the check on the sum below does not.
  ASSERT_LE(m.result, 3u);
  for (size_t i = 0; i < m.result; ++i) {
    EXPECT_EQ(maps[i].ranges, 1u);
    // Each file was written with its own name as content, so a mapping paired with the wrong name
    // would show.
    EXPECT_EQ(std::string(static_cast<const char*>(maps[i].address), maps[i].length), maps[i].name);
  }
  const size_t first = m.result;
  m = Serve(FSS_GETFILESADDROFDIR, {P(d), I(10), P(maps), sizeof maps});
  // The second call takes up where the first stopped, and together they give each of the five
  // files once; the pipe and the dot entries are not among them.
  EXPECT_EQ(first + m.result, 5u);

  Serve(FSS_REWINDDIR, {P(d)});
  // The size in bytes bounds the array: room for two entries against five files fails the whole
  // request with -1, not with a partial count.
  m = Serve(FSS_GETFILESADDROFDIR, {P(d), I(10), P(maps), sizeof maps[0] * 2});
  EXPECT_EQ(m.error, kFssErrFailed);  // more files than the array holds
  EXPECT_EQ(static_cast<intptr_t>(m.result), -1);
  // A count of 0 is refused as well.
  m = Serve(FSS_GETFILESADDROFDIR, {P(d), I(0), P(maps), sizeof maps});
  EXPECT_EQ(m.error, kFssErrFailed);
  EXPECT_EQ(Serve(FSS_CLOSEDIR, {P(d)}).error, 0u);
  EXPECT_EQ(Serve(FSS_OPENDIR, {P("/data/none")}).error, kFssErrFailed);
}

// True when every page of [address, address + length) is mapped.
bool Mapped(const void* address, size_t length) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // mincore wants a page-aligned start, so the address is rounded down to its page.
  const uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(address) + length;
  // One byte per page, rounded up: with 4096-byte pages, 5 bytes at the start of a page need one.
  std::vector<unsigned char> pages((end - start + page - 1) / page);
  // mincore fails when a page in the range is not mapped, so its return value is the answer; the
  // per-page bytes, which tell what is resident, are not looked at.
  return mincore(reinterpret_cast<void*>(start), end - start, pages.data()) == 0;
}

// The mappings of a directory's files are kept for the program's life: they
// survive CLOSEDIR, and a file is mapped once for as long as its length
// stays; a file of another length is mapped anew and the old mapping stays.
TEST_F(FssServeTest, MappingsLastAndAreMadeOncePerFile) {
  MakeFile("/data/k/a", "alpha");
  MakeFile("/data/k/b", "bravo!");
  MakeFile("/data/k/empty", "");
  // Name to (address, length) of one listing through a fresh stream.
  auto map_dir = [this] {
    std::map<std::string, std::pair<const void*, size_t>> got;
    FssRequest o = Serve(FSS_OPENDIR, {P("/data/k")});
    EXPECT_EQ(o.error, 0u);
    auto* d = reinterpret_cast<FssDirStream*>(o.arg[1]);
    FssFileMapping maps[8] = {};
    FssRequest m = Serve(FSS_GETFILESADDROFDIR, {P(d), I(10), P(maps), sizeof maps});
    EXPECT_EQ(m.error, 0u);
    // The name is copied into the key and outlives maps; the address is kept as it is, so that
    // listings can be compared by it.
    for (size_t i = 0; i < m.result; ++i) got[maps[i].name] = {maps[i].address, maps[i].length};
    EXPECT_EQ(Serve(FSS_CLOSEDIR, {P(d)}).error, 0u);
    return got;
  };
  auto text = [](const std::pair<const void*, size_t>& m) {
    // Looks before it reads: a mapping that has gone gives a failed comparison instead of a crash
    // of the test program.
    return Mapped(m.first, m.second) ? std::string(static_cast<const char*>(m.first), m.second) : "<unmapped>";
  };

  auto first = map_dir();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(text(first["a"]), "alpha");
  EXPECT_EQ(text(first["b"]), "bravo!");
  // mmap does not accept a length of 0, so an empty file is listed with a null address.
  EXPECT_EQ(first["empty"], (std::pair<const void*, size_t>{nullptr, 0}));

  MakeFile("/data/k/b", "BRAVO!");      // the same length, rewritten in place
  MakeFile("/data/k/a", "alpha-two");  // another length
  auto second = map_dir();
  // The pair holds address and length, so equality means the same mapping, through which the
  // rewritten bytes are seen.
  EXPECT_EQ(second["b"], first["b"]);
  EXPECT_EQ(text(second["b"]), "BRAVO!");
  EXPECT_NE(second["a"].first, first["a"].first);
  EXPECT_EQ(text(second["a"]), "alpha-two");
  // The new text begins with the old one, so these five bytes read "alpha" whether or not the old
  // mapping sees the rewrite; what counts is that it can still be read at its old length.
  EXPECT_EQ(text(first["a"]), "alpha");  // the old mapping keeps the old length

  // A reset clears the server's other state but not its mappings: the next listing gives the same
  // addresses again.
  FssReset();
  EXPECT_EQ(map_dir(), second);
  EXPECT_EQ(text(second["b"]), "BRAVO!");
}

// Every operation resolves its paths without leaving the root folder: a
// link out of it, absolute or climbing, leads nowhere and the folder
// outside stays as it was; a link that stays inside is followed.
class FssOutsideTest : public files_testing::OutsideFixture {
 protected:
  void TearDown() override {
    FssReset();
    OutsideFixture::TearDown();
  }
  FssRequest Serve(uint8_t op, std::initializer_list<uintptr_t> args) {
    FssRequest r{};
    r.head.length = sizeof r;
    r.head.op = FssOpType(op, kRtkReq);
    size_t i = 0;
    for (uintptr_t a : args) r.arg[i++] = a;
    FssServe(&r);
    return r;
  }
  static uintptr_t P(const void* p) { return reinterpret_cast<uintptr_t>(p); }
  static uintptr_t I(int32_t v) { return static_cast<uint32_t>(v); }
};

TEST_F(FssOutsideTest, LinksOutOfTheRootLeadNowhere) {
  FssStatResult st{};
  FssVolInfoResult v{};
  for (const char* path : {"/data/file", "/data/abs/secret", "/data/up/secret"}) {
    SCOPED_TRACE(path);
    // "w" and "a" matter most: had the link been followed, "w" would have emptied the secret file,
    // which Untouched would notice.
    for (const char* mode : {"r", "r+", "w", "a"}) {
      EXPECT_EQ(Serve(FSS_FOPEN, {P(path), P(mode), 0}).error, kFssErrFailed) << mode;
    }
    EXPECT_EQ(Serve(FSS_STAT, {P(path), P(&st)}).error, kFssErrStat);
    EXPECT_TRUE(Untouched());
  }
  // "/data/file" is left out because remove and rename act on the last link itself, not on its
  // target; here the link is a folder on the way, and has to be followed.
  for (const char* path : {"/data/abs/secret", "/data/up/secret"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Serve(FSS_REMOVE, {P(path)}).error, kFssErrFailed);
    EXPECT_EQ(Serve(FSS_RENAME, {P(path), P("/data/taken")}).error, kFssErrFailed);
    // The target is checked as well as the source. The file must also stay in place, since the
    // later steps read it.
    EXPECT_EQ(Serve(FSS_RENAME, {P("/data/real/f"), P(path)}).error, kFssErrFailed);
    EXPECT_TRUE(Untouched());
  }
  for (const char* path : {"/data/abs", "/data/up", "/data/abs/sub"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Serve(FSS_OPENDIR, {P(path)}).error, kFssErrFailed);
    EXPECT_EQ(Serve(FSS_CHDIR, {P(path)}).error, kFssErrFailed);
    EXPECT_EQ(Serve(FSS_GETVOLINFO, {P(path), P(&v)}).error, kFssErrVolume);
  }
  // The second would need several levels made outside, and the third is relative, starting from
  // the root because no change of directory has succeeded.
  for (const char* path : {"/data/abs/sub", "/data/up/made/deeper", "data/abs/made"}) {
    EXPECT_EQ(Serve(FSS_MKDIR, {P(path), 0}).error, kFssErrFailed) << path;
  }
  EXPECT_EQ(Serve(FSS_RMDIR, {P("/data/abs/sub")}).error, kFssErrFailed);
  EXPECT_EQ(Serve(FSS_FOPEN, {P("/data/abs/new"), P("w"), 0}).error, kFssErrFailed);
  EXPECT_TRUE(Untouched());

  // Mapping the files of /data: a link out cannot be opened, so the request
  // fails before it maps the outside file.
  FssRequest o = Serve(FSS_OPENDIR, {P("/data")});
  ASSERT_EQ(o.error, 0u);
  auto* d = reinterpret_cast<FssDirStream*>(o.arg[1]);
  FssFileMapping maps[8] = {};
  FssRequest m = Serve(FSS_GETFILESADDROFDIR, {P(d), I(10), P(maps), sizeof maps});
  EXPECT_EQ(m.error, kFssErrFailed);
  EXPECT_EQ(static_cast<intptr_t>(m.result), -1);
  EXPECT_EQ(Serve(FSS_CLOSEDIR, {P(d)}).error, 0u);

  // Inside the root, links are followed.
  EXPECT_EQ(Serve(FSS_STAT, {P("/data/in/f"), P(&st)}).error, 0u);
  // The length of "inside", reached through the link.
  EXPECT_EQ(st.size, 6u);
  EXPECT_EQ(Serve(FSS_CHDIR, {P("/data/in")}).error, 0u);
  // Opened from the new working directory by its bare name; "a" does not cut the file.
  FssRequest f = Serve(FSS_FOPEN, {P("f"), P("a"), 0});
  ASSERT_EQ(f.error, 0u);
  EXPECT_EQ(Serve(FSS_FCLOSE, {f.arg[3]}).error, 0u);
  EXPECT_EQ(Serve(FSS_MKDIR, {P("/data/in/made"), 0}).error, 0u);
  EXPECT_TRUE(std::filesystem::is_directory(Host("/data/real/made")));
  o = Serve(FSS_OPENDIR, {P("/data/in")});
  ASSERT_EQ(o.error, 0u);
  d = reinterpret_cast<FssDirStream*>(o.arg[1]);
  std::filesystem::create_symlink("f", Host("/data/real/g"));
  m = Serve(FSS_GETFILESADDROFDIR, {P(d), I(10), P(maps), sizeof maps});
  EXPECT_EQ(m.error, 0u);
  // The folder "made" is in there too but is passed over.
  ASSERT_EQ(m.result, 2u);  // f and the link g to it
  // The mapping goes by the file and not by the name, so both names share one.
  EXPECT_EQ(maps[0].address, maps[1].address);
  EXPECT_EQ(Serve(FSS_CLOSEDIR, {P(d)}).error, 0u);
  EXPECT_EQ(Serve(FSS_RENAME, {P("/data/in/f"), P("/data/in/h")}).error, 0u);
  EXPECT_EQ(Serve(FSS_REMOVE, {P("/data/in/h")}).error, 0u);
  EXPECT_EQ(Serve(FSS_RMDIR, {P("/data/in/made")}).error, 0u);
  // A link itself is removed, not what it leads to.
  EXPECT_EQ(Serve(FSS_REMOVE, {P("/data/file")}).error, 0u);
  EXPECT_TRUE(Untouched());
}

TEST_F(FssServeTest, VolumeOperations) {
  MakeDir("/data/app");
  FssVolInfoResult v{};
  EXPECT_EQ(Serve(FSS_GETVOLINFO, {P("/data/app"), P(&v)}).error, 0u);
  EXPECT_EQ(v.valid, 1);
  EXPECT_GT(v.total_bytes, 0u);
  EXPECT_EQ(v.free_bytes, v.free_bytes4);
  EXPECT_EQ(Serve(FSS_GETVOLINFO, {P("/nothing"), P(&v)}).error, kFssErrVolume);
  // v still held valid = 1 from the call before, so the failed request must have cleared it.
  EXPECT_EQ(v.valid, 0);
  // A null path is accepted and a named folder is not.
  EXPECT_EQ(Serve(FSS_CLEARALLVOLOBJ, {0}).error, 0u);
  EXPECT_EQ(Serve(FSS_CLEARALLVOLOBJ, {P("/data/app")}).error, kFssErrVolume);
  // The two errors differ: 2 is turned down as an argument, while 1 is let through and fails on
  // the volume.
  EXPECT_EQ(Serve(FSS_GARBAGEVOL, {P("/data/app"), I(2)}).error, kFssErrFailed);
  EXPECT_EQ(Serve(FSS_GARBAGEVOL, {P("/data/app"), I(1)}).error, kFssErrVolume);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Serve(FSS_FORMATVOL, {P("/data/app")}).error, 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: Fs54_01FormatVol is not implemented\n");
}

// On a board with an emulated flash, a volume under /data reports its size
// and the room its files leave; other volumes keep the host disk's figures.
TEST_F(FssServeTest, VolumesOnTheEmulatedFlashReportIt) {
  MakeFile("/data/app/a", std::string(5000, 'a'));  // two blocks
  MakeDir("/home");
  // The odd 100 bytes do not make a block and are dropped, so the total is 40 blocks; 5000 bytes
  // take up two, which leaves 38.
  plat::fs::SetFlashSize(40 * 4096 + 100);
  FssVolInfoResult v{};
  EXPECT_EQ(Serve(FSS_GETVOLINFO, {P("/data/app"), P(&v)}).error, 0u);
  EXPECT_EQ(v.total_bytes, 40u * 4096);
  EXPECT_EQ(v.free_bytes, 38u * 4096);
  EXPECT_EQ(v.free_bytes4, v.free_bytes);
  // The path is resolved before it is judged to be under /data: this one starts there but leads to
  // /home.
  EXPECT_EQ(Serve(FSS_GETVOLINFO, {P("/data/../home"), P(&v)}).error, 0u);
  EXPECT_NE(v.total_bytes, 40u * 4096);
  // One block in all with two in use: the free room stops at 0 and does not wrap to a huge
  // unsigned number.
  plat::fs::SetFlashSize(4096);
  EXPECT_EQ(Serve(FSS_GETVOLINFO, {P("/data"), P(&v)}).error, 0u);
  EXPECT_EQ(v.free_bytes, 0u);
  // The size is not part of the fixture and would carry over to later tests; 0 brings back the
  // host disk's figures.
  plat::fs::SetFlashSize(0);
}

}  // namespace

#include "libmerrow/foundation/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fs/root_fs.h"

namespace {

constexpr int kField = 128;      // key and value buffers
constexpr int kReadLine = 254;   // lines read: 253 characters
constexpr int kCopyLine = 126;   // pieces copied: 125 characters
constexpr size_t kRewritten = 127;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool EndsLine(char c) { return c == '\0' || c == '#' || c == ';' || c == '\r' || c == '\n'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Copies the run [from, to) cut to 127 characters.
void Store(char* out, const char* from, const char* to) {
  size_t n = static_cast<size_t>(to - from);
  if (n > kField - 1) n = kField - 1;
  std::memcpy(out, from, n);
  out[n] = '\0';
}

// A handset path opened for reading as a stream, or null.
FILE* OpenRead(const std::string& path) {
  const int fd = plat::fs::Open(path, O_RDONLY);
  FILE* f = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (f == nullptr && fd >= 0) close(fd);
  return f;
}

// The key at the start of a line (after blanks), or false for a comment.
bool LineKey(const char* line, std::string* key) {
  const char* p = SkipBlanks(line);
  if (EndsLine(*p)) return false;
  const char* start = p;
  while (!EndsLine(*p) && !IsBlank(*p) && *p != '=') ++p;
  key->assign(start, static_cast<size_t>(p - start));
  return true;
}

}  // namespace

extern "C" {

int parse_config_data(const char* line, char* key, char* value) {
  if (line == nullptr || key == nullptr || value == nullptr) return eCFG_Comment;
  const char* p = SkipBlanks(line);
  if (EndsLine(*p)) return eCFG_Comment;
  const char* key_start = p;
  while (!EndsLine(*p) && !IsBlank(*p) && *p != '=') ++p;
  const char* key_end = p;
  p = SkipBlanks(p);
  if (EndsLine(*p)) return eCFG_KeyOnly;
  if (*p != '=') return eCFG_NoEquals;
  p = SkipBlanks(p + 1);
  if (EndsLine(*p)) return eCFG_NoValue;
  const char* value_start;
  const char* value_end;
  if (*p == '"' || *p == '\'') {
    const char quote = *p++;
    value_start = p;
    while (!EndsLine(*p) && *p != quote) ++p;
  } else {
    value_start = p;
    while (!EndsLine(*p) && !IsBlank(*p)) ++p;
  }
  value_end = p;
  Store(key, key_start, key_end);
  Store(value, value_start, value_end);
  return eCFG_KeyValue;
}

int mCFG_GetConf(const char* path, const char* key, char* value, int key_size) {
  if (path == nullptr || key == nullptr || value == nullptr) return -1;
  FILE* f = OpenRead(path);
  if (f == nullptr) return -1;
  const size_t compared = key_size > 2 ? static_cast<size_t>(key_size - 2) : 0;
  char line[kReadLine];
  char k[kField];
  char v[kField];
  while (fgets(line, sizeof line, f) != nullptr) {
    if (parse_config_data(line, k, v) != eCFG_KeyValue) continue;
    if (std::strncmp(k, key, compared) != 0) continue;
    std::memcpy(value, v, std::strlen(v) + 1);
    fclose(f);
    return 0;
  }
  fclose(f);
  return -1;
}

int get_conf(const char* path, const char* key, char* value, int key_size) {
  return mCFG_GetConf(path, key, value, key_size);
}

int mCFG_SetConf(const char* path, const char* key, const char* value, const char* comment) {
  if (path == nullptr || key == nullptr || key[0] == '\0') return 1;
  const std::string file = path;
  const std::string tmp = file + ".tmp";
  const std::string backup = file + ".backup";

  FILE* in = OpenRead(file);
  if (in == nullptr) return 1;
  struct stat st {};
  const mode_t mode = fstat(fileno(in), &st) == 0 ? (st.st_mode & 0666) : 0644;
  const int fd = plat::fs::Open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode);
  FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (out == nullptr) {
    if (fd >= 0) close(fd);
    fclose(in);
    return 2;
  }
  auto fail = [&](int code) {
    fclose(in);
    fclose(out);
    plat::fs::Unlink(tmp);
    return code;
  };

  std::string rewritten = std::string(key) + "=" + (value ? value : "") + "\t\t# " +
                          (comment ? comment : "");
  if (rewritten.size() > kRewritten - 1) rewritten.resize(kRewritten - 1);
  rewritten += '\n';

  // Lines are copied in pieces; only the start of a line can hold a key.
  bool matched = false;
  bool line_start = true;
  bool skipping = false;  // the rest of a replaced line
  char piece[kCopyLine];
  while (fgets(piece, sizeof piece, in) != nullptr) {
    const size_t n = std::strlen(piece);
    const bool ends = n > 0 && piece[n - 1] == '\n';
    if (line_start) {
      skipping = false;
      std::string k;
      if (LineKey(piece, &k) && k == key) {
        matched = true;
        skipping = true;
        const size_t lead = static_cast<size_t>(SkipBlanks(piece) - piece);
        if (fwrite(piece, 1, lead, out) != lead || fputs(rewritten.c_str(), out) < 0) {
          return fail(3);
        }
      }
    }
    if (!skipping && fputs(piece, out) < 0) return fail(3);
    line_start = ends;
  }
  if (!line_start && !skipping && fputc('\n', out) == EOF) return fail(3);
  if (!matched && fputs(rewritten.c_str(), out) < 0) return fail(4);
  if (fflush(out) != 0 || fsync(fileno(out)) != 0) return fail(4);
  fclose(in);
  if (fclose(out) != 0) {
    plat::fs::Unlink(tmp);
    return 4;
  }

  struct stat bst {};
  if (plat::fs::Lstat(backup, &bst) != 0 && plat::fs::Rename(file, backup) != 0) return 5;
  if (plat::fs::Rename(tmp, file) != 0) return 6;
  return 0;
}

int set_conf(const char* path, const char* key, const char* value, const char* comment) {
  return mCFG_SetConf(path, key, value, comment);
}

}  // extern "C"

/*
 * Prints nested function traces to standard error and hex dumps to standard output. The begin and
 * end calls share one nesting level under g_mu, so calls from several threads indent each other's
 * lines. Each trace line is built in full and written with one fputs while the lock is held. The
 * dump functions take no lock.
 */
#include "libmerrow/foundation/func_trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex g_mu;
int g_level = 0;

void Indent(std::string& out, int level) {
  if (level > 0) out.append(static_cast<size_t>(level), ' ');
}

// A short last row is padded in both the hex and the text part, so that the closing bar lines up
// with the rows above.
void Row(std::string& out, const unsigned char* p, int n, int columns) {
  char hex[4];
  for (int i = 0; i < n; ++i) {
    snprintf(hex, sizeof hex, "%02x ", p[i]);
    out += hex;
  }
  for (int i = n; i < columns; ++i) out += "   ";
  out += '|';
  for (int i = 0; i < n; ++i) out += (p[i] < 32 || p[i] > 126) ? '.' : static_cast<char>(p[i]);
  for (int i = n; i < columns; ++i) out += ' ';
  out += '|';
}

}  // namespace

extern "C" {

void mDBG_FuncBegin(const char* name) {
  std::lock_guard<std::mutex> lk(g_mu);
  std::string line;
  if (g_level == 0) line += '\n';
  Indent(line, g_level);
  line += "-> ";
  line += name ? name : "";
  line += "()\r\n";
  fputs(line.c_str(), stderr);
  // Raised after printing, while mDBG_FuncEnd lowers it before printing, so both lines of a call
  // start in the same column.
  ++g_level;
}

void mDBG_FuncEnd(const char* name) {
  std::lock_guard<std::mutex> lk(g_mu);
  // An end without a begin leaves the level at 0.
  if (g_level > 0) --g_level;
  std::string line;
  Indent(line, g_level);
  line += "<- ";
  line += name ? name : "";
  line += "()\r\n";
  fputs(line.c_str(), stderr);
}

void mDBG_FuncDebug(const char* fmt, ...) {
  char text[1024];
  text[0] = '\0';
  if (fmt != nullptr) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
  }
  std::lock_guard<std::mutex> lk(g_mu);
  std::string line;
  Indent(line, g_level);
  line += text;
  line += '\n';
  fputs(line.c_str(), stderr);
}

void mDBG_FuncInit(void) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_level = 0;
}

int dump(const void* data, int size, int columns, int size_override) {
  if (columns <= 0) columns = 16;
  if (size_override != 0) size = size_override;
  const auto* p = static_cast<const unsigned char*>(data);
  // Null data or a negative size prints just the final line end.
  if (p == nullptr || size < 0) size = 0;
  std::string out;
  char head[16];
  // With 20 bytes in 16 columns there is one full row and a rest of 4, labelled +00 and +01: the
  // label counts rows, not bytes.
  const int rows = size / columns;
  for (int i = 0; i < rows; ++i) {
    snprintf(head, sizeof head, "\n+%02x | ", i);
    out += head;
    Row(out, p + i * columns, columns, columns);
  }
  const int rest = size % columns;
  if (rest > 0) {
    snprintf(head, sizeof head, "\n+%02x | ", rows);
    out += head;
    Row(out, p + rows * columns, rest, columns);
  }
  out += '\n';
  fputs(out.c_str(), stdout);
  return 0;
}

int dump2(const void* data, int size) { return dump(data, size, 16, 0); }

int dump3(const char* title, const void* data, int size) {
  printf(">>> | %s, size=%d", title ? title : "", size);
  return dump(data, size, 16, 0);
}

}  // extern "C"

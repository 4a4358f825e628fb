// The markup compiler over a 64 KiB HTML page and a 64 KiB WML deck.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"

namespace {

// The block repeats until the text reaches 65336 bytes. The 200 bytes held back take the last
// block, about 100 bytes, and the closing tags, so the cut at 65536 does not split a tag. The HTML
// block leaves p, li and td open and its href unquoted, while the WML block closes its tags.
std::string Page(bool wml) {
  std::string s = wml ? "<wml><card id=\"a\">" : "<html><head><title>Bench</title></head><body>";
  int i = 0;
  while (s.size() < 65536 - 200) {
    s += wml ? "<p align=\"center\">Line " + std::to_string(i) + " of $(name) &amp; <a href=\"#c" +
                   std::to_string(i) + "\">more</a></p>"
             : "<p>Paragraph " + std::to_string(i) + " with <b>bold</b> and <a href=http://h/" + std::to_string(i) +
                   ">a link</a>&nbsp;&eacute;<li>item<td>cell";
    ++i;
  }
  s += wml ? "</card></wml>" : "</body></html>";
  return s.substr(0, 65536);
}

void Compile(benchmark::State& state, bool wml) {
  // Words rather than bytes, so that the 4 MiB arena is aligned for uint32_t. It has to outlive
  // the blocks allocated in the loop.
  std::vector<uint32_t> heap(4 * 1024 * 1024 / 4);
  BrowserEarlyGlobalsClear();
  browser_early_globals.apiDepth = 1;
  HZN32InitHeap(heap.data(), 4 * 1024 * 1024);
  std::string page = Page(wml);
  for (auto _ : state) {
    // The block is exactly as long as the page, with no terminating zero added. Its allocation,
    // filling and release are timed along with the compile.
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(page.size()), 0);
    std::memcpy(HZN32GetMIDData(mid), page.data(), page.size());
    int code = MarkupCompileText(0, mid);
    benchmark::DoNotOptimize(code);
    HZN32FreeMID(mid);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  BrowserEarlyGlobalsClear();
}

void BM_CompileHtml64K(benchmark::State& state) { Compile(state, false); }
void BM_CompileWml64K(benchmark::State& state) { Compile(state, true); }
BENCHMARK(BM_CompileHtml64K);
BENCHMARK(BM_CompileWml64K);

}  // namespace

BENCHMARK_MAIN();

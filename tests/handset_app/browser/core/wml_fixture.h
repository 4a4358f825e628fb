// A kit heap with the browser globals, neighbour entries that record what
// the interaction layer posts, and helpers that make history entries.
#pragma once

#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/history.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

// Collects what the neighbour callbacks see during one test, in call order for posted events and
// actions.
struct WmlEvents {
  std::vector<std::pair<uint16_t, uint32_t>> posted;
  int idlePosts = 0;
  int groupBegins = 0;
  std::vector<std::string> actions;
  // The callbacks capture nothing and find the running test's record through this pointer. It is
  // returned by reference so that SetUp and TearDown can assign it, and it is null between tests.
  static WmlEvents*& Current() {
    static WmlEvents* current = nullptr;
    return current;
  }
};

class WmlTest : public KitHeapTest<512 * 1024> {
 protected:
  // The heap must exist before the globals are created, and the record must be set before
  // callbacks that dereference it are installed. The baseline comes last so that it already
  // accounts for the setup's own allocations.
  void SetUp() override {
    KitHeapTest::SetUp();
    BrowserGlobalsCreate();
    WmlEvents::Current() = &events;
    BrowserNeighbours n;
    n.EventPost = [](uint16_t cls, uint32_t code) {
      WmlEvents::Current()->posted.emplace_back(cls, code);
      return 0;
    };
    n.NavIdlePost = [] { ++WmlEvents::Current()->idlePosts; };
    n.PageGroupBegin = [] {
      ++WmlEvents::Current()->groupBegins;
      return 1;
    };
    n.ActionPerform = [](HZN32MID, int type, HZN32MID task, HZN32MID, uint32_t) {
      // Records the type number, followed by a space and the task text if there is a task.
      std::string text = std::to_string(type);
      if (task != kNoMID) text += std::string(" ") + static_cast<const char*>(HZN32GetMIDData(task));
      WmlEvents::Current()->actions.push_back(text);
      return 0;
    };
    browser_InstallNeighbours(n);
    baseline = FreeAfterCompaction();
  }
  // The callbacks are replaced before the record pointer is cleared, because they use it without a
  // null check.
  void TearDown() override {
    browser_InstallNeighbours(BrowserNeighbours{});
    WmlEvents::Current() = nullptr;
    KitHeapTest::TearDown();
  }

  // Pushes an entry for `url` on the process stack.
  static void Push(HZN32MID iMID, const char* url, uint16_t flags = 0, HZN32MID document = kNoMID) {
    KitDocInfo doc{};
    doc.kids.set(HZN32AllocMID(4, 0));
    if (document != kNoMID) {
      // A document passed in gains a use count for the new entry, so the caller's own reference
      // stays valid. The placeholder block has no other holder and needs none.
      HZN32MemIncUseCount(document);
      doc.entity.set(document);
    } else {
      doc.entity.set(HZN32AllocMID(16, 0));
    }
    KitRequestDesc request{};
    request.url.set(MemNewStringMID(url));
    InteractionPushActivation(iMID, &doc, &request, MemNewStringMID(url), kNoMID, kNoMID, kNoMID, flags);
  }
  // A go that ends in an activation.
  static void Visit(HZN32MID iMID, const char* url, uint16_t flags = 0) {
    // Push has to run between begin and commit, so that the new entry belongs to the process being
    // committed.
    InteractionProcessBegin(iMID);
    Push(iMID, url, flags);
    InteractionProcessCommit(iMID);
  }
  static HZN32MID NewInteraction() {
    return InteractionNew(1, 0, 0, [](uint32_t) {}, nullptr, nullptr, kNoMID);
  }
  // A null activation or one without a URL gives an empty string, so tests can compare the result
  // directly.
  static std::string Url(const WMLActivation* a) {
    return a != nullptr && a->request.url ? static_cast<const char*>(HZN32GetMIDData(a->request.url.get())) : "";
  }
  // Free bytes in one block, so that a leak shows and fragments do not.
  static uint32_t FreeAfterCompaction() {
    HZN32CompactHeap(kHZN32CompactAll);
    return HZN32FreeBytes();
  }
  size_t Asserts() const {
    size_t n = 0;
    // Counts assertion reports alone; other kinds of report do not affect the result.
    for (const ErrorReport& r : rec.reports) n += r.ErrorType == kErrorAssert ? 1 : 0;
    return n;
  }

  WmlEvents events;
  // Free bytes right after setup, for comparison with a later FreeAfterCompaction once a test has
  // released its handles.
  uint32_t baseline = 0;
};

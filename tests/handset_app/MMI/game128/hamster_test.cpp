/*
 * Drives the hamster game one step at a time and checks the state it leaves in the single
 * HamsterGame behind G(). The fixture starts a stage, then removes the enemies and the fly-in, so
 * a test can lay a trail or place enemies itself before it calls hamster_Claim,
 * hamster_HamsterStep or hamster_EnemyStep. Longer runs go through HamsterEntry with keys and
 * ticks, as in play. Random numbers come from a script, so each bounce or power-up can be chosen
 * by its draws; the repeat test seeds the real source instead. The last tests look up the pictures
 * and sounds and compare a played screen with a golden picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "chimora/engine/mq_temp.h"
#include "chimora/engine/smaf_file.h"
#include "handset_app/MMI/game128/game_art.h"
#include "handset_app/MMI/game128/game_sounds.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_scores.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/game_shell.h"
#include "handset_app/MMI/game128/game_table.h"
#include "handset_app/MMI/game128/hamster.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "platform/png/png_image.h"
#include "tests/handset_app/MMI/look/golden_compare.h"

namespace {

using Cell = std::pair<int, int>;

// The scripted random source: values in order, then 0.
std::deque<int32_t> g_random;
// An empty script gives 0, so a case that lists no values still runs the same way each time.
int32_t Scripted() {
  if (g_random.empty()) return 0;
  const int32_t v = g_random.front();
  g_random.pop_front();
  return v;
}

HamsterGame& G() { return hamster_Game(); }
uint8_t At(int c, int r) { return G().grid[hamster_Index(c, r)]; }
void Set(int c, int r, uint8_t v) { G().grid[hamster_Index(c, r)] = v; }

// The grid as text: '#' claimed, '.' open, 'T' trail, one line a row.
std::string Ascii() {
  std::string out;
  for (int r = 0; r < kHamsterRows; ++r) {
    for (int c = 0; c < kHamsterColumns; ++c) out += "#.T"[At(c, r) > 2 ? 0 : At(c, r) == 1 ? 0 : At(c, r) == 0 ? 1 : 2];
    out += '\n';
  }
  return out;
}

// The open cells 4-connected to a cell, by breadth-first search.
std::vector<Cell> Region(const uint8_t* grid, Cell start) {
  std::vector<uint8_t> seen(kHamsterCells, 0);
  std::vector<Cell> out;
  std::deque<Cell> queue{start};
  if (grid[hamster_Index(start.first, start.second)] != kHamsterOpen) return out;
  seen[static_cast<size_t>(hamster_Index(start.first, start.second))] = 1;
  while (!queue.empty()) {
    const Cell c = queue.front();
    queue.pop_front();
    out.push_back(c);
    for (const Cell& d : {Cell{0, -1}, Cell{1, 0}, Cell{0, 1}, Cell{-1, 0}}) {
      const Cell n{c.first + d.first, c.second + d.second};
      if (n.first < 0 || n.first >= kHamsterColumns || n.second < 0 || n.second >= kHamsterRows) continue;
      const auto i = static_cast<size_t>(hamster_Index(n.first, n.second));
      if (grid[i] != kHamsterOpen || seen[i] != 0) continue;
      // Marked when queued and not when taken out, so that a cell reached from two neighbours is
      // counted once.
      seen[i] = 1;
      queue.push_back(n);
    }
  }
  return out;
}

int Count(uint8_t value) {
  int n = 0;
  for (const uint8_t v : G().grid) n += v == value ? 1 : 0;
  return n;
}

class HamsterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    game_SetHost(GameHost{nullptr, nullptr, nullptr, nullptr, nullptr});
    game_ResetShell();
    GameInitScreen();
    g_random.clear();
    game_SetRandomSource(Scripted);
    // The game state is shared by all tests, so it is wiped before the stage is built. Lives and
    // sound are set after the wipe, which would clear them.
    std::memset(&G(), 0, sizeof(HamsterGame));
    G().lives = 3;
    G().sound_on = 1;
    hamster_StartStage();
    // hamster_StartStage leaves death at 4 for the fly-in and places the stage's enemies. Both are
    // cleared so that the hamster can walk at once and no enemy touches a trail.
    G().death = 0;
    G().enemy_count = 0;
  }
  void TearDown() override {
    // The script must not stay installed for tests outside this fixture.
    game_SetRandomSource(nullptr);
    gext_KillTimer(0);
  }
  // Lays a trail through the waypoints (each leg along a row or a column):
  // its open cells become trail, the stack gets the cell each was entered
  // from and the box grows, as the hamster's steps would leave them.
  int Lay(const std::vector<Cell>& points) {
    int laid = 0;
    for (size_t i = 1; i < points.size(); ++i) {
      Cell at = points[i - 1];
      const Cell to = points[i];
      while (at != to) {
        const Cell from = at;
        // The comparisons give -1, 0 or 1, so the walk goes one cell at a time towards the next
        // waypoint.
        at.first += (to.first > at.first) - (to.first < at.first);
        at.second += (to.second > at.second) - (to.second < at.second);
        // Frame cells and cells already in a trail are walked over without being laid, so (0, 18)
        // to (41, 18) lays 40 cells, not 42.
        if (At(at.first, at.second) != kHamsterOpen) continue;
        Set(at.first, at.second, kHamsterTrail);
        G().trail[G().trail_count++] = hamster_Entry(from.first, from.second);
        G().box_left = std::min(G().box_left, at.first);
        G().box_right = std::max(G().box_right, at.first);
        G().box_top = std::min(G().box_top, at.second);
        G().box_bottom = std::max(G().box_bottom, at.second);
        ++laid;
      }
    }
    return laid;
  }
  // Claims every cell of rows r1..r2 inside the frame, counted.
  void PreClaimRows(int r1, int r2) {
    for (int c = 1; c < kHamsterColumns - 1; ++c) {
      for (int r = r1; r <= r2; ++r) Set(c, r, kHamsterClaimed);
    }
    // The counter has to follow the grid, because the size test of a claim uses it: ten rows add
    // 40 x 10 = 400.
    G().claimed += (kHamsterColumns - 2) * (r2 - r1 + 1);
  }
  void Tick() { HamsterEntry(kGameEvTick, 0); }
};

// Claims after a trail: which of the probed regions the claim takes, by
// the rule that only the upper (or left) side is tested against
// (1470 - claimed) / 2, the frame never counted; each filled region adds
// its cells but its seed, the trail adds all its cells.
struct ClaimCase {
  const char* name;
  std::vector<Cell> trail;
  int claimed_rows;  // rows 1..n claimed before the trail
  std::vector<Cell> probes_claimed;
  std::vector<Cell> probes_open;
};

TEST_F(HamsterTest, ClaimsFollowTheUpperOrLeftSideTest) {
  // The grid is 42 x 35 = 1470 cells, 150 of them frame, which leaves 40 x 33 inside. A trail
  // along row 18 leaves 17 x 40 = 680 cells above and 15 x 40 = 600 below.
  const std::vector<ClaimCase> cases = {
      // Upper 680 (not above 735) is claimed although the lower 600 is smaller.
      {"upper 680 against lower 600", {{0, 18}, {41, 18}}, 0, {{20, 5}}, {{20, 30}}},
      {"upper 960 is large: the lower side", {{0, 25}, {41, 25}}, 0, {{20, 30}}, {{20, 5}}},
      {"left 297 is small", {{10, 0}, {10, 34}}, 0, {{5, 5}}, {{30, 5}}},
      {"left 957 is large: the right side", {{30, 0}, {30, 34}}, 0, {{35, 5}}, {{5, 5}}},
      // Upper 480 after 400 claimed: half of 1070 is 535.
      {"upper 480 small after 400", {{0, 23}, {41, 23}}, 10, {{20, 15}}, {{20, 30}}},
      // Upper 520 after 440 claimed: half of 1030 is 515.
      {"upper 520 large after 440", {{0, 25}, {41, 25}}, 11, {{20, 30}}, {{20, 15}}},
  };
  for (const ClaimCase& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    if (k.claimed_rows > 0) PreClaimRows(1, k.claimed_rows);
    const int before = G().claimed;
    const int laid = Lay(k.trail);
    // The regions are measured on a copy from before the claim, since afterwards the filled one is
    // no longer open.
    std::vector<uint8_t> input(G().grid, G().grid + kHamsterCells);
    int expected = before + laid;
    // First case: 0 + 40 trail cells + 680 - 1 = 719. That scores 0.6 x 719 = 431.4, and the
    // progress is 719 x 40 / 1470 = 19 in whole numbers.
    for (const Cell& p : k.probes_claimed) expected += static_cast<int>(Region(input.data(), p).size()) - 1;
    std::vector<size_t> open_sizes;
    for (const Cell& p : k.probes_open) open_sizes.push_back(Region(input.data(), p).size());
    hamster_Claim();
    EXPECT_EQ(G().claimed, expected) << Ascii();
    EXPECT_NEAR(G().score, 0.6 * (expected - before), 0.05);
    EXPECT_EQ(G().progress, expected * 40 / 1470);
    for (const Cell& p : k.probes_claimed) EXPECT_EQ(At(p.first, p.second), kHamsterClaimed) << Ascii();
    for (size_t i = 0; i < k.probes_open.size(); ++i) {
      // The side that was not taken must keep its full size, not just the probed cell.
      EXPECT_EQ(Region(G().grid, k.probes_open[i]).size(), open_sizes[i]) << Ascii();
    }
    EXPECT_EQ(Count(kHamsterTrail), 0);
    // Each fill's seed is claimed but not counted.
    EXPECT_EQ(Count(kHamsterClaimed), 150 + expected + static_cast<int>(k.probes_claimed.size())) << Ascii();
    EXPECT_EQ(G().direction, kHamsterStanding);
    // 100 and -1 stand for an empty box: the first cell of the next trail replaces both through
    // min and max.
    EXPECT_EQ(G().box_left, 100);
    EXPECT_EQ(G().box_right, -1);
    EXPECT_EQ(G().claim_flag, 1);
    EXPECT_EQ(G().redraw, 1);
  }
}

TEST_F(HamsterTest, ARepeatedSearchFillsEveryPocket) {
  // A line across row 18 with two rings on it: pockets of 54 and 81 cells.
  const int laid = Lay({{0, 18}, {41, 18}}) + Lay({{5, 18}, {5, 8}, {12, 8}, {12, 18}}) +
                   Lay({{25, 18}, {25, 8}, {35, 8}, {35, 18}});
  ASSERT_EQ(laid, 95);
  std::vector<uint8_t> input(G().grid, G().grid + kHamsterCells);
  const size_t above = Region(input.data(), {20, 3}).size();
  const size_t left = Region(input.data(), {8, 12}).size();
  const size_t right = Region(input.data(), {30, 12}).size();
  const size_t below = Region(input.data(), {20, 30}).size();
  ASSERT_EQ(above, 490u);
  ASSERT_EQ(left, 54u);
  ASSERT_EQ(right, 81u);
  ASSERT_EQ(below, 600u);
  hamster_Claim();
  // Three separate fills leave out three seeds: 490 + 54 + 81 - 3 + 95 = 717.
  EXPECT_EQ(G().claimed, static_cast<int>(above + left + right - 3) + laid) << Ascii();
  EXPECT_EQ(Region(G().grid, {20, 30}).size(), below);
  EXPECT_EQ(Count(kHamsterOpen), 600);
}

TEST_F(HamsterTest, AClaimToThreeQuartersTakesTheWholeField) {
  // 27 rows are 1080 cells. The trail adds 40 and the 80 cells above it add 79, so the claim
  // reaches 1199 and a progress of 1199 x 40 / 1470 = 32. The lower side is then taken as well,
  // although the size test did not pick it.
  PreClaimRows(1, 27);
  G().enemy_count = 2;
  G().enemies[0] = HamsterEnemy{20, 32, 0, 1, 0};
  G().enemies[1] = HamsterEnemy{10, 29, 6, 1, 0};
  G().power[kHamsterFast] = 12;
  Lay({{0, 30}, {41, 30}});
  hamster_Claim();
  EXPECT_GE(G().progress, kHamsterWholeField);
  EXPECT_EQ(Count(kHamsterClaimed), kHamsterCells);
  EXPECT_EQ(G().enemies[0].state, kHamsterDead);
  // An enemy that is already dying keeps its count; only the living one starts to die.
  EXPECT_EQ(G().enemies[1].state, 6);
  EXPECT_EQ(G().power[kHamsterFast], 0);
  // The enemy's dying frames run out on the second tick: the stage ends.
  G().screen = kHamsterPlay;
  Tick();
  EXPECT_EQ(G().screen, kHamsterPlay);
  Tick();
  EXPECT_EQ(G().screen, kHamsterCleared);
}

TEST_F(HamsterTest, TheFillStackNeverPassesItsSize) {
  // Every inner cell open but one trail cell: the biggest fill there is.
  Set(20, 1, kHamsterTrail);
  G().trail[G().trail_count++] = hamster_Entry(20, 0);
  G().box_left = G().box_right = 20;
  G().box_top = G().box_bottom = 1;
  // The test fill counts its seed: 1320 inner cells less the one trail cell. This differs from the
  // claimed counter, which leaves the seed out.
  EXPECT_EQ(hamster_TestFill(20, 2, kHamsterCells), 1319);
  hamster_Claim();
  EXPECT_EQ(Count(kHamsterClaimed), kHamsterCells);
  EXPECT_EQ(G().fill_count, 0);
}

TEST_F(HamsterTest, AFullTrailStackTakesNoFurtherCell) {
  G().column = 0;
  G().row = 10;
  G().direction = 2;
  // The stack is made full by its count alone. The step must be refused before anything changes,
  // so position, count and cell are all checked.
  G().trail_count = kHamsterCells;
  hamster_HamsterStep();
  EXPECT_EQ(G().trail_count, kHamsterCells);
  EXPECT_EQ(Cell(G().column, G().row), Cell(0, 10));
  EXPECT_EQ(At(1, 10), kHamsterOpen);
}

// The hamster's own moves, from the frame.
TEST_F(HamsterTest, TheTrailIsTakenBackCellByCell) {
  G().column = 0;
  G().row = 10;
  G().direction = 2;
  // One step call moves the hamster up to two cells. Directions count clockwise in eighths from 0
  // for up, so 2 is right, 4 down and 6 left.
  hamster_HamsterStep();
  EXPECT_EQ(G().column, 2);
  EXPECT_EQ(G().trail_count, 2);
  EXPECT_EQ(At(1, 10), kHamsterTrail);
  EXPECT_EQ(At(2, 10), kHamsterTrail);
  G().direction = 6;
  // Walking back pops the stack and opens each cell again, so reaching the frame this way leaves
  // no trail to claim with.
  hamster_HamsterStep();
  EXPECT_EQ(G().column, 0);
  EXPECT_EQ(G().trail_count, 0);
  EXPECT_EQ(At(1, 10), kHamsterOpen);
  EXPECT_EQ(At(2, 10), kHamsterOpen);
  EXPECT_EQ(G().claimed, 0);
  EXPECT_EQ(G().claim_flag, 0);
  // A one-cell trail (the second step refused beside a claimed cell) taken
  // back onto the origin claims nothing.
  Set(2, 20, kHamsterClaimed);
  G().row = 21;
  G().direction = 2;
  hamster_HamsterStep();
  ASSERT_EQ(Cell(G().column, G().row), Cell(1, 21));
  ASSERT_EQ(G().trail_count, 1);
  G().direction = 6;
  hamster_HamsterStep();
  EXPECT_EQ(Cell(G().column, G().row), Cell(0, 21));
  EXPECT_EQ(G().trail_count, 0);
  EXPECT_EQ(At(1, 21), kHamsterOpen);
  EXPECT_EQ(G().claimed, 0);
  EXPECT_EQ(G().claim_flag, 0);
}

TEST_F(HamsterTest, TurningIntoTheTrailReversesAndStops) {
  G().column = 0;
  G().row = 10;
  G().direction = 2;
  hamster_HamsterStep();  // (2, 10)
  G().direction = 4;
  hamster_HamsterStep();  // (2, 12)
  G().direction = 6;
  hamster_HamsterStep();  // (1, 12), (0, 12): the frame, a claim
  EXPECT_EQ(G().column, 0);
  EXPECT_EQ(G().direction, kHamsterStanding);
  EXPECT_EQ(G().claimed, 5);  // (1, 11) filled (its seed), five trail cells
  // A new trail that turns back into itself.
  G().row = 20;
  G().direction = 2;
  hamster_HamsterStep();
  hamster_HamsterStep();  // (4, 20)
  G().direction = 4;
  hamster_HamsterStep();  // (4, 22)
  G().direction = 6;
  hamster_HamsterStep();  // (2, 22)
  G().direction = 0;
  hamster_HamsterStep();  // (2, 21), then (2, 20) is the trail
  EXPECT_EQ(G().column, 2);
  EXPECT_EQ(G().row, 21);
  // The stack holds the 4 + 2 + 2 cells of the three legs and (2, 21). The blocked move adds none
  // and leaves the hamster in place, turned round from up to down.
  EXPECT_EQ(G().direction, 4);
  EXPECT_EQ(G().trail_count, 9);
}

TEST_F(HamsterTest, MovesAlongClaimedGroundFollowTheSideRules) {
  struct Move {
    const char* name;
    Cell from;
    int direction;
    Cell to;
  };
  // A step into the open is refused when a cell beside the direction of travel is claimed. From
  // (0, 1) to the right, (1, 1) lies under the frame cell (1, 0); from (0, 5) both sides of (1, 5)
  // are open.
  const std::vector<Move> moves = {
      {"along the frame", {0, 5}, 4, {0, 7}},
      {"into the open beside the frame is refused", {0, 1}, 2, {0, 1}},
      {"off the grid", {0, 5}, 6, {0, 5}},
      {"into the open", {0, 5}, 2, {2, 5}},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    SetUp();
    G().column = m.from.first;
    G().row = m.from.second;
    G().direction = m.direction;
    hamster_HamsterStep();
    EXPECT_EQ(Cell(G().column, G().row), m.to);
  }
}

TEST_F(HamsterTest, EnemiesArePlacedByTheStageTable) {
  G().stage = 2;  // pair 1: five enemies, kinds 0 0 1 0 0
  hamster_StartStage();
  ASSERT_EQ(G().enemy_count, 5);
  // The directions follow 2 x (i % 4) + 1, so they run 1, 3, 5, 7 and start again at 1. Enemy 8 of
  // the later stage also gets 1 that way.
  const HamsterEnemy expected[5] = {
      {14, 8, 0, 1, 0}, {28, 8, 1, 3, 0}, {14, 16, 1, 5, 1}, {28, 16, 0, 7, 0}, {21, 27, 1, 1, 0}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(G().enemies[i].column, expected[i].column);
    EXPECT_EQ(G().enemies[i].row, expected[i].row);
    EXPECT_EQ(G().enemies[i].state, expected[i].state);
    EXPECT_EQ(G().enemies[i].direction, expected[i].direction);
    EXPECT_EQ(G().enemies[i].kind, expected[i].kind);
  }
  G().stage = 18;  // ten enemies, kinds 2 and 3 take directions i mod 8
  hamster_StartStage();
  ASSERT_EQ(G().enemy_count, 10);
  EXPECT_EQ(G().enemies[2].direction, 2);
  EXPECT_EQ(G().enemies[7].direction, 7);
  EXPECT_EQ(G().enemies[8].direction, 1);
  EXPECT_EQ(G().death, 4);
  EXPECT_EQ(G().fly_column, 21);
  EXPECT_EQ(G().fly_row, 17);
}

struct EnemyCase {
  const char* name;
  HamsterEnemy before;
  int slow;
  std::vector<int32_t> random;
  HamsterEnemy after;
};

TEST_F(HamsterTest, EnemyStepsWalkAndBounce) {
  // A walk toggles the state between 0 and 1, and 2 is the special state. Diagonal steps are
  // shortened by 10 / 14 in whole numbers, so 2 becomes 1. A bounce only turns the enemy, with
  // directions taken modulo 8: at (1, 5) direction 7 becomes 9 - 8 = 1. At (1, 1) that way is the
  // frame as well, so 7 + 4 gives 3.
  const std::vector<EnemyCase> cases = {
      {"kind 0 straight walks 2", {20, 10, 0, 2, 0}, 0, {}, {22, 10, 1, 2, 0}},
      {"kind 0 diagonal walks 2 x 10 / 14", {20, 10, 1, 3, 0}, 0, {}, {21, 11, 0, 3, 0}},
      {"kind 3 straight walks 4", {20, 10, 0, 4, 3}, 0, {}, {20, 14, 1, 4, 3}},
      {"slow enemies walk half", {20, 10, 0, 4, 3}, 1, {}, {20, 12, 1, 4, 3}},
      {"kind 1 turns special on 0 of 20", {20, 10, 1, 2, 1}, 0, {0}, {23, 10, 2, 2, 1}},
      {"kind 1 stays on 5 of 20", {20, 10, 1, 2, 1}, 0, {5}, {23, 10, 0, 2, 1}},
      {"kind 2 special reverses in place", {20, 10, 2, 2, 2}, 0, {}, {20, 10, 0, 6, 2}},
      {"kind 1 dashes 6", {20, 10, 2, 2, 1}, 0, {}, {26, 10, 2, 2, 1}},
      {"kind 0 bounces to d + 2", {1, 5, 0, 7, 0}, 0, {}, {1, 5, 1, 1, 0}},
      {"kind 0 at a corner takes d + 4", {1, 1, 0, 7, 0}, 0, {}, {1, 1, 1, 3, 0}},
      // Ten swaps of (a, b): (0, 5), then (1, 1) swapping 1 and 2 (b moved on
      // from an equal pick), then eight (7, 7) swapping 7 and 0 back: the
      // order starts 5 2; 5 runs into the frame, 2 is free.
      {"kind 2 shuffles the directions", {1, 10, 0, 6, 2}, 0,
       {0, 5, 1, 1, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, {1, 10, 1, 2, 2}},
      {"dead enemies count up", {20, 10, 3, 2, 0}, 0, {}, {20, 10, 4, 2, 0}},
  };
  for (const EnemyCase& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    G().enemy_count = 1;
    G().enemies[0] = k.before;
    G().power[kHamsterSlow] = k.slow;
    g_random.assign(k.random.begin(), k.random.end());
    hamster_EnemyStep();
    const HamsterEnemy& e = G().enemies[0];
    EXPECT_EQ(e.column, k.after.column);
    EXPECT_EQ(e.row, k.after.row);
    EXPECT_EQ(e.state, k.after.state);
    EXPECT_EQ(e.direction, k.after.direction);
  }
}

TEST_F(HamsterTest, AnEnemyOnAnyTrailCellHitsTheHamster) {
  G().column = 0;
  G().row = 30;
  G().direction = 2;
  hamster_HamsterStep();
  hamster_HamsterStep();  // a trail (1..4, 30), the hamster far from the enemy
  G().enemy_count = 1;
  // The enemy walks down from (1, 29) onto (1, 30), the oldest trail cell, while the hamster
  // stands at (4, 30).
  G().enemies[0] = HamsterEnemy{1, 29, 0, 4, 0};
  hamster_EnemyStep();
  EXPECT_EQ(G().death, 1);
  // The hit sequence: the trail goes, a life goes, the hamster flies in to
  // where the trail started.
  for (int i = 0; i < 3; ++i) hamster_HamsterStep();
  EXPECT_EQ(G().death, 4);
  EXPECT_EQ(G().lives, 2);
  EXPECT_EQ(Count(kHamsterTrail), 0);
  EXPECT_EQ(G().fly_column, 21);
  // -37 / 3 truncates to -12. With row 0 the same sum gives 53 / 3 = 17, the value the stage start
  // has.
  EXPECT_EQ(G().fly_row, (53 - 90) / 3);
  for (int i = 0; i < 4; ++i) hamster_HamsterStep();
  EXPECT_EQ(G().death, 0);
  // The hamster returns to the frame cell its trail was entered from, not to where it was hit.
  EXPECT_EQ(Cell(G().column, G().row), Cell(0, 30));
  EXPECT_EQ(G().trail_count, 0);
}

TEST_F(HamsterTest, ATrappedEnemyDiesScoresAndMayLeaveAPowerUp) {
  // A pocket of one cell at (20, 10): left, above and below claimed.
  Set(19, 10, kHamsterClaimed);
  Set(20, 9, kHamsterClaimed);
  Set(20, 11, kHamsterClaimed);
  Set(21, 10, kHamsterClaimed);
  G().enemy_count = 2;
  G().enemies[0] = HamsterEnemy{20, 10, 0, 2, 2};
  G().enemies[1] = HamsterEnemy{30, 10, 5, 2, 1};
  // Kind 2: bounce shuffle (20 picks), then the chance 0 of 2 and slot 2.
  std::vector<int32_t> script(20, 0);
  script.push_back(0);
  script.push_back(2);
  g_random.assign(script.begin(), script.end());
  hamster_EnemyStep();
  EXPECT_EQ(G().enemies[0].state, kHamsterDead);
  EXPECT_FLOAT_EQ(G().score, 600.0f);
  EXPECT_EQ(G().power[kHamsterLife], kHamsterPowerUpTicks);
  EXPECT_EQ(G().granted, 1);
}

TEST_F(HamsterTest, TrappingTheLastEnemyEndsTheStageTwoTicksLater) {
  for (const Cell& c : {Cell{19, 10}, Cell{20, 9}, Cell{20, 11}, Cell{21, 10}}) Set(c.first, c.second, kHamsterClaimed);
  G().screen = kHamsterPlay;
  G().enemy_count = 2;
  G().enemies[0] = HamsterEnemy{20, 10, 1, 2, 0};
  G().enemies[1] = HamsterEnemy{30, 20, 9, 2, 0};
  Tick();
  EXPECT_EQ(G().enemies[0].state, kHamsterDead);
  Tick();
  EXPECT_EQ(G().screen, kHamsterPlay);
  // The stage ends on the second count after kHamsterDead. The other enemy is already further on
  // and does not hold it up.
  Tick();
  EXPECT_EQ(G().screen, kHamsterCleared);
}

// One seed and one key script: the same frames twice.
TEST_F(HamsterTest, OneSeedAndKeyScriptGiveTheSameFrames) {
  game_SetRandomSource(nullptr);
  const auto play = [&] {
    SetUp();
    // SetUp installs the script again, so the real source has to be restored after it, then
    // seeded, and only then may the stage start.
    game_SetRandomSource(nullptr);
    gext_SeedRandom(7);
    G().stage = 16;
    G().screen = kHamsterPlay;
    hamster_StartStage();
    std::vector<uint16_t> frames;
    const int32_t keys[] = {8, 6, 6, 2, 4, 8, 6, 5};
    for (int i = 0; i < 80; ++i) {
      // A key arrives every tenth tick, so the 80 ticks use each of the eight keys once.
      if (i % 10 == 0) HamsterEntry(kGameEvKey, keys[(i / 10) % 8]);
      Tick();
      frames.insert(frames.end(), GameGetBuffer(0), GameGetBuffer(0) + kGameSide * kGameSide);
    }
    return frames;
  };
  const std::vector<uint16_t> first = play();
  const std::vector<uint16_t> second = play();
  EXPECT_TRUE(first == second);
}

TEST_F(HamsterTest, TheExtraLifeIsAddedOnce) {
  G().screen = kHamsterPlay;
  G().enemy_count = 1;
  G().enemies[0] = HamsterEnemy{20, 10, 0, 2, 0};
  G().power[kHamsterLife] = kHamsterPowerUpTicks;
  // The life is added while the power-up still has its full time. This tick also counts it down,
  // so the five that follow find a smaller value and add nothing.
  Tick();
  EXPECT_EQ(G().lives, 4);
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(G().lives, 4);
  EXPECT_EQ(G().power[kHamsterLife], kHamsterPowerUpTicks - 6);
}

TEST_F(HamsterTest, RespawnTakesTheLastLivingEnemyFromARandomStart) {
  G().enemy_count = 4;
  G().enemies[0] = HamsterEnemy{5, 5, 0, 2, 0};
  G().enemies[1] = HamsterEnemy{6, 6, kHamsterRespawn, 2, 0};
  G().enemies[2] = HamsterEnemy{7, 7, 1, 2, 0};
  G().enemies[3] = HamsterEnemy{8, 8, 9, 2, 0};
  // Enemy 0 walks to (7, 5); enemy 1 looks from position 3: 3 (dead), 0,
  // then 2, which wins.
  g_random.assign({3});
  hamster_EnemyStep();
  // Enemies move in list order: enemy 2 has not had its turn yet, so its cell is still (7, 7).
  // Enemy 0, found earlier in the search, is overridden.
  EXPECT_EQ(Cell(G().enemies[1].column, G().enemies[1].row), Cell(7, 7));
  EXPECT_EQ(G().enemies[1].state, 0);
  EXPECT_EQ(G().enemies[3].state, 10);
}

TEST_F(HamsterTest, AGameRunsFromTheTitleToTheTable) {
  game_index = 1;
  // The score table is emptied first, so that the final score is certain to enter it at the top.
  std::memset(hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kGameStoreBlock + 1)), 0, kGameStoreSize);
  HamsterEntry(kGameEvNew, 0);
  EXPECT_EQ(G().screen, kHamsterTitle);
  EXPECT_EQ(game_Timer(0).period, 250);
  HamsterEntry(kGameEvKey, 1);
  EXPECT_EQ(G().screen, kHamsterPlay);
  EXPECT_EQ(G().stage, 0);
  EXPECT_EQ(G().enemy_count, 4);
  // Other timers do not tick the play.
  HamsterEntry(kGameEvTick, 1);
  EXPECT_EQ(G().death, 4);
  // Four ticks bring the fly-in from 4 to 0; until then the hamster is not in play.
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(G().death, 0);
  // Game over, replay with a zero score, then finish into the table.
  G().lives = -1;
  G().score = 1234.6f;
  Tick();
  EXPECT_EQ(G().screen, kHamsterGameOver);
  HamsterEntry(kGameEvKey, 7);
  EXPECT_EQ(G().screen, kHamsterPlay);
  EXPECT_EQ(G().lives, 3);
  EXPECT_EQ(G().score, 0.0f);
  G().score = 1234.6f;
  G().lives = -1;
  Tick();
  EXPECT_EQ(HamsterEntry(kGameEvKey, 9), kGameOverHighScore);
  EXPECT_EQ(G().screen, kHamsterFinished);
  // The score is kept as a fraction and enters the table cut to a whole number: 1234.6 becomes
  // 1234.
  EXPECT_EQ(game_Score(0), 1234);
  game_index = -1;
}

TEST_F(HamsterTest, ClearedStagesLeadToTheNextAndTheEnding) {
  G().screen = kHamsterPlay;
  G().enemy_count = 1;
  // State 7 is past the count that ends a stage, so the first tick clears it.
  G().enemies[0] = HamsterEnemy{20, 10, 7, 2, 0};
  Tick();
  EXPECT_EQ(G().screen, kHamsterCleared);
  for (int i = 0; i < 8; ++i) Tick();
  EXPECT_EQ(G().screen, kHamsterCleared);
  // The cleared screen stays for eight ticks and changes on the ninth. The counter is set to 8
  // further down to skip that wait.
  Tick();
  EXPECT_EQ(G().screen, kHamsterNextStage);
  HamsterEntry(kGameEvKey, kGameKeySelect);
  EXPECT_EQ(G().screen, kHamsterPlay);
  EXPECT_EQ(G().stage, 1);
  // The last stage cleared: the ending, then the finish.
  G().stage = 19;
  G().screen = kHamsterCleared;
  G().screen_counter = 8;
  Tick();
  EXPECT_EQ(G().screen, kHamsterAllCleared);
  int ticks = 0;
  // The limit of 100 keeps the loop from running forever if the ending does not finish.
  while (G().screen == kHamsterAllCleared && ticks < 100) {
    Tick();
    ++ticks;
  }
  EXPECT_EQ(G().screen, kHamsterFinished);
  EXPECT_EQ(ticks, 12 + 2 * 7 + 1);
}

TEST_F(HamsterTest, TheStarKeyTogglesTheSound) {
  HamsterEntry(kGameEvKey, 11);
  EXPECT_EQ(G().sound_on, 0);
  HamsterEntry(kGameEvKey, 11);
  EXPECT_EQ(G().sound_on, 1);
}

}  // namespace

namespace {

TEST_F(HamsterTest, EveryPictureOfTheGameIsBuilt) {
  std::vector<std::string> names = {"hamster_lives", "hamster_sound_off", "hamster_menu", "hamster_logo",
                                    "hamster_logo_lit", "hamster_title", "hamster_deco", "hamster_prompt",
                                    "hamster_stage_heading", "hamster_over_heading", "hamster_clear_heading",
                                    "hamster_ending", "hamster_figure", "hamster_scores_heading", "hamster_help",
                                    "hamster_fly_0", "hamster_fly_1", "hamster_fly_2"};
  for (int i = 0; i < kHamsterStages; ++i) {
    names.push_back("hamster_stage_" + std::to_string(i));
    names.push_back("hamster_number_" + std::to_string(i));
  }
  for (int k = 0; k < 4; ++k) {
    for (int s = 0; s < 5; ++s) names.push_back("hamster_enemy_" + std::to_string(k) + "_" + std::to_string(s));
  }
  for (const char* pose : {"up", "right", "down", "left", "stand", "hit", "cursor", "over"}) {
    for (int f = 0; f < 2; ++f) names.push_back(std::string("hamster_") + pose + "_" + std::to_string(f));
  }
  for (int i = 0; i < 3; ++i) {
    names.push_back("hamster_banner_" + std::to_string(i));
    names.push_back("hamster_caption_" + std::to_string(i));
  }
  // The names are put together at run time, so a missing picture cannot show up when compiling and
  // has to be looked up here.
  for (const std::string& name : names) EXPECT_NE(game_FindImage(name.c_str()), nullptr) << name;
  // The stage pictures cover the whole buffer.
  const uint8_t* stage = game_FindImage("hamster_stage_0");
  ASSERT_NE(stage, nullptr);
  // Bytes 1 and 2 of a picture are its width and height.
  EXPECT_EQ(stage[1], kGameSide);
  EXPECT_EQ(stage[2], kGameSide);
}

TEST_F(HamsterTest, EverySoundIsASmafFileTheRingtoneReaderOpens) {
  for (const char* name : {"hamster_title", "hamster_death", "hamster_claim", "hamster_claim_fast",
                           "hamster_claim_slow", "hamster_claim_life", "hamster_cleared", "hamster_next_stage",
                           "hamster_all_cleared"}) {
    SCOPED_TRACE(name);
    uint32_t length = 0;
    const uint8_t* record = game_FindSound(name, &length);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[0], kGameSoundSmaf);
    // The sound data starts two bytes into the record, and the length does not include those two
    // bytes.
    std::vector<uint8_t> file(record + 2, record + 2 + length);
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "MMMD");
    // The four bytes after MMMD are the big-endian size of what follows the 8-byte header, so 8 is
    // added to compare it with the whole length.
    EXPECT_EQ(static_cast<uint32_t>(file[4] << 24 | file[5] << 16 | file[6] << 8 | file[7]) + 8, length);
    // The page base must point at this round's copy before SetupBytePtr makes an address from it;
    // the copy of the round before is gone.
    chimora::SetPageBase(chimora::kPageFile, file.data(), length);
    static chimora::SmafFile f;
    ASSERT_EQ(chimora::SmafFile_Open(&f, chimora::SetupBytePtr(chimora::kPageFile, file.data()), length), 1);
    EXPECT_GT(chimora::SmafFile_GetDuration(&f), 0u);
  }
  EXPECT_EQ(game_FindSound("no such sound", nullptr), nullptr);
}

// A new game played by keys to a claim in the top-left corner and a trail
// from it; buffer 0 against its golden picture.
TEST_F(HamsterTest, AClaimOnScreenMatchesItsGolden) {
  HamsterEntry(kGameEvNew, 0);
  HamsterEntry(kGameEvKey, 1);
  const auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) Tick();
  };
  ticks(4);
  ASSERT_EQ(G().death, 0);
  // Keys 8, 6 and 2 steer down, right and up, two cells a tick. From (0, 0) the hamster goes to
  // (0, 4), (6, 4) and (6, 0), which lays 9 cells around a pocket of 5 x 3. It then runs along the
  // frame to (12, 0) and goes down four cells for the second trail.
  const std::vector<std::pair<int32_t, int>> script = {{8, 2}, {6, 3}, {2, 2}, {6, 3}, {8, 2}};
  for (const auto& [key, n] : script) {
    HamsterEntry(kGameEvKey, key);
    ticks(n);
  }
  // The pocket's 15 cells count 14 without the seed, plus the 9 trail cells. These checks come
  // before the picture, so a changed path fails here with the grid printed.
  ASSERT_EQ(G().claimed, 14 + 9) << Ascii();
  ASSERT_EQ(G().trail_count, 4) << Ascii();
  ASSERT_EQ(G().death, 0);
  plat::png::Picture565 got;
  got.width = got.height = kGameSide;
  got.pixels.assign(GameGetBuffer(0), GameGetBuffer(0) + kGameSide * kGameSide);
  look_testing::ExpectGoldenPicture("hamster_claim", got, ::testing::TempDir());
}

}  // namespace

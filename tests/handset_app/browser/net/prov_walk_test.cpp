/*
 * Checks the walk over the provisioned branches of the settings, which moves them to "tmp:"
 * backups, clears them, restores them, discards the backups or dumps them to the log. One
 * ProvWalkContext goes through a whole sequence, since the save marks in it which indexes were in
 * use. Settings outside the walked branches, here browser:boot.url, have to stay untouched in each
 * mode.
 */
#include "handset_app/browser/net/provisioning/prov_walk.h"

#include <gtest/gtest.h>

#include "tests/handset_app/browser/net/prov_fixture.h"

namespace {

using Map = std::map<std::string, std::string>;

class ProvWalk : public ProvTest<> {
 protected:
  void Walk(ProvWalkContext* c, int mode) {
    c->saveRestore = mode;
    ProvSaveRestore(c, 1);
  }
  // Covers each walked branch with at least one key, at uneven indexes such as 4, 8, 10 and 13, so
  // a walk that stopped at the first gap or read a single digit would miss some. The boot URL is
  // the outsider.
  void Fill() {
    Set("browser:pxlogical..0.proxy-id", "P0");
    Set("browser:pxlogical..0.proxy-pw", "secret-pw");
    Set("browser:pxlogical..0.pxphysical..1.physical-proxy-id", "PH");
    Set("browser:pxlogical..0.pxphysical..1.to-napid..3", "N");
    Set("phone:napdef..2.napid", "N");
    Set("phone:napdef..2.napauthinfo..0.authsecret", "s");
    Set("browser:bootstrap..4.url", "http://b/");
    Set("browser:access..8.to-proxy..10", "P0");
    Set("phone:client-id", "C");
    Set("phone:application..3.appid", "w2");
    Set("phone:application..3.resource..13.uri", "http://r/");
    Set("browser:boot.url", "http://boot/");
  }
};

TEST_F(ProvWalk, TemporaryKeys) {
  EXPECT_EQ(ProvTemporaryKey("browser:pxlogical..0.proxy-id"), "tmp:browser.pxlogical..0.proxy-id");
  EXPECT_EQ(ProvTemporaryKey("phone:napdef..1.napid"), "tmp:phone.napdef..1.napid");
  EXPECT_EQ(ProvTemporaryKey("mark:x"), "");
  // The prefix "tmp:browser." takes 12 characters, so 117 more give 129, the longest accepted; one
  // more gives an empty result.
  EXPECT_EQ(ProvTemporaryKey("browser:" + std::string(117, 'k')), "tmp:browser." + std::string(117, 'k'));
  EXPECT_EQ(ProvTemporaryKey("browser:" + std::string(118, 'k')), "");
  // One report for each of the two refused names, "mark:x" and the one that is too long.
  EXPECT_EQ(rec.reports.size(), 2u);
}

TEST_F(ProvWalk, SaveClearRestoreDiscard) {
  Fill();
  const Map before = Settings();
  ProvWalkContext c;
  Walk(&c, kWprovSave);
  // Everything walked moved to backups; the boot URL stays.
  EXPECT_EQ(Under("browser:pxlogical.."), Map{});
  EXPECT_EQ(Under("phone:"), Map{});
  EXPECT_EQ(Settings().at("browser:boot.url"), "http://boot/");
  EXPECT_EQ(Settings().at("tmp:browser.pxlogical..0.proxy-pw"), "secret-pw");
  EXPECT_EQ(Settings().at("tmp:phone.application..3.resource..13.uri"), "http://r/");
  // The save leaves these marks for the later modes, so a fresh context must not be used for the
  // restore.
  EXPECT_TRUE(c.logical[0] && c.physical[0][1] && c.napdef[2] && c.application[3]);
  EXPECT_FALSE(c.logical[1] || c.physical[0][0] || c.napdef[0]);

  // New settings, then clear and restore: the old ones come back whole.
  Set("browser:pxlogical..0.proxy-id", "NEW");
  Set("browser:pxlogical..0.name", "new name");
  Set("phone:napdef..2.napid", "NEWNAP");
  // Index 5 was not in use at the time of the save, and the proxy's new name has no backup either.
  // Both must be gone in the end.
  Set("phone:napdef..5.napid", "OTHER");
  Walk(&c, kWprovClear);
  Walk(&c, kWprovRestore);
  Walk(&c, kWprovDiscard);
  EXPECT_EQ(Settings(), before);
}

TEST_F(ProvWalk, RestoreWithoutBackupDeletesAndDiscardDropsBackups) {
  ProvWalkContext c;
  c.logical[0] = true;
  Set("browser:pxlogical..0.proxy-id", "X");
  c.saveRestore = kWprovRestore;
  // With no backup the old state was "not set", so restoring means deleting the new value. It
  // counts as success.
  EXPECT_EQ(ProvSaveRestoreKey(&c, "browser:pxlogical..0.proxy-id"), 0);
  EXPECT_EQ(Settings().count("browser:pxlogical..0.proxy-id"), 0u);

  Fill();
  Walk(&c, kWprovSave);
  Walk(&c, kWprovDiscard);
  for (const auto& kv : Settings()) EXPECT_NE(kv.first.compare(0, 4, "tmp:"), 0) << kv.first;
  // A save followed by a discard loses the walked settings for good, since the save moves them and
  // does not copy.
  EXPECT_EQ(Settings(), (Map{{"browser:boot.url", "http://boot/"}}));
}

TEST_F(ProvWalk, DumpShowsNoSecret) {
  Fill();
  Set("browser:pxlogical..0.basauth-pw", "{sealed}QUJDREVG");
  const Map before = Settings();
  ProvWalkContext c;
  Walk(&c, kWprovDump);
  EXPECT_EQ(Settings(), before);
  // Secrets by their key with "(sealed)" or their length, never a value.
  for (const char* line : {"wprov dump browser:pxlogical..0.proxy-id = P0\n",
                           "wprov dump browser:pxlogical..0.proxy-pw (9 characters)\n",
                           "wprov dump browser:pxlogical..0.basauth-pw (sealed)\n",
                           "wprov dump phone:napdef..2.napauthinfo..0.authsecret (1 characters)\n",
                           "wprov dump browser:pxlogical..0.name (absent)\n"}) {
    // The length given for proxy-pw is that of "secret-pw", 9. An absent key is listed as well.
    EXPECT_NE(world.log.find(line), std::string::npos) << line << world.log;
  }
  EXPECT_EQ(world.log.find("secret-pw"), std::string::npos);
  EXPECT_EQ(world.log.find("QUJD"), std::string::npos);
  // A secret of one letter occurs all over the log, so the search is for the form in which a dump
  // line would show it.
  EXPECT_EQ(world.log.find("= s\n"), std::string::npos);
  c.saveRestore = 9;
  // An unknown mode is refused and reported without touching the key.
  EXPECT_EQ(ProvSaveRestoreKey(&c, "browser:x"), -1);
  EXPECT_FALSE(rec.reports.empty());
}

}  // namespace

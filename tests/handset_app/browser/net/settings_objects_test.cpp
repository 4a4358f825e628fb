// Settings-tree objects: the tree's leaves, the default store path and the
// device path over a map of device objects.
#include "handset_app/browser/net/settings_objects.h"

#include "handset_app/browser/net/provisioning/prov_secrets.h"

#include "tests/handset_app/browser/net/settings_fixture.h"

using namespace settings_test;

namespace {

// Both helpers send one element through MMCElementAccess, where 1 means write and 0 means read, so
// the tests see the same status a caller of the tree would.
class SettingsObjects : public SettingsFixture {
 protected:
  // A null value leaves the element without any value, while "" becomes a single zero byte. The
  // two are different inputs, and the tests use both.
  int16_t Write(const std::string& name, const char* value) {
    MMCElement e;
    e.object = name;
    if (value != nullptr) e.value = std::string(value) + '\0';
    return MMCElementAccess(&e, 1);
  }
  // An element that comes back without a value reads as "(none)", which keeps it apart from an
  // empty one. One trailing terminator is dropped for easy comparison.
  int16_t Read(const std::string& name, std::string* value = nullptr) {
    MMCElement e;
    e.object = name;
    int16_t status = MMCElementAccess(&e, 0);
    if (value != nullptr) {
      *value = e.value ? *e.value : "(none)";
      if (!value->empty() && value->back() == '\0') value->pop_back();
    }
    return status;
  }
};

TEST_F(SettingsObjects, WritesCheckedByTheirLeaves) {
  // The long strings come in pairs around a leaf's limit: 72 characters of user name are accepted
  // and 73 refused, and for the trusted domain 65 pass and 66 do not.
  const std::string u72(72, 'u');
  const std::string u73(73, 'u');
  const std::string name16(16, 'n');
  const std::string d65(65, 'd');
  const std::string d66(66, 'd');
  const std::string p129(129, 'p');
  // The rows run in order on one device and one store. A refused write is therefore checked
  // against what an earlier row left: authtype still reads "p" after "x" and "pa" fail.
  struct Case {
    std::string name;
    const char* value;
    // The key may differ from the name: a write to browser:psa.idletime is stored under
    // browser:idletime.psa.
    int16_t status;
    std::string key;     // store key or "dev:" device object checked afterwards
    std::string stored;  // "(absent)" when nothing may be there
  } cases[] = {
      {"phone:proxy..2.bearer..0.access.username", u72.c_str(), 0, "dev:proxy..2.bearer..0.access.username", u72},
      {"phone:proxy..3.bearer..0.access.username", u73.c_str(), kStsMMCBadData,
       "dev:proxy..3.bearer..0.access.username", "(absent)"},
      {"phone:proxy..0.bearer..1.access.address", "1", kStsMMCBadData, "dev:proxy..0.bearer..1.access.address",
       "(absent)"},
      {"phone:proxy..0.bearer..1.access.authtype", "p", 0, "dev:proxy..0.bearer..1.access.authtype", "p"},
      {"phone:proxy..0.bearer..1.access.authtype", "x", kStsMMCBadData, "dev:proxy..0.bearer..1.access.authtype",
       "p"},
      {"phone:proxy..0.bearer..1.access.authtype", "pa", kStsMMCBadData, "dev:proxy..0.bearer..1.access.authtype",
       "p"},
      {"phone:proxy..0.bearer..0.name", name16.c_str(), 0, "dev:proxy..0.bearer..0.name", name16},
      // An "ap" level is not in the tree: no length check, straight to the device.
      {"phone:proxy..0.bearer..0.ap..0.username", u73.c_str(), 0, "dev:proxy..0.bearer..0.ap..0.username", u73},
      {"phone:proxy..0.address..0.wdp", "x", 0, "dev:proxy..0.address..0.wdp", "x"},
      {"phone:proxy.bearer.maxrequesttime", "70000", kStsMMCBadValue, "dev:proxy.bearer.maxrequesttime",
       "(absent)"},
      {"phone:proxy.bearer.maxrequesttime", "65535", 0, "dev:proxy.bearer.maxrequesttime", "65535"},
      {"browser:boot.spl", "", 0, "browser:boot.spl", "(absent)"},
      {"browser:boot.url", "http://boot.example/", 0, "browser:boot.url", "http://boot.example/"},
      {"browser:domain.trusted", d65.c_str(), 0, "browser:domain.trusted", d65},
      {"browser:domain.trusted", d66.c_str(), kStsMMCBadData, "browser:domain.trusted", d65},
      {"browser:cookie.mode", "session", 0, "browser:cookie.mode", "session"},
      {"browser:cookie.mode", "sometimes", kStsMMCBadValue, "browser:cookie.mode", "session"},
      {"browser:psa.idletime", "900", 0, "browser:idletime.psa", "900"},
      {"browser:psa.idletime", "901", kStsMMCBadValue, "browser:idletime.psa", "900"},
      {"browser:psa.idletime", "-1", kStsMMCBadValue, "browser:idletime.psa", "900"},
      {"browser:homepage", "http://evil.example/", kStsMMCUserDenied, "browser:homepage", "(absent)"},
      {"browser:version", "9", kStsMMCUserDenied, "browser:version", "(absent)"},
      {"browser:wtlsconnectionprompt.userstate", "on", kStsMMCReadOnly, "browser:wtlsconnectionprompt.userstate",
       "(absent)"},
      {"browser:wtlsconnectionprompt.operatorstate", "on", 0, "browser:wtlsconnectionprompt.operatorstate", "on"},
      {"browser:wtlsconnectionprompt.operatorstate", "maybe", kStsMMCBadValue,
       "browser:wtlsconnectionprompt.operatorstate", "on"},
      {"browser:wtlsconnectionprompt.operatorperiod", "-5", kStsMMCBadValue,
       "browser:wtlsconnectionprompt.operatorperiod", "(absent)"},
      {"browser:wtlsconnectionprompt.operatorperiod", "", kStsMMCBadValue,
       "browser:wtlsconnectionprompt.operatorperiod", "(absent)"},
      {"browser:ppg.address", "10.0.0.1", 0, "browser:ppg.address", "10.0.0.1"},
      {"browser:ppg.address", "10.0.1", kStsMMCBadValue, "browser:ppg.address", "10.0.0.1"},
      {"browser:ppg.address", "10.0.0.x", kStsMMCBadValue, "browser:ppg.address", "10.0.0.1"},
      {"auth:entry..10.realm", "r", kStsMMCBadData, "auth:entry..10.realm", "(absent)"},
      {"auth:entry..3.realm", "r", 0, "auth:entry..3.realm", "r"},
      {"auth:entry..3.password", p129.c_str(), kStsMMCBadData, "auth:entry..3.password",
       "(absent)"},
      // A branch named without its leaf is a plain store key.
      {"browser:display", "shown", 0, "browser:display", "shown"},
      {"mark:x..1.y", "z", 0, "mark:x..1.y", "z"},
      {"browser:homepage.x", "v", kStsMMCUnknownObject, "browser:homepage.x", "(absent)"},
      {"net:dns.a", "1.2.3.4", 0, "net:dns.a", "1.2.3.4"},
  };
  for (const Case& c : cases) {
    // The value is cut to 20 characters in the trace so that the long strings do not flood a
    // failure message.
    SCOPED_TRACE(c.name + " = " + (c.value != nullptr ? std::string(c.value).substr(0, 20) : "(none)"));
    EXPECT_EQ(Write(c.name, c.value), c.status);
    if (c.key.compare(0, 4, "dev:") == 0) {
      // Find also looks at uncommitted writes, so no commit is needed before this check.
      const std::string* v = device.Find(c.key.substr(4));
      // Device values are stored with their terminator, and the comparison stops at the first zero
      // byte.
      std::string got = v == nullptr ? "(absent)" : v->substr(0, v->find('\0'));
      EXPECT_EQ(got, c.stored);
    } else {
      EXPECT_EQ(StoreValue(c.key), c.stored);
    }
  }
}

// The document reader keeps each name's terminator: such names still reach
// their leaves, whose checks then decide.
TEST_F(SettingsObjects, NamesWithTheirTerminatorReachTheirLeaves) {
  // The terminator has to be a counted string; appending the literal "\0" would add nothing, since
  // it ends at its first byte.
  const std::string nul(1, '\0');
  EXPECT_EQ(Write("browser:psa.idletime" + nul, "901"), kStsMMCBadValue);
  // A name that missed its leaf because of the extra byte would be stored as a plain key, without
  // a range check. This key staying absent shows that did not happen.
  EXPECT_EQ(StoreValue("browser:psa.idletime"), "(absent)");
  EXPECT_EQ(Write("browser:cookie.mode" + nul, "sometimes"), kStsMMCBadValue);
  EXPECT_EQ(Write("browser:homepage" + nul, "http://evil.example/"), kStsMMCUserDenied);
  EXPECT_EQ(Write("browser:client.id" + nul, "lab"), 0);
  // The accepted value is found under the name without its terminator, so other readers of the key
  // see it.
  EXPECT_EQ(StoreValue("browser:client.id"), "lab");
}

TEST_F(SettingsObjects, ReadsByLeafAndByPath) {
  // Only the operator's state is set. The userstate row below then expects "off", the value taken
  // over from the operator when the user has none.
  Set("browser:wtlsconnectionprompt.operatorstate", "off");
  Set("browser:client.id", "abc");
  // This goes in as an already committed object, so the read below finds it without a pending
  // write.
  device.objects["date.format"] = std::string("%d.%m.%Y") + '\0';
  struct Case {
    std::string name;
    int16_t status;
    std::string value;
  } cases[] = {
      {"browser:client.id", 0, "abc"},
      {"browser:boot.url", kStsMMCKnownEmpty, "(none)"},
      {"browser:wtlsconnectionprompt.userstate", 0, "off"},
      {"browser:display.message", kStsMMCWriteOnly, "(none)"},
      {"browser:psa.idletime", kStsMMCWriteOnly, "(none)"},
      {"browser:scroll.pixels", kStsMMCUnknownObject, "(none)"},
      {"auth:entry..1.password", kStsMMCWriteOnly, "(none)"},
      {"phone:proxy..1.bearer..0.maxrequesttime", 0, "45"},
      {"phone:date.format", 0, "%d.%m.%Y"},
      {"phone:unknown.thing", kStsMMCBadObject, "(none)"},
      {"other", kStsMMCKnownEmpty, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts with a fresh string, so a value from the row before cannot satisfy the
    // check.
    std::string value;
    EXPECT_EQ(Read(c.name, &value), c.status);
    EXPECT_EQ(value, c.value);
  }
  // With the device object gone, the read succeeds with a built-in format instead of failing as
  // phone:unknown.thing does.
  device.objects.erase("date.format");
  MMCElement e;
  e.object = "phone:date.format";
  EXPECT_EQ(MMCElementAccess(&e, 0), 0);
  // The count of 9 takes in the literal's terminator after its 8 characters, because the default
  // comes back terminated and its size includes that byte.
  EXPECT_EQ(*e.value, std::string("%m/%d/%y", 9));
  EXPECT_EQ(e.size, 9u);
  EXPECT_NE(e.flags & kMMCFlagSize, 0);
}

TEST_F(SettingsObjects, DateFormatIsASixteenByteField) {
  // The text has 20 characters and the field 16 bytes. The write succeeds but keeps the first 15,
  // "%Y-%m-%d %H:%M:", with a zero at index 15.
  EXPECT_EQ(Write("phone:date.format", "%Y-%m-%d %H:%M:%S xx"), 0);
  const std::string* v = device.Find("date.format");
  ASSERT_NE(v, nullptr);
  // The size is asserted first because index 15 is read below.
  ASSERT_EQ(v->size(), 16u);
  EXPECT_EQ(v->substr(0, 15), std::string("%Y-%m-%d %H:%M:%S xx").substr(0, 15));
  EXPECT_EQ((*v)[15], '\0');
}

TEST_F(SettingsObjects, EmptyWriteDeletesAndReadsKnownEmpty) {
  EXPECT_EQ(Write("browser:client.id", "me"), 0);
  EXPECT_EQ(StoreValue("browser:client.id"), "me");
  // Writing "" and writing no value at all both remove the setting. The second form is run on a
  // key that is already gone, so deleting twice is no error.
  EXPECT_EQ(Write("browser:client.id", ""), 0);
  EXPECT_EQ(Read("browser:client.id"), kStsMMCKnownEmpty);
  EXPECT_EQ(Write("browser:client.id", nullptr), 0);
  EXPECT_EQ(Read("browser:client.id"), kStsMMCKnownEmpty);
}

TEST_F(SettingsObjects, DeviceWritesStayProvisionalUntilCommitted) {
  EXPECT_EQ(Write("phone:proxy..0.bearer..0.name", "first"), 0);
  EXPECT_EQ(MMCObjectsRevert(), 0);
  // Find looks at pending and committed objects, so null here means the reverted write is left in
  // neither.
  EXPECT_EQ(device.Find("proxy..0.bearer..0.name"), nullptr);
  EXPECT_EQ(Write("phone:proxy..0.bearer..0.name", "second"), 0);
  EXPECT_EQ(MMCObjectsCommit(), 0);
  // The committed map is read directly, since Find would be content with a value that is still
  // pending.
  EXPECT_EQ(device.objects["proxy..0.bearer..0.name"], std::string("second") + '\0');
  EXPECT_EQ(device.commits, 1);
  EXPECT_EQ(device.reverts, 1);
  // Device management reaches the same calls through its neighbour table.
  SettingsObjectsInstall();
  MMCElement e;
  e.object = "phone:proxy..0.bearer..0.name";
  e.value = std::string("third") + '\0';
  EXPECT_EQ(gMmcNeighbours.ElementAccess(&e, 1), 0);
  EXPECT_EQ(gMmcNeighbours.ObjectsRevert(), 0);
  // The third write went through the table and was dropped by its revert, so the committed value
  // is still the second one.
  EXPECT_EQ(device.objects["proxy..0.bearer..0.name"], std::string("second") + '\0');
  // The neighbour table is global, so it is reset for the tests that follow.
  MmcNeighboursReset();
}

// Writes of the store's records (each asks the device for a new record),
// counted over the device's own call.
int gRecordWrites = 0;
// The counting function has no captures, so the device's own function is kept in a global where it
// can be reached.
uint16_t (*gNewRecordId)(uint16_t) = nullptr;

// Wraps the device's call for a new record id and passes the request on, so the store works as
// before while being counted. Calling this twice over the same table would store the wrapper as
// its own target and make it call itself without end.
void CountRecordWrites() {
  BrowserDevOps ops = browser_DevOps();
  gNewRecordId = ops.DevStoreNewRecordId;
  ops.DevStoreNewRecordId = [](uint16_t store) {
    ++gRecordWrites;
    return gNewRecordId(store);
  };
  browser_InstallDevOps(ops);
  gRecordWrites = 0;
}

// Store keys written by device management follow its commit and revert:
// a revert puts the old values back (deleting keys that were absent) and
// writes no record unless a leaf's own commit already took the new values
// to flash; a commit writes them.
TEST_F(SettingsObjects, ManagementWritesOfStoreKeysFollowCommitAndRevert) {
  SettingsObjectsInstall();
  // Set writes the store directly, outside device management, so this value is the one a revert
  // has to return to.
  Set("browser:client.id", "lab-handset");
  // The starting value is committed before counting begins, so that its record is not taken for
  // one written by the steps below.
  StoreKeyCommit(kNoMID, "%s", "browser:");
  CountRecordWrites();
  // Going through the neighbour table is what makes a write revertible. The fixture's Write calls
  // MMCElementAccess directly and is not undone, as the last part of the test shows.
  auto managed = [](const char* name, const char* value) {
    MMCElement e;
    e.object = name;
    e.value = std::string(value) + '\0';
    return gMmcNeighbours.ElementAccess(&e, 1);
  };
  EXPECT_EQ(managed("browser:client.id", "lab-temporary"), 0);
  // The same key is written twice before the revert. The undo must return to the value before the
  // first write, "lab-handset", and not to the "lab-temporary" in between.
  EXPECT_EQ(managed("browser:client.id", "lab-second"), 0);
  // This key did not exist, so undoing the write means deleting it instead of restoring a value.
  EXPECT_EQ(managed("ui:entry.cycletime.fast", "300"), 0);
  EXPECT_EQ(StoreValue("browser:client.id"), "lab-second");
  EXPECT_EQ(gMmcNeighbours.ObjectsRevert(), 0);
  EXPECT_EQ(StoreValue("browser:client.id"), "lab-handset");
  EXPECT_EQ(StoreValue("ui:entry.cycletime.fast"), "(absent)");
  // The new values never reached flash, so putting the old ones back needs no record either.
  EXPECT_EQ(gRecordWrites, 0);

  // A commit writes the store; a later revert leaves the value.
  EXPECT_EQ(managed("browser:client.id", "lab-commit"), 0);
  EXPECT_EQ(gMmcNeighbours.ObjectsCommit(), 0);
  EXPECT_GT(gRecordWrites, 0);
  // After the commit there is nothing left to undo, and the revert must not bring back
  // "lab-handset".
  EXPECT_EQ(gMmcNeighbours.ObjectsRevert(), 0);
  EXPECT_EQ(StoreValue("browser:client.id"), "lab-commit");

  // A leaf that commits its store takes the written key along: the revert
  // writes the store again with the old value.
  EXPECT_EQ(managed("browser:client.id", "lab-flushed"), 0);
  // The cookie.mode leaf commits its store, which also takes the uncommitted "lab-flushed" to
  // flash.
  EXPECT_EQ(managed("browser:cookie.mode", "off"), 0);
  // The count is cleared after that commit, so the records checked below come from the revert
  // alone.
  gRecordWrites = 0;
  EXPECT_EQ(gMmcNeighbours.ObjectsRevert(), 0);
  EXPECT_EQ(StoreValue("browser:client.id"), "lab-commit");
  // The value the leaf itself committed stays; only client.id goes back.
  EXPECT_EQ(StoreValue("browser:cookie.mode"), "off");
  EXPECT_GT(gRecordWrites, 0);

  // Writes outside device management (the browser API's) are not reverted.
  EXPECT_EQ(Write("browser:client.id", "lab-api"), 0);
  // The revert runs with no managed write outstanding, so it must leave the direct write alone.
  EXPECT_EQ(gMmcNeighbours.ObjectsRevert(), 0);
  EXPECT_EQ(StoreValue("browser:client.id"), "lab-api");
  MmcNeighboursReset();
}

// Fills a fixed, repeatable key with the bytes 1, 4, 7 and so on up to 94, and returns 1 to say
// that a key was supplied.
int SecretKey(uint8_t key[32]) {
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(3 * i + 1);
  return 1;
}

// The tree's writers keep the provisioned secrets sealed, in the kit store
// and in the device's objects alike; other settings are kept as written.
TEST_F(SettingsObjects, SecretsAreWrittenSealed) {
  ProvSecretsInstallKey(SecretKey);
  struct Case {
    const char* name;
    bool device;  // a "phone:" object of the device
  };
  // The names cover three secrets in the kit store and one device object, because the two kinds of
  // name take different write paths.
  for (const Case& c : {Case{"browser:pxlogical..1.proxy-pw", false}, Case{"browser:pxlogical..1.basauth-pw", false},
                        Case{"browser:pxlogical..1.pxauthinfo..2.pxauth-pw", false},
                        Case{"phone:napdef..3.napauthinfo..0.authsecret", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Write(c.name, "chestnut"), 0);
    // A device write is only pending until committed, and the stored text is read from the
    // committed map just below.
    if (c.device) {
      ASSERT_EQ(MMCObjectsCommit(), 0);
    }
    // Adding 6 to the name skips "phone:", since the device map is keyed without it.
    std::string stored = c.device ? device.objects[c.name + 6] : StoreValue(c.name);
    // The terminator belongs to the storage, not to the sealed text, so it is removed before
    // opening.
    if (!stored.empty() && stored.back() == '\0') stored.pop_back();
    EXPECT_EQ(stored.find("chestnut"), std::string::npos) << stored;
    std::string plain;
    // clear starts as true so that the check below passes only if ProvSecretOpen really reports a
    // sealed value.
    bool clear = true;
    // The full setting name is passed along with the stored text, prefix included, just as it was
    // given to the write.
    ASSERT_TRUE(ProvSecretOpen(c.name, stored, &plain, &clear)) << stored;
    EXPECT_FALSE(clear);
    EXPECT_EQ(plain, "chestnut");
  }
  // A secret is not written in pieces.
  MMCElement piece;
  piece.object = "phone:napdef..3.napauthinfo..0.authsecret";
  piece.value = std::string("nut");
  // Offset 5 is where "nut" would sit in "chestnut". A fragment cannot be sealed as a whole value,
  // so the write is refused.
  piece.offset = 5;
  EXPECT_EQ(MMCElementAccess(&piece, 1), kStsMMCBadValue);
  // Without a key a secret is refused, never kept in the clear.
  ProvSecretsInstallKey(nullptr);
  EXPECT_NE(Write("phone:napdef..4.napauthinfo..0.authsecret", "chestnut"), 0);
  // The refusal must also leave nothing behind, not even a pending write.
  EXPECT_EQ(device.Find("napdef..4.napauthinfo..0.authsecret"), nullptr);
  // The account name beside the secret is not sealed, so it is accepted without a key.
  EXPECT_EQ(Write("phone:napdef..4.napauthinfo..0.authname", "chestnut"), 0);
}

TEST_F(SettingsObjects, FetchedValuesSetTheDeviceHeadersOnce) {
  MMCElement e;
  e.object = "phone:file..0.data";
  e.valueref = "cid:part1";
  e.headers = "image/png";
  // The byte count is given because the value is binary and carries no terminator; it is also the
  // 4 expected as Content-Length.
  e.value = std::string("\x89PNG", 4);
  EXPECT_EQ(MMCElementAccess(&e, 1), 0);
  // Writing the same element again stands for a further piece of one fetched value. The expected
  // list still has two entries, so the headers went out with the first write only.
  EXPECT_EQ(MMCElementAccess(&e, 1), 0);
  std::vector<std::string> expected = {"file..0.data Content-Length=4", "file..0.data Content-Type=image/png"};
  EXPECT_EQ(device.headersSet, expected);
  // Read back with its type, the value goes out as a body part of its own.
  device.types["file..0.data"] = "image/png";
  MMCElement r;
  r.object = "phone:file..0.data";
  EXPECT_EQ(MMCElementAccess(&r, 0), 0);
  // Asserted because the next line dereferences the optional.
  ASSERT_TRUE(r.headers.has_value());
  EXPECT_EQ(*r.headers, "image/png");
  EXPECT_TRUE(r.valueref.has_value());
  EXPECT_EQ(r.size, 4u);
}

TEST_F(SettingsObjects, ObjectAccessFunctions) {
  // The length 7 counts the terminator after the six letters, and the size query below returns the
  // same figure.
  EXPECT_EQ(MMCObjectWrite("browser:client.id", "abcdef", 7, 0), 0);
  char buffer[4] = {};
  int32_t length = 0;
  // A null buffer asks for the size and succeeds even though length comes in as 0.
  EXPECT_EQ(MMCObjectRead("browser:client.id", nullptr, &length, 0), 0);
  EXPECT_EQ(length, 7);
  length = 0;
  // With a real buffer, a length of 0 is an error and not a size query.
  EXPECT_EQ(MMCObjectRead("browser:client.id", buffer, &length, 0), -1);
  length = 3;
  EXPECT_EQ(MMCObjectRead("browser:client.id", buffer, &length, 0), 0);
  // A short buffer gets the first 3 bytes and success, without a terminator, so the text is built
  // by count.
  EXPECT_EQ(std::string(buffer, 3), "abc");
  HZN32MID mid = MmcObjectReadMID("browser:client.id");
  ASSERT_NE(mid, kNoMID);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(mid)), "abcdef");
  EXPECT_EQ(MMCObjectReplaceMID("browser:client.idEnable", mid), 0);
  // The caller owns the block from MmcObjectReadMID and releases it. The value must still be
  // readable under the new key afterwards.
  HZN32MemDecUseCount(mid);
  EXPECT_EQ(StoreValue("browser:client.idEnable"), "abcdef");
  // No block at all is refused; replacing does not double as deleting.
  EXPECT_EQ(MMCObjectReplaceMID("browser:client.idEnable", kNoMID), -1);

  char key[32] = "browser:pxlogical";
  EXPECT_EQ(KeyAppendIndexDot(key, sizeof key, 3), 1);
  EXPECT_STREQ(key, "browser:pxlogical..3.");
  // The name has 17 characters, and "..3" makes 20, which with the terminator needs 21 bytes. The
  // append fails and leaves the text unchanged instead of cutting it.
  char small[20] = "browser:pxlogical";
  EXPECT_EQ(KeyAppendIndex(small, sizeof small, 3), 0);
  EXPECT_STREQ(small, "browser:pxlogical");
  // Here there is room in the 32 bytes, so it is the two-digit index that is refused.
  EXPECT_EQ(KeyAppendIndex(key, sizeof key, 12), 0);
  EXPECT_TRUE(Reported(kModuleSettingsObjects));
}

TEST_F(SettingsObjects, BrowserObjectReadAndWrite) {
  const std::string d66(66, 'd');
  struct Case {
    const char* name;
    const char* value;
    int16_t status;
  } writes[] = {
      {"browser:cacertificate..1", "x", -101},
      {"phone:proxy..0.bearer..0.name", "x", -101},
      {"ui:entry.cycletime.fast", "x", -101},
      {"mark:bookmark..0.url", "http://a.example/", 0},
      {"browser:boot.url", "", 0},
      {"browser:homepage", "http://home.example/", 0},
      {"browser:domain.trusted", d66.c_str(), kStsMMCBadData},
  };
  // The -101 rows are names this interface does not open to the browser at all, while the trusted
  // domain passes that gate and is then refused by its leaf's length check.
  for (const auto& w : writes) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(BrowserObjectWrite(w.name, w.value, static_cast<int32_t>(std::strlen(w.value) + 1)), w.status);
  }
  // The browser may set its own home page here, although the same name written through the tree is
  // denied.
  EXPECT_EQ(StoreValue("browser:homepage"), "http://home.example/");
  char buffer[64];
  int32_t length = sizeof buffer;
  EXPECT_EQ(BrowserObjectRead("mark:bookmark..0.url", buffer, &length), 0);
  // length went in as the room of 64 bytes and comes out as 18, the 17 characters of the address
  // plus the terminator.
  EXPECT_EQ(length, 18);
  EXPECT_STREQ(buffer, "http://a.example/");
  length = 0;
  // A permitted name without a value gives -1, whereas a name outside the browser's reach gives
  // -101 below.
  EXPECT_EQ(BrowserObjectRead("browser:none", nullptr, &length), -1);
  EXPECT_EQ(BrowserObjectRead("net:dns.x", nullptr, &length), -101);
  // A null home page removes the key instead of storing an empty value.
  HomePageSet(nullptr, 0);
  EXPECT_EQ(StoreValue("browser:homepage"), "(absent)");
}

TEST_F(SettingsObjects, AddressCodec) {
  struct Case {
    const char* hex;
    int ok;
    // The first byte decides the layout. 04 is a bare length of 4, 84 adds a bearer byte, and C4
    // adds a bearer and two port bytes: C4 0A 0B23 29 gives bearer 0A, port bytes 0B and 23, and
    // 29 as the first address byte. Parts that are absent read as 0.
    uint8_t length, bearer, port0, port1, first;
  } cases[] = {
      {"C40A0B23290A000001", 1, 4, 0x0A, 0x0B, 0x23, 0x29},  // bearer, port, 4 address bytes
      {"040A000001", 1, 4, 0, 0, 0, 0x0A},
      {"8403c0a80001", 1, 4, 0x03, 0, 0, 0xC0},
      {"zz", 0, 0, 0, 0, 0, 0},
      {"123", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    AddressRecord r;
    EXPECT_EQ(AddressFromHex(&r, c.hex), c.ok);
    // For refused text only the return value is checked; the record's contents are not relied on.
    if (c.ok == 0) continue;
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.bearer, c.bearer);
    EXPECT_EQ(r.port[0], c.port0);
    EXPECT_EQ(r.port[1], c.port1);
    EXPECT_EQ(r.address[0], c.first);
    EXPECT_EQ(r.end, 0);
  }
  // The 66 characters are valid hex digits in an even count, so neither bad digits nor an odd
  // length, the reasons in the table, explain the refusal.
  std::string tooLong(66, 'a');
  AddressRecord r;
  EXPECT_EQ(AddressFromHex(&r, tooLong.c_str()), 0);
  EXPECT_EQ(AddressFromDotted(&r, "192.168.300.4"), 1);
  EXPECT_EQ(r.length, 4);
  EXPECT_EQ(r.address[0], 192);
  // A part above 255 is not refused; its low byte is kept, so 300 becomes 44.
  EXPECT_EQ(r.address[2], 300 & 0xFF);
  EXPECT_EQ(r.address[3], 4);
  // Three parts are too few: no missing part is filled in.
  EXPECT_EQ(AddressFromDotted(&r, "10.0.1"), 0);
}

}  // namespace

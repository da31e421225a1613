// Protocol installation and the handles a registration hands out.
#include "FirmwareFixture.h"

namespace test {
using namespace sim;
namespace {

// Drives protocol installation and registration through the boot-services table and checks which
// handles a key yields, and when. Register ties the fixture's GUID to an event and returns a key;
// InstallRecord adds interfaces under that GUID, and Next takes one handle per call with the key
// until EFI_NOT_FOUND. The shared probe records the level of each notification and can run an
// action inside it, so a test can look at the database from there.
class RegistrationTest : public FirmwareTest {
protected:
  void *Register(EFI_EVENT event) {
    void *key = nullptr;
    EXPECT_EQ(bs->RegisterProtocolNotify(&guid, event, &key), EFI_SUCCESS);
    return key;
  }
  NotifyProbe probe;
  // Members are initialised in declaration order, so the probe exists before the event stores its
  // address as context.
  EFI_EVENT event = NotifyEvent(TPL_CALLBACK, probe);
  int records[4] = {};
};

TEST_F(RegistrationTest, EachInstallationOncePerKeyInOrderEarlierOnesIncluded) {
  EFI_HANDLE first = InstallRecord(&records[0]);
  EFI_HANDLE second = InstallRecord(&records[1]);
  void *key = Register(event);
  void *otherKey = Register(NotifyEvent(TPL_CALLBACK, probe));
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(Next(key, handle), EFI_SUCCESS);
  EXPECT_EQ(handle, first);
  ASSERT_EQ(Next(key, handle), EFI_SUCCESS);
  EXPECT_EQ(handle, second);
  EXPECT_EQ(Next(key, handle), EFI_NOT_FOUND);

  EFI_HANDLE third = InstallRecord(&records[2]);
  ASSERT_EQ(Next(key, handle), EFI_SUCCESS);
  EXPECT_EQ(handle, third);
  EXPECT_EQ(Next(key, handle), EFI_NOT_FOUND);

  // Another key keeps its own place.
  ASSERT_EQ(Next(otherKey, handle), EFI_SUCCESS);
  EXPECT_EQ(handle, first);
}

TEST_F(RegistrationTest, TooSmallABufferGetsTheSizeAndKeepsTheHandle) {
  EFI_HANDLE installed = InstallRecord(&records[0]);
  void *key = Register(event);
  EFI_HANDLE handle = nullptr;
  // A size of 0 makes the first call fail and write the needed size back. Repeating the call with
  // that size still yields the handle, so the failed call did not use it up.
  UINTN size = 0;
  EXPECT_EQ(bs->LocateHandle(ByRegisterNotify, nullptr, key, &size, &handle), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sizeof(EFI_HANDLE));
  ASSERT_EQ(bs->LocateHandle(ByRegisterNotify, nullptr, key, &size, &handle), EFI_SUCCESS);
  EXPECT_EQ(handle, installed);
  // With no handle left, EFI_NOT_FOUND wins over the size check, even for a zero size.
  size = 0;
  EXPECT_EQ(bs->LocateHandle(ByRegisterNotify, nullptr, key, &size, &handle), EFI_NOT_FOUND);
}

TEST_F(RegistrationTest, InstallationSignalsWithTheDatabaseAlreadyUpdated) {
  void *key = Register(event);
  std::vector<EFI_HANDLE> seen;
  // Emptying the key inside the notification shows that the handle could be found before
  // InstallRecord returned.
  probe.action = [&] {
    EFI_HANDLE handle = nullptr;
    while (Next(key, handle) == EFI_SUCCESS)
      seen.push_back(handle);
  };
  EFI_HANDLE first = InstallRecord(&records[0]);
  EXPECT_EQ(seen, (std::vector<EFI_HANDLE>{first}));
  EXPECT_EQ(probe.levels, (std::vector<EFI_TPL>{TPL_CALLBACK}));

  // An installation from inside the notification is found by the next one,
  // which that installation's signal queues.
  EFI_HANDLE late = nullptr;
  probe.action = [&] {
    probe.action = nullptr;
    late = InstallRecord(&records[2]);
  };
  EFI_HANDLE second = InstallRecord(&records[1]);
  probe.action = nullptr;
  EFI_HANDLE handle = nullptr;
  // Three runs: one for first, one for second and one for late, installed during second's
  // notification.
  EXPECT_EQ(probe.levels.size(), 3u);
  // The first action already took first, so this key goes on at second.
  ASSERT_EQ(Next(key, handle), EFI_SUCCESS);
  EXPECT_EQ(handle, second);
  ASSERT_EQ(Next(key, handle), EFI_SUCCESS);
  EXPECT_EQ(handle, late);
}

TEST_F(RegistrationTest, UninstalledInterfacesAreNotHandedOut) {
  EFI_HANDLE gone = InstallRecord(&records[0]);
  EFI_HANDLE kept = InstallRecord(&records[1]);
  ASSERT_EQ(bs->UninstallProtocolInterface(gone, &guid, &records[0]), EFI_SUCCESS);
  void *interface = nullptr;
  // The handle lost its only interface and is itself invalid now; a live handle without the
  // protocol gives EFI_UNSUPPORTED instead.
  EXPECT_EQ(bs->HandleProtocol(gone, &guid, &interface), EFI_INVALID_PARAMETER);
  void *key = Register(event);
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(Next(key, handle), EFI_SUCCESS);
  EXPECT_EQ(handle, kept);
  ASSERT_EQ(bs->HandleProtocol(handle, &guid, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &records[1]);
  EXPECT_EQ(Next(key, handle), EFI_NOT_FOUND);
}

TEST_F(FirmwareTest, LocateProtocolAndHandleProtocolFindInstalledInterfaces) {
  int record = 0;
  // Starts non-null so that the null check proves the failed lookup cleared it.
  void *interface = &record;
  EXPECT_EQ(bs->LocateProtocol(&guid, nullptr, &interface), EFI_NOT_FOUND);
  EXPECT_EQ(interface, nullptr);
  EFI_HANDLE handle = InstallRecord(&record);
  ASSERT_EQ(bs->LocateProtocol(&guid, nullptr, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &record);
  EFI_GUID other = kLegacyBiosProtocolGuid;
  EXPECT_EQ(bs->HandleProtocol(handle, &other, &interface), EFI_UNSUPPORTED);
  // The same protocol twice on one handle is refused.
  EXPECT_EQ(bs->InstallProtocolInterface(&handle, &guid, EFI_NATIVE_INTERFACE, &record),
            EFI_INVALID_PARAMETER);
}

} // namespace
} // namespace test

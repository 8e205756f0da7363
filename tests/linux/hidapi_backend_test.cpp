/*
 * Runs HidapiBackend against a table of fake hidapi functions that share one global script. A test
 * fills the script with the results it wants, calls the backend or a connection it opened, then
 * checks both what came back and what the fakes recorded. The script holds a single set of
 * records, so a later call overwrites the bytes and length of an earlier one. The write claim is
 * the exception: it is tested with real file locks on a temporary file.
 */
#include "linux/hidapi_backend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace kr29::testing {
namespace {

// One scripted device node behind the hidapi table. The table holds plain function
// pointers, so the script is a global that each test resets.
struct Script {
  int inits = 0, exits = 0;
  std::vector<hid_device_info> enumeration;
  hid_device_info* freed = nullptr;
  bool open_succeeds = true;
  int access_errno = 0;  // 0: access(2) allows reading and writing
  std::vector<const hid_device*> closed;
  // Answers sends, gets and input reads alike; 25 is a whole report, so a transfer succeeds unless
  // a test changes it.
  int transfer_result = 25;
  // After a send these are the bytes sent; after a get they are the buffer as it was handed in,
  // before the reply went over it.
  std::vector<std::uint8_t> sent;
  std::size_t length_passed = 0;
  std::vector<std::uint8_t> reply;  // what a get writes into the buffer
  std::vector<std::uint8_t> descriptor;
  bool descriptor_readable = false;
};
Script script;
// Never dereferenced, only passed back and compared, so any value but null will do.
hid_device* const kHandle = reinterpret_cast<hid_device*>(0x1000);

const HidapiCalls kFakeCalls{
    .init = [] { return ++script.inits, 0; },
    .exit = [] { return ++script.exits, 0; },
    .enumerate =
        [](unsigned short, unsigned short) {
          // The links are made at the time of the call because they point into the vector, which
          // tests assign as a whole. Writing the bound as i + 1 keeps an empty vector from
          // wrapping round, and the last entry keeps the null next that ends the list.
          for (std::size_t i = 0; i + 1 < script.enumeration.size(); ++i) {
            script.enumeration[i].next = &script.enumeration[i + 1];
          }
          return script.enumeration.empty() ? nullptr : &script.enumeration[0];
        },
    .free_enumeration = [](hid_device_info* devices) { script.freed = devices; },
    .open_path = [](const char*) { return script.open_succeeds ? kHandle : nullptr; },
    .close = [](hid_device* device) { script.closed.push_back(device); },
    .send_feature_report =
        [](hid_device*, const unsigned char* data, std::size_t length) {
          script.sent.assign(data, data + length);
          script.length_passed = length;
          return script.transfer_result;
        },
    .get_feature_report =
        [](hid_device*, unsigned char* data, std::size_t length) {
          script.length_passed = length;
          // Copied before the reply overwrites the buffer; the other way round, the report ID
          // asked for could no longer be checked.
          script.sent.assign(data, data + length);
          // The reply is written even when the scripted result is a failure or a short count, so a
          // test can tell whether the connection lets such bytes through to its caller.
          std::memcpy(data, script.reply.data(), std::min(length, script.reply.size()));
          return script.transfer_result;
        },
    .read_timeout =
        [](hid_device*, unsigned char* data, std::size_t length, int) {
          script.length_passed = length;
          // A result of -1 cast to size_t would become a huge length, so only a positive result
          // fills the buffer.
          if (script.transfer_result > 0) {
            std::memset(data, 0xAB, static_cast<std::size_t>(script.transfer_result));
          }
          return script.transfer_result;
        },
    .may_read_write =
        [](const char*) {
          errno = script.access_errno;
          return script.access_errno == 0 ? 0 : -1;
        },
    .read_report_descriptor =
        [](const char*, unsigned char* data, std::size_t length) {
          if (!script.descriptor_readable) {
            return -1;
          }
          const std::size_t n = std::min(length, script.descriptor.size());
          std::memcpy(data, script.descriptor.data(), n);
          return static_cast<int>(n);
        },
};

hid_device_info Node(const char* path, unsigned short vendor, unsigned short product) {
  hid_device_info info{};
  // hidapi declares the path as a plain char pointer; the literals behind it must not be written
  // to.
  info.path = const_cast<char*>(path);
  info.vendor_id = vendor;
  info.product_id = product;
  return info;
}

class HidapiBackendTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the reset also wipes the calls recorded while the
  // backend was being constructed.
  HidapiBackendTest() { script = Script{}; }

  std::unique_ptr<HidConnection> OpenNode() {
    // Starts as a failure, so None afterwards proves that Open wrote the result.
    OpenError error = OpenError::Other;
    auto connection = backend.Open("/dev/hidraw3", error);
    EXPECT_EQ(error, OpenError::None);
    return connection;
  }

  HidapiBackend backend{kFakeCalls};
};

// Not on the fixture, whose reset comes after its backend is built and would lose the count of
// inits.
TEST(HidapiBackendLife, InitialisesAndFinishesTheLibraryOnce) {
  script = Script{};
  { HidapiBackend backend(kFakeCalls); }
  EXPECT_EQ(script.inits, 1);
  EXPECT_EQ(script.exits, 1);
}

TEST_F(HidapiBackendTest, ListsEachNodeOnceInTheSystemsOrderAndFreesTheList) {
  // Four entries give two devices: the one without a path is dropped, and the second /dev/hidraw0
  // is a repeat of the first.
  script.enumeration = {Node("/dev/hidraw1", 0x046D, 0xC077), Node("/dev/hidraw0", 0xFF4D, 0xF524),
                        Node(nullptr, 1, 2), Node("/dev/hidraw0", 0xFF4D, 0xF524)};
  const std::vector<HidDeviceInfo> listed = backend.ListDevices();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].Path, "/dev/hidraw1");
  EXPECT_EQ(listed[0].VendorID, 0x046D);
  EXPECT_EQ(listed[1].Path, "/dev/hidraw0");
  EXPECT_EQ(listed[1].VendorID, 0xFF4D);
  EXPECT_EQ(listed[1].ProductID, 0xF524);
  EXPECT_TRUE(listed[1].Identified);
  // The whole list must be freed through its head, the pointer that enumerate returned.
  EXPECT_EQ(script.freed, &script.enumeration[0]);
}

TEST_F(HidapiBackendTest, OpenFailureNamesItsReason) {
  struct Case {
    int access_errno;
    OpenError expected;
  };
  // The open fails in every case and only the access check differs. With 0 the node may be read
  // and written and still does not open, which leaves Other.
  for (const Case c :
       {Case{EACCES, OpenError::PermissionDenied}, Case{EPERM, OpenError::PermissionDenied},
        Case{ENOENT, OpenError::Gone}, Case{EIO, OpenError::Other}, Case{0, OpenError::Other}}) {
    SCOPED_TRACE(c.access_errno);
    script.open_succeeds = false;
    script.access_errno = c.access_errno;
    OpenError error = OpenError::None;
    EXPECT_EQ(backend.Open("/dev/hidraw3", error), nullptr);
    EXPECT_EQ(error, c.expected);
  }
}

TEST_F(HidapiBackendTest, ConnectionClosesItsHandle) {
  OpenNode().reset();
  // Comparing the whole vector also catches a handle closed twice.
  EXPECT_EQ(script.closed, std::vector<const hid_device*>{kHandle});
}

TEST_F(HidapiBackendTest, SendPassesTheWholeReportWithReportIdZero) {
  auto connection = OpenNode();
  Report report{};
  report.fill(0x55);
  struct Case {
    int library_result;
    int expected;
  };
  // Anything short of the full 25 bytes counts as a failed send, so 24 becomes -1 just as the
  // library's own -1 does.
  for (const Case c : {Case{25, 25}, Case{24, -1}, Case{1, -1}, Case{-1, -1}}) {
    SCOPED_TRACE(c.library_result);
    script.transfer_result = c.library_result;
    EXPECT_EQ(connection->SendFeatureReport(report), c.expected);
    EXPECT_EQ(script.length_passed, kReportSize);
    ASSERT_EQ(script.sent.size(), kReportSize);
    // The report was filled with 0x55 from its first byte on, so the 0 here was put in by the
    // connection.
    EXPECT_EQ(script.sent[0], 0);
    EXPECT_EQ(script.sent[24], 0x55);
  }
}

TEST_F(HidapiBackendTest, GetDeliversWhatCameAndLeavesTheRest) {
  auto connection = OpenNode();
  script.reply.assign(kReportSize, 0x11);
  struct Case {
    int library_result;
    int expected;
    std::size_t filled;  // leading bytes that carry the reply
  };
  // Unlike a send, a short get is accepted: 10 returns 10, with bytes 0 to 9 from the reply and 10
  // to 24 still 0x77. A result of 0 is turned into -1 and leaves the report untouched.
  for (const Case c : {Case{25, 25, 25}, Case{10, 10, 10}, Case{0, -1, 0}, Case{-1, -1, 0}}) {
    SCOPED_TRACE(c.library_result);
    script.transfer_result = c.library_result;
    Report report{};
    report.fill(0x77);
    EXPECT_EQ(connection->GetFeatureReport(report), c.expected);
    EXPECT_EQ(script.length_passed, kReportSize);
    EXPECT_EQ(script.sent[0], 0);  // report ID asked for
    for (std::size_t i = 0; i < kReportSize; ++i) {
      EXPECT_EQ(report[i], i < c.filled ? 0x11 : 0x77) << "byte " << i;
    }
  }
}

TEST_F(HidapiBackendTest, FeatureLengthComesFromTheDescriptorOrIsTheInstrumentsOwn) {
  EXPECT_EQ(OpenNode()->FeatureReportLength(), 25);  // no descriptor to read

  script.descriptor_readable = true;
  script.descriptor = {0x85, 0x01, 0x75, 0x08, 0x95, 0x07, 0xB1, 0x02};
  EXPECT_EQ(OpenNode()->FeatureReportLength(), 8);

  script.descriptor = {0x75, 0x08, 0x95, 0x07, 0x81, 0x02};  // input only
  // The descriptor can be read here but describes no feature report, so the same fallback of 25
  // applies.
  EXPECT_EQ(OpenNode()->FeatureReportLength(), 25);
}

TEST_F(HidapiBackendTest, InputReadsPassTimeOutsAndFailures) {
  auto connection = OpenNode();
  std::vector<std::uint8_t> buffer(64, 0);
  // Results pass through unchanged; 0 stays 0 here, whereas a feature get reports it as -1.
  for (const int result : {-1, 0, 8}) {
    SCOPED_TRACE(result);
    script.transfer_result = result;
    EXPECT_EQ(connection->ReadInputReport(buffer, 50), result);
    EXPECT_EQ(script.length_passed, buffer.size());
  }
}

// The claim is an flock on the node itself, so any other copy's claim on it meets it; a node
// stands in as a plain file here.
TEST_F(HidapiBackendTest, ClaimsANodeForOneWriterUntilTheClaimGoes) {
  // mkstemp writes the final name over the X's, so this must be a writable array.
  char node[] = "/tmp/kr29-hidraw-XXXXXX";
  const int fd = mkstemp(node);
  ASSERT_GE(fd, 0);
  close(fd);
  WriteLockError error = WriteLockError::None;
  {
    auto first = backend.LockForWriting(node, error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(error, WriteLockError::None);
    // An flock belongs to the open file, not to the process, so a second claim is refused even
    // within one program.
    EXPECT_EQ(backend.LockForWriting(node, error), nullptr);
    EXPECT_EQ(error, WriteLockError::HeldElsewhere);
    // Another program's flock on the node counts the same.
    const int other = open(node, O_RDONLY);
    // LOCK_NB makes the refusal immediate; a waiting flock would hang, as the claim it waits for
    // is held by this same test.
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
  }
  // The claim returned here is a temporary and is gone again at the end of the statement.
  EXPECT_NE(backend.LockForWriting(node, error), nullptr) << "the claim outlived its object";
  unlink(node);
  // With the file removed the result is Failed, not HeldElsewhere, and the backend does not create
  // the missing node.
  EXPECT_EQ(backend.LockForWriting(node, error), nullptr);
  EXPECT_EQ(error, WriteLockError::Failed);
}

}  // namespace
}  // namespace kr29::testing

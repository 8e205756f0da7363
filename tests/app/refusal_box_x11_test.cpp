// The refusal of a second copy as an X11 window manager sees it, on an Xvfb server of the
// test's own: which windows the refused copy maps, their title and type, and what its box
// shows, compared pixel for pixel with the box this test draws itself on the same server.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <memory>
#include <regex>
#include <thread>

#include "tests/app/private_x_server.h"
#include "tests/app/process_helpers.h"
#include "tests/linux/qt_wait.h"

namespace kr29::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kXwininfo = "/usr/bin/xwininfo";
constexpr const char* kXprop = "/usr/bin/xprop";
const QString kRefusal = QString::fromUtf8("Вы пытаетесь запустить программу повторно");

class RefusalBoxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {kXvfb, kXwininfo, kXprop}) {
      if (access(tool, X_OK) != 0) {
        missing_ = tool;
        return;
      }
    }
    server_ = std::make_unique<PrivateXServer>();
    setenv("DISPLAY", server_->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "kr29_refusal_box_x11_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() {
    app_.reset();
    server_.reset();
  }
  void SetUp() override {
    if (!missing_.empty()) {
      GTEST_SKIP() << "no " << missing_ << " (scripts/install-deps installs it)";
    }
    ASSERT_FALSE(server_->Display().empty());
  }

  std::vector<std::string> OnDisplay() const {
    return {"DISPLAY=" + server_->Display(), "QT_QPA_PLATFORM=xcb"};
  }
  std::string X(const std::vector<std::string>& argv) const {
    std::vector<std::string> command = argv;
    command.insert(command.begin() + 1, {"-display", server_->Display()});
    return RunToEnd(command).out;
  }
  // The mapped top-level windows of process `pid`, as ids.
  std::vector<std::string> WindowsOf(pid_t pid) const {
    std::vector<std::string> windows;
    const std::string tree = X({kXwininfo, "-root", "-children"});
    const std::regex id(R"(^\s+(0x[0-9a-f]+) )");
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      if (!std::regex_search(line, match, id)) {
        continue;
      }
      const std::string window = match[1];
      if (Property(window, "_NET_WM_PID") == std::to_string(pid) &&
          X({kXwininfo, "-id", window}).find("Map State: IsViewable") != std::string::npos) {
        windows.push_back(window);
      }
    }
    return windows;
  }
  // A property's value as xprop shows it: `NAME = value`.
  std::string Property(const std::string& window, const std::string& name) const {
    const std::string shown = X({kXprop, "-notype", "-id", window, name});
    const auto equals = shown.find(" = ");
    if (equals == std::string::npos) {
      return {};
    }
    std::string value = shown.substr(equals + 3);
    value.erase(value.find_last_not_of("\n") + 1);
    return value;
  }
  static QImage Grab(WId window) {
    return QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(
        QImage::Format_RGB32);
  }

  static inline std::string missing_;
  static inline std::unique_ptr<PrivateXServer> server_;
  static inline std::unique_ptr<QApplication> app_;
};

TEST_F(RefusalBoxTest, ASecondCopyShowsOnlyTheErrorBoxTitledWithItsPath) {
  TempDir dir;
  const std::string program = CopyExecutable(KR29_DEMO_PROGRAM, dir.Path(), "kr29-flasher-demo");
  const OwnUser user;
  Child first(program, {program}, user.Uid(), user.Environment());
  ASSERT_TRUE(WaitForInstanceLockFile(first.Pid(), 20s));
  std::vector<std::string> environment = user.Environment();
  for (const std::string& change : OnDisplay()) {
    environment.push_back(change);
  }
  Child second(program, {program}, user.Uid(), environment);

  std::vector<std::string> windows;
  ASSERT_TRUE(
      ProcessEventsUntil([&] { return !(windows = WindowsOf(second.Pid())).empty(); }, 20000));
  // A moment more for any other window that would come with a running copy.
  QTest::qWait(500);
  windows = WindowsOf(second.Pid());
  ASSERT_EQ(windows.size(), 1u);
  const std::string box = windows.front();
  EXPECT_EQ(Property(box, "_NET_WM_NAME"), "\"" + program + "\"");
  EXPECT_EQ(Property(box, "WM_NAME"), "\"" + program + "\"");
  EXPECT_NE(Property(box, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"),
            std::string::npos);

  // What the box shows: the same as the box of that text, icon, title and button drawn here.
  const auto shown_by_test = [&](QMessageBox::Icon icon, const QString& text) {
    QMessageBox expected(icon, QString::fromStdString(program), text, QMessageBox::Ok);
    expected.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&expected));
    QTest::qWait(200);
    return Grab(expected.winId());
  };
  const QImage refused = Grab(std::stoul(box, nullptr, 16));
  EXPECT_EQ(refused, shown_by_test(QMessageBox::Critical, kRefusal));
  // The comparison sees the icon and the text.
  EXPECT_NE(refused, shown_by_test(QMessageBox::NoIcon, kRefusal));
  EXPECT_NE(refused, shown_by_test(QMessageBox::Critical, QString::fromUtf8("Вы пытаетесь")));
  EXPECT_TRUE(first.Running());
}

}  // namespace
}  // namespace kr29::testing

// The real demo's window closed twice during an update, on an Xvfb server of the test's own:
// the close requests a window manager sends (WM_DELETE_WINDOW, as its close button and Alt+F4
// send them), then No, then the end a session asks for (SIGTERM).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/private_x_server.h"
#include "tests/app/process_helpers.h"
#include "tests/support/trace_reports.h"

namespace kr29::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 20s;  // bounds a failing wait only

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// What the test sees and sends on the X server, as a window manager would.
class XClient {
 public:
  explicit XClient(const std::string& display)
      : connection_(xcb_connect(display.c_str(), nullptr), xcb_disconnect) {}
  bool Connected() const { return xcb_connection_has_error(connection_.get()) == 0; }

  // The mapped top-level windows of process `pid`.
  std::vector<xcb_window_t> MappedWindowsOf(pid_t pid) const {
    xcb_connection_t* c = connection_.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::vector<xcb_window_t> found;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree == nullptr) {
      return found;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      if (Pid(children[i]) == pid && Mapped(children[i])) {
        found.push_back(children[i]);
      }
    }
    free(tree);
    return found;
  }

  void SendClose(xcb_window_t window) const {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom("WM_PROTOCOLS");
    event.data.data32[0] = Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_.get());
  }

 private:
  xcb_atom_t Atom(const char* name) const {
    xcb_connection_t* c = connection_.get();
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return atom;
  }
  pid_t Pid(xcb_window_t window) const {
    xcb_connection_t* c = connection_.get();
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    pid_t pid = -1;
    if (reply != nullptr && xcb_get_property_value_length(reply) == 4) {
      pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
    }
    free(reply);
    return pid;
  }
  bool Mapped(xcb_window_t window) const {
    xcb_connection_t* c = connection_.get();
    auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool mapped = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return mapped;
  }

  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection_;
};

std::size_t BlocksIn(const std::string& trace) {
  std::ifstream in(trace);
  const std::vector<std::string> sent = SentReports(in);
  return static_cast<std::size_t>(std::count_if(sent.begin(), sent.end(), IsBlockReport));
}

// The window's close button clicked again while the close question is open must not take the
// window from under the question: after "Нет" the update would run on with no window, and
// the program would outlive SIGTERM.
TEST(CloseTwiceTest, ASecondCloseLeavesTheWindowAndSigtermStillEndsTheProgram) {
  if (access(kXvfb, X_OK) != 0) {
    GTEST_SKIP() << "no " << kXvfb << " (scripts/install-deps installs it)";
  }
  const PrivateXServer server;
  ASSERT_FALSE(server.Display().empty());
  const XClient x(server.Display());
  ASSERT_TRUE(x.Connected());

  TempDir dir;
  const OwnUser user;
  const std::string program = CopyExecutable(KR29_DEMO_PROGRAM, dir.Path(), "kr29-flasher-demo");
  const std::string trace = user.WritableDir() + "/trace.jsonl";
  std::vector<std::string> environment = user.Environment();
  environment.push_back("DISPLAY=" + server.Display());
  environment.push_back("QT_QPA_PLATFORM=xcb");
  Child demo(program, {program, "--press-update", "--no-sim-window", "--trace", trace}, user.Uid(),
             environment);

  std::vector<xcb_window_t> windows;
  ASSERT_TRUE(WaitUntil([&] { return (windows = x.MappedWindowsOf(demo.Pid())).size() == 1; }));
  const xcb_window_t form = windows.front();
  ASSERT_TRUE(WaitUntil([&] { return BlocksIn(trace) >= 50; }));

  x.SendClose(form);
  ASSERT_TRUE(WaitUntil([&] { return (windows = x.MappedWindowsOf(demo.Pid())).size() == 2; }));
  const xcb_window_t question = windows.front() == form ? windows.back() : windows.front();

  x.SendClose(form);
  // The question closed by its window's close: No. The program has handled the second close
  // by the time the question has gone, since it reads its requests in order.
  x.SendClose(question);
  ASSERT_TRUE(WaitUntil([&] { return x.MappedWindowsOf(demo.Pid()).size() < 2; }));
  EXPECT_EQ(x.MappedWindowsOf(demo.Pid()), std::vector<xcb_window_t>{form});
  const std::size_t blocks = BlocksIn(trace);
  EXPECT_TRUE(WaitUntil([&] { return BlocksIn(trace) > blocks; })) << "the update stopped";

  demo.Signal(SIGTERM);
  const std::optional<int> status = demo.WaitForExit(kLimit);
  ASSERT_TRUE(status.has_value()) << "SIGTERM did not end the program";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
}  // namespace kr29::testing

#include "linux/display_reach.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace kr29 {
namespace {

// Long enough for a display across a slow network, short enough for a user to wait.
constexpr auto kXAnswerWait = std::chrono::seconds(3);

// Closes its descriptor on every way out of a probe. A negative descriptor from a failed socket()
// is held but not closed, and copying is barred because two owners would close the same number
// twice.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

bool ConnectsUnix(std::string_view path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  const Socket socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  return socket_fd.Fd() >= 0 &&
         connect(socket_fd.Fd(), reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

// Connects as the toolkit will, through its own X library (the display's name, its
// authorisation, the setup request): a server that refuses or drops the client fails here
// instead of aborting the toolkit. One that never answers is given up after a while; its
// connection is left to the process's end.
bool XDisplayAnswers(const std::string& display) {
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> answered = answer->get_future();
  std::thread([answer, display] {
    // A server that drops the client before its setup request is written would end the whole
    // process with SIGPIPE: blocked on this thread, the write fails instead.
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    answer->set_value(xcb_connection_has_error(connection) == 0);
    xcb_disconnect(connection);
  }).detach();
  return answered.wait_for(kXAnswerWait) == std::future_status::ready && answered.get();
}

// WAYLAND_DISPLAY is a socket's name in the runtime folder, or an absolute path.
bool WaylandDisplayAnswers(std::string_view display, const char* runtime_dir) {
  // The value must not be empty, as front() needs a first character; the caller checks this.
  if (display.front() == '/') {
    return ConnectsUnix(display);
  }
  return runtime_dir != nullptr && *runtime_dir != '\0' &&
         ConnectsUnix(std::string(runtime_dir) + "/" + std::string(display));
}

}  // namespace

std::string UnreachableDisplays(const std::function<const char*(const char*)>& environment) {
  const auto named = [&](const char* name) -> std::string_view {
    const char* value = environment(name);
    return value != nullptr ? value : "";
  };
  const std::string_view x = named("DISPLAY");
  const std::string_view wayland = named("WAYLAND_DISPLAY");
  if ((!x.empty() && XDisplayAnswers(std::string(x))) ||
      (!wayland.empty() && WaylandDisplayAnswers(wayland, environment("XDG_RUNTIME_DIR")))) {
    return "";
  }
  std::string reasons;
  for (const auto& [name, value] :
       {std::pair{"DISPLAY", x}, std::pair{"WAYLAND_DISPLAY", wayland}}) {
    if (!value.empty()) {
      reasons += (reasons.empty() ? "" : ", ") + std::string(name) + "=" + std::string(value);
    }
  }
  return reasons.empty()
             ? ""
             : reasons + (reasons.find(',') == std::string::npos ? " does" : " do") + " not answer";
}

}  // namespace kr29

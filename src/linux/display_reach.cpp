#include "linux/display_reach.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace kr29 {
namespace {

// Long enough for a display across a slow network, short enough for a user to wait.
constexpr int kTcpConnectMs = 3000;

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

// `path` is a file path, or with a leading '@' a name in the abstract namespace.
bool ConnectsUnix(std::string_view path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  if (path.front() == '@') {
    address.sun_path[0] = '\0';
  }
  const Socket socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  return socket_fd.Fd() >= 0 &&
         connect(socket_fd.Fd(), reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

bool ConnectsTcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    return false;
  }
  bool connected = false;
  for (addrinfo* entry = found; entry != nullptr && !connected; entry = entry->ai_next) {
    const Socket socket_fd(
        socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket_fd.Fd() < 0) {
      continue;
    }
    if (connect(socket_fd.Fd(), entry->ai_addr, entry->ai_addrlen) == 0) {
      connected = true;
    } else if (errno == EINPROGRESS) {
      pollfd waiting{socket_fd.Fd(), POLLOUT, 0};
      int error = 0;
      socklen_t error_length = sizeof error;
      connected = poll(&waiting, 1, kTcpConnectMs) == 1 &&
                  getsockopt(socket_fd.Fd(), SOL_SOCKET, SO_ERROR, &error, &error_length) == 0 &&
                  error == 0;
    }
  }
  freeaddrinfo(found);
  return connected;
}

// DISPLAY is [host]:number[.screen]; no host, or "unix", is this machine's socket, and a
// host starting with '/' is a socket's path.
bool XDisplayAnswers(std::string_view display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) {
    return false;
  }
  std::string_view host = display.substr(0, colon);
  std::string_view number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos ||
      number.size() > 5) {
    return false;
  }
  if (!host.empty() && host.front() == '/') {
    return ConnectsUnix(display.substr(0, display.find('.', colon)));
  }
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + std::string(number);
    return ConnectsUnix("@" + path) || ConnectsUnix(path);
  }
  // host::n is DECnet, which nothing runs any more.
  if (host.back() == ':') {
    return false;
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return ConnectsTcp(std::string(host), 6000 + std::stoi(std::string(number)));
}

// WAYLAND_DISPLAY is a socket's name in the runtime folder, or an absolute path.
bool WaylandDisplayAnswers(std::string_view display, const char* runtime_dir) {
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
  if ((!x.empty() && XDisplayAnswers(x)) ||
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

#include "tests/app/unusable_x_display.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace kr29::testing {

UnusableXDisplay::UnusableXDisplay(Conduct conduct) {
  // A display number nobody on the machine uses yet.
  for (int number = 300 + getpid() % 400; number < 1000 && display_.empty(); ++number) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, 8) == 0) {
      listener_ = fd;
      display_ = ":" + std::to_string(number);
    } else {
      close(fd);
    }
  }
  if (display_.empty()) {
    throw std::runtime_error("no free X display number");
  }
  server_ = std::thread([this, conduct] { Serve(conduct); });
}

UnusableXDisplay::~UnusableXDisplay() {
  stopping_ = true;
  server_.join();
  for (const int fd : kept_) {
    close(fd);
  }
  close(listener_);
}

void UnusableXDisplay::Serve(Conduct conduct) {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 20) != 1) {
      continue;
    }
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      continue;
    }
    if (conduct == Conduct::ClosesAtOnce) {
      close(client);
    } else {
      kept_.push_back(client);
    }
  }
}

}  // namespace kr29::testing

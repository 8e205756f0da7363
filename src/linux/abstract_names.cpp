/*
 * Lists the abstract Unix socket names known to the kernel, each with its owner and inode, over a
 * sock_diag netlink socket. One dump request goes out, then replies are read until the kernel
 * marks the end, and each message becomes an entry or is passed over. A failure on the way drops
 * what was gathered, so the caller gets a whole dump or nothing, never a part.
 */
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "linux/instance_lock.h"

namespace kr29::instance_lock {
namespace {

bool AskForUnixSockets(int netlink) {
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.request.sdiag_family = AF_UNIX;
  // All state bits are set, so sockets in every state are dumped, not only listening ones.
  message.request.udiag_states = ~0U;
  message.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  return sendto(netlink, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
                sizeof kernel) == static_cast<ssize_t>(sizeof message);
}

// One socket of the dump, when it has an abstract name and the kernel says whose it is.
std::optional<BoundName> AbstractName(const nlmsghdr& header) {
  const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(&header));
  std::optional<std::string> name;
  std::optional<uid_t> owner;
  // Bytes left for attributes after the fixed part; RTA_NEXT lowers this count, which is how
  // RTA_OK finds the end.
  int length = static_cast<int>(header.nlmsg_len - NLMSG_LENGTH(sizeof *socket));
  for (const auto* attribute = reinterpret_cast<const rtattr*>(socket + 1);
       RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
    const auto* data = static_cast<const char*>(RTA_DATA(attribute));
    const std::size_t size = RTA_PAYLOAD(attribute);
    // An abstract name begins with a zero byte, dropped here: a 5-byte payload of zero and "kr29"
    // yields "kr29". Path names begin otherwise and are skipped.
    if (attribute->rta_type == UNIX_DIAG_NAME && size > 0 && data[0] == '\0') {
      name.emplace(data + 1, size - 1);
    } else if (attribute->rta_type == UNIX_DIAG_UID && size == sizeof(std::uint32_t)) {
      std::uint32_t uid = 0;
      std::memcpy(&uid, data, sizeof uid);
      owner = uid;
    }
  }
  if (!name || !owner) {
    return std::nullopt;
  }
  return BoundName{*name, *owner, socket->udiag_ino};
}

}  // namespace

std::optional<std::vector<BoundName>> BoundAbstractNames() {
  const int netlink = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (netlink < 0) {
    return std::nullopt;
  }
  std::optional<std::vector<BoundName>> names;
  if (AskForUnixSockets(netlink)) {
    names.emplace();
    alignas(nlmsghdr) char buffer[32768];
    for (bool done = false; !done;) {
      ssize_t left = recv(netlink, buffer, sizeof buffer, 0);
      if (left <= 0) {
        names.reset();
        break;
      }
      for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); !done && NLMSG_OK(header, left);
           header = NLMSG_NEXT(header, left)) {
        if (header->nlmsg_type == NLMSG_ERROR) {
          names.reset();
          done = true;
        } else if (header->nlmsg_type == NLMSG_DONE) {
          // Ends both loops; another recv would block, as nothing more is coming.
          done = true;
        } else if (const auto name = AbstractName(*header)) {
          names->push_back(*name);
        }
      }
    }
  }
  close(netlink);
  return names;
}

}  // namespace kr29::instance_lock

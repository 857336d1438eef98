/*
 * Two host queries: whether any non-loopback interface with an IPv4 or IPv6 address is up, through
 * getifaddrs, and the host name, through gethostname.
 */
#include "schedcore/HostFacts.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lorvant {

bool NetworkIsUp() {
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool up = false;
  for (struct ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr) continue;
    int family = i->ifa_addr->sa_family;
    unsigned flags = i->ifa_flags;
    // One interface that is up and running, not loopback, with an IPv4 or IPv6 address, is enough.
    if ((family == AF_INET || family == AF_INET6) && (flags & IFF_UP) != 0 &&
        (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0) {
      up = true;
    }
  }
  ::freeifaddrs(list);
  return up;
}

std::string ThisHostName() {
  char buf[256] = {};
  // Reading one byte less than the zeroed buffer leaves a terminating NUL even when the name is
  // truncated.
  if (::gethostname(buf, sizeof(buf) - 1) != 0) return "localhost";
  return buf;
}

}  // namespace lorvant

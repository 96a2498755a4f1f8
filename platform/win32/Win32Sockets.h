#pragma once

#include <netdb.h>

// The two host calls of Windows Sockets that the instrument server makes.
// They live in a namespace of their own, since the C library of this machine
// has functions of the same names. Windows resolves a host's own name to the
// addresses of its interfaces that are up (where Debian answers 127.0.1.1):
// the stand-in does the same, IPv4 only, loopback last.
namespace Winsock {

inline constexpr int SOCKET_ERROR = -1;

// 0 and the host name in name, or SOCKET_ERROR when it does not fit.
int gethostname(char* name, int nameLength);
// The host's IPv4 addresses, or null when it has none. The record belongs to
// the calling thread and stays until its next call, as Windows keeps it.
hostent* gethostbyname(const char* name);

} // namespace Winsock

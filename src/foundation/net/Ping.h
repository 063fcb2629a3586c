#pragma once
#include <QString>
#include <cstdint>

// The IPv4 address of a host name (getaddrinfo, IPv4 only): the first
// address, in network byte order, and its dotted text. False, with an empty
// text, when the name does not resolve. A text that is no well-formed host
// name or address is refused without asking any resolver.
bool HostNameToIP(const QString &hostName, uint32_t &address, QString &dottedText);

// Sends up to attempts ICMP echo requests (64 bytes of data) to the host's
// IPv4 address and waits timeoutSeconds for each; true at the first echo
// reply from that host that carries our data back.
bool Ping(const QString &host, int timeoutSeconds, int attempts);

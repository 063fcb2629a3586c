/*
 * Resolves a host name to an IPv4 address and tests by ICMP echo whether the host answers. Ping
 * resolves the name, connects one IcmpSocket to the address and sends numbered requests over it
 * until one is answered. The constructor settles which kind of socket is used, and raw_ carries
 * that choice to the reply check, because a raw socket delivers the IP header in front of the ICMP
 * message.
 */
#include "foundation/net/Ping.h"

#include <QElapsedTimer>
#include <QStringList>
#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kPingDataSize = 64;

// Letters, digits, "-" and "_" in dot-separated labels of 1 to 63
// characters that neither begin nor end with "-"; 253 characters at most.
bool isWellFormedHostName(const QString &name)
{
    if (name.isEmpty() || name.size() > 253)
        return false;
    for (const QString &label : name.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-'))
            || label.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label)
            if (c.unicode() > 127 || !(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')))
                return false;
    }
    return true;
}

// The Internet checksum: the data is summed as big-endian 16-bit words, inverted and returned in
// network order. The bytes 08 00 00 01 sum to 0x0801 and give 0xF7FE. The checksum field itself
// must be zero during the sum.
uint16_t icmpChecksum(const unsigned char *data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word whose low half is zero.
    if (size % 2)
        sum += uint32_t(data[size - 1] << 8);
    // Folding the carry can produce another one, hence the loop: 0x1FFFF gives 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons(uint16_t(~sum));
}

class IcmpSocket {
public:
    IcmpSocket()
    {
        // An unprivileged ping socket where the system allows one, else a raw socket.
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        // When both attempts fail fd_ stays negative, which Connect reports as false.
        if (fd_ < 0) {
            fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            raw_ = true;
        }
    }
    ~IcmpSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    IcmpSocket(const IcmpSocket &) = delete;
    IcmpSocket &operator=(const IcmpSocket &) = delete;

    // Takes the address in network byte order, as HostNameToIP gives it. Connecting fixes the
    // peer, so Echo can use send without a destination.
    bool Connect(uint32_t address)
    {
        address_ = address;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    }

    bool Echo(uint16_t sequence, int timeoutMs)
    {
        unsigned char packet[sizeof(icmphdr) + kPingDataSize] = {};
        auto *header = reinterpret_cast<icmphdr *>(packet);
        header->type = ICMP_ECHO;
        header->un.echo.id = htons(id_);
        header->un.echo.sequence = htons(sequence);
        for (int i = 0; i < kPingDataSize; ++i)
            packet[sizeof(icmphdr) + i] = static_cast<unsigned char>('A' + i % 26);
        // Computed last, over the finished header and data, while the field is still zero from the
        // packet's initialisation.
        header->checksum = icmpChecksum(packet, sizeof packet);
        if (::send(fd_, packet, sizeof packet, 0) != static_cast<ssize_t>(sizeof packet))
            return false;
        QElapsedTimer timer;
        timer.start();
        // The remaining time is worked out anew each round, so foreign packets cannot prolong the
        // wait: after 300 of 1000 ms the next poll gets 700.
        for (qint64 left = timeoutMs; left > 0; left = timeoutMs - timer.elapsed()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            unsigned char reply[1500];
            const ssize_t n = ::recv(fd_, reply, sizeof reply, 0);
            if (n > 0 && isOurReply(reply, static_cast<size_t>(n), packet, sequence))
                return true;
        }
        return false;
    }

private:
    // An echo reply from the host to this request that carries our data back.
    bool isOurReply(const unsigned char *reply, size_t size, const unsigned char *request, uint16_t sequence) const
    {
        size_t offset = 0;
        if (raw_) {
            if (size < sizeof(iphdr))
                return false;
            const auto *ip = reinterpret_cast<const iphdr *>(reply);
            if (ip->saddr != address_)
                return false;
            // The header length counts 32-bit words: 5 means 20 bytes, and IP options make it
            // longer.
            offset = ip->ihl * 4u;
        }
        // With a 20-byte IP header a raw reply needs at least 20 + 8 + 64 = 92 bytes, one from a
        // ping socket 72.
        if (size < offset + sizeof(icmphdr) + kPingDataSize)
            return false;
        const auto *header = reinterpret_cast<const icmphdr *>(reply + offset);
        // The sequence number keeps a late reply to an earlier attempt from counting for this one.
        if (header->type != ICMP_ECHOREPLY || ntohs(header->un.echo.sequence) != sequence)
            return false;
        if (raw_ && ntohs(header->un.echo.id) != id_) // the kernel sets the id of a ping socket
            return false;
        return std::memcmp(reply + offset + sizeof(icmphdr), request + sizeof(icmphdr), kPingDataSize) == 0;
    }

    int fd_ = -1;
    bool raw_ = false;
    uint32_t address_ = 0;
    // Only the low 16 bits of the process id fit the field: 70000 becomes 4464.
    uint16_t id_ = static_cast<uint16_t>(::getpid());
};

} // namespace

bool HostNameToIP(const QString &hostName, uint32_t &address, QString &dottedText)
{
    address = 0;
    dottedText.clear();
    if (!isWellFormedHostName(hostName))
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(hostName.toLatin1().constData(), nullptr, &hints, &found) != 0 || !found)
        return false;
    // The AF_INET hint is what makes this cast valid. The address is copied out before the list is
    // freed.
    address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    char text[INET_ADDRSTRLEN];
    in_addr in{address};
    dottedText = QString::fromLatin1(::inet_ntop(AF_INET, &in, text, sizeof text));
    return true;
}

bool Ping(const QString &host, int timeoutSeconds, int attempts)
{
    uint32_t address;
    QString dotted;
    if (!HostNameToIP(host, address, dotted))
        return false;
    IcmpSocket socket;
    if (!socket.Connect(address))
        return false;
    // Silent attempts add up: 3 attempts of 2 seconds can block the caller for about 6. With
    // attempts at 0 nothing is sent and the result is false.
    for (int attempt = 1; attempt <= attempts; ++attempt)
        if (socket.Echo(static_cast<uint16_t>(attempt), timeoutSeconds * 1000))
            return true;
    return false;
}

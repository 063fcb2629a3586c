// Host addresses and ping on the loopback only: nothing leaves the machine
// and no name is sent to a resolver.
#include "foundation/net/Ping.h"
#include "support/QtPrinters.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

TEST(HostNameToIP, GivesTheFirstIPv4AddressAndItsText)
{
    uint32_t address = 1;
    QString text = QStringLiteral("old");
    ASSERT_TRUE(HostNameToIP(QStringLiteral("127.0.0.1"), address, text));
    EXPECT_EQ(text, "127.0.0.1");
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));

    for (const char *malformed : {"", "bad..name", "-lead.example", "a b", "x?y", "трудно.example", "."}) {
        EXPECT_FALSE(HostNameToIP(QString::fromUtf8(malformed), address, text)) << malformed;
        EXPECT_EQ(text, "") << malformed;
    }
}

TEST(Ping, LoopbackAnswersAMalformedNameDoesNot)
{
    EXPECT_TRUE(Ping(QStringLiteral("127.0.0.1"), 2, 2));
    EXPECT_FALSE(Ping(QStringLiteral("bad..name"), 1, 1));
}

#include "platform/BlockSocket.h"

#include <gtest/gtest.h>

#include <cerrno>

using platform::TBlockSocket;

namespace {
// A listener on loopback and a client connected to it (the connection waits
// in the listener's queue until accepted).
struct ConnectedPair {
    TBlockSocket listener, client;
    bool open()
    {
        return listener.Bind(QStringLiteral("127.0.0.1"), QStringLiteral("0")) && listener.Listen() &&
               client.Connect(QStringLiteral("127.0.0.1"), QString::number(listener.LocalPort()));
    }
};
} // namespace

TEST(BlockSocket, AcceptTakesOnlyTheAllowedPeer)
{
    ConnectedPair stranger;
    ASSERT_TRUE(stranger.open()) << stranger.listener.LastErrorDesc.toStdString();
    EXPECT_FALSE(stranger.listener.Accept(2000, QStringLiteral("127.0.0.9")));
    EXPECT_EQ(stranger.listener.LastError, ETIMEDOUT);
    EXPECT_EQ(stranger.listener.LastErrorDesc.toStdString(),
              "The data connection from 127.0.0.1 was refused: only 127.0.0.9 may connect");
    QByteArray line;
    EXPECT_FALSE(stranger.client.RecvString(20000, line)) << "the stranger's connection is closed";

    ConnectedPair peer;
    ASSERT_TRUE(peer.open());
    ASSERT_TRUE(peer.listener.Accept(20000, QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(peer.client.SendString("hello\r\n"));
    ASSERT_TRUE(peer.listener.RecvString(20000, line));
    EXPECT_EQ(line, "hello");
}

TEST(BlockSocket, LinesLongerThanTheBoundAreRefused)
{
    ConnectedPair pair;
    ASSERT_TRUE(pair.open());
    ASSERT_TRUE(pair.listener.Accept(20000));
    // A bounded line is taken; one without its end past the bound fails
    // before the rest arrives, as does one whose end came at once.
    ASSERT_TRUE(pair.client.SendString(QByteArray(100, 'a') + "\r\n" + QByteArray(300, 'b') + "\n"));
    QByteArray line;
    ASSERT_TRUE(pair.listener.RecvString(20000, line, 100));
    EXPECT_EQ(line.size(), 100);
    EXPECT_FALSE(pair.listener.RecvString(20000, line, 100));
    EXPECT_EQ(pair.listener.LastError, EMSGSIZE);

    ConnectedPair endless;
    ASSERT_TRUE(endless.open());
    ASSERT_TRUE(endless.listener.Accept(20000));
    ASSERT_TRUE(endless.client.SendString(QByteArray(20000, 'x')));
    EXPECT_FALSE(endless.listener.RecvString(20000, line, 8192));
    EXPECT_EQ(endless.listener.LastError, EMSGSIZE);
    EXPECT_TRUE(line.isEmpty());
}

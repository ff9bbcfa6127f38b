// Windows Sockets is started with the first network component and stopped with the last.
#include <gtest/gtest.h>

#include "core/base/net/IdException.h"
#include "core/base/net/IdTCPClient.h"
#include "core/base/net/SocketLayer.h"

// Lean: the full windows.h brings winspool.h, whose SetPort macro renames our SetPort.
#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>

namespace {

// What a socket call says now: 0 when the layer is up, WSANOTINITIALISED when it is not.
int SocketCallResult() {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return ::WSAGetLastError();
    ::closesocket(s);
    return 0;
}

TEST(WindowsSocketLayer, StartsWithTheFirstComponentAndStopsWithTheLast) {
    ASSERT_EQ(net::SocketLayerUsers(), 0u);
    EXPECT_EQ(SocketCallResult(), WSANOTINITIALISED);
    {
        net::TIdTCPClientCustom first;
        EXPECT_EQ(SocketCallResult(), 0);
        {
            net::TIdTCPClientCustom second;
            EXPECT_EQ(SocketCallResult(), 0);
        }
        EXPECT_EQ(SocketCallResult(), 0);  // the first still holds it
    }
    EXPECT_EQ(SocketCallResult(), WSANOTINITIALISED);
}

TEST(WindowsSocketLayer, RefusedConnectIsTheSystemsOwnCode) {
    net::TIdTCPClientCustom client;
    // Port 1 on the loopback: nobody listens there in a test run.
    client.SetHost("127.0.0.1");
    client.SetPort(1);
    try {
        client.Connect();
        FAIL() << "connected";
    } catch (const net::EIdSocketError& e) {
        EXPECT_EQ(e.LastError(), WSAECONNREFUSED);
        EXPECT_EQ(e.Message(), "Socket Error # 10061\r\nConnection refused.");
    }
}

}  // namespace

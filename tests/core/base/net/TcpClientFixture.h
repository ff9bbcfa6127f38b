#pragma once
// A client pointed at a loopback server that sends a count, two more bytes, and closes.

#include <gtest/gtest.h>

#include "core/base/net/IdTCPClient.h"
#include "tests/support/ScriptedTimeServer.h"

class TcpClientFixture : public ::testing::Test {
protected:
    void SetUp() override {
        client.SetHost("127.0.0.1");
        client.SetPort(server.Port());
    }
    timeserver::ScriptedTimeServer server{timeserver::Script().SendCount(0x01020304).Send({0xAA, 0xBB}).Close()};
    net::TIdTCPClientCustom client;
};

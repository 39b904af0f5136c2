// A test with its own FTP server (see ftp_server.h) and the network layer's time-outs cut to
// two seconds, so that a stalled server costs a test seconds, not minutes. CancelRequested is
// cleared before and after each test.
#pragma once

#include <gtest/gtest.h>

#include "export/export_state.h"
#include "net/inet.h"
#include "tests/support/ftp_server.h"

// Starts the network layer with the short time-outs of the tests; false when it cannot start.
inline bool StartNetworkForTests() {
    InternetTimeouts t;
    t.connectSeconds = 2;
    t.responseSeconds = 2;
    t.lowSpeedBytes = 1000;
    t.lowSpeedSeconds = 2;
    t.closeSeconds = 1;
    InternetSetTimeouts(t);
    return InternetGlobalInit();
}

class FtpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(StartNetworkForTests());
        CancelRequested = 0;
    }
    void TearDown() override {
        CancelRequested = 0;
        InternetSetTimeouts(InternetTimeouts{});
        InternetGlobalCleanup();
    }

    FtpServer m_server;
};

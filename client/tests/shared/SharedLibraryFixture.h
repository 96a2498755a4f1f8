#pragma once

#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_ServerIdentity.h"

#include <QString>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

// A host of the shared client libraries alone: the process's in-process
// server, once made, lives on to the program's end, so every test meets the
// same one. Before the first start the fixture gives the run a home folder
// with a simulation file naming a KX823 and a JR596, and the server's
// network options on loopback at ports the system picks. Each test starts
// the client library, lists the local server and connects a proxy to it;
// the end of the test ends the client library.
class SharedLibraryFixture : public testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    static QString HomePath();
    // Runs the event loop until the condition holds or the time is up.
    static bool WaitFor(const std::function<bool()>& condition, int milliseconds);

    IC_IServer& Server() { return *m_server; }
    IC_IInstrument& Instrument() { return *m_instrument; }

private:
    std::unique_ptr<IC_IServer> m_server;
    std::unique_ptr<IC_IInstrument> m_instrument;
    bool m_started = false;
};

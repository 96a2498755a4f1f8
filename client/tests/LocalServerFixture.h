#pragma once

#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "ServerFixture.h"

#include <QByteArray>

#include <memory>

// The client library started on the test's home folder with its
// in-process server, and a proxy connected to that server with an
// instrument handle on it; the library ends with the test.
class LocalServerFixture : public ServerFixture
{
protected:
    void TearDown() override;

    // Starts the library's local server with the option text and connects
    // `server` and `instrument` to it (assert with ASSERT_NO_FATAL_FAILURE).
    void ConnectToLocalServer(const char* options);

    QByteArray home;
    std::unique_ptr<IC_IServer> server;
    std::unique_ptr<IC_IInstrument> instrument;
};

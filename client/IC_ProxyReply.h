#pragma once

#include "IS_ServiceReply.h"
#include "Z_Exception.h"

#include <QString>

#include <cxxabi.h>

#include <cstdint>

// The reply texts of the proxies' own errors, and the guard that turns an
// exception inside a proxy operation into an error text: a caught
// Z_Exception writes its code unsigned, anything else 0x800A5002 signed.
// An exception's message is UTF-8 like every text of the server: it often
// quotes a text or a file name the client gave. The end of the caller's
// thread inside an operation (a cancellation served in the server's code it
// runs, pthread_exit) is no error: it goes on to the thread's start, and
// kept it would abort the whole client.
class IC_ProxyReply
{
public:
    static QString NotConnected() { return IS_ServiceReply::Error(-1, QStringLiteral("Not connected")); }
    static QString UnsupportedAddress()
    {
        return IS_ServiceReply::Error(-1, QStringLiteral("Unsupported address"));
    }
    static QString Caught(const char* file, int32_t line, const QString& status, const QString& message);

    template <typename Body> static QString Guarded(const char* file, int32_t line, Body body)
    {
        try {
            return body();
        } catch (const abi::__forced_unwind&) {
            throw;
        } catch (const Z_Exception& exception) {
            return Caught(file, line, QString::number(exception.ErrorCode()),
                          QString::fromUtf8(exception.ErrorMessage().Data()));
        } catch (...) {
            return Caught(file, line, QString::number(UnknownException),
                          QStringLiteral("Unknown exception in MvIC_"));
        }
    }

private:
    static constexpr int32_t UnknownException = static_cast<int32_t>(0x800A5002u);
};

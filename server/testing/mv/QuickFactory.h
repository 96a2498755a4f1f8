#pragma once

#include "IS_Definitions.h"
#include "IS_InstrumentFactoryMvBase.h"
#include "IS_InstrumentFactoryMvD1.h"
#include "IS_InstrumentFactoryMvT3.h"
#include "IS_ServerHooks.h"

#include <QString>
#include <QStringList>

#include <memory>

// A driver-library factory whose simulated instruments run without the
// simulated hardware's waits, and which records every open it makes
// ("resource|options").
template <typename Factory> class QuickFactory : public Factory
{
public:
    int32_t OpenInstrument(const char* resource, bool identityQuery, bool reset, const char* options,
                           uint32_t* handle) override
    {
        QString text = QString::fromLatin1(options);
        opens.append(QString::fromLatin1(resource) + QLatin1Char('|') + text);
        if (text.contains(QLatin1String("simulate=1"))) {
            text += QStringLiteral(",NoSleep=1");
        }
        return Factory::OpenInstrument(resource, identityQuery, reset, text.toLatin1().constData(), handle);
    }

    QStringList opens;
};

// The server's digitizer and time-to-digital factories, quick.
inline void InstallQuickFactories()
{
    IS_ServerHooks::SetFactoryMaker(
        IS_Definitions::D1Class, [] { return std::make_unique<QuickFactory<IS_InstrumentFactoryMvD1>>(); });
    IS_ServerHooks::SetFactoryMaker(
        IS_Definitions::T3Class, [] { return std::make_unique<QuickFactory<IS_InstrumentFactoryMvT3>>(); });
}

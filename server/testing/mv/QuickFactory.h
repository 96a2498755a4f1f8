#pragma once

#include "IS_InstrumentFactoryMvBase.h"

#include <QString>
#include <QStringList>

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

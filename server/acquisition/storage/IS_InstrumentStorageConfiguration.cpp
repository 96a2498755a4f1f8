#include "IS_InstrumentStorageConfiguration.h"

#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "MVP_FileStorageHDF5.h"
#include "Z_String.h"

#include <QDir>

IS_InstrumentStorageConfiguration::IS_InstrumentStorageConfiguration(IS_InstrumentBase& instrument,
                                                                     const QString& storeFormat,
                                                                     const QString& destination)
    : instrument(&instrument), instrumentId(instrument.InstrumentId()),
      serialText(QString::number(instrument.Identity().SerialNumber())),
      name(instrument.ChannelAttributeValueText(Z_String("name"), 0)),
      model(QString::fromLatin1(instrument.Identity().Model().Data())), storeFormat(storeFormat),
      destination(QDir::toNativeSeparators(destination))
{
    const int32_t channels = instrument.Identity().NbrChannels();
    for (int32_t channel = 1; channel <= channels; ++channel) {
        if (instrument.IsChannelValid(channel)) {
            channelKeys.append(QStringLiteral("CHS::%1::ch%2").arg(serialText).arg(channel));
        }
    }
    activeChannels = static_cast<int32_t>(channelKeys.size());
}

IS_InstrumentStorageConfiguration::~IS_InstrumentStorageConfiguration() = default;

int32_t IS_InstrumentStorageConfiguration::ChannelOfKey(const QString& key)
{
    const QStringList parts = key.split(QStringLiteral("::"));
    if (parts.size() < 3 || !parts.at(2).startsWith(QLatin1String("ch"))) {
        return -1;
    }
    bool ok = false;
    const int32_t channel = parts.at(2).mid(2).toInt(&ok);
    return ok ? channel : -1;
}

#include "IS_InstrumentFactoryDDGen.h"

#include "IS_Definitions.h"
#include "IS_GftApiMapper.h"
#include "IS_IdentityDDGen.h"
#include "IS_InstrumentDDGen.h"
#include "IS_InstrumentList.h"
#include "IS_ServerHooks.h"
#include "MV_StatusEmitter.h"

#include <QObject>

void IS_InstrumentFactoryDDGen::RegisterWithServer()
{
    IS_ServerHooks::SetDelayGeneratorLoader(
        {[] { IS_GftApiMapper::instance(); },
         [] { return IS_GftApiMapper::Exists() && IS_GftApiMapper::instance()->IsUsable(); },
         &IS_GftApiMapper::DeleteInstance});
    IS_ServerHooks::SetFactoryMaker(IS_Definitions::DDGenClass,
                                    [] { return std::make_unique<IS_InstrumentFactoryDDGen>(); });
}

IS_InstrumentFactoryDDGen::IS_InstrumentFactoryDDGen()
    : IS_InstrumentFactoryBase(QStringLiteral("Digital Delay Generator factory"))
{
    IS_GftApiMapper* api = IS_GftApiMapper::instance();
    int32_t version = 0;
    int32_t revision = 0;
    const int32_t code = api->Gft1208ApiVersion != nullptr ? api->Gft1208ApiVersion(&version, &revision) : 0;
    if (code == GFT_SUCCESS) {
        Emitter()->Info(QStringLiteral("GftAPI version: %1, revision: %2").arg(version).arg(revision));
    } else {
        Emitter()->Error(api->GftErrorText(code));
    }
}

int32_t IS_InstrumentFactoryDDGen::Detect(IS_InstrumentList& list)
{
    IS_GftApiMapper* api = IS_GftApiMapper::instance();
    for (uint32_t index = 0; index < api->DeviceCount(); ++index) {
        const GftDeviceRecord* record = api->Device(index);
        if (record == nullptr || record->serialNumber == GFT_SERIAL_SKIPPED) {
            continue;
        }
        GftHandle handle = 0;
        const int32_t code = api->Gft1208DeviceOpen(record, &handle);
        if (code != GFT_SUCCESS) {
            Emitter()->Error(api->GftErrorText(code));
            continue;
        }
        std::unique_ptr<IS_InstrumentBase> instrument;
        try {
            instrument = CreateInstrument(std::make_unique<IS_IdentityDDGen>(handle, *record));
        } catch (...) {
            // An exception (out of memory) before an instrument owns the
            // device would leave it open for good: every later open answers
            // that it is open already. An instrument whose making throws
            // leaves the device open for this close alone.
            api->Gft1208DeviceClose(handle);
            throw;
        }
        if (!instrument) {
            continue;
        }
        // Named before it is listed: a naming cut short (out of memory) would
        // leave a listed instrument with no name.
        IS_InstrumentBase& added = *instrument;
        NameInstrument(list, added);
        list.Append(std::move(instrument));
        const IS_IdentityBase& identity = added.Identity();
        const QString options =
            identity.OptionsText().isEmpty() ? QObject::tr("None") : identity.OptionsText();
        Emitter()->Info(QObject::tr("Instrument[%1] model: %2, s/n: %3, options: %4")
                            .arg(QString::number(added.InstrumentId()),
                                 QString::fromLatin1(identity.Model().Data()),
                                 QString::number(static_cast<uint32_t>(identity.SerialNumber())), options));
    }
    return 0;
}

int32_t IS_InstrumentFactoryDDGen::DetectSimulated(IS_InstrumentList&, const IS_InstrumentSimulatedList&)
{
    Emitter()->Warning(QStringLiteral("Simulated Digital Delay Generator instruments are not supported"));
    return 0;
}

int32_t IS_InstrumentFactoryDDGen::InstrumentClass() const
{
    return IS_Definitions::DDGenClass;
}

std::unique_ptr<IS_InstrumentBase>
IS_InstrumentFactoryDDGen::CreateInstrument(std::unique_ptr<IS_IdentityBase> identity)
{
    return std::make_unique<IS_InstrumentDDGen>(std::move(identity));
}

#include "IS_InstrumentFactoryIviScope.h"

#include "IS_Definitions.h"
#include "IS_IdentityIviScope.h"
#include "IS_InstrumentList.h"
#include "IS_InstrumentTekScope.h"
#include "IS_InstrumentVornellScope.h"
#include "IS_IviLibraries.h"
#include "IS_IviScopeCalls.h"
#include "IS_Options.h"
#include "IS_ReportStatus.h"
#include "IS_ServerHooks.h"
#include "MV_StatusEmitter.h"
#include "Z_Exception.h"
#include "Z_String.h"

#include <QObject>
#include <QScopeGuard>
#include <QStringList>

void IS_InstrumentFactoryIviScope::RegisterWithServer()
{
    using L = IS_IviLibraries;
    IS_IviScopeCalls::Table table;
    table.lockSession = &L::LockSession;
    table.unlockSession = &L::UnlockSession;
    table.getAttributeViString = &L::GetAttributeViString;
    table.getAttributeViInt32 = &L::GetAttributeViInt32;
    table.getAttributeViBoolean = &L::GetAttributeViBoolean;
    table.getSpecificDriverCHandle = &L::GetSpecificDriverCHandle;
    table.getChannelName = &L::GetChannelName;
    table.coerceChannelName = &L::CoerceChannelName;
    table.errorMessage = &L::ErrorMessage;
    table.errorQuery = &L::ErrorQuery;
    table.getError = &L::GetError;
    table.reportStatus = &IS_ReportStatus;
    IS_IviScopeCalls::Install(std::move(table));
    IS_ServerHooks::SetFactoryMaker(IS_Definitions::IviScopeClass,
                                    [] { return std::make_unique<IS_InstrumentFactoryIviScope>(); });
}

IS_InstrumentFactoryIviScope::IS_InstrumentFactoryIviScope()
    : IS_InstrumentFactoryBase(QStringLiteral("IviScope factory"))
{}

std::unique_ptr<IS_InstrumentBase>
IS_InstrumentFactoryIviScope::MakeScope(std::unique_ptr<IS_IdentityBase>&& identity)
{
    const QString maker = identity->Maker().toUpper();
    std::unique_ptr<IS_InstrumentIviScope> scope;
    if (maker == QLatin1String("TEKTRONIX")) {
        scope = std::make_unique<IS_InstrumentTekScope>(std::move(identity));
    } else if (maker.contains(QLatin1String("VORNELL"))) {
        scope = std::make_unique<IS_InstrumentVornellScope>(std::move(identity));
    } else {
        scope = std::make_unique<IS_InstrumentIviScope>(std::move(identity));
        scope->CreateSettings();
    }
    if (!scope->IsComplete()) {
        return nullptr;
    }
    return scope;
}

int32_t IS_InstrumentFactoryIviScope::Detect(IS_InstrumentList& list)
{
    IS_Options* options = IS_Options::instance();
    if (options->Value(QStringLiteral("IviScope/SkipInitOnStartup")).toInt() != 0) {
        return 0;
    }
    int32_t status = 0;
    const QStringList entries = options->Value(QStringLiteral("IviScope/LogicalNames")).toStringList();
    for (const QString& entry : entries) {
        const QStringList fields = entry.split(QLatin1Char(','));
        bool number = false;
        if (fields.size() < 2 || fields[1].trimmed().toInt(&number, 10) != 2 || !number) {
            continue;
        }
        const QString logicalName = fields[0];
        ViSession session = 0;
        status = IS_IviLibraries::InitWithOptions(logicalName.toLatin1().constData(), 1, 0, "", &session);
        const bool opened = status >= 0;
        bool locked = false;
        bool closed = false;
        // An exception (out of memory) ends the detection, not the session:
        // left open and locked, it would stay so for good.
        try {
            IS_ReportStatus(QStringLiteral("IviScope_InitWithOptions"), session, status, __FILE__, __LINE__);
            if (status != 0) {
                Emitter()->Error(QObject::tr("Cannot create the instrument %1.").arg(logicalName));
                // A session opened with a warning is not kept.
                if (status > 0) {
                    closed = true;
                    IS_IviLibraries::Close(session);
                }
                continue;
            }
            status = IS_IviLibraries::LockSession(session);
            locked = true;
            IS_ReportStatus(QStringLiteral("IviScope_LockSession"), session, status, __FILE__, __LINE__);
            auto scopeIdentity = std::make_unique<IS_IdentityIviScope>(session);
            if (scopeIdentity->IsComplete()) {
                std::unique_ptr<IS_IdentityBase> identity = std::move(scopeIdentity);
                std::unique_ptr<IS_InstrumentBase> instrument;
                try {
                    // An instrument made of the session closes it itself,
                    // kept or not, from the moment it takes the identity; an
                    // allocation of the instrument that fails before leaves
                    // the session to the detection. One that is not returned
                    // has closed the session, and the detection's lock with
                    // it: a closed handle may name another session by now.
                    const auto taken = qScopeGuard([&] {
                        if (identity == nullptr) {
                            closed = true;
                            locked = instrument != nullptr;
                        }
                    });
                    instrument = MakeScope(std::move(identity));
                } catch (const Z_Exception& failure) {
                    // A range file that does not parse fails this scope alone:
                    // the scopes after it, the other families and the server's
                    // start go on. The scope made in part has closed its session.
                    Emitter()->Error(QStringLiteral("%1\n%2").arg(
                        QObject::tr("Cannot create the instrument %1.").arg(logicalName),
                        QString::fromUtf8(failure.ErrorMessage().Data())));
                    continue;
                }
                if (instrument) {
                    IS_InstrumentBase& added = *instrument;
                    try {
                        // Named before it is listed: a naming cut short would
                        // leave a listed instrument with no name.
                        NameInstrument(list, added);
                        list.Append(std::move(instrument));
                    } catch (...) {
                        // Not listed (out of memory), the instrument ends and
                        // closes the session, and the detection's lock with it.
                        locked = false;
                        throw;
                    }
                    const IS_IdentityBase& id = added.Identity();
                    const QString optionsText =
                        id.OptionsText().isEmpty() ? QObject::tr("None") : id.OptionsText();
                    Emitter()->Info(QObject::tr("Instrument[%1] model: %2, s/n: %3, options: %4")
                                        .arg(QString::number(added.InstrumentId()),
                                             QString::fromLatin1(id.Model().Data()),
                                             QString::number(id.SerialNumber()), optionsText));
                } else {
                    Emitter()->Error(QObject::tr("Cannot create the instrument %1.").arg(logicalName));
                    // One that could not start has closed it already: a closed
                    // handle may name another session by now.
                    continue;
                }
            } else {
                Emitter()->Error(QObject::tr("Invalid or not supported identity for handle=%1 of class %2")
                                     .arg(session)
                                     .arg(IS_Definitions::IviScopeClass));
            }
            status = IS_IviLibraries::UnlockSession(session);
            locked = false;
            IS_ReportStatus(QStringLiteral("IviScope_UnlockSession"), session, status, __FILE__, __LINE__);
            if (!closed) {
                closed = true;
                IS_IviLibraries::Close(session);
            }
        } catch (...) {
            if (locked) {
                IS_IviLibraries::UnlockSession(session);
            }
            if (opened && !closed) {
                IS_IviLibraries::Close(session);
            }
            throw;
        }
    }
    return status;
}

int32_t IS_InstrumentFactoryIviScope::CreateSimulatedModule(const IS_InstrumentDefinition&, uint32_t*)
{
    return 0;
}

int32_t IS_InstrumentFactoryIviScope::InstrumentClass() const
{
    return IS_Definitions::IviScopeClass;
}

std::unique_ptr<IS_InstrumentBase>
IS_InstrumentFactoryIviScope::CreateInstrument(std::unique_ptr<IS_IdentityBase>)
{
    return nullptr;
}

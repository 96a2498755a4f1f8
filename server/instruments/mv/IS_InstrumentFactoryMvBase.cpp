#include "IS_InstrumentFactoryMvBase.h"

#include "IS_Definitions.h"
#include "IS_DriverClosesOwed.h"
#include "IS_DriverErrorMessage.h"
#include "IS_IdentityMv.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentDefinition.h"
#include "IS_InstrumentFactoryMvD1.h"
#include "IS_InstrumentFactoryMvG4.h"
#include "IS_InstrumentFactoryMvT3.h"
#include "IS_InstrumentList.h"
#include "IS_InstrumentMvBase.h"
#include "IS_InstrumentSimulatedList.h"
#include "IS_ReportError.h"
#include "IS_ServerHooks.h"
#include "MV_StatusEmitter.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

#include <QObject>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

namespace {

constexpr const char* SimulatedOpenOptions = "simulate=1,cal=0";

// The driver's simulation options as the factories last set them: the
// driver keeps them, process-wide, for every module it makes afterwards and
// for the joining of chains.
QString& DriverSimulationOptions()
{
    static QString& options = *new QString;
    return options;
}

void SetSimulationOptions(const QString& options)
{
    DriverSimulationOptions() = options;
    IS_ReportError(QStringLiteral("Morvn_setSimulationOptions"),
                   Morvn_setSimulationOptions(options.toLatin1().constData()), __FILE__, __LINE__);
}

// Whether the driver knows the model and lists it under another device type
// than the one given. A driver that cannot tell counts as listing it there.
bool ListedUnderAnotherType(const QString& model, int32_t deviceType)
{
    const QByteArray name = model.toLatin1();
    std::array<ViChar, 1024> options{};
    if (Morvn_getModelOptions(name.constData(), options.data(), static_cast<ViInt32>(options.size())) !=
        VI_SUCCESS) {
        return false;
    }
    std::array<ViChar, 4096> models{};
    return Morvn_getModelList(deviceType, models.data(), static_cast<ViInt32>(models.size())) == VI_SUCCESS &&
           !QByteArray(models.data()).split(',').contains(name);
}

// Whether the list holds a driver instrument of more than one module.
bool HoldsChain(const IS_InstrumentList& list)
{
    bool held = false;
    list.ForEach([&](IS_InstrumentBase& instrument) {
        held = dynamic_cast<const IS_InstrumentMvBase*>(&instrument) != nullptr &&
               instrument.Identity().NbrModules() > 1;
        return !held;
    });
    return held;
}

} // namespace

IS_InstrumentFactoryMvBase::IS_InstrumentFactoryMvBase(const QString& name) : IS_InstrumentFactoryBase(name)
{}

void IS_InstrumentFactoryMvBase::RegisterFactories()
{
    IS_ServerHooks::SetFactoryMaker(IS_Definitions::D1Class,
                                    [] { return std::make_unique<IS_InstrumentFactoryMvD1>(); });
    IS_ServerHooks::SetFactoryMaker(IS_Definitions::T3Class,
                                    [] { return std::make_unique<IS_InstrumentFactoryMvT3>(); });
    IS_ServerHooks::SetFactoryMaker(IS_Definitions::G4Class,
                                    [] { return std::make_unique<IS_InstrumentFactoryMvG4>(); });
}

QString IS_InstrumentFactoryMvBase::StatusText(uint32_t handle, int32_t status)
{
    QString text;
    IS_DriverErrorMessage(handle, status, text);
    for (const QLatin1String start : {QLatin1String("ERROR: "), QLatin1String("WARNING: ")}) {
        if (text.startsWith(start)) {
            return text.mid(start.size());
        }
    }
    return text;
}

int32_t IS_InstrumentFactoryMvBase::NbrInstruments(int32_t* count)
{
    ViInt32 found = 0;
    const ViStatus status = Morvn_getNbrInstruments(&found);
    *count = found;
    return IS_ReportError(QStringLiteral("Morvn_getNbrInstruments"), status, __FILE__, __LINE__);
}

int32_t IS_InstrumentFactoryMvBase::AutoDefineInstruments(int32_t* count)
{
    return NbrInstruments(count);
}

int32_t IS_InstrumentFactoryMvBase::OpenInstrument(const char* resource, bool identityQuery, bool reset,
                                                   const char* options, uint32_t* handle)
{
    ViSession session = 0;
    const ViStatus status = Morvn_InitWithOptions(resource, identityQuery ? VI_TRUE : VI_FALSE,
                                                  reset ? VI_TRUE : VI_FALSE, options, &session);
    *handle = session;
    return IS_ReportError(QStringLiteral("Morvn_InitWithOptions"), status, __FILE__, __LINE__);
}

int32_t IS_InstrumentFactoryMvBase::AcceptedDeviceType() const
{
    switch (InstrumentClass()) {
    case IS_Definitions::D1Class:
        return 1;
    case IS_Definitions::T3Class:
        return 4;
    case IS_Definitions::G4Class:
        return 5;
    default:
        return 0;
    }
}

int32_t IS_InstrumentFactoryMvBase::Detect(IS_InstrumentList& list)
{
    // An instrument whose close found no memory is still the driver's: it
    // goes before the driver counts its instruments.
    IS_DriverClosesOwed::CloseAgain();
    int32_t count = 0;
    // The driver's automatic definition takes every multi-module instrument
    // down and defines it again under a handle of its own: a chain the list
    // holds would keep a handle that names nothing and come in once more.
    const bool joins = m_zkBusEnabled != 0 && !HoldsChain(list);
    const int32_t status = joins ? AutoDefineInstruments(&count) : NbrInstruments(&count);
    if (status != 0) {
        return status;
    }
    const QByteArray options = QStringLiteral("DMA=%1,cal=0").arg(m_dmaEnabled != 0 ? 1 : 0).toLatin1();
    // Room for every handle to close is made before the first open: a
    // handle kept for closing must not need memory that may have run out.
    std::vector<uint32_t> refused;
    refused.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int32_t index = 0; index < count; ++index) {
        ViInt32 deviceType = 0;
        Morvn_getDevTypeByIndex(index, &deviceType);
        const int32_t accepted = AcceptedDeviceType();
        if (accepted != 0 && deviceType != accepted) {
            continue;
        }
        DetectIndex(list, index, options, refused);
    }
    // The driver names its instruments by their place: closed before the
    // last index, a refused one would move each later instrument one place
    // down, and the next index would pass one by.
    for (const uint32_t handle : refused) {
        Morvn_close(handle);
    }
    return 0;
}

void IS_InstrumentFactoryMvBase::DetectIndex(IS_InstrumentList& list, int32_t index,
                                             const QByteArray& options, std::vector<uint32_t>& refused)
{
    const QString resource = QStringLiteral("PCI::INSTR%1").arg(index);
    const QString failed = QObject::tr("InitWithOptions for %1 failed").arg(resource);
    uint32_t handle = 0;
    const int32_t status =
        OpenInstrument(resource.toLatin1().constData(), false, false, options.constData(), &handle);
    // A handle whose close again found no memory is still open, and the
    // driver gives it once more: an instrument made of it, or the refused
    // list, now closes it, and closed again later it could name another
    // module's instrument.
    if (handle != 0 && status != MORVANE_ERROR_INSTRUMENT_IN_USE) {
        IS_DriverClosesOwed::Forget(handle);
    }
    if (status < 0) {
        Emitter()->Error(QStringLiteral("%1: %2").arg(failed, StatusText(0, status)));
        // A failed open may still have written a live handle: it is closed
        // once the detection ends, unless an instrument of the list holds it.
        // An instrument found in use is another thread's (a program that
        // opened it with the driver itself): the open neither made it nor
        // initialised it again, and its handle stays that user's.
        if (handle != 0 && status != MORVANE_ERROR_INSTRUMENT_IN_USE &&
            IS_FindById(list, handle) == nullptr) {
            refused.push_back(handle);
        }
        return;
    }
    if (IS_FindById(list, handle) != nullptr) {
        Emitter()->Log(QObject::tr("An instrument with handle %1 already registered. Skipped creation of %2.")
                           .arg(handle)
                           .arg(resource));
        return;
    }
    try {
        std::unique_ptr<IS_InstrumentBase> instrument =
            CreateInstrument(std::make_unique<IS_IdentityMv>(handle, InstrumentClass()));
        if (!instrument) {
            return;
        }
        // Named before it is listed: a naming cut short would leave a listed
        // instrument with no name.
        IS_InstrumentBase& added = *instrument;
        NameInstrument(list, added);
        list.Append(std::move(instrument));
        const IS_IdentityBase& identity = added.Identity();
        const QString optionText =
            identity.OptionsText().isEmpty() ? QObject::tr("None") : identity.OptionsText();
        Emitter()->Info(
            QObject::tr("Instrument[%1] model: %2, s/n: %3, options: %4, firmware (EEPROM/CPLD): %5/%6")
                .arg(QString::number(added.InstrumentId()), QString::fromLatin1(identity.Model().Data()),
                     QString::number(identity.SerialNumber()), optionText, identity.Eeprom(),
                     QString::number(identity.CpldVersion())));
    } catch (const std::exception&) {
        // A listed instrument was made: only the line telling of it is lost.
        if (IS_FindById(list, handle) != nullptr) {
            return;
        }
        // Cut short before an instrument owned the handle (the identity read
        // from it, the instrument's own allocation), the detection left it
        // open with nothing to close it, and the next detection found the
        // instrument once more. It is closed once the detection ends, as a
        // refused one is; an instrument made far enough closed it itself.
        ViInt32 deviceType = 0;
        if (Morvn_getDevType(handle, &deviceType) == VI_SUCCESS) {
            refused.push_back(handle);
        }
        Emitter()->Error(failed);
    }
}

int32_t IS_InstrumentFactoryMvBase::CreateSimulatedModule(const IS_InstrumentDefinition& definition,
                                                          uint32_t* handle)
{
    const QString joined = definition.Options().join(QLatin1Char(','));
    QString resource = QStringLiteral("PCI::%1").arg(definition.Name());
    if (definition.NbrModules() < 2) {
        // A single module is made with its own options only, also when it
        // has none: those of an earlier definition (a chain's "ZKBUSSIM"
        // too) would give it options, warnings and a sync-bus slot of theirs.
        // The options in force before go back, as the joining of the chains
        // declared earlier reads them.
        // They go back also when the open ends in an exception (its status
        // report out of memory): the add that made it goes on without it.
        const QString before = DriverSimulationOptions();
        SetSimulationOptions(joined);
        const auto putBack = [&] {
            if (before != joined) {
                SetSimulationOptions(before);
            }
        };
        int32_t status = 0;
        try {
            status =
                OpenInstrument(resource.toLatin1().constData(), false, false, SimulatedOpenOptions, handle);
        } catch (...) {
            putBack();
            throw;
        }
        putBack();
        // Kept where the declaration of the start made room: memory running
        // out here would leave the module open and the add without its end.
        if (*handle != 0 && m_declared.size() < m_declared.capacity()) {
            m_declared.push_back(*handle);
        }
        return status;
    }
    // The modules of a chain have no handle until a detection joins them and
    // lists them: one that this factory's detection passes by (a generator
    // named as digitizers are, a model of a device type no factory takes)
    // could never be closed, and would hold its place among the driver's
    // modules for good, or until a detection of another class listed each
    // of them as an instrument of its own. Such a chain is not declared.
    const int32_t accepted = AcceptedDeviceType();
    if (accepted != 0 && ListedUnderAnotherType(definition.Name(), accepted)) {
        return 0;
    }
    if (!definition.Options().isEmpty()) {
        SetSimulationOptions(joined);
    }
    resource += QStringLiteral("::PHYSICALONLY");
    const QString chained =
        definition.Options().isEmpty() ? QStringLiteral("ZKBUSSIM") : QStringLiteral("ZKBUSSIM,") + joined;
    // A module the driver refuses (a model it does not know, no room for one
    // more) tells the refusal of every later one: a count far beyond what the
    // driver holds would otherwise keep the open going without end.
    int32_t status = 0;
    for (int32_t module = 0; module < definition.NbrModules() && status >= 0; ++module) {
        SetSimulationOptions(chained);
        status = OpenInstrument(resource.toLatin1().constData(), false, false, SimulatedOpenOptions, handle);
    }
    return status;
}

int32_t IS_InstrumentFactoryMvBase::DetectSimulated(IS_InstrumentList& list,
                                                    const IS_InstrumentSimulatedList& simulated)
{
    m_declared.reserve(static_cast<size_t>(simulated.DefinitionsOfClass(InstrumentClass()).size()));
    const int32_t status = IS_InstrumentFactoryBase::DetectSimulated(list, simulated);
    const int32_t accepted = AcceptedDeviceType();
    for (const uint32_t handle : m_declared) {
        // A module of the class's device type the detection listed, or
        // closed as refused; only one it passed by is still open unlisted.
        ViInt32 deviceType = 0;
        if (accepted != 0 && IS_FindById(list, handle) == nullptr &&
            Morvn_getDevType(handle, &deviceType) == VI_SUCCESS && deviceType != accepted) {
            IS_DriverClosesOwed::Close(handle);
        }
    }
    return status;
}

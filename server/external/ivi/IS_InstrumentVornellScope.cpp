#include "IS_InstrumentVornellScope.h"

#include "IS_IdentityBase.h"
#include "IS_InstrumentSettingsVornellScope.h"
#include "IS_IviLibraries.h"
#include "IS_Options.h"
#include "IS_Status.h"
#include "MV_StatusEmitter.h"
#include "Z_Property.h"

#include <QScopeGuard>
#include <QDir>
#include <QObject>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

IS_InstrumentVornellScope::IS_InstrumentVornellScope(std::unique_ptr<IS_IdentityBase> identity)
    : IS_InstrumentIviScope(std::move(identity))
{
    CreateSettings();
}

IS_InstrumentVornellScope::~IS_InstrumentVornellScope()
{
    StopMachines();
    LockFrontPanel(false);
}

QString IS_InstrumentVornellScope::RangeFilePath(const QString& driverDirectory, const QString& model)
{
    QString file = model;
    file.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QDir::toNativeSeparators(QStringLiteral("%1%2.ranges").arg(driverDirectory, file));
}

std::unique_ptr<Z_Property> IS_InstrumentVornellScope::ReadRangeFile(const QString& path,
                                                                     MV_StatusEmitter* emitter)
{
    // Only a regular file holds ranges: a folder of the name opens for
    // reading here and its first read throws, a device such as /dev/zero
    // is read without end and a pipe holds the open until a writer comes.
    // Each is as no range file.
    const std::string name = path.toLocal8Bit().toStdString();
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error)) {
        return nullptr;
    }
    std::ifstream in(name);
    if (!in.is_open()) {
        return nullptr;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::istringstream stream(text);
    auto ranges = std::make_unique<Z_Property>(stream);
    // A file cut short just after a bracket leaves lists open, which the
    // reader closes at the end: the entries read so far would be taken for
    // the scope's whole ranges. It is refused as a file cut inside a value
    // is. A file without any property (an empty one) holds no list to close.
    if (ranges->Type() != Z_Property::Z_PropertyType::Invalid) {
        Z_Property::RefuseListsLeftOpen(text);
    }
    if (emitter != nullptr) {
        emitter->Info(QObject::tr("Using %1 as attribute range file.").arg(path));
    }
    return ranges;
}

std::unique_ptr<IS_InstrumentSettingsBase> IS_InstrumentVornellScope::NewClassSettings()
{
    const QString path = RangeFilePath(IS_Options::instance()->DriverDirectory(),
                                       QString::fromLatin1(Identity().Model().Data()));
    const std::unique_ptr<Z_Property> ranges = ReadRangeFile(path, Emitter());
    return std::make_unique<IS_InstrumentSettingsVornellScope>(Handle(), ranges.get());
}

bool IS_InstrumentVornellScope::HasFrontPanelLock() const
{
    return true;
}

int32_t IS_InstrumentVornellScope::IsFrontPanelLocked(uint8_t& locked)
{
    int32_t status = 0;
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status == 0) {
            locked = m_frontPanelLocked ? 1 : 0;
            SetFrontPanelState(m_frontPanelLocked);
        }
    }
    return 0;
}

int32_t IS_InstrumentVornellScope::LockFrontPanel(bool lock)
{
    int32_t status = 0;
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status == 0) {
            m_frontPanelLocked = lock;
            if (lock) {
                status = ConfigureForLockedFrontPanel();
            } else {
                SetFrontPanelState(false);
            }
        }
    }
    return status;
}

int32_t IS_InstrumentVornellScope::GetVornellTrSourceEnabled(int32_t index, double* value, Z_String* text)
{
    std::array<ViChar, 256> source = {};
    int32_t status = 0;
    bool on = false;
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status >= 0) {
            status = IS_IviLibraries::GetAttributeViString(
                Handle(), nullptr, AttrTriggerSource, static_cast<ViInt32>(source.size()), source.data());
        }
        source.back() = '\0';
        if (status >= 0) {
            if (index < 1) {
                on = std::strcmp(source.data(), "VAL_EXTERNAL") == 0;
            } else {
                // A source that the engine knows as no channel (the external
                // input, where the scope's front panel may leave it) is not
                // this channel: a failure here made every channel's enable
                // unreadable, and the settings write none they cannot read,
                // so no channel could become the source again.
                ViInt32 current = 0;
                if (IS_IviLibraries::GetChannelIndex(Handle(), source.data(), &current) >= 0) {
                    ViConstString name = nullptr;
                    status = IS_IviLibraries::GetNthChannelString(Handle(), DriverChannelIndex(index), &name);
                    on = status >= 0 && name != nullptr && std::strcmp(name, source.data()) == 0;
                }
            }
        }
    }
    if (status >= 0) {
        *text = on ? "On" : "Off";
        *value = on ? 1.0 : 0.0;
    }
    return status != 0 ? Report(HandleText("GetTrSourceEnabled"), status) : 0;
}

int32_t IS_InstrumentVornellScope::SetVornellTrSourceEnabled(int32_t index, double*, Z_String* text)
{
    text->ToLower();
    if (std::strcmp(text->Data(), "off") == 0) {
        return 0;
    }
    int32_t status = 0;
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        double level = 0.0;
        if (status >= 0) {
            status = TriggerLevel(index, level);
        }
        if (status >= 0) {
            double slope = 1.0;
            Z_String slopeText;
            status = GetTrSlope(index, &slope, &slopeText);
            ViConstString name = nullptr;
            // The engine's name of the channel's own entry: its number counts
            // the channels alone.
            if (status >= 0) {
                status = IS_IviLibraries::GetNthChannelString(Handle(), DriverChannelIndex(index), &name);
            }
            if (status >= 0) {
                status = IS_IviLibraries::ConfigureEdgeTriggerSource(Handle(), name, level,
                                                                     static_cast<ViInt32>(slope));
            }
        }
    }
    return status != 0 ? Report(HandleText("SetTrSourceEnabled"), status) : 0;
}

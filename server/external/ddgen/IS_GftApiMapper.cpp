#include "IS_GftApiMapper.h"

#include "IS_Collector.h"
#include "IS_ServerBinaryFolder.h"
#include "IS_Status.h"

#include <QDir>

#include <utility>

namespace {

constexpr double MinimumVersion = 1.3;

IS_GftApiMapper* theMapper = nullptr;

IS_GftApiMapper::Seam& TheSeam()
{
    static IS_GftApiMapper::Seam seam;
    return seam;
}

void ReportError(const QString& text)
{
    IS_Collector::instance()->Error(text);
}

} // namespace

IS_GftApiMapper* IS_GftApiMapper::instance()
{
    if (theMapper == nullptr) {
        theMapper = new IS_GftApiMapper();
    }
    return theMapper;
}

void IS_GftApiMapper::DeleteInstance()
{
    delete theMapper;
    theMapper = nullptr;
}

bool IS_GftApiMapper::Exists()
{
    return theMapper != nullptr;
}

void IS_GftApiMapper::SetSeam(Seam seam)
{
    TheSeam() = std::move(seam);
}

IS_GftApiMapper::IS_GftApiMapper() : QLibrary(QStringLiteral("GftApi"))
{
    if (!LoadLibrary()) {
        return;
    }
    m_resolved = ResolveFunctions();
    // A failed list is said, or the server starts without its delay
    // generators and no word of why; its outputs are not to be trusted, so
    // no device is listed.
    if (m_resolved &&
        Checked("Gft1208DeviceList", Gft1208DeviceList(&m_deviceList, &m_deviceCount, 0)) != 0) {
        m_deviceList = nullptr;
        m_deviceCount = 0;
    }
}

IS_GftApiMapper::~IS_GftApiMapper()
{
    if (m_deviceList != nullptr && Gft1208DeviceListFree != nullptr) {
        Gft1208DeviceListFree(m_deviceList);
    }
}

bool IS_GftApiMapper::LoadLibrary()
{
    if (TheSeam().dropLibrary) {
        return false;
    }
    const QString folder = IS_ServerBinaryFolder();
    if (!folder.isEmpty()) {
        setFileName(QDir(folder).filePath(QStringLiteral("GftApi")));
        if (load()) {
            return true;
        }
    }
    setFileName(QStringLiteral("GftApi"));
    return load();
}

template <typename Function> bool IS_GftApiMapper::Resolve(const char* name, Function& function)
{
    QFunctionPointer found = resolve(name);
    if (TheSeam().resolve) {
        found = TheSeam().resolve(name, found);
    }
    function = reinterpret_cast<Function>(found);
    return function != nullptr;
}

bool IS_GftApiMapper::ResolveFunctions()
{
    bool all = Resolve("Gft1208ApiVersion", Gft1208ApiVersion);
    if (all) {
        int32_t version = 0;
        int32_t revision = 0;
        if (Gft1208ApiVersion(&version, &revision) != GFT_SUCCESS) {
            ReportError(QStringLiteral("Unable to get the version/revision of GftApi!"));
            return false;
        }
        if (version + revision / 10.0 < MinimumVersion) {
            ReportError(QStringLiteral("Unsupported version/revision of GftApi!"));
            return false;
        }
    }
    // Every name is looked up, so that one report covers them all.
    all &= Resolve("GftErrorString", GftErrorString);
    all &= Resolve("Gft1208DeviceList", Gft1208DeviceList);
    all &= Resolve("Gft1208DeviceListFree", Gft1208DeviceListFree);
    all &= Resolve("Gft1208DeviceOpen", Gft1208DeviceOpen);
    all &= Resolve("Gft1208DeviceClose", Gft1208DeviceClose);
    all &= Resolve("Gft1208Start", Gft1208Start);
    all &= Resolve("Gft1208Stop", Gft1208Stop);
    all &= Resolve("Gft1208CrRead", Gft1208CrRead);
    all &= Resolve("Gft1208DefaultsRead", Gft1208DefaultsRead);
    all &= Resolve("Gft1208IsArmed", Gft1208IsArmed);
    all &= Resolve("Gft1208VrRead", Gft1208VrRead);
    all &= Resolve("Gft1208StatRead", Gft1208StatRead);
    all &= Resolve("Gft1208AmpRead", Gft1208AmpRead);
    all &= Resolve("Gft1208AmpWrite", Gft1208AmpWrite);
    all &= Resolve("Gft1208FrequencyRead", Gft1208FrequencyRead);
    all &= Resolve("Gft1208FrequencyWrite", Gft1208FrequencyWrite);
    all &= Resolve("Gft1208ModeRead", Gft1208ModeRead);
    all &= Resolve("Gft1208ModeWrite", Gft1208ModeWrite);
    all &= Resolve("Gft1208TrigModeRead", Gft1208TrigModeRead);
    all &= Resolve("Gft1208TrigModeWrite", Gft1208TrigModeWrite);
    all &= Resolve("Gft1208TrigCmdRead", Gft1208TrigCmdRead);
    all &= Resolve("Gft1208TrigCmdWrite", Gft1208TrigCmdWrite);
    all &= Resolve("Gft1208TrigInputRead", Gft1208TrigInputRead);
    all &= Resolve("Gft1208TrigInputWrite", Gft1208TrigInputWrite);
    all &= Resolve("Gft1208TrigOutputRead", Gft1208TrigOutputRead);
    all &= Resolve("Gft1208TrigOutputWrite", Gft1208TrigOutputWrite);
    all &= Resolve("Gft1208TrigSourceRead", Gft1208TrigSourceRead);
    all &= Resolve("Gft1208TrigSourceWrite", Gft1208TrigSourceWrite);
    all &= Resolve("Gft1208DelayRead", Gft1208DelayRead);
    all &= Resolve("Gft1208DelayWrite", Gft1208DelayWrite);
    all &= Resolve("Gft1208WidthRead", Gft1208WidthRead);
    all &= Resolve("Gft1208WidthWrite", Gft1208WidthWrite);
    all &= Resolve("Gft1208TrigRead", Gft1208TrigRead);
    all &= Resolve("Gft1208TrigWrite", Gft1208TrigWrite);
    if (!all) {
        ReportError(QStringLiteral("At least one function cannot be resolved in GftApi!"));
    }
    return all;
}

bool IS_GftApiMapper::IsUsable() const
{
    return isLoaded() && m_resolved && m_deviceCount != 0;
}

const GftDeviceRecord* IS_GftApiMapper::Device(uint32_t index) const
{
    return index < m_deviceCount && m_deviceList != nullptr ? &m_deviceList[index] : nullptr;
}

QString IS_GftApiMapper::GftErrorText(int32_t code) const
{
    if (GftErrorString == nullptr) {
        return QString();
    }
    int32_t scratch = 0;
    const char* text = GftErrorString(code, &scratch);
    return text != nullptr ? QString::fromLatin1(text) : QString();
}

int32_t IS_GftApiMapper::CheckResult(const QString& label, int32_t code) const
{
    if (code != GFT_SUCCESS) {
        ReportError(
            QStringLiteral("%1 %2").arg(label, QStringLiteral("%1: %2").arg(code).arg(GftErrorText(code))));
    }
    return code;
}

int32_t IS_GftApiMapper::Checked(const char* function, int32_t code) const
{
    if (CheckResult(QStringLiteral("%1:").arg(QLatin1String(function)), code) == GFT_SUCCESS) {
        return 0;
    }
    // Every code but GFT_SUCCESS is a failure; a 0 the library never gives
    // would be taken for a call that did its work.
    return code != 0 ? code : IS_Status::GeneratorCodeUnknown;
}

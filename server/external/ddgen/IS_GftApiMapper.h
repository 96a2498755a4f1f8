#pragma once

#include "GftApi.h"

#include <QLibrary>
#include <QString>

#include <cstdint>
#include <functional>

// The process-wide binding of the GFT1208 maker's library "GftApi": loaded
// by name (first in the folder of the library that holds the server, then
// by the system's search), its version checked (at least 1.3), every
// function resolved and the device list fetched once. Without the library,
// with an old one or a missing function it stays unusable and no delay
// generator is detected. Deleting it gives the device list back; the
// library itself stays loaded, as instruments may still hold its
// functions. Callers use the function pointers directly and pass each code
// to CheckResult.
class IS_GftApiMapper : public QLibrary
{
public:
    // Lets tests take the library away, or replace or drop one function
    // (resolve gets the name and the function found, null when missing,
    // and gives the function the loader keeps).
    struct Seam
    {
        bool dropLibrary = false;
        std::function<QFunctionPointer(const char* name, QFunctionPointer found)> resolve;
    };

    static IS_GftApiMapper* instance();
    static void DeleteInstance();
    static bool Exists();
    static void SetSeam(Seam seam);

    ~IS_GftApiMapper() override;

    bool IsUsable() const;
    uint32_t DeviceCount() const { return m_deviceCount; }
    // Null when the index is not below the count.
    const GftDeviceRecord* Device(uint32_t index) const;
    // Reports a code other than GFT_SUCCESS at error level ("label code:
    // text") and gives it back.
    int32_t CheckResult(const QString& label, int32_t code) const;
    QString GftErrorText(int32_t code) const;
    // CheckResult with the label "<function>:", giving 0 for success and a
    // non-zero code for every failure.
    int32_t Checked(const char* function, int32_t code) const;

    decltype(&::GftErrorString) GftErrorString = nullptr;
    decltype(&::Gft1208ApiVersion) Gft1208ApiVersion = nullptr;
    decltype(&::Gft1208DeviceOpen) Gft1208DeviceOpen = nullptr;
    decltype(&::Gft1208DeviceClose) Gft1208DeviceClose = nullptr;
    decltype(&::Gft1208Start) Gft1208Start = nullptr;
    decltype(&::Gft1208Stop) Gft1208Stop = nullptr;
    decltype(&::Gft1208CrRead) Gft1208CrRead = nullptr;
    decltype(&::Gft1208DefaultsRead) Gft1208DefaultsRead = nullptr;
    decltype(&::Gft1208IsArmed) Gft1208IsArmed = nullptr;
    decltype(&::Gft1208VrRead) Gft1208VrRead = nullptr;
    decltype(&::Gft1208StatRead) Gft1208StatRead = nullptr;
    decltype(&::Gft1208AmpRead) Gft1208AmpRead = nullptr;
    decltype(&::Gft1208AmpWrite) Gft1208AmpWrite = nullptr;
    decltype(&::Gft1208FrequencyRead) Gft1208FrequencyRead = nullptr;
    decltype(&::Gft1208FrequencyWrite) Gft1208FrequencyWrite = nullptr;
    decltype(&::Gft1208ModeRead) Gft1208ModeRead = nullptr;
    decltype(&::Gft1208ModeWrite) Gft1208ModeWrite = nullptr;
    decltype(&::Gft1208TrigCmdRead) Gft1208TrigCmdRead = nullptr;
    decltype(&::Gft1208TrigCmdWrite) Gft1208TrigCmdWrite = nullptr;
    decltype(&::Gft1208TrigInputRead) Gft1208TrigInputRead = nullptr;
    decltype(&::Gft1208TrigInputWrite) Gft1208TrigInputWrite = nullptr;
    decltype(&::Gft1208TrigModeRead) Gft1208TrigModeRead = nullptr;
    decltype(&::Gft1208TrigModeWrite) Gft1208TrigModeWrite = nullptr;
    decltype(&::Gft1208TrigOutputRead) Gft1208TrigOutputRead = nullptr;
    decltype(&::Gft1208TrigOutputWrite) Gft1208TrigOutputWrite = nullptr;
    decltype(&::Gft1208TrigSourceRead) Gft1208TrigSourceRead = nullptr;
    decltype(&::Gft1208TrigSourceWrite) Gft1208TrigSourceWrite = nullptr;
    decltype(&::Gft1208DelayRead) Gft1208DelayRead = nullptr;
    decltype(&::Gft1208DelayWrite) Gft1208DelayWrite = nullptr;
    decltype(&::Gft1208WidthRead) Gft1208WidthRead = nullptr;
    decltype(&::Gft1208WidthWrite) Gft1208WidthWrite = nullptr;
    decltype(&::Gft1208TrigRead) Gft1208TrigRead = nullptr;
    decltype(&::Gft1208TrigWrite) Gft1208TrigWrite = nullptr;

private:
    IS_GftApiMapper();
    bool LoadLibrary();
    bool ResolveFunctions();
    template <typename Function> bool Resolve(const char* name, Function& function);

    GftDeviceRecord* m_deviceList = nullptr;
    bool m_resolved = false;
    uint32_t m_deviceCount = 0;
    decltype(&::Gft1208DeviceList) Gft1208DeviceList = nullptr;
    decltype(&::Gft1208DeviceListFree) Gft1208DeviceListFree = nullptr;
};

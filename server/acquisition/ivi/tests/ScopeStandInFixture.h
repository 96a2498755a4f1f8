#pragma once

#include "HostLookupHold.h"
#include "IS_InstrumentList.h"
#include "ServerFixture.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class IS_InstrumentIviScope;
class IS_StateMachineBase;

// Scopes of the IVI stand-in opened through the server's factory, with two
// channels each: "Scope__0101" (generic), "Vornell__0202" (the maker's),
// "Tek__0303" (Tektronix) and "Real__0505" (generic, not simulating). The
// local copies of single shots go to a "temp" folder that TEMP names; runs
// go to "run".
class ScopeStandInFixture : public ServerFixture
{
protected:
    static constexpr int64_t PatienceMs = 30000;

    void SetUp() override;
    void TearDown() override;

    // The scope of the logical name, opened on first use; null when the
    // factory refused it.
    IS_InstrumentIviScope* Scope(const std::string& logicalName);

    // Until the condition holds; false after the patience.
    static bool Eventually(const std::function<bool()>& condition);
    // Until the machine has no command and rests.
    static bool Finished(IS_StateMachineBase& machine);
    // The status of the machine's last error, 0 without one.
    static int32_t ErrorStatus(const IS_StateMachineBase& machine);
    // A shot (mode 5) or a read (mode 4) into the run folder on the scope's
    // single-shot machine; the machine.
    IS_StateMachineBase* Shoot(IS_InstrumentIviScope& scope, int32_t mode);

    QString TempPath() const { return PathOf(QStringLiteral("temp")); }
    QString RunPath() const { return PathOf(QStringLiteral("run")); }
    static QByteArray FileContents(const QString& path);
    // The one data file a shot wrote in the folder, empty when not one.
    static QString DataFile(const QString& folder);

    IS_InstrumentList list;

private:
    std::optional<QByteArray> m_keptTemp;
    HostLookupHold m_hosts{"bench",
                           {{"192.168.5.17", {"192.168.5.17"}},
                            {"192.168.5.18", {"192.168.5.18"}},
                            {"192.168.5.19", {"192.168.5.19"}},
                            {"192.168.5.20", {"192.168.5.20"}}}};
};

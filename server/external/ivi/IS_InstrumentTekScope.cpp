#include "IS_InstrumentTekScope.h"

#include "IS_AttributeBase.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentSettingsTekScope.h"
#include "IS_InstrumentVornellScope.h"
#include "IS_IviLibraries.h"
#include "IS_Options.h"
#include "IS_RoundToDigits.h"
#include "IS_Status.h"
#include "MV_StatusEmitter.h"
#include "Z_CLocaleScope.h"
#include "Z_Property.h"

#include <QScopeGuard>
#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t ReadAttempts = 10;
constexpr ViInt32 ReadSize = 80;

Z_String TekText(const QString& text)
{
    return Z_String(text.toLatin1().constData());
}

// The number of a write of a setting that has no words (a record length, a
// sampling rate): a client's text that is no number is not taken for the 0
// of its value, and a NaN, as a text or as a configuration's real, is none.
bool NumberOfWrite(const double* value, const Z_String* text, double* number)
{
    *number = *value;
    return IS_AttributeBase::NumberFromText(*text, number) && !std::isnan(*number);
}

} // namespace

IS_InstrumentTekScope::IS_InstrumentTekScope(std::unique_ptr<IS_IdentityBase> identity)
    : IS_InstrumentIviScope(std::move(identity))
{
    try {
        CreateSettings();
        SendStartCommands();
    } catch (...) {
        // No destructor runs for a scope whose making throws (runs out of
        // memory): the panel locked as its settings were made is unlocked
        // here, or it would stay locked for whoever stands at the scope. A
        // scope without its specific session (a range file that does not
        // parse) has sent nothing.
        StopMachines();
        if (SpecificSession() != 0) {
            LockFrontPanel(false);
        }
        throw;
    }
}

void IS_InstrumentTekScope::SendStartCommands()
{
    int32_t status = LockSession();
    const auto unlock = qScopeGuard([this] { UnlockSession(); });
    for (const char* command : {"ACQ:SAMP RT", "SAV:WAVE:FILEF INTERN", "ACQ:STATE STOP"}) {
        if (status < 0) {
            break;
        }
        status = Command(QString::fromLatin1(command));
    }
    if (status >= 0 && Identity().IsSimulated()) {
        for (int32_t channel = 1; channel <= NbrChannelInfos() && status >= 0; ++channel) {
            status = SetChannelAttribute(channel, "chCoupling", 1.0, "DC");
        }
    }
}

IS_InstrumentTekScope::~IS_InstrumentTekScope()
{
    StopMachines();
    LockFrontPanel(false);
}

QString IS_InstrumentTekScope::Number(double value)
{
    return QString::number(value, 'g', 15);
}

std::unique_ptr<IS_InstrumentSettingsBase> IS_InstrumentTekScope::NewClassSettings()
{
    const QString path = IS_InstrumentVornellScope::RangeFilePath(
        IS_Options::instance()->DriverDirectory(), QString::fromLatin1(Identity().Model().Data()));
    const std::unique_ptr<Z_Property> ranges = IS_InstrumentVornellScope::ReadRangeFile(path, Emitter());
    return std::make_unique<IS_InstrumentSettingsTekScope>(Handle(), ranges.get());
}

bool IS_InstrumentTekScope::HasFrontPanelLock() const
{
    return true;
}

int32_t IS_InstrumentTekScope::Command(const QString& command)
{
    return IS_IviLibraries::WriteInstrData(SpecificSession(), command.toLatin1().constData());
}

int32_t IS_InstrumentTekScope::Query(const QString& query, QString& reply)
{
    int32_t status = Command(query);
    if (status < 0) {
        return status;
    }
    std::array<ViChar, ReadSize> buffer = {};
    ViInt32 count = 0;
    for (int32_t attempt = 0; attempt < ReadAttempts; ++attempt) {
        count = 0;
        status = IS_IviLibraries::ReadInstrData(SpecificSession(), ReadSize, buffer.data(), &count);
        if (status != 0) {
            Report(QStringLiteral("Ivi_ReadInstrData of [%1]").arg(query), status);
        }
        if (!IsRetryStatus(status)) {
            break;
        }
    }
    // Read by the count, never past it.
    count = std::clamp<ViInt32>(count, 0, ReadSize);
    if (status >= 0 && count > 0) {
        reply = QString::fromLatin1(buffer.data(), count - 1);
    }
    return status;
}

int32_t IS_InstrumentTekScope::QueryNumber(const char* operation, const QString& query, double* value,
                                           Z_String* text, double scale, bool withText)
{
    QString reply;
    int32_t status = InSession([&] { return Query(query, reply); });
    if (status >= 0 && !reply.isNull()) {
        const QByteArray bytes = reply.toLatin1();
        double read = 0.0;
        char* end = nullptr;
        {
            // The scope answers with a decimal point whatever the server
            // program's locale.
            const Z_CLocaleScope cLocale;
            read = std::strtod(bytes.constData(), &end);
        }
        if (end == bytes.constData()) {
            // A reply without a number (the terminator alone, blanks, a
            // word) gives no value: taken as 0, a full scale of 0 made the
            // gain of every sample of a run infinite while the run succeeded.
            status = IS_Status::IviUnexpectedResponse;
        } else {
            const double number = IS_RoundToDigits(scale * read, 12);
            *value = number;
            if (withText) {
                *text = TekText(QString::number(number, 'e', 15));
            }
        }
    }
    return status != 0 ? Report(HandleText(operation), status) : 0;
}

int32_t IS_InstrumentTekScope::SendNumber(const char* operation, const QString& command)
{
    int32_t status = InSession([&] { return Command(command); });
    return status != 0 ? Report(HandleText(operation), status) : 0;
}

int32_t IS_InstrumentTekScope::LockFrontPanel(bool lock)
{
    int32_t status = 0;
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status >= 0) {
            if (lock) {
                status = Command(QStringLiteral("LOCK ALL"));
                if (status >= 0) {
                    Emitter()->Info(QObject::tr("Locked front panel with SCPI command 'LOCK ALL'"));
                    status = ConfigureForLockedFrontPanel();
                }
            } else {
                status = Command(QStringLiteral("LOCK NON"));
                if (status >= 0) {
                    Emitter()->Info(QObject::tr("Unlocked front panel with SCPI command 'LOCK NON'"));
                }
                if (status == 0) {
                    SetFrontPanelState(false);
                }
            }
        }
    }
    return status != 0 ? Report(HandleText("LockFrontPanel"), status) : 0;
}

int32_t IS_InstrumentTekScope::IsFrontPanelLocked(uint8_t& locked)
{
    QString reply;
    int32_t status = 0;
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status >= 0) {
            status = Query(QStringLiteral("LOCK?"), reply);
            if (status >= 0 && !reply.isNull()) {
                locked = reply.contains(QStringLiteral("ALL")) ? 1 : 0;
                SetFrontPanelState(locked != 0);
            }
        }
    }
    return status != 0 ? Report(HandleText("IsFrontPanelLocked"), status) : 0;
}

int32_t IS_InstrumentTekScope::CopyWaveformsToRef()
{
    int32_t status = 0;
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status >= 0) {
            status = Command(QStringLiteral("SAV:WAVE:FILEF INTERN"));
        }
        for (int32_t channel = 1; channel <= NbrChannelInfos() && status >= 0; ++channel) {
            if (!IsChannelValid(channel)) {
                continue;
            }
            const QString command = QStringLiteral("SAV:WAVE CH%1,REF%1").arg(channel);
            status = Command(command);
            if (status == 0) {
                Emitter()->Info(
                    QObject::tr("Saved channel %1 waveform to reference %1 with SCPI command '%2'")
                        .arg(channel)
                        .arg(command));
            }
        }
    }
    return status != 0 ? Report(HandleText("CopyWaveformsToRef"), status) : 0;
}

QString IS_InstrumentTekScope::ScopeFolder(const QString& file)
{
    const QString path = QString(file).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool network = path.startsWith(QStringLiteral("//"));
    QString folder = QDir::cleanPath(QFileInfo(path).path());
    if (network) {
        // \\host\share\runs: the text after the third separator.
        const QString rest = path.mid(2);
        const qsizetype host = rest.indexOf(QLatin1Char('/'));
        folder = QStringLiteral("C:/") + QDir::cleanPath(QFileInfo(rest.mid(host + 1)).path());
    } else if (!(folder.size() >= 2 && folder[1] == QLatin1Char(':'))) {
        folder =
            QStringLiteral("C:") + (folder.startsWith(QLatin1Char('/')) ? folder : QLatin1Char('/') + folder);
    }
    return folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

int32_t IS_InstrumentTekScope::SaveWaveforms(const QString& file)
{
    const QString folder = ScopeFolder(file);
    for (const QChar c : file) {
        if (c.category() == QChar::Other_Control) {
            return Report(HandleText("SaveWaveforms"), IS_Status::PropertyNotWritable);
        }
    }
    const auto quoted = [](QString text) {
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    };
    const QString base =
        folder + QLatin1Char('\\') +
        QFileInfo(QString(file).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName();
    int32_t status = 0;
    {
        status = LockSession();
        const auto unlock = qScopeGuard([this] { UnlockSession(); });
        if (status >= 0) {
            const QString command = QStringLiteral("FILESystem:MKDir ") + quoted(folder);
            status = Command(command);
            if (status == 0) {
                Emitter()->Info(QObject::tr("Created local folder '%1' waveform with SCPI command '%2'")
                                    .arg(folder, command));
            }
        }
        if (status >= 0) {
            status = Command(QStringLiteral("SAV:WAVE:FILEF INTERN"));
        }
        for (int32_t channel = 1; channel <= NbrChannelInfos() && status >= 0; ++channel) {
            if (!IsChannelValid(channel)) {
                continue;
            }
            // One substitution: a "%" in the path is part of the name.
            const QString command = QStringLiteral("SAV:WAVE CH%1,").arg(channel) +
                                    quoted(QStringLiteral("%1_CH%2.wfm").arg(base, QString::number(channel)));
            status = Command(command);
            if (status == 0) {
                Emitter()->Info(QObject::tr("Saved channel %1 waveform with SCPI command '%2'")
                                    .arg(channel)
                                    .arg(command));
            }
        }
    }
    return status != 0 ? Report(HandleText("SaveWaveforms"), status) : 0;
}

int32_t IS_InstrumentTekScope::GetRecordLength(int32_t index, double* value, Z_String* text)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    return QueryNumber("GetRecordLength", QStringLiteral("HOR:MODE:RECO?"), value, text, 1.0, true);
}

int32_t IS_InstrumentTekScope::SetRecordLength(int32_t index, double* value, Z_String* text)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    // A text taken for 0 would have the scope set its shortest record.
    double length = 0.0;
    if (!NumberOfWrite(value, text, &length)) {
        return IS_Status::PropertyNotWritable;
    }
    return SendNumber("SetRecordLength", QStringLiteral("HOR:MODE:RECO %1").arg(Number(length)));
}

int32_t IS_InstrumentTekScope::GetSampleRate(int32_t index, double* value, Z_String* text)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    return QueryNumber("GetSampleRate", QStringLiteral("HOR:MODE:SAMPLER?"), value, text, 1.0, true);
}

int32_t IS_InstrumentTekScope::SetSampleRate(int32_t index, double* value, Z_String* text)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    double rate = 0.0;
    if (!NumberOfWrite(value, text, &rate)) {
        return IS_Status::PropertyNotWritable;
    }
    return SendNumber("SetSampleRate", QStringLiteral("HOR:MODE:SAMPLER %1").arg(Number(rate)));
}

int32_t IS_InstrumentTekScope::GetTimeWindow(int32_t index, double* value, Z_String* text)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    return QueryNumber("GetTimeWindow", QStringLiteral("HOR:ACQDURATION?"), value, text, 1.0, true);
}

int32_t IS_InstrumentTekScope::GetTrDelay(int32_t index, double* value, Z_String* text)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    return QueryNumber("GetTrDelay", QStringLiteral("HOR:DEL:TIM?"), value, text, 1.0, true);
}

int32_t IS_InstrumentTekScope::SetTrDelay(int32_t index, double* value, Z_String*)
{
    if (index < 0) {
        return IS_Status::NegativeChannel;
    }
    return SendNumber("SetTrDelay", QStringLiteral("HOR:DEL:TIM %1").arg(Number(*value)));
}

int32_t IS_InstrumentTekScope::GetChannelFullScale(int32_t index, double* value, Z_String* text)
{
    if (index < 1) {
        *text = "n/a";
        return IS_Status::NegativeChannel;
    }
    // The number only: the reply is the scale of one of ten divisions, and a
    // text wins over the number where the value is read as a text.
    return QueryNumber("GetChannelFullScale", QStringLiteral("CH%1:SCA?").arg(index), value, text, 10.0,
                       false);
}

int32_t IS_InstrumentTekScope::SetChannelFullScale(int32_t index, double* value, Z_String* text)
{
    if (index < 1) {
        *text = "n/a";
        return IS_Status::NegativeChannel;
    }
    return SendNumber("SetChannelFullScale",
                      QStringLiteral("CH%1:SCA %2").arg(index).arg(Number(*value / 10.0)));
}

int32_t IS_InstrumentTekScope::GetChannelOffset(int32_t index, double* value, Z_String* text)
{
    if (index < 1) {
        *text = "n/a";
        return IS_Status::NegativeChannel;
    }
    return QueryNumber("GetChannelOffset", QStringLiteral("CH%1:OFFS?").arg(index), value, text, 1.0, false);
}

int32_t IS_InstrumentTekScope::SetChannelOffset(int32_t index, double* value, Z_String* text)
{
    if (index < 1) {
        *text = "n/a";
        return IS_Status::NegativeChannel;
    }
    return SendNumber("SetChannelOffset", QStringLiteral("CH%1:OFFS %2").arg(index).arg(Number(*value)));
}

#include "MvSCl4.h"
#include "SC_CallFrame.h"
#include "SC_CallerBuffer.h"
#include "SC_Identity.h"
#include "SC_IdentityRecord.h"
#include "SC_InstrumentConfiguration.h"
#include "SC_SplitString.h"
#include "SC_Status.h"
#include "SC_SystemConfiguration.h"

#include <QFile>
#include <QStringList>

namespace {

constexpr ViStatus refusedArgument = static_cast<ViStatus>(SC_Status::NullArgument);

// A buffer written through must be there, and its length not negative.
bool BadBuffer(const ViChar* buffer, ViInt32 maxLength)
{
    return buffer == nullptr || maxLength < 0;
}

SC_InstrumentConfiguration* BySerialNumber(ViInt32 serialNumber)
{
    return SC_SystemConfiguration::instance()->InstrumentConfiguration(QString::number(serialNumber));
}

// The data destination and the calibration folder name folders, and the
// run name names the folder of each run below the destination: their
// texts cross as the file system spells names, as the folder options do;
// any other value as Latin-1.
bool NamesAFolder(const QString& attribute)
{
    return attribute == QLatin1String("rnDestination") || attribute == QLatin1String("CALPATH") ||
           attribute == QLatin1String("rnExpName");
}

QString ValueFromCaller(const QString& attribute, const ViChar* value)
{
    return NamesAFolder(attribute) ? QFile::decodeName(value) : QString::fromLatin1(value);
}

// A text of the instrument of a serial number into a caller buffer: the
// buffer is checked first, then the instrument looked up; the body gives
// the text or its failure status. The text of an attribute that names a
// folder goes in as the file system spells it.
template <typename Body>
ViStatus TextOfInstrument(ViInt32 serialNumber, ViChar* buffer, ViInt32 maxLength, Body body,
                          const ViChar* attribute = nullptr)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [=]() -> ViStatus {
        if (BadBuffer(buffer, maxLength)) {
            return refusedArgument;
        }
        SC_InstrumentConfiguration* configuration = BySerialNumber(serialNumber);
        if (configuration == nullptr) {
            return SC_Status::NoSuchInstrument;
        }
        QString text;
        const ViStatus status = body(*configuration, text);
        if (status != SC_Status::Success) {
            return status;
        }
        return attribute != nullptr && NamesAFolder(QString::fromLatin1(attribute))
                   ? SC_CallerBuffer::CopyName(text, buffer, maxLength)
                   : SC_CallerBuffer::Copy(text, buffer, maxLength);
    });
}

} // namespace

MV_EXTERN_C ViInt32 MvSC_NumberOfInstruments(void)
{
    return SC_CallFrame<ViInt32>(SC_Status::Failure, []() -> ViInt32 {
        return SC_SystemConfiguration::instance()->InstrumentCount();
    });
}

MV_EXTERN_C ViStatus MvSC_InstrumentIdentity(ViInt32 index, MvSC_Identity* record)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [index, record]() -> ViStatus {
        if (record == nullptr) {
            return refusedArgument;
        }
        const SC_InstrumentConfiguration* configuration =
            SC_SystemConfiguration::instance()->InstrumentById(index);
        if (configuration == nullptr) {
            return SC_Status::NoSuchInstrument;
        }
        const SC_Identity* identity = configuration->Identity(-1);
        if (identity == nullptr) {
            return SC_Status::NoIdentity;
        }
        SC_IdentityRecord::Fill(*identity, configuration->Index(), configuration->Id(), *record);
        return SC_Status::Success;
    });
}

MV_EXTERN_C ViStatus MvSC_GetAttributeValue(ViInt32 serialNumber, const ViChar* name, ViChar* buffer,
                                            ViInt32 maxLength)
{
    return TextOfInstrument(
        serialNumber, buffer, maxLength,
        [name](SC_InstrumentConfiguration& configuration, QString& value) -> ViStatus {
            return configuration.GetAttrValue(QString::fromLatin1(name), value)
                       ? SC_Status::Success
                       : SC_Status::AttributeReadFailed;
        },
        name);
}

MV_EXTERN_C ViStatus MvSC_SetAttributeValue(ViInt32 serialNumber, const ViChar* name, const ViChar* value)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [=]() -> ViStatus {
        SC_InstrumentConfiguration* configuration = BySerialNumber(serialNumber);
        if (configuration == nullptr) {
            return SC_Status::NoSuchInstrument;
        }
        const QString attribute = QString::fromLatin1(name);
        return configuration->SetAttrValue(attribute, ValueFromCaller(attribute, value))
                   ? SC_Status::Success
                   : SC_Status::AttributeWriteFailed;
    });
}

MV_EXTERN_C ViStatus MvSC_AttributeList(ViInt32 serialNumber, ViChar* buffer, ViInt32 maxLength)
{
    return TextOfInstrument(serialNumber, buffer, maxLength,
                            [](SC_InstrumentConfiguration& configuration, QString& text) -> ViStatus {
                                QStringList names;
                                if (!configuration.AttributesList(names)) {
                                    return SC_Status::AttributeListFailed;
                                }
                                text = names.join(QLatin1Char(','));
                                return SC_Status::Success;
                            });
}

MV_EXTERN_C ViStatus MvSC_GetAttrRanges(ViInt32 serialNumber, const ViChar* names, ViChar* buffer,
                                        ViInt32 maxLength)
{
    return TextOfInstrument(serialNumber, buffer, maxLength,
                            [names](SC_InstrumentConfiguration& configuration, QString& text) -> ViStatus {
                                const QStringList attributes =
                                    SC_SplitString(QString::fromLatin1(names), QStringLiteral(","), false);
                                QStringList ranges;
                                if (!configuration.GetAttrRanges(attributes, ranges)) {
                                    return SC_Status::AttributeRangesFailed;
                                }
                                text = ranges.join(QLatin1Char(','));
                                return SC_Status::Success;
                            });
}

MV_EXTERN_C ViStatus MvSC_ResourceNamesList(ViChar* buffer, ViInt32* length)
{
    return SC_CallFrame<ViStatus>(SC_Status::Failure, [=]() -> ViStatus {
        if (length == nullptr || (buffer != nullptr && *length < 0)) {
            return refusedArgument;
        }
        SC_SystemConfiguration& system = *SC_SystemConfiguration::instance();
        const QStringList names = system.DisplayNames(system.ResourceNames(true, true, false), true);
        if (names.isEmpty()) {
            return SC_Status::NoInstruments;
        }
        return SC_CallerBuffer::CopyWithLength(names.join(QLatin1Char(',')), buffer, length);
    });
}

MV_EXTERN_C MvSC_SystemConfiguration* MvSC_SystemConfigurationInstance(void)
{
    // No frame: a host without a system configuration gets the exception.
    return SC_SystemConfiguration::instance();
}

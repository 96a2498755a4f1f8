#include "IS_InstrumentDefinition.h"

#include "IS_Definitions.h"

namespace {
// The first letters of the generator family prefix "ZNT" and of the
// time-to-digital family prefix "JR".
constexpr QChar generatorLetter = QLatin1Char('Z');
constexpr QChar timeToDigitalLetter = QLatin1Char('J');
} // namespace

IS_InstrumentDefinition::IS_InstrumentDefinition(const QString& name, const QStringList& options,
                                                 int32_t modules)
    : m_name(name), m_options(options), m_modules(modules)
{}

IS_InstrumentDefinition::~IS_InstrumentDefinition() = default;

int32_t IS_InstrumentDefinition::Class() const
{
    const QChar first = m_name.isEmpty() ? QChar() : m_name.front();
    if (first == generatorLetter) {
        return IS_Definitions::G4Class;
    }
    if (first == timeToDigitalLetter) {
        return IS_Definitions::T3Class;
    }
    return IS_Definitions::D1Class;
}

#include "TRcCalibratorValueA.h"

#include "UTlCrt.h"

namespace {

constexpr unsigned calibratorValueTimeTextSize = 256;

} // namespace

TRcCalibratorValueA::TRcCalibratorValueA(const Type& type) : m_status(TRcCalStatus::CalInvalid), m_type(type)
{}

TRcCalibratorValueA::~TRcCalibratorValueA() = default;

const TRcCalStatus& TRcCalibratorValueA::GetStatus() const
{
    return m_status;
}

std::string TRcCalibratorValueA::GetStatusString() const
{
    return m_status.GetString();
}

int32_t TRcCalibratorValueA::GetIterationsNbr() const
{
    return m_iterationsNbr;
}

void TRcCalibratorValueA::SetStatus(const TRcCalStatus& status, int32_t iterations)
{
    m_status = status;
    m_iterationsNbr = iterations;
}

std::string TRcCalibratorValueA::GetTimeString(const int32_t& t)
{
    if (t == 0)
        return "Not calibrated";
    char text[calibratorValueTimeTextSize] = "";
    UTlCrt::ctime(text, sizeof text, &t);
    std::string result = text;
    if (!result.empty())
        result.pop_back();
    return result;
}

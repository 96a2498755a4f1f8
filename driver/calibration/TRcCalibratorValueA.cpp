#include "TRcCalibratorValueA.h"

#include "UTlCrt.h"

namespace {

constexpr unsigned calibratorValueTimeTextSize = 256;

} // namespace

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

#pragma once

#include "TRcCal.h"
#include "TRcCalSeq.h"
#include "TRcCalSeqSetup.h"

#include <sstream>
#include <string>
#include <vector>

// "id" and, when the step sets a clock, "@frequency".
inline std::string TestStepName(const TRcCalSeq::Step& step)
{
    std::ostringstream text;
    text << step.first;
    if (step.second.Get_f64(TRcCalSeqSetupItem::AttrIntClockFreq) != 0.0)
        text << '@' << step.second.Get_f64(TRcCalSeqSetupItem::AttrIntClockFreq);
    return text.str();
}

inline std::vector<std::string> TestStepNames(const TRcCalSeq& sequence)
{
    std::vector<std::string> names;
    for (const TRcCalSeq::Step& step : sequence.GetSteps())
        names.push_back(TestStepName(step));
    return names;
}

// The settings of a step in the order they apply: "attribute=value ...".
inline std::string TestStepSettings(const TRcCalSeqSetup& setup)
{
    std::ostringstream text;
    for (const TRcCalSeqSetupItem& item : setup.GetItems()) {
        text << (text.tellp() > 0 ? " " : "") << item.attribute << '=';
        if (item.kind == TRcCalSeqSetupItem::KindF64)
            text << item.valueF64;
        else
            text << item.valueS32;
    }
    return text.str();
}

inline std::vector<const TRcCalSeq::Step*> TestStepsOf(const TRcCalSeq& sequence, TRcCal::Id id)
{
    std::vector<const TRcCalSeq::Step*> found;
    for (const TRcCalSeq::Step& step : sequence.GetSteps()) {
        if (step.first == id)
            found.push_back(&step);
    }
    return found;
}

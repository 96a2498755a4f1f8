#pragma once

#include "TRcCal.h"

#include <memory>
#include <string>
#include <vector>

class TRcCalPartList;

// Puts a recording stand-in in place of every part of a board's calibration
// part list: each stand-in notes the step it is asked to calibrate ("id"
// and, when the step sets the internal clock, "@frequency" in Hz, as
// TestStepName writes it) and passes every call on to the part it stands
// for, so the board calibrates as before. Destruction puts the parts back.
class TestCalStepRecorder
{
public:
    explicit TestCalStepRecorder(TRcCalPartList& parts);
    TestCalStepRecorder(const TestCalStepRecorder&) = delete;
    TestCalStepRecorder& operator=(const TestCalStepRecorder&) = delete;
    ~TestCalStepRecorder();

    // The steps calibrated so far, in the order they ran.
    const std::vector<std::string>& Steps() const { return m_steps; }

private:
    class Recording;

    TRcCalPartList& m_parts;
    std::vector<TRcCal*> m_originals;
    std::vector<std::unique_ptr<Recording>> m_recordings;
    std::vector<std::string> m_steps;
};

#pragma once

// The time-to-digital converters: enters their descriptor class (descriptor
// kind 8), simulated device (family code 8), board class and instrument (board
// type -8) in the factory tables. Called by
// the shared library's load and by the test programs that need the family.
class DTmFamily
{
public:
    static constexpr int DescKindTDC = 8;

    static void Register();
};

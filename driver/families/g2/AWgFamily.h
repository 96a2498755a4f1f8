#pragma once

// The second-generation generators NF866 and NF863: enters their descriptor
// class and simulated module for descriptor kind 10, and their board and
// instrument for board type -7. Called by the shared library's load and by
// the test programs that need the family.
class AWgFamily
{
public:
    static constexpr int DescKindAWg = 10;

    static void Register();
};

#pragma once

// The second-generation generators NF866 and NF863: enters their descriptor
// class for descriptor kind 10. Called by the shared library's load and by
// the test programs that need the family.
class AWgFamily
{
public:
    static constexpr int DescKindAWg = 10;

    static void Register();
};

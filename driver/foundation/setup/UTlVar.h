#pragma once

#include <cstdint>

// The root of the setup variables: one setting of an instrument setup
// together with the rule that brings any wanted value onto a legal one.
class UTlVar
{
public:
    // Which of the three values of a coherent setting a Get reads.
    class Status
    {
    public:
        enum Level : int32_t
        {
            Requested = 0,
            Coherent = 1,
            Saved = 2
        };

        constexpr Status(Level level) : m_level(level) {}
        constexpr int32_t GetLevel() const { return m_level; }

    private:
        int32_t m_level;
    };

    virtual ~UTlVar();
};

#pragma once

#include "TRcTOR866ConfigA.h"

#include <string>

// How a TOR166 takes its share of a signal: a type of the memory
// controllers' wiring table and its name.
class TRcTOR166ConfigA
{
public:
    using Type = TRcTOR866ConfigA::Type;

    TRcTOR166ConfigA() = default;
    explicit TRcTOR166ConfigA(Type type) : m_type(type) {}
    TRcTOR166ConfigA(const TRcTOR166ConfigA&) = default;
    TRcTOR166ConfigA& operator=(const TRcTOR166ConfigA&) = default;
    virtual ~TRcTOR166ConfigA() = default;

    // Stores and returns the type's name, "Invalid" for a value outside the
    // types.
    const std::string& GetInfo();
    Type GetType() const { return m_type; }

private:
    Type m_type = TRcTOR866ConfigA::Invalid;
    std::string m_name;
};

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The key of an attribute list: a public name and a channel. Keys sort by
// channel (signed), then by name byte by byte as unsigned values, a prefix
// before the longer name; case matters.
class UTlAttrSort
{
public:
    // A key to look up with, without making a copy of the name.
    struct View
    {
        std::string_view name;
        int32_t channel;
    };

    // Lets the list look keys up by View.
    struct Less
    {
        using is_transparent = void;

        bool operator()(const UTlAttrSort& left, const UTlAttrSort& right) const
        {
            return Before(left.GetView(), right.GetView());
        }
        bool operator()(const UTlAttrSort& left, const View& right) const
        {
            return Before(left.GetView(), right);
        }
        bool operator()(const View& left, const UTlAttrSort& right) const
        {
            return Before(left, right.GetView());
        }
    };

    // The key keeps its own copy of the name, so that an entry never refers
    // to an attribute's alias that has changed since it was registered.
    UTlAttrSort(std::string_view name, int32_t channel) : m_name(name), m_channel(channel) {}

    const std::string& GetName() const { return m_name; }
    int32_t GetChannel() const { return m_channel; }
    View GetView() const { return {m_name, m_channel}; }

    static bool Before(const View& left, const View& right)
    {
        if (left.channel != right.channel) {
            return left.channel < right.channel;
        }
        return left.name.compare(right.name) < 0;
    }

private:
    std::string m_name;
    int32_t m_channel;
};

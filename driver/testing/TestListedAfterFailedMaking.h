#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "FailingAllocationsScope.h"
#include "UTlAttrList.h"

// A name a part publishes, on its channel.
struct TestPublishedName
{
    const char* name;
    int32_t channel;
};

// Makes a part into a list of its own once with each allocation of the
// making failing in turn, then once whole, and answers the names found
// wrong: one a failed making left listed (its part is gone, and the list
// would read it freed) or one the whole making did not publish. The
// executable replaces its allocation operator (FailingAllocations.h).
template <typename Make>
std::vector<std::string> TestWronglyListedAfterFailedMaking(Make make,
                                                            std::initializer_list<TestPublishedName> names)
{
    std::vector<std::string> wrong;
    for (long number = 1;; ++number) {
        UTlAttrList list(1);
        decltype(make(list)) made;
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                made = make(list);
            } catch (const std::bad_alloc&) {
            }
        }
        const bool whole = !failing_allocations::failed;
        if (made == nullptr || whole) {
            for (const TestPublishedName& published : names) {
                // Looked up by its key alone: a name left listed points
                // into freed memory.
                UTlAttrList::iterator entry;
                if (list.Find(published.name, published.channel, entry) != whole) {
                    wrong.push_back(std::string(published.name) +
                                    (whole
                                         ? " unlisted when whole"
                                         : " listed after allocation " + std::to_string(number) + " failed"));
                }
            }
        }
        if (whole) {
            if (number == 1) {
                wrong.emplace_back("a making that allocates nothing");
            }
            return wrong;
        }
    }
}

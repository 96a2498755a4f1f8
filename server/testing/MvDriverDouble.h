#pragma once

#include "MvVisaTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The driver calls of the server's instruments and state machines (the
// digitizer's MorvnD1_ acquisition, read and restore calls, a few Morvn_
// calls, the LED's colour among them, the time-to-digital converter's
// MorvnT3_ acquisition and read calls), defined in the test executables:
// each call is counted and passed on to libMvDrv4.so, unless a test
// replaced that call's answer (by its number since the last Reset) with a
// status or with a function of the call's own signature that fills the
// outputs.
class MvDriverDouble
{
public:
    // Forgets the counts and every replacement.
    static void Reset();
    static int32_t Calls(const std::string& function);
    // The call-th call (from 1) of the function answers the status without
    // reaching the driver; call 0 replaces every call without its own
    // replacement.
    static void ReplaceStatus(const std::string& function, int32_t call, ViStatus status);
    // The same with a function of the driver function's type
    // (decltype(MorvnD1_readData)).
    template <typename Signature>
    static void Replace(const std::string& function, int32_t call, std::function<Signature> answer)
    {
        Store(function, call, std::make_shared<std::function<Signature>>(std::move(answer)));
    }
    // Every call of the function first runs `before` (in the caller's
    // thread), then reaches the driver.
    template <typename Signature>
    static void Before(const std::string& function, std::function<void()> before)
    {
        Replace<Signature>(function, 0, PassingOn<Signature>::After(function, std::move(before)));
    }
    // The driver's own function, for answers that pass some calls on.
    template <typename Signature> static Signature* Driver(const char* function)
    {
        return reinterpret_cast<Signature*>(Next(function));
    }

    // The call frames: counts the call and answers it.
    template <typename Signature, typename... Arguments>
    static ViStatus Answer(const char* function, Arguments... arguments)
    {
        const Replacement replacement = Count(function);
        if (replacement.answer) {
            return (*static_cast<std::function<Signature>*>(replacement.answer.get()))(arguments...);
        }
        if (replacement.replaced) {
            return replacement.status;
        }
        return Driver<Signature>(function)(arguments...);
    }

private:
    template <typename Signature> struct PassingOn;
    struct Replacement
    {
        bool replaced = false;
        ViStatus status = 0;
        std::shared_ptr<void> answer;
    };
    static void Store(const std::string& function, int32_t call, std::shared_ptr<void> answer);
    static Replacement Count(const std::string& function);
    static void* Next(const char* function);
};

template <typename Result, typename... Arguments> struct MvDriverDouble::PassingOn<Result(Arguments...)>
{
    static std::function<Result(Arguments...)> After(const std::string& function,
                                                     std::function<void()> before)
    {
        return [function, before = std::move(before)](Arguments... arguments) {
            before();
            return Driver<Result(Arguments...)>(function.c_str())(arguments...);
        };
    }
};

#pragma once

#include <exception>
#include <utility>

// Runs a callable when an exception leaves the scope of the guard, and only
// then: a scope entered while another exception was already in flight and
// left normally is no exception leaving it. The callable runs while the
// exception is in flight, so one that may throw catches what it throws. The
// end of a thread (pthread_exit, a cancellation) unwinds without counting as
// an exception in flight: where such an end must put things back too, a
// catch (...) that rethrows is the form to use.
template <typename Callable> class UTlOnException
{
public:
    explicit UTlOnException(Callable callable) : m_callable(std::move(callable)) {}
    UTlOnException(const UTlOnException&) = delete;
    UTlOnException& operator=(const UTlOnException&) = delete;
    ~UTlOnException()
    {
        if (std::uncaught_exceptions() > m_exceptions) {
            m_callable();
        }
    }

private:
    Callable m_callable;
    const int m_exceptions = std::uncaught_exceptions();
};

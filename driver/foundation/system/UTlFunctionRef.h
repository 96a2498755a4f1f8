#pragma once

#include <memory>
#include <type_traits>
#include <utility>

template <typename Signature> class UTlFunctionRef;

// A call of a callable the caller owns and keeps alive for the call: where a
// std::function would copy a lambda that captures more than two pointers to
// the heap on every call, this keeps its address.
template <typename Result, typename... Arguments> class UTlFunctionRef<Result(Arguments...)>
{
public:
    template <typename Callable>
    requires(!std::is_same_v<std::remove_cvref_t<Callable>, UTlFunctionRef> &&
             std::is_invocable_r_v<Result, Callable&, Arguments...>) UTlFunctionRef(Callable&& callable)
        : m_callable(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          m_call([](void* callable, Arguments... arguments) -> Result {
              return (*static_cast<std::remove_reference_t<Callable>*>(callable))(
                  std::forward<Arguments>(arguments)...);
          })
    {}

    Result operator()(Arguments... arguments) const
    {
        return m_call(m_callable, std::forward<Arguments>(arguments)...);
    }

private:
    void* m_callable;
    Result (*m_call)(void*, Arguments...);
};

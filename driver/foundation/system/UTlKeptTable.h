#pragma once

#include <memory>
#include <utility>

// The tables the library keeps to the process's end. Exit never destroys
// them: another thread may still use them after the destructors of statics
// have run. An unload of the library, which no call may be inside, deletes
// them after every other static object of the library has gone, so that a
// host that loads and unloads the library keeps none of them.
namespace UTlKeptTable {

// Hidden: each shared object that carries this code keeps and deletes its
// own tables.
[[gnu::visibility("hidden")]] void Own(void (*deleter)(void*), void* object);

// Told by the handler of the process's end: the finalisers that follow are
// the process's end, no unload, and leave the tables.
[[gnu::visibility("hidden")]] void ProcessEnds();

template <typename T, typename... Args> T& Make(Args&&... args)
{
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    Own([](void* kept) { delete static_cast<T*>(kept); }, object.get());
    return *object.release();
}

} // namespace UTlKeptTable

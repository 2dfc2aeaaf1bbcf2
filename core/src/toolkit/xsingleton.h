#pragma once

#include <xs.h>

#include <mutex>
#include <utility>

// The one object of a program singleton T: made on the first instance() call under a lock
// (a function-local static), handed to XS::registerSingleton (main thread, owned by the
// program, deleted by a post routine at application exit) and returned by every later call.
//
// destroy() deletes the object at once and clears the pointer, so the next instance() makes a
// new one; the post routine calls it, and tests call it to end a singleton's work before the
// test case ends. It must run on the object's thread.
template <typename T>
class XSingleton
{
public:
    using Factory = T *(*)();

    static T *instance(Factory make)
    {
        std::lock_guard lock(mutex());
        if (!pointer()) {
            pointer() = make();
            XS::registerSingleton(pointer(), &XSingleton::destroy);
        }
        return pointer();
    }

    static void destroy()
    {
        T *object = nullptr;
        {
            std::lock_guard lock(mutex());
            std::swap(object, pointer());
        }
        // Outside the lock: the destructor may ask other singletons for themselves.
        delete object;
    }

    // The object when it exists, without making one.
    static T *existing()
    {
        std::lock_guard lock(mutex());
        return pointer();
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static T *&pointer()
    {
        static T *p = nullptr;
        return p;
    }
};

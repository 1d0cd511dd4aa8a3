#pragma once
// A stack of values in one block of its own that grows by doubling: the evaluator's value
// stack, local labels and call frames. Unlike a vector it lets a caller that made room once
// put several values in without a test each, and its few operations stay small enough for
// the compiler to keep them in the evaluation loop.

#include <cstddef>
#include <new>
#include <utility>

namespace Vexmar {

template <class T> class RawStack {
public:
    RawStack() = default;
    ~RawStack()
    {
        clear();
        ::operator delete(first);
    }
    RawStack(const RawStack&) = delete;
    RawStack& operator=(const RawStack&) = delete;

    T* data() const { return first; }
    T* begin() const { return first; }
    T* end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
    size_t capacity() const { return static_cast<size_t>(limit - first); }
    // Values that fit before the block must grow.
    size_t room() const { return static_cast<size_t>(limit - last); }
    bool empty() const { return last == first; }
    T& back() const { return last[-1]; }
    T& operator[](size_t i) const { return first[i]; }

    template <class... A> T& emplace_back(A&&... args)
    {
        if (last == limit)
            return growWith(std::forward<A>(args)...);
        return emplaceInRoom(std::forward<A>(args)...);
    }
    // emplace_back where room() is known to be at least 1.
    template <class... A> T& emplaceInRoom(A&&... args)
    {
        T* const made = new (last) T(std::forward<A>(args)...);
        ++last;
        return *made;
    }
    void pop_back() { (--last)->~T(); }
    // Drops the values from index n on, the top one first.
    void shrinkTo(size_t n)
    {
        while (size() > n)
            pop_back();
    }
    // Drops the top n values without their destructors: they hold nothing to let go.
    void forget(size_t n) { last -= n; }
    // For a caller that made the values up to end in the room itself, or destroyed those
    // from end on: the stack ends there now.
    void endAt(T* end) { last = end; }
    void clear() { shrinkTo(0); }
    // Moves the values into a block for `capacity` of them, when that is more than now.
    void reserve(size_t capacity)
    {
        if (capacity > this->capacity())
            relocate(allocate(capacity), capacity);
    }

private:
    static T* allocate(size_t capacity) { return static_cast<T*>(::operator new(capacity * sizeof(T))); }
    // Moves the values into block, which holds capacity of them, and lets the old one go.
    void relocate(T* block, size_t capacity)
    {
        const size_t count = size();
        for (size_t i = 0; i < count; ++i) {
            new (block + i) T(std::move(first[i]));
            first[i].~T();
        }
        ::operator delete(first);
        first = block;
        last = block + count;
        limit = block + capacity;
    }
    // emplace_back into a block twice as big. The new value is made before the old ones move:
    // the arguments may be values of this stack.
    template <class... A> [[gnu::noinline]] T& growWith(A&&... args)
    {
        const size_t capacity = size() < 16 ? 16 : 2 * size();
        T* const block = allocate(capacity);
        try {
            new (block + size()) T(std::forward<A>(args)...);
        } catch (...) {
            ::operator delete(block);
            throw;
        }
        relocate(block, capacity);
        return *last++;
    }

    T* first = nullptr;
    T* last = nullptr;
    T* limit = nullptr;
};

} // namespace Vexmar

#pragma once
// The evaluator's value stack, shared by every nested evaluation of one evaluator.

#include "DataObject.h"
#include "RawStack.h"

#include <cstddef>

namespace Vexmar {

class CDataStack {
public:
    CDataStack() = default;
    virtual ~CDataStack();
    CDataStack(const CDataStack&) = delete;
    CDataStack& operator=(const CDataStack&) = delete;

    // Made in place: no temporary whose compound part would need a test.
    void push(double v) { items.emplace_back(DataObject::Number{v}); }
    void push(const DataObject& v) { items.emplace_back(v); }
    void push(DataObject&& v) { items.emplace_back(static_cast<DataObject&&>(v)); }
    // Returns the top value; with remove it is taken off the stack (moved, not copied).
    DataObject pop(bool remove = true)
    {
        if (items.empty())
            underflow();
        if (!remove)
            return items.back();
        DataObject v(static_cast<DataObject&&>(items.back()));
        items.pop_back();
        return v;
    }
    // The top value, changed in place by operators that replace their left operand.
    DataObject& top()
    {
        if (items.empty())
            underflow();
        return items.back();
    }
    // The second value from the top when the two top values are numbers, else null: an
    // operator on two numbers works on them in place, without a copy.
    DataObject* numberPair()
    {
        if (items.size() < 2)
            return nullptr;
        DataObject* const a = items.end() - 2;
        return a[1].did == DataObject::NUMBER && a->did == DataObject::NUMBER ? a : nullptr;
    }
    // The first of the top n values, or null when the stack holds fewer.
    DataObject* topValues(size_t n) { return items.size() >= n ? items.end() - n : nullptr; }
    // Pops the top value into the one below it, which it replaces.
    void popIntoBelow()
    {
        if (items.size() < 2)
            underflow();
        DataObject& top = items.back();
        (&top)[-1].swap(top);
        items.pop_back(); // what was below goes
    }
    // Drops the top value, known to hold no compound part (a number, or a value moved from).
    void dropPlain() { items.forget(1); }
    // Drops the top n values, known to hold no compound parts.
    void dropPlain(size_t n) { items.forget(n); }
    // Moves the top n values, in stack order, into a list.
    void popInto(DataObject::List& list, size_t n);
    // Drops the top n values.
    void drop(size_t n)
    {
        if (items.size() < n)
            underflow();
        items.shrinkTo(items.size() - n);
    }
    void clear() { items.clear(); }
    bool empty() const { return items.empty(); }
    size_t size() const { return items.size(); }
    // Element i counted from the bottom.
    DataObject& at(size_t i) { return items[i]; }

private:
    [[noreturn]] static void underflow();
    RawStack<DataObject> items;
};

} // namespace Vexmar

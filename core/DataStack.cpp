#include "DataStack.h"

#include "ErrBase.h"

namespace Vexmar {

CDataStack::~CDataStack() = default;

void CDataStack::underflow() { throw ErrInternal(52, "DataStack"); }

void CDataStack::popInto(DataObject::List& list, size_t n)
{
    if (items.size() < n)
        underflow();
    const auto first = items.end() - static_cast<std::ptrdiff_t>(n);
    list.assign(std::make_move_iterator(first), std::make_move_iterator(items.end()));
    items.erase(first, items.end());
}

void CDataStack::drop(size_t n)
{
    if (items.size() < n)
        underflow();
    items.erase(items.end() - static_cast<std::ptrdiff_t>(n), items.end());
}

void CDataStack::clear()
{
    while (!items.empty())
        items.pop_back();
}

} // namespace Vexmar

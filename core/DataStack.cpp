/*
 * Out-of-line value stack members: the underflow error and popping several values into a list.
 */
#include "DataStack.h"

#include "ErrBase.h"

#include <iterator>

namespace Vexmar {

CDataStack::~CDataStack() = default;

void CDataStack::underflow() { throw ErrInternal(52, "DataStack"); }

void CDataStack::popInto(DataObject::List& list, size_t n)
{
    if (items.size() < n)
        underflow();
    // The deepest of the n values becomes list element 0.
    list.assign(std::make_move_iterator(items.end() - n), std::make_move_iterator(items.end()));
    drop(n);
}

} // namespace Vexmar

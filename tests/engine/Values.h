#pragma once
// Builders for values of every kind, so that tests state their inputs in one line.

#include "DataObject.h"

#include <initializer_list>
#include <string>

namespace vxtest {

inline Vexmar::DataObject num(double v) { return Vexmar::DataObject::makeNumber(v); }
inline Vexmar::DataObject str(const std::string& s) { return Vexmar::DataObject(s, Vexmar::DataObject::STRING); }
inline Vexmar::DataObject message(const std::string& s)
{
    return Vexmar::DataObject(s, Vexmar::DataObject::MESSAGE);
}
inline Vexmar::DataObject list(std::initializer_list<Vexmar::DataObject> items)
{
    Vexmar::DataObject l(Vexmar::DataObject::LIST);
    l.getPtrListValue()->assign(items.begin(), items.end());
    return l;
}

} // namespace vxtest

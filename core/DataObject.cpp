#include "DataObject.h"

#include "ErrBase.h"
#include "Token.h"

#include <ostream>
#include <utility>

namespace Vexmar {

DataObject::DataObject(DataObjectId kind) : did(kind), number(0.0), compound(nullptr)
{
    switch (kind) {
    case STRING:
    case MESSAGE: compound = new std::string; break;
    case LIST: compound = new List; break;
    case PUREFUNC: compound = new RPNStack_t; break;
    case EMPTY:
    case NUMBER: break;
    }
}

DataObject::DataObject(const std::string& text, DataObjectId kind) : did(kind), number(0.0), compound(nullptr)
{
    assert(did==STRING || did==MESSAGE);
    compound = new std::string(text);
}

void DataObject::copyCompound(const DataObject& other)
{
    switch (did) {
    case STRING:
    case MESSAGE: compound = new std::string(*other.getPtrStrValue()); break;
    case LIST: compound = new List(*other.getPtrListValue()); break;
    case PUREFUNC: compound = new RPNStack_t(*other.getPtrPureFuncValue()); break;
    case EMPTY:
    case NUMBER: break;
    }
}

DataObject& DataObject::operator=(const DataObject& other)
{
    // Copy first: assigning a list one of its own elements must stay safe.
    DataObject copy(other);
    swap(copy);
    return *this;
}

void DataObject::deleteCompound()
{
    switch (did) {
    case STRING:
    case MESSAGE: delete static_cast<std::string*>(compound); break;
    case LIST: delete static_cast<List*>(compound); break;
    case PUREFUNC: delete static_cast<RPNStack_t*>(compound); break;
    case EMPTY:
    case NUMBER:
    default: throw ErrInternal(101, "DataObject");
    }
    did = EMPTY;
    compound = nullptr;
}

DataObject::operator double() const
{
    if (did != NUMBER)
        throw ErrMathInternal("double", msg::TYPE_MISMATCH);
    return number;
}

const DataObject& DataObject::operator[](uint32_t index) const
{
    if (did == LIST) {
        const List& list = *getPtrListValue();
        if (index < list.size())
            return list[index];
    } else if (index == 0) {
        return *this;
    }
    throw ErrMathInternal("index", msg::OUT_OF_RANGE);
}

DataObject& DataObject::operator[](uint32_t index)
{
    return const_cast<DataObject&>(static_cast<const DataObject&>(*this)[index]);
}

DataObject DataObject::operator+(const DataObject& right) const
{
    if (did == STRING && right.did == STRING)
        return DataObject(*getPtrStrValue() + *right.getPtrStrValue(), STRING);
    if (did == LIST && right.did == LIST) {
        DataObject sum(*this);
        const List& tail = *right.getPtrListValue();
        sum.getPtrListValue()->insert(sum.getPtrListValue()->end(), tail.begin(), tail.end());
        return sum;
    }
    const double left = double(*this);
    return makeNumber(left + double(right));
}

bool DataObject::operator!=(const DataObject& other) const
{
    if (did != other.did)
        return true;
    switch (did) {
    case NUMBER: return !(number == other.number);
    case STRING: return *getPtrStrValue() != *other.getPtrStrValue();
    case LIST: {
        const List& a = *getPtrListValue();
        const List& b = *other.getPtrListValue();
        if (a.size() != b.size())
            return true;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                return true;
        return false;
    }
    case PUREFUNC: return *getPtrPureFuncValue() != *other.getPtrPureFuncValue();
    case EMPTY:
    case MESSAGE: break;
    }
    // An empty value or a message equals nothing, not even itself.
    return true;
}

std::string DataObject::formattedString(unsigned flags) const
{
    switch (did) {
    case EMPTY: return "<empty>";
    case NUMBER: return sprintf(format_number, true);
    case STRING:
        if (flags & 1)
            return '"' + *getPtrStrValue() + '"';
        return *getPtrStrValue();
    case LIST: {
        std::string text = "{";
        bool first = true;
        for (const DataObject& element : *getPtrListValue()) {
            if (!first)
                text += ", ";
            first = false;
            text += element.formattedString(flags);
        }
        return text + "}";
    }
    case PUREFUNC: {
        std::string text = "<pure function";
        if (flags & 2) {
            text += ' ';
            for (const Token& t : *getPtrPureFuncValue())
                text += std::string(t) + ' ';
        }
        return text + ">";
    }
    case MESSAGE: return *getPtrStrValue();
    }
    return std::string();
}

} // namespace Vexmar

std::ostream& operator<<(std::ostream& out, Vexmar::DataObject& value)
{
    const std::string text = value.formattedString(1);
    return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

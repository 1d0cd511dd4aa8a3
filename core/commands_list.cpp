// List and string commands. Arguments are never changed: each result is a new value,
// built with one copy of what it keeps of x.

#include "commands.h"

#include "ErrBase.h"
#include "IntConv.h"

#include <algorithm>

namespace Vexmar::cmd {

namespace {

using List = DataObject::List;

// A position, index or range end: the 32-bit pattern of a number, so every negative
// position lies beyond the end. A non-number fails as the conversion to a number does.
uint32_t position(const DataObject& v) { return pattern32(double(v)); }

[[noreturn]] void fail(const char* operation, const char* message) { throw ErrMathInternal(operation, message); }

const std::string& text(const DataObject& x) { return *x.getPtrStrValue(); }
const List& elements(const DataObject& x) { return *x.getPtrListValue(); }

DataObject stringOf(const std::string& s, size_t from, size_t count)
{
    DataObject r(DataObject::STRING);
    *r.getPtrStrValue() = s.substr(from, count); // moved in, not copied again
    return r;
}

// Copies of the elements from..to-1, with room reserved for `extra` more.
DataObject listOf(const List& l, size_t from, size_t to, size_t extra = 0)
{
    DataObject r(DataObject::LIST);
    List& out = *r.getPtrListValue();
    reserveFilled(out, to - from + extra);
    out.insert(out.end(), l.begin() + from, l.begin() + to);
    return r;
}

DataObject concat(const std::string& a, const std::string& b)
{
    DataObject r(DataObject::STRING);
    std::string& out = *r.getPtrStrValue();
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return r;
}

void checkRange(const char* operation, uint32_t from, uint32_t to)
{
    if (from > to)
        fail(operation, msg::OUT_OF_RANGE);
}

void checkWithin(const char* operation, uint32_t pos, size_t size)
{
    if (pos > size)
        fail(operation, msg::OUT_OF_RANGE);
}

} // namespace

double Type(const DataObject& x)
{
    switch (x.did) {
    case DataObject::STRING: return 3;
    case DataObject::LIST: return 4;
    case DataObject::NUMBER: return 2;
    case DataObject::PUREFUNC: return 5;
    case DataObject::EMPTY:
    case DataObject::MESSAGE: return 0;
    }
    return 0;
}

double Size(const DataObject& x)
{
    switch (x.did) {
    case DataObject::STRING: return double(text(x).size());
    case DataObject::LIST: return double(elements(x).size());
    case DataObject::NUMBER: return 1;
    case DataObject::EMPTY:
    case DataObject::PUREFUNC:
    case DataObject::MESSAGE: return 0;
    }
    return 0;
}

DataObject Front(const DataObject& x)
{
    if (x.did == DataObject::STRING && !text(x).empty())
        return stringOf(text(x), 0, 1);
    if (x.did == DataObject::LIST && !elements(x).empty())
        return elements(x).front();
    return x;
}

DataObject Back(const DataObject& x)
{
    if (x.did == DataObject::STRING && !text(x).empty())
        return stringOf(text(x), text(x).size() - 1, 1);
    if (x.did == DataObject::LIST && !elements(x).empty())
        return elements(x).back();
    return x;
}

DataObject Sub1(const DataObject& x, const DataObject& from)
{
    const uint32_t f = position(from);
    if (x.did == DataObject::STRING) {
        checkWithin("Sub", f, text(x).size());
        return stringOf(text(x), f, std::string::npos);
    }
    if (x.did == DataObject::LIST) {
        checkWithin("Sub", f, elements(x).size());
        return listOf(elements(x), f, elements(x).size());
    }
    if (f != 0)
        fail("Sub", msg::TYPE_MISMATCH);
    return x;
}

DataObject Sub2(const DataObject& x, const DataObject& from, const DataObject& to)
{
    const uint32_t f = position(from);
    const uint32_t t = position(to);
    checkRange("Sub", f, t);
    if (x.did == DataObject::STRING) {
        checkWithin("Sub", t, text(x).size());
        return stringOf(text(x), f, t - f);
    }
    if (x.did == DataObject::LIST) {
        checkWithin("Sub", t, elements(x).size());
        return listOf(elements(x), f, t);
    }
    // A single value is a one-element list: only the whole of it is a range.
    if (f != 0 || t != 1)
        fail("Sub", msg::TYPE_MISMATCH);
    return x;
}

DataObject FullForm(const DataObject& x)
{
    DataObject r(DataObject::STRING);
    *r.getPtrStrValue() = x.formattedString(2);
    return r;
}

DataObject Replace(const DataObject& x, const DataObject& pos, const DataObject& y)
{
    const uint32_t p = position(pos);
    if (x.did == DataObject::STRING) {
        checkWithin("Replace", p, text(x).size());
        if (y.did != DataObject::STRING)
            fail("Replace", msg::TYPE_MISMATCH);
        DataObject r(x);
        std::string& s = *r.getPtrStrValue();
        s.replace(p, std::min(text(y).size(), s.size() - p), text(y));
        return r;
    }
    if (x.did == DataObject::LIST) {
        checkWithin("Replace", p, elements(x).size());
        if (y.did == DataObject::LIST) {
            const List& with = elements(y);
            DataObject r = listOf(elements(x), 0, elements(x).size(), with.size());
            List& l = *r.getPtrListValue();
            if (l.size() < p + with.size())
                l.resize(p + with.size());
            std::copy(with.begin(), with.end(), l.begin() + p);
            return r;
        }
        DataObject r = listOf(elements(x), 0, elements(x).size(), 1);
        List& l = *r.getPtrListValue();
        if (p == l.size())
            l.push_back(y);
        else
            l[p] = y;
        return r;
    }
    if (p != 0)
        fail("Replace", msg::TYPE_MISMATCH);
    return y;
}

DataObject Insert(const DataObject& x, const DataObject& pos, const DataObject& y)
{
    const uint32_t p = position(pos);
    if (x.did == DataObject::STRING) {
        checkWithin("Insert", p, text(x).size());
        if (y.did != DataObject::STRING)
            fail("Insert", msg::TYPE_MISMATCH);
        DataObject r(DataObject::STRING);
        std::string& s = *r.getPtrStrValue();
        s.reserve(text(x).size() + text(y).size());
        s.append(text(x), 0, p).append(text(y)).append(text(x), p);
        return r;
    }
    if (x.did == DataObject::LIST) {
        const List& l = elements(x);
        checkWithin("Insert", p, l.size());
        const bool spread = y.did == DataObject::LIST;
        DataObject r = listOf(l, 0, p, l.size() - p + (spread ? elements(y).size() : 1));
        List& out = *r.getPtrListValue();
        if (spread)
            out.insert(out.end(), elements(y).begin(), elements(y).end());
        else
            out.push_back(y);
        out.insert(out.end(), l.begin() + p, l.end());
        return r;
    }
    fail("Insert", msg::TYPE_MISMATCH);
}

DataObject Erase1(const DataObject& x, const DataObject& pos)
{
    const uint32_t p = position(pos);
    if (x.did == DataObject::STRING) {
        if (p >= text(x).size())
            fail("Erase", msg::OUT_OF_RANGE);
        DataObject r(x);
        r.getPtrStrValue()->erase(p, 1);
        return r;
    }
    if (x.did == DataObject::LIST) {
        const List& l = elements(x);
        if (p >= l.size())
            fail("Erase", msg::OUT_OF_RANGE);
        DataObject r = listOf(l, 0, p, l.size() - p - 1);
        r.getPtrListValue()->insert(r.getPtrListValue()->end(), l.begin() + p + 1, l.end());
        return r;
    }
    fail("Erase", msg::TYPE_MISMATCH);
}

DataObject Erase2(const DataObject& x, const DataObject& from, const DataObject& to)
{
    const uint32_t f = position(from);
    const uint32_t t = position(to);
    checkRange("Erase", f, t);
    if (x.did == DataObject::STRING) {
        checkWithin("Erase", t, text(x).size());
        DataObject r(x);
        r.getPtrStrValue()->erase(f, t - f);
        return r;
    }
    if (x.did == DataObject::LIST) {
        const List& l = elements(x);
        checkWithin("Erase", t, l.size());
        DataObject r = listOf(l, 0, f, l.size() - t);
        r.getPtrListValue()->insert(r.getPtrListValue()->end(), l.begin() + t, l.end());
        return r;
    }
    fail("Erase", msg::TYPE_MISMATCH);
}

DataObject PushBack(const DataObject& x, const DataObject& y)
{
    if (x.did == DataObject::STRING) {
        if (y.did != DataObject::STRING)
            fail("Push", msg::TYPE_MISMATCH);
        return concat(text(x), text(y));
    }
    if (x.did == DataObject::LIST) {
        DataObject r = listOf(elements(x), 0, elements(x).size(), 1);
        r.getPtrListValue()->push_back(y);
        return r;
    }
    fail("Push", msg::TYPE_MISMATCH);
}

DataObject PushFront(const DataObject& x, const DataObject& y)
{
    if (x.did == DataObject::STRING) {
        if (y.did != DataObject::STRING)
            fail("Push", msg::TYPE_MISMATCH);
        return concat(text(y), text(x));
    }
    if (x.did == DataObject::LIST) {
        const List& l = elements(x);
        DataObject r(DataObject::LIST);
        List& out = *r.getPtrListValue();
        reserveFilled(out, l.size() + 1);
        out.push_back(y);
        out.insert(out.end(), l.begin(), l.end());
        return r;
    }
    fail("Push", msg::TYPE_MISMATCH);
}

DataObject PopBack(const DataObject& x)
{
    if (x.did == DataObject::STRING)
        return text(x).empty() ? x : stringOf(text(x), 0, text(x).size() - 1);
    if (x.did == DataObject::LIST)
        return elements(x).empty() ? x : listOf(elements(x), 0, elements(x).size() - 1);
    fail("Pop", msg::TYPE_MISMATCH);
}

DataObject PopFront(const DataObject& x)
{
    if (x.did == DataObject::STRING)
        return text(x).empty() ? x : stringOf(text(x), 1, std::string::npos);
    if (x.did == DataObject::LIST)
        return elements(x).empty() ? x : listOf(elements(x), 1, elements(x).size());
    fail("Pop", msg::TYPE_MISMATCH);
}

} // namespace Vexmar::cmd

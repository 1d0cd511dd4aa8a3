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

// Declared noreturn, so each check below can end a branch with it and the compiler knows no value
// follows.
[[noreturn]] void fail(const char* operation, const char* message) { throw ErrMathInternal(operation, message); }

const std::string& text(const DataObject& x) { return *x.getPtrStrValue(); }
const List& elements(const DataObject& x) { return *x.getPtrListValue(); }

// Callers keep `from` within the string, since substr throws past its end. A count past the end is
// cut there, so npos takes the rest: "hello", 2, npos gives "llo".
DataObject stringOf(const std::string& s, size_t from, size_t count)
{
    DataObject r(DataObject::STRING);
    *r.getPtrStrValue() = s.substr(from, count); // moved in, not copied again
    return r;
}

// Copies of the elements from..to-1, with room reserved for `extra` more.
DataObject listOf(const List& l, size_t from, size_t to, size_t extra = 0)
{
    // Needs from <= to <= l.size(); the reserve counts to - from, which would wrap if from were
    // larger.
    DataObject r(DataObject::LIST);
    List& out = *r.getPtrListValue();
    reserveFilled(out, to - from + extra);
    out.insert(out.end(), l.begin() + from, l.begin() + to);
    return r;
}

// Runs before the kind of x is looked at, so even a single value reports OUT_OF_RANGE for from >
// to, ahead of any TYPE_MISMATCH.
void checkRange(const char* operation, uint32_t from, uint32_t to)
{
    if (from > to)
        fail(operation, msg::OUT_OF_RANGE);
}

// pos may equal size: one past the end is a valid point to cut, insert or append at, so for "abc"
// 3 passes and 4 fails.
void checkWithin(const char* operation, uint32_t pos, size_t size)
{
    if (pos > size)
        fail(operation, msg::OUT_OF_RANGE);
}

} // namespace

// Maps each kind to a code; EMPTY and MESSAGE both give 0, as does any did the switch does not
// list.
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

// A number counts as one element and a function as none; a string gives std::string::size, its
// count of chars.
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

// A string's first character comes back as a one-character string, not a number; an empty string
// or list, and every other kind, is returned unchanged.
DataObject Front(const DataObject& x)
{
    if (x.did == DataObject::STRING && !text(x).empty())
        return stringOf(text(x), 0, 1);
    if (x.did == DataObject::LIST && !elements(x).empty())
        return elements(x).front();
    return x;
}

// The emptiness test guards size() - 1, which would wrap for an empty string; the fallbacks match
// Front.
DataObject Back(const DataObject& x)
{
    if (x.did == DataObject::STRING && !text(x).empty())
        return stringOf(text(x), text(x).size() - 1, 1);
    if (x.did == DataObject::LIST && !elements(x).empty())
        return elements(x).back();
    return x;
}

// Keeps from f to the end: "hello" with 2 gives "llo", with 5 gives "" and with 6 fails. A value
// of another kind has only position 0, which returns it whole.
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

// Takes the half-open range [f, t): "hello" with 1 and 3 gives "el". Checking t against the size
// is enough, as f <= t was checked first.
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

// The commands that give a changed copy of their first argument. Each is made of its form
// that changes the argument itself: every check comes before the first change, so on an
// error the argument keeps its value; a part it shares with other values is copied first,
// once, with room for what the change adds.
namespace inPlace {

// On a string, y overwrites from p and may run past the end: "hello", 3, "XYZ" gives "helXYZ". On
// a list, a list y overwrites element by element the same way, and any other y sets element p or
// appends when p equals the size. Any other x is replaced by y at position 0 only.
void Replace(DataObject& x, const DataObject& pos, const DataObject& y)
{
    const uint32_t p = position(pos);
    if (x.did == DataObject::STRING) {
        checkWithin("Replace", p, text(x).size());
        if (y.did != DataObject::STRING)
            fail("Replace", msg::TYPE_MISMATCH);
        // The count of chars y adds past the current end, handed to ownString as the room the
        // change adds: for "hello", 3, "XYZ" it is 3 + 3 - 5 = 1.
        const size_t grows = p + text(y).size() > text(x).size() ? p + text(y).size() - text(x).size() : 0;
        std::string& s = x.ownString(grows);
        s.replace(p, std::min(text(y).size(), s.size() - p), text(y));
        return;
    }
    if (x.did == DataObject::LIST) {
        const size_t size = elements(x).size();
        checkWithin("Replace", p, size);
        if (y.did == DataObject::LIST) {
            const List& with = elements(y);
            List& l = x.ownList(with.size());
            // Grows the list with default slots that the copy then fills: [1, 2, 3], 2, [8, 9]
            // resizes to 4 and gives [1, 2, 8, 9].
            if (l.size() < p + with.size())
                l.resize(p + with.size());
            std::copy(with.begin(), with.end(), l.begin() + p);
            return;
        }
        List& l = x.ownList(1);
        if (p == l.size())
            l.push_back(y);
        else
            l[p] = y;
        return;
    }
    if (p != 0)
        fail("Replace", msg::TYPE_MISMATCH);
    x = y;
}

// Places y before position p, where p equal to the size appends: "helo", 3, "l" gives "hello". A
// list y is spliced in element by element, so [1, 2], 1, [7, 8] gives [1, 7, 8, 2]. A number or
// other kind as x fails.
void Insert(DataObject& x, const DataObject& pos, const DataObject& y)
{
    const uint32_t p = position(pos);
    if (x.did == DataObject::STRING) {
        checkWithin("Insert", p, text(x).size());
        if (y.did != DataObject::STRING)
            fail("Insert", msg::TYPE_MISMATCH);
        x.ownString(text(y).size()).insert(p, text(y));
        return;
    }
    if (x.did == DataObject::LIST) {
        checkWithin("Insert", p, elements(x).size());
        if (y.did == DataObject::LIST) {
            const List& with = elements(y);
            List& l = x.ownList(with.size());
            l.insert(l.begin() + p, with.begin(), with.end());
        } else {
            List& l = x.ownList(1);
            l.insert(l.begin() + p, y);
        }
        return;
    }
    fail("Insert", msg::TYPE_MISMATCH);
}

// Unlike the range commands, p must name an existing element, so p equal to the size fails: "abc"
// with 1 gives "ac", with 3 fails.
void Erase1(DataObject& x, const DataObject& pos)
{
    const uint32_t p = position(pos);
    if (x.did == DataObject::STRING) {
        if (p >= text(x).size())
            fail("Erase", msg::OUT_OF_RANGE);
        x.ownString(0).erase(p, 1);
        return;
    }
    if (x.did == DataObject::LIST) {
        if (p >= elements(x).size())
            fail("Erase", msg::OUT_OF_RANGE);
        List& l = x.ownList(0);
        l.erase(l.begin() + p);
        return;
    }
    fail("Erase", msg::TYPE_MISMATCH);
}

// Removes the half-open range [f, t); f equal to t removes nothing: "hello", 1, 3 gives "hlo".
void Erase2(DataObject& x, const DataObject& from, const DataObject& to)
{
    const uint32_t f = position(from);
    const uint32_t t = position(to);
    checkRange("Erase", f, t);
    if (x.did == DataObject::STRING) {
        checkWithin("Erase", t, text(x).size());
        x.ownString(0).erase(f, t - f);
        return;
    }
    if (x.did == DataObject::LIST) {
        checkWithin("Erase", t, elements(x).size());
        List& l = x.ownList(0);
        l.erase(l.begin() + f, l.begin() + t);
        return;
    }
    fail("Erase", msg::TYPE_MISMATCH);
}

// A list y is appended as one nested element, not spliced as Insert does: [1] with [2, 3] gives
// [1, [2, 3]].
void PushBack(DataObject& x, const DataObject& y)
{
    if (x.did == DataObject::STRING) {
        if (y.did != DataObject::STRING)
            fail("Push", msg::TYPE_MISMATCH);
        x.ownString(text(y).size()).append(text(y));
        return;
    }
    if (x.did == DataObject::LIST) {
        x.ownList(1).push_back(y);
        return;
    }
    fail("Push", msg::TYPE_MISMATCH);
}

void PushFront(DataObject& x, const DataObject& y)
{
    if (x.did == DataObject::STRING) {
        if (y.did != DataObject::STRING)
            fail("Push", msg::TYPE_MISMATCH);
        x.ownString(text(y).size()).insert(0, text(y));
        return;
    }
    if (x.did == DataObject::LIST) {
        List& l = x.ownList(1);
        l.insert(l.begin(), y);
        return;
    }
    fail("Push", msg::TYPE_MISMATCH);
}

// An empty string or list stays as it is without an error and without a call to ownString or
// ownList; any other kind fails.
void PopBack(DataObject& x)
{
    if (x.did == DataObject::STRING) {
        if (!text(x).empty())
            x.ownString(0).pop_back();
        return;
    }
    if (x.did == DataObject::LIST) {
        if (!elements(x).empty())
            x.ownList(0).pop_back();
        return;
    }
    fail("Pop", msg::TYPE_MISMATCH);
}

void PopFront(DataObject& x)
{
    if (x.did == DataObject::STRING) {
        if (!text(x).empty())
            x.ownString(0).erase(0, 1);
        return;
    }
    if (x.did == DataObject::LIST) {
        if (!elements(x).empty()) {
            List& l = x.ownList(0);
            l.erase(l.begin());
        }
        return;
    }
    fail("Pop", msg::TYPE_MISMATCH);
}

} // namespace inPlace

namespace {

// The command on a copy of x: a share of its part, which the change then copies.
template <class... A> DataObject changedCopy(void (*change)(DataObject&, const A&...), const DataObject& x, const A&... args)
{
    // x itself is never changed, since the change acts only on r; if the change throws, r is
    // destroyed and the error passes on. A is deduced from both the function pointer and the
    // arguments, which must agree.
    DataObject r(x);
    change(r, args...);
    return r;
}

} // namespace

DataObject Replace(const DataObject& x, const DataObject& pos, const DataObject& y)
{
    return changedCopy(inPlace::Replace, x, pos, y);
}

DataObject Insert(const DataObject& x, const DataObject& pos, const DataObject& y)
{
    return changedCopy(inPlace::Insert, x, pos, y);
}

DataObject Erase1(const DataObject& x, const DataObject& pos) { return changedCopy(inPlace::Erase1, x, pos); }

DataObject Erase2(const DataObject& x, const DataObject& from, const DataObject& to)
{
    return changedCopy(inPlace::Erase2, x, from, to);
}

DataObject PushBack(const DataObject& x, const DataObject& y) { return changedCopy(inPlace::PushBack, x, y); }

DataObject PushFront(const DataObject& x, const DataObject& y) { return changedCopy(inPlace::PushFront, x, y); }

DataObject PopBack(const DataObject& x) { return changedCopy(inPlace::PopBack, x); }

DataObject PopFront(const DataObject& x) { return changedCopy(inPlace::PopFront, x); }

} // namespace Vexmar::cmd

#include "DataObject.h"

#include "Code.h"
#include "ErrBase.h"
#include "Token.h"

#include <memory>
#include <ostream>
#include <set>
#include <utility>

namespace Vexmar {

namespace {

using StringBlock = Block<std::string>;
using ListBlock = Block<DataObject::List>;
// A pure function's tokens with the code compiled from them; a detached copy compiles anew.
struct PureFuncBlock : SharedBlock {
    RPNStack_t value;
    CodeCache code;
    PureFuncBlock() = default;
    explicit PureFuncBlock(const RPNStack_t& tokens) : value(tokens) {}
};

ListBlock* listBlock(const DataObject& v) { return static_cast<ListBlock*>(v.compound); }

// The list and pure-function parts that lost their last share, waiting to be freed. They
// are chained through their count fields, unused once nobody holds a part, so freeing
// allocates nothing; and each part's own values give up their shares here before the part
// is deleted, so no destructor can start a free of its own: any depth of nesting, and any
// number of parents sharing one part, frees in constant stack, each part once.
class Unheld {
public:
    // Takes v's share of its compound part and leaves v EMPTY.
    void take(DataObject& v) noexcept
    {
        if (!v.hasCompound())
            return;
        SharedBlock* const h = static_cast<SharedBlock*>(v.compound);
        const DataObject::DataObjectId kind = v.did;
        v.compound = nullptr;
        v.did = DataObject::EMPTY;
        if (--h->refs == 0)
            drop(kind, h);
    }
    // A part nobody holds: freed now if it holds no values, else chained.
    void drop(DataObject::DataObjectId kind, SharedBlock* h) noexcept
    {
        switch (kind) {
        case DataObject::STRING:
        case DataObject::MESSAGE: delete static_cast<StringBlock*>(h); return;
        case DataObject::LIST: chain(lists, static_cast<ListBlock*>(h)); return;
        case DataObject::PUREFUNC: chain(funcs, static_cast<PureFuncBlock*>(h)); return;
        case DataObject::EMPTY:
        case DataObject::NUMBER: return;
        }
    }
    void freeAll() noexcept
    {
        for (;;) {
            if (ListBlock* b = unchain(lists))
                free(b);
            else if (PureFuncBlock* f = unchain(funcs))
                free(f);
            else
                return;
        }
    }
    void free(ListBlock* b) noexcept
    {
        for (DataObject& element : b->value)
            take(element);
        delete b;
    }
    void free(PureFuncBlock* f) noexcept
    {
        for (Token& t : f->value)
            take(t.value);
        if (f->code.code)
            for (DataObject& constant : f->code.code->constants)
                take(constant);
        delete f;
    }

private:
    static_assert(sizeof(size_t) >= sizeof(void*));
    template <class B> static void chain(B*& head, B* b)
    {
        b->refs = reinterpret_cast<size_t>(head);
        head = b;
    }
    template <class B> static B* unchain(B*& head)
    {
        B* const b = head;
        if (b)
            head = reinterpret_cast<B*>(b->refs);
        return b;
    }
    ListBlock* lists = nullptr;
    PureFuncBlock* funcs = nullptr;
};

// Out of line: dropping a share that others still hold stays a few instructions.
[[gnu::noinline]] void freeUnheld(DataObject::DataObjectId kind, SharedBlock* h) noexcept
{
    Unheld unheld;
    switch (kind) {
    case DataObject::LIST: unheld.free(static_cast<ListBlock*>(h)); break;
    case DataObject::PUREFUNC: unheld.free(static_cast<PureFuncBlock*>(h)); break;
    case DataObject::STRING:
    case DataObject::MESSAGE:
    case DataObject::EMPTY:
    case DataObject::NUMBER: unheld.drop(kind, h); return;
    }
    unheld.freeAll();
}

} // namespace

DataObject::DataObject(DataObjectId kind) : did(kind), number(0.0)
{
    switch (kind) {
    case STRING:
    case MESSAGE: compound = new StringBlock; break;
    case LIST: compound = new ListBlock; break;
    case PUREFUNC: compound = new PureFuncBlock; break;
    case EMPTY:
    case NUMBER: break;
    }
}

DataObject::DataObject(const std::string& text, DataObjectId kind) : did(kind), compound(nullptr)
{
    assert(did==STRING || did==MESSAGE);
    compound = new StringBlock(text);
}

DataObject::DataObject(std::string&& text, DataObjectId kind) : did(kind), compound(nullptr)
{
    assert(did==STRING || did==MESSAGE);
    compound = new StringBlock(std::move(text));
}

void DataObject::copyCompound(size_t room)
{
    void* copy = nullptr;
    switch (did) {
    case STRING:
    case MESSAGE: {
        const std::string& text = static_cast<StringBlock*>(compound)->value;
        auto block = std::make_unique<StringBlock>();
        block->value.reserve(text.size() + room);
        block->value = text;
        copy = block.release();
        break;
    }
    case LIST: {
        const List& elements = listBlock(*this)->value;
        auto block = std::make_unique<ListBlock>();
        reserveFilled(block->value, elements.size() + room);
        block->value.assign(elements.begin(), elements.end());
        copy = block.release();
        break;
    }
    case PUREFUNC: copy = new PureFuncBlock(static_cast<PureFuncBlock*>(compound)->value); break;
    case EMPTY:
    case NUMBER: return;
    }
    // Still shared by others, so this drops a count and frees nothing.
    --header()->refs;
    compound = copy;
}

const RPNStack_t* DataObject::getPtrPureFuncValue() const
{
    assert(did==PUREFUNC);
    return &static_cast<PureFuncBlock*>(compound)->value;
}

RPNStack_t* DataObject::getPtrPureFuncValue()
{
    assert(did==PUREFUNC);
    detach();
    // The caller may change the tokens: code compiled from them would be stale.
    PureFuncBlock* block = static_cast<PureFuncBlock*>(compound);
    block->code.code.reset();
    return &block->value;
}

RPNStack_t& DataObject::runnableBody() const
{
    assert(did==PUREFUNC);
    return static_cast<PureFuncBlock*>(compound)->value;
}

CodeCache& DataObject::pureFuncCode() const
{
    assert(did==PUREFUNC);
    return static_cast<PureFuncBlock*>(compound)->code;
}

DataObject& DataObject::operator=(const DataObject& other)
{
    // Share first: assigning a list one of its own elements must stay safe.
    DataObject copy(other);
    swap(copy);
    return *this;
}

void DataObject::noCompound() { throw ErrInternal(101, "DataObject"); }

void DataObject::freeLastShare(DataObjectId kind, SharedBlock* h) noexcept { freeUnheld(kind, h); }

void DataObject::notANumber() { throw ErrMathInternal("double", msg::TYPE_MISMATCH); }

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
    const DataObject& element = static_cast<const DataObject&>(*this)[index];
    if (&element == this)
        return *this;
    return (*getPtrListValue())[index];
}

DataObject DataObject::operator+(const DataObject& right) const
{
    if (did == STRING && right.did == STRING) {
        std::string sum;
        sum.reserve(getPtrStrValue()->size() + right.getPtrStrValue()->size());
        sum.append(*getPtrStrValue()).append(*right.getPtrStrValue());
        return DataObject(std::move(sum), STRING);
    }
    if (did == LIST && right.did == LIST) {
        DataObject sum(*this);
        const List& tail = *right.getPtrListValue();
        List& head = *sum.getPtrListValue();
        head.insert(head.end(), tail.begin(), tail.end());
        return sum;
    }
    const double left = double(*this);
    return makeNumber(left + double(right));
}

namespace {

// Inequality of two values that are not both lists.
bool scalarUnequal(const DataObject& a, const DataObject& b)
{
    switch (a.did) {
    case DataObject::NUMBER: return !(a.number == b.number);
    case DataObject::STRING: return *a.getPtrStrValue() != *b.getPtrStrValue();
    case DataObject::PUREFUNC: return *a.getPtrPureFuncValue() != *b.getPtrPureFuncValue();
    case DataObject::LIST:
    case DataObject::EMPTY:
    case DataObject::MESSAGE: break;
    }
    // An empty value or a message equals nothing, not even itself.
    return true;
}

// Nested lists are compared pair by pair with a list of open positions instead of recursion,
// so any depth compares in constant stack. Shared parts can make a list far larger than the
// memory it takes ({l, l} doubles it for one block), so a pair of lists once found equal is
// not walked again; only a pair with a shared part can come back. The walk starts in the
// pair of lists a and b at element next, whose elements before it are equal.
bool nestedListsUnequal(const DataObject::List& a, const DataObject::List& b, size_t next, bool shared)
{
    using List = DataObject::List;
    struct Open {
        const List* a;
        const List* b;
        size_t next;
        bool shared;
    };
    std::vector<Open> open{{&a, &b, next, shared}};
    std::set<std::pair<const List*, const List*>> equal;
    const DataObject* x;
    const DataObject* y;
    for (;;) {
        for (;;) {
            if (open.empty())
                return false;
            Open& o = open.back();
            if (o.next < o.a->size()) {
                x = &(*o.a)[o.next];
                y = &(*o.b)[o.next];
                ++o.next;
                break;
            }
            if (o.shared)
                equal.insert({o.a, o.b});
            open.pop_back();
        }
        if (x->did != y->did)
            return true;
        if (x->did == DataObject::LIST) {
            const List& la = *x->getPtrListValue();
            const List& lb = *y->getPtrListValue();
            if (la.size() != lb.size())
                return true;
            const bool pairShared = x->shared() || y->shared();
            if (!pairShared || !equal.count({&la, &lb}))
                open.push_back({&la, &lb, 0, pairShared});
        } else if (scalarUnequal(*x, *y)) {
            return true;
        }
    }
}

} // namespace

// The kinds decide first; a list is compared element by element and sets up the walk over
// nested lists only once it meets one.
bool DataObject::operator!=(const DataObject& other) const
{
    if (did != other.did)
        return true;
    if (did != LIST)
        return scalarUnequal(*this, other);
    const List& a = *getPtrListValue();
    const List& b = *other.getPtrListValue();
    if (a.size() != b.size())
        return true;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].did != b[i].did)
            return true;
        if (a[i].did == LIST)
            return nestedListsUnequal(a, b, i, shared() || other.shared());
        if (scalarUnequal(a[i], b[i]))
            return true;
    }
    return false;
}

std::string DataObject::formattedString(unsigned flags) const
{
    if (did == NUMBER)
        return sprintf(format_number, true);
    std::string text;
    ValueText(*this, flags).take(text, std::string::npos);
    return text;
}

std::string DataObject::formattedString(unsigned flags, size_t limit, bool* cut) const
{
    std::string text;
    // One character past the cut tells whether the text goes on.
    ValueText(*this, flags).take(text, limit == std::string::npos ? limit : limit + 1);
    const bool longer = text.size() > limit;
    if (longer)
        text.resize(limit);
    if (cut)
        *cut = longer;
    return text;
}

bool ValueText::putRest(std::string& out, size_t upTo)
{
    for (; first < last; ++first) {
        std::string_view& piece = rest[first];
        const size_t room = upTo - out.size();
        if (piece.size() > room) {
            out.append(piece.data(), room);
            piece.remove_prefix(room);
            return false;
        }
        out.append(piece.data(), piece.size());
    }
    first = last = 0;
    return true;
}

bool ValueText::keep(std::string& out, size_t upTo, std::string_view a, std::string_view b, std::string_view c)
{
    rest[0] = a;
    rest[1] = b;
    rest[2] = c;
    last = 3;
    return putRest(out, upTo);
}

bool ValueText::putScalar(std::string& out, size_t upTo, const DataObject& v)
{
    switch (v.did) {
    case DataObject::EMPTY: return put(out, upTo, "<empty>");
    case DataObject::NUMBER:
        scratch = v.sprintf(DataObject::format_number, true);
        return put(out, upTo, scratch);
    case DataObject::STRING:
        if (flags & 1)
            return put(out, upTo, "\"", *v.getPtrStrValue(), "\"");
        return put(out, upTo, *v.getPtrStrValue());
    case DataObject::PUREFUNC:
        if (!(flags & 2))
            return put(out, upTo, "<pure function>");
        scratch = "<pure function ";
        for (const Token& t : *v.getPtrPureFuncValue()) {
            scratch += std::string(t);
            scratch += ' ';
        }
        scratch += '>';
        return put(out, upTo, scratch);
    case DataObject::MESSAGE: return put(out, upTo, *v.getPtrStrValue());
    case DataObject::LIST: break;
    }
    return true;
}

void ValueText::take(std::string& out, size_t upTo)
{
    if (out.size() >= upTo || !putRest(out, upTo))
        return;
    for (;;) {
        if (const DataObject* v = next) {
            next = nullptr;
            if (v->did == DataObject::LIST) {
                open.push_back({v->getPtrListValue(), 0});
                if (!put(out, upTo, "{"))
                    return;
            } else if (!putScalar(out, upTo, *v)) {
                return;
            }
        }
        if (open.empty())
            return;
        Open& o = open.back();
        if (o.next < o.list->size()) {
            next = &(*o.list)[o.next];
            if (o.next++ > 0 && !put(out, upTo, ", "))
                return;
        } else {
            open.pop_back();
            if (!put(out, upTo, "}"))
                return;
        }
    }
}

} // namespace Vexmar

std::ostream& operator<<(std::ostream& out, Vexmar::DataObject& value)
{
    const std::string text = value.formattedString(1);
    return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

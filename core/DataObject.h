#pragma once
// The single value type of the language.

#include "ListAllocator.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace Vexmar {

struct Token;
using RPNStack_t = std::list<Token>;
class CodeCache;

// The header of every compound part. Values share a part by counting its owners; the part
// is copied only right before a change (detach), so a copy, a read of a label or a push
// costs O(1) and the language's value semantics stay those of deep copies.
struct SharedBlock {
    size_t refs = 1;
};

template <class T> struct Block : SharedBlock {
    T value;
    template <class... A> explicit Block(A&&... args) : value(static_cast<A&&>(args)...) {}
};

class DataObject {
public:
    enum DataObjectId : int32_t {
        EMPTY = 0,
        NUMBER = 1,
        STRING = 2,
        LIST = 3,
        PUREFUNC = 4,
        MESSAGE = 5,
    };
    using List = std::vector<DataObject, ListAllocator<DataObject>>;

    // Process-wide: the standard number format and the one in force.
    static const std::string STD_FORMAT;
    static std::string format_number;

    DataObjectId did;
    // A value is 16 bytes: the number and the compound part share their place, and the kind
    // tells which one it holds. An EMPTY value holds the number 0, whose bits are those of a
    // null part.
    union {
        double number; // NUMBER, EMPTY
        // STRING, LIST, PUREFUNC, MESSAGE: a shared block (see SharedBlock): Block<std::string>
        // (STRING, MESSAGE), Block<List> (LIST), Block<RPNStack_t> (PUREFUNC).
        void* compound;
    };

    DataObject() : did(EMPTY), number(0.0) {}
    explicit DataObject(DataObjectId kind);
    DataObject(const std::string& text, DataObjectId kind);
    DataObject(std::string&& text, DataObjectId kind);
    // The place is copied as the part's address, which keeps a number's bits as they are.
    DataObject(const DataObject& other) : did(other.did), compound(other.compound)
    {
        if (hasCompound())
            ++header()->refs;
    }
    // Moves leave the source EMPTY; they let the evaluator hand values on without touching counts.
    DataObject(DataObject&& other) noexcept : did(other.did), compound(other.compound)
    {
        other.did = EMPTY;
        other.compound = nullptr;
    }
    ~DataObject()
    {
        if (hasCompound())
            letGo();
    }

    // True for the kinds that hold a compound part.
    bool hasCompound() const { return did >= STRING; }

    DataObject& operator=(const DataObject& other);
    // The old part goes only once the new value is in place: other may lie inside it.
    DataObject& operator=(DataObject&& other) noexcept
    {
        const DataObjectId oldKind = did;
        void* const oldPart = compound;
        did = other.did;
        compound = other.compound;
        if (this != &other) {
            other.did = EMPTY;
            other.compound = nullptr;
            if (oldKind >= STRING && --static_cast<SharedBlock*>(oldPart)->refs == 0)
                freeLastShare(oldKind, static_cast<SharedBlock*>(oldPart));
        }
        return *this;
    }

    static DataObject makeNumber(double v) { return DataObject(Number{v}); }
    // A number made in place (in a stack's or a list's storage), each field written once.
    struct Number {
        double value;
    };
    explicit DataObject(Number n) : did(NUMBER), number(n.value) {}

    void swap(DataObject& other) noexcept
    {
        const DataObjectId d = did;
        did = other.did;
        other.did = d;
        void* const c = compound;
        compound = other.compound;
        other.compound = c;
    }
    // Gives up this value's share of its compound part (freeing the part with the last
    // share) and leaves the value EMPTY.
    void deleteCompound()
    {
        if (!hasCompound())
            noCompound();
        letGo();
    }

    // Makes this value the number v.
    void becomeNumber(double v)
    {
        if (hasCompound())
            letGo();
        did = NUMBER;
        number = v;
    }
    // Replaces a value that holds no compound part (a number, or one moved from): there is
    // no old part to let go.
    void replacePlain(const DataObject& v)
    {
        did = v.did;
        compound = v.compound;
        if (hasCompound())
            ++header()->refs;
    }

    // True when another value holds the same compound part.
    bool shared() const { return hasCompound() && header()->refs > 1; }
    // Makes the compound part this value's own: every path that changes a part calls it first.
    void detach()
    {
        if (shared())
            copyCompound();
    }

    // The constant accessors read a part that may be shared; the others detach it first.
    const std::string* getPtrStrValue() const
    {
        assert(did==STRING || did==MESSAGE);
        return &static_cast<Block<std::string>*>(compound)->value;
    }
    std::string* getPtrStrValue()
    {
        assert(did==STRING || did==MESSAGE);
        detach();
        return &static_cast<Block<std::string>*>(compound)->value;
    }
    const List* getPtrListValue() const
    {
        assert(did==LIST);
        return &static_cast<Block<List>*>(compound)->value;
    }
    List* getPtrListValue()
    {
        assert(did==LIST);
        detach();
        return &static_cast<Block<List>*>(compound)->value;
    }
    // The string or list to change, made this value's own; when it was shared, the copy has
    // room for `room` more characters or elements, so a change that grows it copies once.
    std::string& ownString(size_t room)
    {
        assert(did==STRING || did==MESSAGE);
        if (shared())
            copyCompound(room);
        return static_cast<Block<std::string>*>(compound)->value;
    }
    List& ownList(size_t room)
    {
        assert(did==LIST);
        if (shared())
            copyCompound(room);
        return static_cast<Block<List>*>(compound)->value;
    }
    const RPNStack_t* getPtrPureFuncValue() const;
    RPNStack_t* getPtrPureFuncValue();
    // The token list to run. Running writes only the built-in lookup caches of its tokens,
    // which are no part of the value (equality and the stored form ignore them), so a
    // shared body runs without a copy.
    RPNStack_t& runnableBody() const;
    // The compiled form kept beside a pure function's tokens; shared by its copies.
    CodeCache& pureFuncCode() const;

    explicit operator double() const
    {
        if (did != NUMBER)
            notANumber();
        return number;
    }
    const DataObject& operator[](uint32_t index) const;
    // Detaches this list first: the element returned may be changed.
    DataObject& operator[](uint32_t index);

    DataObject operator+(const DataObject& right) const;
    bool operator!=(const DataObject& other) const;
    bool operator==(const DataObject& other) const { return !(other != *this); }

    // Flag bit 0 quotes strings, bit 1 shows the tokens of pure functions.
    std::string formattedString(unsigned flags) const;
    // The same text cut to at most limit characters. It is made only that far: the walk never
    // visits the parts behind the cut, so a value whose shared parts make it far wider than
    // memory costs only what is shown. *cut, when given, tells whether the whole text is longer.
    std::string formattedString(unsigned flags, size_t limit, bool* cut = nullptr) const;
    std::string sprintf(const std::string& format, bool single) const;
    explicit operator std::string() const { return formattedString(0); }

    void serialize(std::ostream& out) const;
    static DataObject deserialize(std::istream& in);

private:
    // The conversion's failure: ErrMathInternal ("double", "TYPE MISMATCH").
    [[noreturn]] static void notANumber();
    // deleteCompound's failure on a value without a part: ErrInternal 101.
    [[noreturn]] static void noCompound();
    SharedBlock* header() const { return static_cast<SharedBlock*>(compound); }
    // Replaces a shared compound part by a copy of its own (one level: elements are shared),
    // with room for `room` more characters or elements.
    void copyCompound(size_t room = 0);
    // Gives up this value's share of its compound part and leaves the value EMPTY. A share
    // that others still hold goes without a call: values are dropped everywhere.
    void letGo() noexcept
    {
        SharedBlock* const h = header();
        const DataObjectId kind = did;
        did = EMPTY;
        compound = nullptr;
        if (--h->refs == 0)
            freeLastShare(kind, h);
    }
    // Frees a compound part whose last share was given up.
    static void freeLastShare(DataObjectId kind, SharedBlock* h) noexcept;
};

static_assert(sizeof(DataObject) == 16, "a value is a kind and one 8-byte place");

// The text of a value (formattedString), made piece by piece: each take appends the next
// characters. The value must outlive the walk and stay unchanged during it.
class ValueText {
public:
    ValueText(const DataObject& value, unsigned flags) : next(&value), flags(flags) {}
    // Appends the following characters of the text until out holds upTo characters or the
    // text has ended; appends nothing once it has ended.
    void take(std::string& out, size_t upTo);

private:
    struct Open {
        const DataObject::List* list;
        size_t next;
    };
    // Append the pieces while they fit and keep what does not for the next take; false when
    // something was kept.
    bool putRest(std::string& out, size_t upTo);
    bool put(std::string& out, size_t upTo, std::string_view piece)
    {
        if (piece.size() > upTo - out.size())
            return keep(out, upTo, piece, {}, {});
        out.append(piece.data(), piece.size());
        return true;
    }
    bool put(std::string& out, size_t upTo, std::string_view a, std::string_view b, std::string_view c)
    {
        if (a.size() + b.size() + c.size() > upTo - out.size())
            return keep(out, upTo, a, b, c);
        out.append(a.data(), a.size()).append(b.data(), b.size()).append(c.data(), c.size());
        return true;
    }
    bool keep(std::string& out, size_t upTo, std::string_view a, std::string_view b, std::string_view c);
    bool putScalar(std::string& out, size_t upTo, const DataObject& v);

    const DataObject* next; // the value to write next; null when the walk is in a list's rest
    unsigned flags;
    // Lists not yet closed, outermost first: nested lists are walked without recursion, so any
    // depth takes constant stack.
    std::vector<Open> open;
    std::string scratch; // the text of the number or pure function being written
    std::string_view rest[3]; // pieces that did not fit, rest[first] to rest[last - 1]
    unsigned first = 0, last = 0;
};

} // namespace Vexmar

std::ostream& operator<<(std::ostream& out, Vexmar::DataObject& value);

#pragma once
// The single value type of the language.

#include <cassert>
#include <cstdint>
#include <iosfwd>
#include <list>
#include <string>
#include <vector>

namespace Vexmar {

struct Token;
using RPNStack_t = std::list<Token>;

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
    using List = std::vector<DataObject>;

    // Process-wide: the standard number format and the one in force.
    static const std::string STD_FORMAT;
    static std::string format_number;

    DataObjectId did;
    double number;
    // Owned: std::string (STRING, MESSAGE), List (LIST), RPNStack_t (PUREFUNC).
    void* compound;

    DataObject() : did(EMPTY), number(0.0), compound(nullptr) {}
    explicit DataObject(DataObjectId kind);
    DataObject(const std::string& text, DataObjectId kind);
    DataObject(const DataObject& other) : did(other.did), number(other.number), compound(nullptr)
    {
        if (other.compound)
            copyCompound(other);
    }
    // Moves leave the source EMPTY; they let the evaluator hand values on without deep copies.
    DataObject(DataObject&& other) noexcept
        : did(other.did), number(other.number), compound(other.compound)
    {
        other.did = EMPTY;
        other.compound = nullptr;
    }
    ~DataObject()
    {
        if (compound)
            deleteCompound();
    }

    DataObject& operator=(const DataObject& other);
    DataObject& operator=(DataObject&& other) noexcept
    {
        if (this != &other) {
            DataObject old(static_cast<DataObject&&>(other));
            swap(old);
        }
        return *this;
    }

    static DataObject makeNumber(double v)
    {
        DataObject d;
        d.did = NUMBER;
        d.number = v;
        return d;
    }

    void swap(DataObject& other) noexcept
    {
        const DataObjectId d = did;
        did = other.did;
        other.did = d;
        const double n = number;
        number = other.number;
        other.number = n;
        void* const c = compound;
        compound = other.compound;
        other.compound = c;
    }
    void deleteCompound();

    std::string* getPtrStrValue() const
    {
        assert(did==STRING || did==MESSAGE);
        return static_cast<std::string*>(compound);
    }
    List* getPtrListValue() const
    {
        assert(did==LIST);
        return static_cast<List*>(compound);
    }
    RPNStack_t* getPtrPureFuncValue() const
    {
        assert(did==PUREFUNC);
        return static_cast<RPNStack_t*>(compound);
    }

    explicit operator double() const;
    const DataObject& operator[](uint32_t index) const;
    DataObject& operator[](uint32_t index);

    DataObject operator+(const DataObject& right) const;
    bool operator!=(const DataObject& other) const;
    bool operator==(const DataObject& other) const { return !(other != *this); }

    // Flag bit 0 quotes strings, bit 1 shows the tokens of pure functions.
    std::string formattedString(unsigned flags) const;
    std::string sprintf(const std::string& format, bool single) const;
    explicit operator std::string() const { return formattedString(0); }

    void serialize(std::ostream& out) const;
    static DataObject deserialize(std::istream& in);

private:
    // Deep copy of another value's compound part into this value, which has none yet.
    void copyCompound(const DataObject& other);
};

} // namespace Vexmar

std::ostream& operator<<(std::ostream& out, Vexmar::DataObject& value);

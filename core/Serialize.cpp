// Writing and reading the stored form of values, tokens, token lists, user functions
// and the evaluator's state.

#include "Serialize.h"

#include "DataObject.h"
#include "ErrBase.h"
#include "FuncObject.h"
#include "OutNames.h"
#include "RPNStackEval.h"
#include "StackGuard.h"
#include "Token.h"
#include "platform.h"

#include <algorithm>
#include <bit>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace Vexmar {

namespace serialize {

namespace {

void getBytes(std::istream& in, char* p, std::streamsize n)
{
    if (!in.read(p, n) || in.gcount() != n)
        throw std::ios_base::failure("short read");
}

// Counts are 32 bits wide in the stored form; a bigger container would be written wrong.
void putCount(std::ostream& out, size_t n)
{
    if (n > std::numeric_limits<uint32_t>::max())
        throw std::length_error("too many elements to store");
    put32(out, static_cast<uint32_t>(n));
}

// Containers grow as their elements arrive; a count read from the stream only caps the
// first reservation, so a forged count cannot allocate more than the stream can fill.
constexpr uint32_t RESERVE_LIMIT = 64;
constexpr size_t TEXT_CHUNK = 64 * 1024;

} // namespace

void put32(std::ostream& out, uint32_t v)
{
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    out.write(b, 4);
}

uint32_t get32(std::istream& in)
{
    unsigned char b[4];
    getBytes(in, reinterpret_cast<char*>(b), 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void putDouble(std::ostream& out, double v)
{
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<char>(bits >> (8 * i));
    out.write(b, 8);
}

double getDouble(std::istream& in)
{
    unsigned char b[8];
    getBytes(in, reinterpret_cast<char*>(b), 8);
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | b[i];
    return std::bit_cast<double>(bits);
}

void putText(std::ostream& out, const std::string& text)
{
    putCount(out, text.size());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string getText(std::istream& in)
{
    const uint32_t n = get32(in);
    std::string text;
    while (text.size() < n) {
        const size_t done = text.size();
        const size_t part = std::min<size_t>(TEXT_CHUNK, n - done);
        text.resize(done + part);
        getBytes(in, text.data() + done, static_cast<std::streamsize>(part));
    }
    return text;
}

} // namespace serialize

namespace {

using namespace serialize;

void writeValue(std::ostream& out, const DataObject& v, int depth);

// Writers and readers recurse once per level of nesting: both stop at the same bound, so a
// state that saves also loads, and both stop early where the native stack runs low.
bool tooDeep(int depth) { return depth >= MAX_NESTING || nativeStackLow(); }

// Refusing is a length error, as for a count that does not fit its field: the stored form
// cannot hold the value.
void checkNesting(int depth)
{
    if (tooDeep(depth))
        throw std::length_error("nested too deeply to store");
}

void writeToken(std::ostream& out, const Token& t, int depth)
{
    put32(out, static_cast<uint32_t>(t.id));
    put32(out, t.op);
    put32(out, t.pos);
    put32(out, static_cast<uint32_t>(t.level));
    put32(out, static_cast<uint32_t>(t.count));
    put32(out, static_cast<uint32_t>(t.flags));
    putText(out, t.text);
    if (t.id == VALUE)
        writeValue(out, t.value, depth);
}

void writeTokens(std::ostream& out, const RPNStack_t& list, int depth)
{
    putCount(out, list.size());
    for (const Token& t : list)
        writeToken(out, t, depth);
}

void writeValue(std::ostream& out, const DataObject& v, int depth)
{
    checkNesting(depth);
    put32(out, static_cast<uint32_t>(v.did));
    switch (v.did) {
    case DataObject::NUMBER: putDouble(out, v.number); return;
    case DataObject::STRING: putText(out, *v.getPtrStrValue()); return;
    case DataObject::LIST: {
        const DataObject::List& list = *v.getPtrListValue();
        putCount(out, list.size());
        for (const DataObject& element : list)
            writeValue(out, element, depth + 1);
        return;
    }
    case DataObject::PUREFUNC: writeTokens(out, *v.getPtrPureFuncValue(), depth + 1); return;
    case DataObject::EMPTY:
    case DataObject::MESSAGE: break;
    }
    throw ErrInternal(459, "DataObject");
}

DataObject readValue(std::istream& in, int depth);

// depth: how many values hold the list's owner; 0 for a function body or a bare list.
Token readToken(std::istream& in, int depth)
{
    Token t;
    t.id = static_cast<int32_t>(get32(in));
    t.op = get32(in);
    t.pos = get32(in);
    t.level = static_cast<int32_t>(get32(in));
    t.count = static_cast<int32_t>(get32(in));
    t.flags = static_cast<int32_t>(get32(in));
    t.text = getText(in);
    if (t.id == VALUE)
        t.value = readValue(in, depth);
    return t;
}

RPNStack_t readTokens(std::istream& in, int depth)
{
    const uint32_t n = get32(in);
    RPNStack_t list;
    for (uint32_t i = 0; i < n; ++i)
        list.push_back(readToken(in, depth));
    return list;
}

DataObject readValue(std::istream& in, int depth)
{
    if (tooDeep(depth))
        throw ErrInternal(492, "DataObject");
    const int32_t kind = static_cast<int32_t>(get32(in));
    switch (kind) {
    case DataObject::NUMBER: return DataObject::makeNumber(getDouble(in));
    case DataObject::STRING: {
        DataObject v(DataObject::STRING);
        *v.getPtrStrValue() = getText(in);
        return v;
    }
    case DataObject::LIST: {
        const uint32_t n = get32(in);
        DataObject v(DataObject::LIST);
        DataObject::List& list = *v.getPtrListValue();
        list.reserve(std::min(n, RESERVE_LIMIT));
        for (uint32_t i = 0; i < n; ++i)
            list.push_back(readValue(in, depth + 1));
        return v;
    }
    case DataObject::PUREFUNC: {
        DataObject v(DataObject::PUREFUNC);
        *v.getPtrPureFuncValue() = readTokens(in, depth + 1);
        return v;
    }
    }
    throw ErrInternal(492, "DataObject");
}

// A state read completely, before anything of it reaches an evaluator.
struct StateImage {
    int outIndex = -1;
    LabelMap labels;
    FunctionMap functions;
};

bool readMarker(std::istream& in)
{
    char b = 0;
    getBytes(in, &b, 1);
    return b == 4;
}

std::string functionKey(const FuncObject& f) { return f.name + "@" + std::to_string(f.params.size()); }

// False for a state whose framing is wrong, whose result index no store could follow, or
// whose function keys do not match their functions (a wrong count would unbalance the
// value stack at the first call).
bool readState(std::istream& in, StateImage& image)
{
    if (!readMarker(in) || !readMarker(in))
        return false;
    if (get32(in) != CRPNStackEval::SERIALIZATION_MAGICPATTERN)
        return false;
    if (get32(in) != CRPNStackEval::SERIALIZATION_VERSION)
        return false;
    image.outIndex = static_cast<int32_t>(get32(in));
    if (!validOutIndex(image.outIndex))
        return false;

    const uint32_t labelCount = get32(in);
    for (uint32_t i = 0; i < labelCount; ++i) {
        std::string name = getText(in);
        image.labels.insert_or_assign(std::move(name), readValue(in, 0));
    }

    const uint32_t functionCount = get32(in);
    for (uint32_t i = 0; i < functionCount; ++i) {
        std::string key = getText(in);
        auto f = std::make_shared<FuncObject>(FuncObject::deserialize(in));
        if (key != functionKey(*f))
            return false;
        image.functions.insert_or_assign(std::move(key), std::move(f));
    }
    return get32(in) == CRPNStackEval::SERIALIZATION_MAGICPATTERN;
}

} // namespace

void serialize::put(std::ostream& out, const RPNStack_t& list) { writeTokens(out, list, 0); }

RPNStack_t serialize::getRPNStack_t(std::istream& in) { return readTokens(in, 0); }

void DataObject::serialize(std::ostream& out) const { writeValue(out, *this, 0); }

DataObject DataObject::deserialize(std::istream& in) { return readValue(in, 0); }

void Token::serialize(std::ostream& out) const { writeToken(out, *this, 0); }

Token Token::deserialize(std::istream& in) { return readToken(in, 0); }

void FuncObject::serialize(std::ostream& out) const
{
    putText(out, name);
    putCount(out, params.size());
    for (const std::string& p : params)
        putText(out, p);
    put(out, body);
}

FuncObject FuncObject::deserialize(std::istream& in)
{
    FuncObject f;
    f.name = getText(in);
    const uint32_t n = get32(in);
    f.params.reserve(std::min(n, RESERVE_LIMIT));
    for (uint32_t i = 0; i < n; ++i)
        f.params.push_back(getText(in));
    f.body = readTokens(in, 0);
    return f;
}

void CRPNStackEval::trySerialize(std::ostream& out) const
{
    const char head[2] = {4, 4};
    out.write(head, 2);
    put32(out, SERIALIZATION_MAGICPATTERN);
    put32(out, SERIALIZATION_VERSION);
    put32(out, static_cast<uint32_t>(outIndex));
    putCount(out, globalLabels.size());
    for (const auto& [name, value] : globalLabels) {
        putText(out, name);
        value.serialize(out);
    }
    putCount(out, userFunctions.size());
    for (const auto& [key, f] : userFunctions) {
        putText(out, key);
        f->serialize(out);
    }
    put32(out, SERIALIZATION_MAGICPATTERN);
}

// Merges into the tables only once the whole state has been read: a failure leaves the
// evaluator as it was.
bool CRPNStackEval::tryDeserialize(std::istream& in)
{
    StateImage image;
    if (!readState(in, image))
        return false;
    outIndex = image.outIndex;
    for (auto& [name, value] : image.labels)
        globalLabels.insert_or_assign(name, std::move(value));
    for (auto& [key, f] : image.functions)
        userFunctions.insert_or_assign(key, std::move(f));
    return true;
}

// A failed save keeps the old file: the new one takes its place only once complete.
bool CRPNStackEval::serialize(const std::string& fileName) const
{
    platform::FileReplacement file(fileName);
    if (!file.isOpen())
        return false;
    std::ostream out(&file);
    try {
        out.exceptions(std::ios::badbit | std::ios::failbit);
        trySerialize(out);
        out.flush();
    } catch (const std::ios_base::failure&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return file.commit();
}

// Replaces the tables only once the whole file has been read: a failed load leaves the
// evaluator as it was. A malformed file is a failed load, never an exception.
bool CRPNStackEval::deserialize(const std::string& fileName)
{
    platform::FileSource file(fileName);
    if (!file.isOpen())
        return false;
    std::istream in(&file);
    StateImage image;
    try {
        in.exceptions(std::ios::badbit | std::ios::eofbit | std::ios::failbit);
        if (!readState(in, image))
            return false;
    } catch (const std::ios_base::failure&) {
        return false;
    } catch (const ErrBase&) {
        return false;
    }
    clearAll();
    outIndex = image.outIndex;
    globalLabels = std::move(image.labels);
    userFunctions = std::move(image.functions);
    return true;
}

} // namespace Vexmar

#pragma once
// The table of built-in functions and commands: one row per name and argument count.

#include <cstdint>
#include <iosfwd>
#include <string>

// Signature codes: bits 0-7 the argument count, bits 8-15 the class, bits 16-19 0xF for
// the classes that pass values, texts or the evaluator.
struct fn_list_item_t {
    using AnyFn = void (*)();

    const char* name;
    uint32_t code;
    AnyFn fn; // called with the signature that the code names
    // For a command that gives a changed copy of its first argument: the form that changes
    // the argument itself, void (DataObject&, const DataObject&...), or null.
    AnyFn inPlace = nullptr;

    unsigned argCount() const { return code & 0xFF; }
    // A number about one value, read without changing it (Size, Type).
    static constexpr uint32_t QUESTION = 0xF0601;
};

struct fn_list_t {
    const fn_list_item_t* items;
    unsigned count;
};

namespace Vexmar {

extern const fn_list_t fn_list;

// The row as name(arguments), e.g. Beep(x0, x1).
std::string fnListItemToString(const fn_list_item_t& item);

} // namespace Vexmar

std::ostream& operator<<(std::ostream& out, const fn_list_item_t& item);

namespace Vexmar {
class CRPNStackEval;
// Pops the row's arguments, calls it and pushes its result; false for a code that has no class.
bool invokeRow(CRPNStackEval& ev, const fn_list_item_t& row);
class DataObject;
// Runs the row's in-place form on its arguments, the first at args[0] and the others after it.
void invokeInPlace(const fn_list_item_t& row, DataObject* args);
} // namespace Vexmar

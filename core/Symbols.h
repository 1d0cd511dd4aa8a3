#pragma once
// Names resolved once: every label name of the compiled code is a Symbol, interned per
// evaluator, that knows where the name is bound now.

#include "DataObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Vexmar {

struct LocalSlot;

struct Symbol {
    std::string name;
    // The local label of this name in the innermost scope that holds one, or null: the
    // label a lookup finds. Scopes nest: the labels of this name that it hides are linked
    // from it, innermost first.
    LocalSlot* local = nullptr;
    // The label of the global scope, cached for one generation of the evaluator's global
    // table (null when the table has no such label).
    DataObject* global = nullptr;
    uint64_t globalGen = 0;
};

// A label of a local scope (a call, a pure function, an iteration command).
struct LocalSlot {
    // Made in place in the slot vector: a call binds its arguments without a temporary.
    LocalSlot(Symbol* name, LocalSlot* hidden, DataObject&& value)
        : name(name), hidden(hidden), value(static_cast<DataObject&&>(value))
    {
    }
    LocalSlot(Symbol* name, LocalSlot* hidden, double number) : name(name), hidden(hidden), value(DataObject::Number{number})
    {
    }
    Symbol* name;
    LocalSlot* hidden; // the label of this name that this one hides, or null
    DataObject value;
};

class SymbolTable {
public:
    Symbol& intern(std::string_view name);
    // "#", "#1", "#2", ...: the labels of pure functions and iteration commands.
    Symbol& hash(int32_t k);

private:
    std::unordered_map<std::string_view, std::unique_ptr<Symbol>> table;
    std::vector<Symbol*> hashes;
};

} // namespace Vexmar

/*
 * Interns each name once into a heap Symbol the table owns; hash labels 0 to 63 are also cached in
 * a vector that bypasses the map.
 */
#include "Symbols.h"

namespace Vexmar {

namespace {

// "#" for 0, else "#" and the number.
std::string hashName(int32_t k)
{
    std::string name(1, '#');
    if (k != 0)
        name.append(std::to_string(k));
    return name;
}

constexpr int32_t HASHES_AT_HAND = 64;

} // namespace

Symbol& SymbolTable::intern(std::string_view name)
{
    const auto found = table.find(name);
    if (found != table.end())
        return *found->second;
    auto symbol = std::make_unique<Symbol>();
    symbol->name = name;
    Symbol& s = *symbol;
    // The key views the Symbol's own name, not the caller's, so it outlives the argument.
    table.emplace(std::string_view(s.name), std::move(symbol));
    return s;
}

Symbol& SymbolTable::hash(int32_t k)
{
    if (k < 0 || k >= HASHES_AT_HAND)
        return intern(hashName(k));
    while (hashes.size() <= static_cast<size_t>(k))
        hashes.push_back(&intern(hashName(static_cast<int32_t>(hashes.size()))));
    return *hashes[static_cast<size_t>(k)];
}

} // namespace Vexmar

/*
 * Tab completion over the evaluator's names: wordStart finds the word before the cursor,
 * namesStartingWith gathers matching built-ins, user functions and labels, commonPrefix gives how
 * far they all agree, and inColumns lists them.
 */
#include "Completion.h"

#include "RPNStackEval.h"
#include "fnlist.h"

#include <algorithm>
#include <set>

namespace lineedit {

size_t wordStart(std::string_view text, size_t end)
{
    // '#' and '_' are not breaks; for "x = fo" and end 6 the blank at 3 is the last break, so the
    // word starts at 4.
    constexpr std::string_view BREAKS = " \t\n\"'`!$%&()*+,-./:;<=>?@[\\]^{|}~";
    const size_t last = text.substr(0, end).find_last_of(BREAKS);
    return last == std::string_view::npos ? 0 : last + 1;
}

std::vector<std::string> namesStartingWith(const Vexmar::CRPNStackEval& evaluator, std::string_view start)
{
    // The set sorts the names and keeps a name that is offered twice only once.
    std::set<std::string> names;
    const auto take = [&](std::string name) {
        if (name.compare(0, start.size(), start) == 0)
            names.insert(std::move(name));
    };
    for (unsigned i = 0; i < Vexmar::fn_list.count; ++i)
        take(std::string(Vexmar::fn_list.items[i].name) + '(');
    for (const auto& [key, function] : evaluator.userFunctions)
        take(key.substr(0, key.find('@')) + '(');
    for (const auto& [name, value] : evaluator.globalLabels)
        take(name);
    return {names.begin(), names.end()};
}

std::string commonPrefix(const std::vector<std::string>& names)
{
    if (names.empty())
        return {};
    std::string_view prefix = names.front();
    // Each name cuts the prefix where it first differs: {"sin(", "size("} gives "si".
    for (const std::string& name : names)
        prefix = prefix.substr(0, size_t(std::mismatch(prefix.begin(), prefix.end(), name.begin(), name.end()).first -
                                          prefix.begin()));
    return std::string(prefix);
}

std::string inColumns(const std::vector<std::string>& names, int width)
{
    size_t longest = 0;
    for (const std::string& name : names)
        longest = std::max(longest, name.size());
    const size_t columnWidth = longest + 2;
    // The + 2 lets the last column go without its gap: width 20 and longest 8 give (20 + 2) / 10 =
    // 2 columns.
    const size_t columns = std::max<size_t>(1, (size_t(std::max(width, 1)) + 2) / columnWidth);
    const size_t rows = (names.size() + columns - 1) / columns;
    std::string out;
    for (size_t row = 0; row < rows; ++row) {
        for (size_t at = row; at < names.size(); at += rows) {
            out += names[at];
            if (at + rows < names.size())
                out.append(columnWidth - names[at].size(), ' ');
        }
        out += "\r\n";
    }
    return out;
}

} // namespace lineedit

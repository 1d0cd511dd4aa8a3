#pragma once
// Tab completion: the names that go on from the word before the cursor.

#include <string>
#include <string_view>
#include <vector>

namespace Vexmar {
class CRPNStackEval;
}

namespace lineedit {

// Where the word that ends at `end` starts: names are letters, digits, "_" and a leading "#".
size_t wordStart(std::string_view text, size_t end);

// The built-ins of the one table and the user functions, each with its "(", and the labels
// that start with `start`, sorted and each once.
std::vector<std::string> namesStartingWith(const Vexmar::CRPNStackEval& evaluator, std::string_view start);

std::string commonPrefix(const std::vector<std::string>& names);

// The names in columns, down and then across as ls lists them, each row ending in CR LF.
std::string inColumns(const std::vector<std::string>& names, int width);

} // namespace lineedit

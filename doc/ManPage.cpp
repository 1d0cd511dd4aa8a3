// The manual page vxc(1): written by hand in vxc.1.in, with its modes and exit codes taken from
// the tables of the help page's console section, so that the two cannot tell different things,
// and its examples replayed with the console program like the help page's transcripts.

#include "helpgen.h"

#include <algorithm>
#include <cstring>

namespace {

// Text for roff: a backslash is printed with \e, and a line must not begin with a control
// character.
std::string roffText(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\\' ? std::string("\\e") : std::string(1, c);
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// A table cell of the help page in roff: code in bold, with its minus signs as such, emphasis
// in italics.
std::string roffFromHtml(const std::string& html)
{
    struct Entity {
        const char* name;
        char c;
    };
    static const Entity entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&amp;", '&'}};
    std::string out;
    bool inCode = false;
    for (size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            const size_t end = html.find('>', i);
            const std::string tag = html.substr(i, end - i + 1);
            if (tag == "<code>" || tag == "<em>")
                out += tag == "<code>" ? "\\fB" : "\\fI";
            else if (tag == "</code>" || tag == "</em>")
                out += "\\fR";
            if (tag == "<code>" || tag == "</code>")
                inCode = tag == "<code>";
            i = end + 1;
            continue;
        }
        char c = html[i++];
        if (c == '&')
            for (const Entity& e : entities)
                if (html.compare(i - 1, std::strlen(e.name), e.name) == 0) {
                    c = e.c;
                    i += std::strlen(e.name) - 1;
                    break;
                }
        out += c == '\\' ? "\\e" : inCode && c == '-' ? "\\-" : std::string(1, c);
    }
    return out;
}

std::vector<std::string> cells(const std::string& row)
{
    std::vector<std::string> found;
    for (size_t at = row.find("<td>"); at != std::string::npos; at = row.find("<td>", at)) {
        const size_t end = row.find("</td>", at);
        found.push_back(row.substr(at + 4, end - at - 4));
        at = end;
    }
    return found;
}

// The rows of the console section's table whose first heading is `heading`.
std::vector<std::vector<std::string>> consoleTable(const std::vector<std::string>& page, const std::string& heading,
                                                   size_t columns)
{
    auto n = std::find_if(page.begin(), page.end(),
                          [](const std::string& line) { return line.rfind("<h2 id=\"console\">", 0) == 0; });
    const auto end = std::find_if(n == page.end() ? n : n + 1, page.end(),
                                  [](const std::string& line) { return line.rfind("<h2", 0) == 0; });
    const std::string head = "<tr><th>" + heading + "</th>";
    n = std::find_if(n, end, [&](const std::string& line) { return line.rfind(head, 0) == 0; });
    if (n == end)
        throw Failure("the help page's console section has no table headed " + heading);
    std::vector<std::vector<std::string>> rows;
    while (++n != end && *n != "</table>") {
        rows.push_back(cells(*n));
        if (rows.back().size() != columns)
            throw Failure("a row of the console's table headed " + heading + " has not " + std::to_string(columns) +
                          " cells: " + *n);
    }
    return rows;
}

std::string modes(const std::vector<std::string>& page)
{
    std::string roff;
    for (const auto& row : consoleTable(page, "Command line", 2))
        roff += ".TP\n" + roffFromHtml(row[0]) + "\n" + roffFromHtml(row[1]) + "\n";
    return roff;
}

// One paragraph per status, headed by it.
std::string exitStatus(const std::vector<std::string>& page)
{
    std::string roff;
    for (const auto& row : consoleTable(page, "Exit status", 2))
        roff += ".TP\n\\fB" + roffFromHtml(row[0]) + "\\fR\n" + roffFromHtml(row[1]) + "\n";
    return roff;
}

} // namespace

std::string manPage(const std::vector<std::string>& lines, const std::string& path,
                    const std::vector<std::string>& helpPage)
{
    std::string roff;
    for (size_t n = 0; n < lines.size(); ++n) {
        if (lines[n] == "@MODES@") {
            roff += modes(helpPage);
        } else if (lines[n] == "@EXIT_STATUS@") {
            roff += exitStatus(helpPage);
        } else if (lines[n] == ".EX") {
            const std::string where = path + ":" + std::to_string(n + 1);
            std::vector<std::string> block;
            while (++n < lines.size() && lines[n] != ".EE")
                block.push_back(lines[n]);
            if (n == lines.size())
                throw Failure(where + ": example without its .EE");
            runConsoleTranscript(block, where);
            roff += ".EX\n";
            for (const std::string& line : block)
                roff += roffText(line) + "\n";
            roff += ".EE\n";
        } else {
            roff += lines[n] + "\n";
        }
    }
    return roff;
}

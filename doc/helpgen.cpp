// Builds the help page from its hand-written text. Every example is run through the engine and
// shown with what the program answers, every console transcript is replayed with the real
// console program, and the built-ins are listed from the one table of built-ins, so the page
// cannot drift from the program: a described built-in that the table lacks, a row without a
// description, an example that fails unexpectedly or answers otherwise than the page says, or a
// transcript that the console does not reproduce stops the build.
//
// Usage: vexmar_helpgen <page template> <built-in descriptions> <output page> <console program>
//        [<manual page template> <output manual page>]
// With the manual page's files it writes the console's manual page as well. It runs in a scratch directory, where the examples of the file commands write their files.
// Example lines stand in <pre class="vx"> blocks of the template and indented under each
// built-in (helpgen.h tells their marks); transcripts stand in <pre class="sh"> blocks, and the
// files they use in <pre class="file"> blocks.

#include "helpgen.h"

#include "fnlist.h"
#include "version.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Vexmar;

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {

std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw Failure("cannot read " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// `text` becomes code; everything else is escaped.
std::string withCode(const std::string& text)
{
    std::string out;
    bool inCode = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t tick = text.find('`', i);
        out += escaped(text.substr(i, tick - i));
        if (tick == std::string::npos)
            break;
        out += inCode ? "</code>" : "<code>";
        inCode = !inCode;
        i = tick;
    }
    return out;
}

// The descriptions: "## heading" lines, "Name/count description" lines, each followed by its
// example lines indented by four blanks; "#" starts a comment.
std::string builtInSections(const std::string& path)
{
    std::map<std::string, const fn_list_item_t*> rows;
    for (unsigned i = 0; i < fn_list.count; ++i)
        rows[std::string(fn_list.items[i].name) + "/" + std::to_string(fn_list.items[i].argCount())] = &fn_list.items[i];

    std::string html;
    const std::vector<std::string> lines = readLines(path);
    bool inTable = false;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const std::string where = path + ":" + std::to_string(n + 1);
        if (line.empty() || (line[0] == '#' && line.rfind("## ", 0) != 0))
            continue;
        if (line.rfind("## ", 0) == 0) {
            if (inTable)
                html += "</table>\n";
            html += "<h3>" + escaped(line.substr(3)) + "</h3>\n<table class=\"builtins\">\n";
            inTable = true;
            continue;
        }
        if (!inTable || line[0] == ' ')
            throw Failure(where + ": a built-in needs a heading before it and stands at the line start");
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const auto row = rows.find(key);
        if (row == rows.end())
            throw Failure(where + ": " + key + " is not in the table of built-ins, or is described twice");
        std::vector<std::string> examples;
        while (n + 1 < lines.size() && lines[n + 1].rfind("    ", 0) == 0)
            examples.push_back(lines[++n].substr(4));
        html += "<tr><td><code>" + escaped(fnListItemToString(*row->second)) + "</code></td><td>" +
                withCode(space == std::string::npos ? "" : line.substr(space + 1)) + "</td><td>" +
                runExamples(examples, where) + "</td></tr>\n";
        rows.erase(row);
    }
    if (inTable)
        html += "</table>\n";
    if (!rows.empty())
        throw Failure(path + ": no description for " + rows.begin()->first);
    return html;
}

using BlockRun = std::string (*)(const std::vector<std::string>&, const std::string&);

BlockRun blockRun(const std::string& line)
{
    if (line == examplesOpen)
        return runExamples;
    if (line == transcriptOpen)
        return runConsoleTranscript;
    if (line == fileOpen)
        return writeFileBlock;
    return nullptr;
}

// Replaces every example block, transcript and file of the page by its run, in the page's order.
std::string runPageExamples(const std::vector<std::string>& lines, const std::string& path)
{
    std::string page;
    for (size_t n = 0; n < lines.size(); ++n) {
        const BlockRun run = blockRun(lines[n]);
        if (!run) {
            page += lines[n] + "\n";
            continue;
        }
        const std::string where = path + ":" + std::to_string(n + 1);
        std::vector<std::string> block;
        while (++n < lines.size() && lines[n] != blockClose)
            block.push_back(lines[n]);
        if (n == lines.size())
            throw Failure(where + ": example block without its end");
        page += run(block, where) + "\n";
    }
    return page;
}

// The console program comes first on PATH for the transcripts. The number format's exponent
// width follows the environment; the page shows the standard one.
void setEnvironment(const std::string& console)
{
    const std::string dir = std::filesystem::absolute(console).parent_path().string();
    const char* path = std::getenv("PATH");
    setenv("PATH", (dir + (path ? std::string(":") + path : "")).c_str(), 1);
    unsetenv("PRINTF_EXPONENT_DIGITS");
}

void replaceAll(std::string& text, const std::string& placeholder, const std::string& by)
{
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + by.size()))
        text.replace(at, placeholder.size(), by);
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush())
        throw Failure("cannot write " + path);
}

} // namespace

std::string writeFileBlock(const std::vector<std::string>& lines, const std::string& where)
{
    if (lines.empty() || lines[0].empty() || lines[0].find('/') != std::string::npos)
        throw Failure(where + ": a file block starts with the name of the file it writes, without a directory");
    std::ofstream file(lines[0], std::ios::binary | std::ios::trunc);
    std::string html = std::string(fileOpen) + "<span class=\"name\">" + escaped(lines[0]) + "</span>\n";
    for (size_t n = 1; n < lines.size(); ++n) {
        file << lines[n] << '\n';
        html += escaped(lines[n]) + "\n";
    }
    if (!file.flush())
        throw Failure(where + ": cannot write " + lines[0]);
    return html + blockClose;
}

int main(int argc, char* argv[])
{
    if (argc != 5 && argc != 7) {
        std::cerr << "usage: vexmar_helpgen <page template> <built-in descriptions> <output page> <console program>"
                     " [<manual page template> <output manual page>]\n";
        return 2;
    }
    try {
        setEnvironment(argv[4]);
        const std::string version = std::string(version::title_str) + " " + version::version_str;
        const std::vector<std::string> pageTemplate = readLines(argv[1]);
        std::string page = runPageExamples(pageTemplate, argv[1]);
        replaceAll(page, "@VERSION@", escaped(version));
        replaceAll(page, "@BUILTINS@", builtInSections(argv[2]));
        write(argv[3], page);
        if (argc == 7) {
            std::string man = manPage(readLines(argv[5]), argv[5], pageTemplate);
            replaceAll(man, "@VERSION@", version);
            write(argv[6], man);
        }
    } catch (const Failure& e) {
        std::cerr << "vexmar_helpgen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

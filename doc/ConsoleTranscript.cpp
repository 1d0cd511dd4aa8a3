// Transcripts of the console program, replayed: each command runs in a shell in the scratch
// directory, with the console program first on PATH and standard error into the same pipe as
// standard output, as a terminal shows both. The lines typed at its prompts are its standard
// input; the terminal view is built anew from what it wrote, each typed line put after its
// prompt, and must equal the transcript (blanks at line ends aside).

#include "helpgen.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

constexpr char commandMark[] = "$ ";
constexpr char prompt[] = "> "; // the console's own
constexpr char typedFile[] = "typed-input";

bool isPromptLine(const std::string& line)
{
    return line == ">" || line.rfind(prompt, 0) == 0;
}

std::string typedText(const std::string& promptLine)
{
    return promptLine.size() > 2 ? promptLine.substr(2) : "";
}

std::string trimmedEnd(const std::string& line)
{
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

std::string output(const std::string& command, const std::vector<std::string>& typed)
{
    if (!typed.empty()) {
        std::ofstream file(typedFile, std::ios::binary | std::ios::trunc);
        for (const std::string& line : typed)
            file << line << '\n';
    }
    const std::string shell = "(" + command + ") <" + (typed.empty() ? "/dev/null" : typedFile) + " 2>&1";
    FILE* pipe = popen(shell.c_str(), "r");
    if (!pipe)
        throw Failure("cannot start a shell for: " + command);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    pclose(pipe);
    std::remove(typedFile);
    return text;
}

// What the terminal shows: the output, with each typed line echoed after the prompt that read
// it, split into lines. The prompts are found as the first "> " after the previous one.
std::vector<std::string> terminalView(const std::string& written, const std::vector<std::string>& typed,
                                      const std::string& where)
{
    std::string view;
    size_t at = 0;
    for (const std::string& line : typed) {
        const size_t shown = written.find(prompt, at);
        if (shown == std::string::npos)
            throw Failure(where + ": the program reads fewer lines than are typed; it writes:\n" + written);
        const size_t after = shown + sizeof prompt - 1;
        view += written.substr(at, after - at) + line + "\n";
        at = after;
    }
    view += written.substr(at);
    std::vector<std::string> lines;
    for (size_t start = 0; start < view.size();) {
        const size_t end = std::min(view.find('\n', start), view.size());
        lines.push_back(trimmedEnd(view.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

std::string runConsoleTranscript(const std::vector<std::string>& lines, const std::string& where)
{
    std::string html;
    for (size_t n = 0; n < lines.size();) {
        if (lines[n].rfind(commandMark, 0) != 0)
            throw Failure(where + ": a transcript starts with a command after \"" + commandMark + "\"");
        const std::string command = lines[n].substr(sizeof commandMark - 1);
        html += "<span class=\"in\">" + escaped(lines[n]) + "</span>\n";
        std::vector<std::string> expected;
        std::vector<std::string> typed;
        for (++n; n < lines.size() && lines[n].rfind(commandMark, 0) != 0; ++n) {
            expected.push_back(trimmedEnd(lines[n]));
            if (isPromptLine(lines[n])) {
                typed.push_back(typedText(lines[n]));
                html += escaped(prompt) + "<span class=\"in\">" + escaped(typed.back()) + "</span>\n";
            } else {
                html += escaped(lines[n]) + "\n";
            }
        }
        const std::vector<std::string> shown = terminalView(output(command, typed), typed, where);
        if (shown != expected)
            throw Failure(where + ": " + command + ": the terminal shows\n" + joined(shown) + "and not\n" +
                          joined(expected));
    }
    return transcriptOpen + html + blockClose;
}

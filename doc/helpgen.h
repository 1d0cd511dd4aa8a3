#pragma once
// The help page generator's parts: examples run through the engine, and transcripts of the
// console program replayed in a shell. Each returns its block as HTML, or throws Failure when
// the program answers otherwise than the page says.

#include <stdexcept>
#include <string>
#include <vector>

// The page's example blocks: the opening line of each kind and the closing line of both.
inline constexpr char examplesOpen[] = "<pre class=\"vx\">";
inline constexpr char transcriptOpen[] = "<pre class=\"sh\">";
inline constexpr char fileOpen[] = "<pre class=\"file\">";
inline constexpr char blockClose[] = "</pre>";

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string escaped(const std::string& text);

// Example lines: inputs run one after another on one evaluator. An input must not fail, unless
// it is written after "fails: ", and then it must. One written after "shown: " is not run: it
// would start programs, sound, or give another answer in every run. A line "gives: text" after
// a run input is the answer it must give: the value as a result line shows it after "= ", a
// message, or an error message. (A single ":" is no part of the language, so these marks never
// begin an input.) An input that fails with an exception the programs show only by their
// catch-all text must say that text in its "gives: " line. The recursion limit belongs to the
// process: a block leaves it as it found it.
std::string runExamples(const std::vector<std::string>& lines, const std::string& where);

// A terminal transcript: "$ " lines are shell commands, each followed by what the terminal shows.
// In that, a line that begins with the console's prompt holds what was typed there.
std::string runConsoleTranscript(const std::vector<std::string>& lines, const std::string& where);

// A file: its first line names a file of the scratch directory, the others are its text. The
// file is written there, for the blocks after it, and shown under its name.
std::string writeFileBlock(const std::vector<std::string>& lines, const std::string& where);

// The manual page from its template: "@MODES@" and "@EXIT_STATUS@" lines become the rows of the
// help page's console tables, and each .EX block is a transcript, replayed like the page's.
std::string manPage(const std::vector<std::string>& lines, const std::string& path,
                    const std::vector<std::string>& helpPage);

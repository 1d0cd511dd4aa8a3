// Deep recursion by every route the language offers, in the real console program started
// with a small, a medium, the usual and an unlimited stack: each input gives its value or
// "RECURSION LIMIT REACHED", and the session goes on.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED true
#elif defined(__has_feature)
#define SANITIZED __has_feature(address_sanitizer)
#else
#define SANITIZED false
#endif

namespace {

namespace fs = std::filesystem;

struct Outcome {
    std::string out;
    std::string err;
    int code = -1;
};

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the console interactively in dir with the given stack limit, input on standard input.
// A runaway recursion is cut short by a cap on processor time and, without the sanitizer
// (which reserves more address space than any such cap allows), on memory.
Outcome runWithStack(const fs::path& dir, rlim_t stack, const std::string& input)
{
    std::ofstream(dir / "stdin", std::ios::binary) << input;
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{stack, stack}, memory{rlim_t(4) << 30, rlim_t(4) << 30}, seconds{120, 120};
        const int in = open((dir / "stdin").c_str(), O_RDONLY);
        const int out = open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (setrlimit(RLIMIT_STACK, &limit) != 0 || (!SANITIZED && setrlimit(RLIMIT_AS, &memory) != 0) ||
            setrlimit(RLIMIT_CPU, &seconds) != 0 || chdir(dir.c_str()) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0)
            _exit(127);
        execl(VXC_PATH, VXC_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {contents(dir / "stdout"), contents(dir / "stderr"),
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Applies a pure function of 330 nested "if"s, made anew, first at the given depth.
std::string nestedFirstAppliedAt(int depth)
{
    return "p = 'if(#1 > 0; p@(#1 - 1); q@())'; q = '" + repeat("if(1; ", 330) + "1" + repeat(")", 330) + "'; p@(" +
           std::to_string(depth) + ")";
}

struct Route {
    const char* name;
    std::string input; // lines that give 1 or the recursion error
    bool endless;
};

std::vector<Route> routes()
{
    std::string nested;
    for (int depth = 0; depth < 10000; depth += depth < 1000 ? 10 : 500)
        nested += nestedFirstAppliedAt(depth) + "\n";
    return {
        {"Load", "Load(\"self.vx\")\n", true},
        {"ReadData", "p = '(ReadData(\"data.txt\"), p@(#1 + 1))'; p@(0)\n", true},
        {"PureFunction", "p = 'p@(#1 + 1)'; p@(0)\n", true},
        {"Eval", "Eval(s = \"Eval(s)\")\n", true},
        {"NestedFirstAppliedDeep", nested, false},
    };
}

// The values shown, without the "outl[k] = " before them.
std::vector<std::string> results(const std::string& out)
{
    std::vector<std::string> values;
    for (const std::string& line : lines(out)) {
        const auto at = line.find("] = ");
        if (line.find("outl[") != std::string::npos && at != std::string::npos)
            values.push_back(line.substr(at + 4));
    }
    return values;
}

class TempDir {
public:
    fs::path path;
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "vxc-stack-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
        std::ofstream(path / "self.vx") << "Load(\"self.vx\")";
        std::ofstream(path / "data.txt") << "a line\n";
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

class StackLimits : public testing::TestWithParam<rlim_t> {};

TEST_P(StackLimits, DeepRecursionEndsWithTheRecursionError)
{
    const TempDir dir;
    for (const Route& r : routes()) {
        const Outcome got = runWithStack(dir.path, GetParam(), "SetRecursionLimit(1e9)\n" + r.input + "1 + 1\n");
        EXPECT_EQ(got.code, 0) << r.name << "\n" << got.err.substr(0, 2000);
        const std::vector<std::string> errors = lines(got.err);
        for (const std::string& e : errors)
            EXPECT_NE(e.find("error: 'RECURSION LIMIT REACHED' in function"), std::string::npos) << r.name << ": " << e;
        if (r.endless) {
            EXPECT_EQ(errors.size(), 1u) << r.name;
        }
        // The limit's old value, a 1 for every input without error, and the session goes on.
        std::vector<std::string> expected{"150"};
        expected.resize(lines(r.input).size() - errors.size() + 1, "1");
        expected.push_back("2");
        EXPECT_EQ(results(got.out), expected) << r.name;
    }
}

std::string stackName(const testing::TestParamInfo<rlim_t>& info)
{
    return info.param == RLIM_INFINITY ? "Unlimited" : std::to_string(info.param >> 10) + "K";
}

INSTANTIATE_TEST_SUITE_P(Console, StackLimits,
                         testing::Values(rlim_t(256) << 10, rlim_t(1) << 20, rlim_t(8) << 20, RLIM_INFINITY),
                         stackName);

} // namespace

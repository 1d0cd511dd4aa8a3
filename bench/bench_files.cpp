// A few bytes of a large file: a range or a line position costs what it reads, not the file.

#include "Script.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A 300 MB file, almost all of it a hole, removed when the benchmarks end.
class LargeFile {
public:
    LargeFile()
    {
        std::string pattern = (fs::temp_directory_path() / "vexmar-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        dir = pattern;
        std::ofstream(dir / "large.bin") << "ab\ncd";
        fs::resize_file(dir / "large.bin", 300 << 20);
    }
    ~LargeFile()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The statement that reads it, with the file's path as a string literal.
    std::string call(const std::string& command, const std::string& arguments) const
    {
        return command + "(\"" + (dir / "large.bin").string() + "\", " + arguments + ")";
    }

private:
    fs::path dir;
};

const LargeFile& largeFile()
{
    static const LargeFile file;
    return file;
}

void BM_ReadBinDataFourBytes(benchmark::State& state)
{
    vxbench::runScript(state, "0", largeFile().call("ReadBinData", "200e6, 200e6 + 4").c_str());
}
BENCHMARK(BM_ReadBinDataFourBytes)->Unit(benchmark::kMicrosecond);

void BM_LinePosNearTheStart(benchmark::State& state)
{
    vxbench::runScript(state, "0", largeFile().call("LinePos", "4").c_str());
}
BENCHMARK(BM_LinePosNearTheStart)->Unit(benchmark::kMicrosecond);

} // namespace

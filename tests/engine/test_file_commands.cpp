// ReadData, WriteData, ReadBinData, WriteBinData and LinePos on real files in a
// temporary directory, through the language.

#include "EvalHelper.h"
#include "commands.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileCommands : public ::testing::Test {
protected:
    fs::path dir;
    vxtest::Session s;

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vexmar-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // The path as a string literal of the language.
    static std::string literal(const std::string& p)
    {
        std::string text = "\"";
        for (char c : p) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        return text + "\"";
    }
    std::string file(const std::string& name) const { return literal(path(name)); }

    void put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string get(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

} // namespace

TEST_F(FileCommands, ReadDataSplitsLines)
{
    const struct {
        std::string bytes;
        std::string expected;
    } rows[] = {
        {"a\nb", "{\"a\", \"b\"}"},
        {"a\nb\n", "{\"a\", \"b\"}"},
        {"a\n\nb", "{\"a\", \"\", \"b\"}"},
        {"", "{}"},
        {"\n", "{\"\"}"},
        {"a\r\nb\r\n", "{\"a\", \"b\"}"},
        {"\r\n\r\n", "{\"\", \"\"}"},
        {"a\rb\n", "{\"a\rb\"}"},
        {"a\r\r\n", "{\"a\r\"}"},
        {"a\r", "{\"a\r\"}"},
        {"12\n", "{\"12\"}"},
        {std::string("x\0y\n\xff", 5), std::string("{\"x\0y\", \"\xff\"}", 12)},
    };
    for (const auto& r : rows) {
        put("lines.txt", r.bytes);
        EXPECT_EQ(s.run("ReadData(" + file("lines.txt") + ")"), r.expected) << r.bytes;
    }
}

TEST_F(FileCommands, WriteDataRoundTrip)
{
    EXPECT_EQ(s.run("WriteData(" + file("out.txt") + ", {1, \"a\", {2, 3}, \"\", 1/3})"), "0");
    EXPECT_EQ(get("out.txt"), "1\na\n{2, 3}\n\n0.333333333333\n");
    EXPECT_EQ(s.run("ReadData(" + file("out.txt") + ")"), "{\"1\", \"a\", \"{2, 3}\", \"\", \"0.333333333333\"}");

    // Lines read from CR LF text come back with LF ends.
    put("crlf.txt", "x\r\ny\r\n");
    EXPECT_EQ(s.run("WriteData(" + file("out.txt") + ", ReadData(" + file("crlf.txt") + "))"), "0");
    EXPECT_EQ(get("out.txt"), "x\ny\n");

    EXPECT_EQ(s.run("WriteData(" + file("out.txt") + ", {})"), "0");
    EXPECT_EQ(get("out.txt"), "") << "an existing file is emptied";
}

TEST_F(FileCommands, WriteBinDataBytes)
{
    const struct {
        const char* list;
        std::string bytes;
    } rows[] = {
        {"{0, 255, 256, -1, 3.9, -3.9, 300, 32768, 2**16 + 1}", std::string("\x00\xff\x00\xff\x03\xfd\x2c\x00\x00", 9)},
        // 16-bit step first: only values inside -32768..32767 keep their low byte.
        {"{32767, -32767, -32768, -32769, -129, 1e300, -1e300, sqrt(-1), 2**40 + 7}",
         std::string("\xff\x01\x00\x00\x7f\x00\x00\x00\x00", 9)},
        {"{}", ""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(s.run("WriteBinData(" + file("b.bin") + ", " + r.list + ")"), "0") << r.list;
        EXPECT_EQ(get("b.bin"), r.bytes) << r.list;
    }
}

TEST_F(FileCommands, ReadBinData)
{
    put("two.bin", std::string("\x00\xff", 2));
    EXPECT_EQ(s.run("ReadBinData(" + file("two.bin") + ")"), "{0, 255}");
    put("empty.bin", "");
    EXPECT_EQ(s.run("ReadBinData(" + file("empty.bin") + ")"), "{}");
    // Bytes pass unchanged, CR LF included.
    put("crlf.bin", "\r\n");
    EXPECT_EQ(s.run("ReadBinData(" + file("crlf.bin") + ")"), "{13, 10}");

    put("five.bin", "\x0a\x0b\x0c\x0d\x0e");
    const struct {
        const char* range;
        const char* expected;
    } rows[] = {
        {"1, 3", "{11, 12}"},
        {"3, 10", "{13, 14}"},
        {"7, 9", "{}"},
        {"5, 6", "{}"},
        {"2, 2", "{}"},
        {"0, -1", "{10, 11, 12, 13, 14}"},
        {"1.9, 3.5", "{11, 12}"},
        {"2**32 + 1, 2**32 + 2", "{11}"},
        {"sqrt(-1), 1", "{10}"},
        {"3, 2", "error: 'OUT OF RANGE' in function \"ReadBinData\" at pos 1"},
        {"-1, 5", "error: 'OUT OF RANGE' in function \"ReadBinData\" at pos 1"},
        {"\"a\", 1", "error: 'TYPE MISMATCH' in function \"ReadBinData\" at pos 1"},
        {"0, {}", "error: 'TYPE MISMATCH' in function \"ReadBinData\" at pos 1"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(s.run("ReadBinData(" + file("five.bin") + ", " + r.range + ")"), r.expected) << r.range;
}

TEST_F(FileCommands, ReadBinDataRangesAcrossReads)
{
    // Byte i holds i mod 251, so every position in the 200000 bytes has a known value.
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    put("pattern.bin", bytes);
    const struct {
        const char* range;
        const char* expected;
    } rows[] = {
        {"65530, 65540", "{19, 20, 21, 22, 23, 24, 25, 26, 27, 28}"},
        {"199998, 300000", "{202, 203}"},
        {"1000, 140000", "{139000, 247, 192}"},
        {"0, -1", "{200000, 0, 203}"},
        {"200000, -1", "{}"},
    };
    for (const auto& r : rows) {
        const std::string read = "ReadBinData(" + file("pattern.bin") + ", " + r.range + ")";
        const std::string shown = "r = " + read + "; if(Size(r) > 10; {Size(r), r[0], r[Size(r) - 1]}; r)";
        EXPECT_EQ(s.run(shown), r.expected) << r.range;
    }
}

TEST_F(FileCommands, LinePos)
{
    const struct {
        std::string bytes;
        const char* offset;
        const char* expected;
    } rows[] = {
        {"ab\ncd", "0", "{1, 0}"},
        {"ab\ncd", "1", "{1, 1}"},
        {"ab\ncd", "2", "{1, 2}"},
        {"ab\ncd", "3", "{2, 0}"},
        {"ab\ncd", "4", "{2, 1}"},
        {"ab\ncd", "5", "{2, 2}"},
        {"ab\ncd", "100", "{2, 2}"},
        {"ab\ncd", "-1", "{2, 2}"},
        {"ab\ncd", "2**32", "{1, 0}"},
        {"ab\ncd", "2**32 + 4", "{2, 1}"},
        {"ab\ncd", "1.9", "{1, 1}"},
        {"a\r\nb", "2", "{1, 2}"},
        {"a\r\nb", "3", "{2, 0}"},
        {"a\rb", "2", "{2, 0}"},
        {"a\r", "-1", "{2, 0}"},
        {"\r\r\n\n", "-1", "{4, 0}"},
        {"", "5", "{1, 0}"},
        // A CR and the byte after it on both sides of a 64 KiB read.
        {std::string(65535, 'x') + "\r\ny", "65535", "{1, 65535}"},
        {std::string(65535, 'x') + "\r\ny", "65536", "{1, 65536}"},
        {std::string(65535, 'x') + "\r\ny", "65537", "{2, 0}"},
        {std::string(65535, 'x') + "\r\ny", "-1", "{2, 1}"},
        {std::string(65535, 'x') + "\ry", "65536", "{2, 0}"},
        {std::string(65536, 'x') + "\r", "65536", "{1, 65536}"},
        {std::string(65536, 'x') + "\r", "65537", "{2, 0}"},
    };
    for (const auto& r : rows) {
        put("pos.txt", r.bytes);
        EXPECT_EQ(s.run("LinePos(" + file("pos.txt") + ", " + r.offset + ")"), r.expected)
            << r.bytes << " @ " << r.offset;
    }
}

TEST_F(FileCommands, PathsThatCannotBeOpened)
{
    fs::create_directory(dir / "sub");
    // A missing file, a directory, and a file below a directory that does not exist.
    for (const char* name : {"missing.txt", "sub", "nodir/x.txt"}) {
        const std::string f = file(name);
        EXPECT_EQ(s.run("ReadData(" + f + ")"), "{}") << name;
        EXPECT_EQ(s.run("ReadBinData(" + f + ")"), "{}") << name;
        EXPECT_EQ(s.run("ReadBinData(" + f + ", 0, 5)"), "{}") << name;
        EXPECT_EQ(s.run("LinePos(" + f + ", 0)"), "{-1, -1}") << name;
    }
    EXPECT_FALSE(fs::exists(dir / "missing.txt")) << "the readers create nothing";
    EXPECT_EQ(s.run("ReadData(\"\")"), "{}");

    for (const char* name : {"sub", "nodir/x.txt"}) {
        const std::string f = file(name);
        EXPECT_EQ(s.run("WriteData(" + f + ", {1})"), "1") << name;
        EXPECT_EQ(s.run("WriteBinData(" + f + ", {1})"), "1") << name;
    }
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_EQ(s.run("WriteData(\"\", {})"), "1");
}

TEST_F(FileCommands, WriteIntoReadOnlyDirectoryReturnsOne)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    fs::create_directory(dir / "ro");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(s.run("WriteData(" + file("ro/x.txt") + ", {1})"), "1");
    EXPECT_EQ(s.run("WriteBinData(" + file("ro/x.bin") + ", {1})"), "1");
    fs::permissions(dir / "ro", fs::perms::owner_all);
}

TEST_F(FileCommands, FailedWriteReturnsOne)
{
    // Writes beyond the file size limit fail after the file was opened.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string data = s.run("WriteData(" + file("big.txt") + ", Table(100, '#'))");
    const std::string bytes = s.run("WriteBinData(" + file("big.bin") + ", Table(100, '#'))");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(data, "1");
    EXPECT_EQ(bytes, "1");
}

TEST_F(FileCommands, FailedWriteBinDataLeavesTheFileAlone)
{
    put("keep.bin", "old");
    EXPECT_EQ(s.run("WriteBinData(" + file("keep.bin") + ", {1, \"a\", 2})"),
              "error: 'TYPE MISMATCH' in function \"WriteBinData\" at pos 1");
    EXPECT_EQ(get("keep.bin"), "old");
    EXPECT_EQ(s.run("WriteBinData(" + file("new.bin") + ", {1, {}})"),
              "error: 'TYPE MISMATCH' in function \"WriteBinData\" at pos 1");
    EXPECT_FALSE(fs::exists(dir / "new.bin"));
}

TEST_F(FileCommands, ArgumentErrorsLeaveFilesAlone)
{
    put("keep.txt", "old\n");
    const std::string f = file("keep.txt");
    const struct {
        std::string input;
        const char* expected;
    } rows[] = {
        {"ReadData(5)", "error: 'TYPE MISMATCH arg1' in function \"ReadData\" at pos 1"},
        {"ReadData({})", "error: 'TYPE MISMATCH arg1' in function \"ReadData\" at pos 1"},
        {"WriteData(5, {})", "error: 'TYPE MISMATCH arg1' in function \"WriteData\" at pos 1"},
        {"WriteData(" + f + ", 5)", "error: 'TYPE MISMATCH arg2' in function \"WriteData\" at pos 1"},
        {"WriteData(" + f + ", \"text\")", "error: 'TYPE MISMATCH arg2' in function \"WriteData\" at pos 1"},
        {"ReadBinData(5)", "error: 'TYPE MISMATCH arg1' in function \"ReadBinData\" at pos 1"},
        {"ReadBinData(5, \"a\", 1)", "error: 'TYPE MISMATCH arg1' in function \"ReadBinData\" at pos 1"},
        {"WriteBinData(5, {})", "error: 'TYPE MISMATCH arg1' in function \"WriteBinData\" at pos 1"},
        {"WriteBinData(" + f + ", 5)", "error: 'TYPE MISMATCH arg2' in function \"WriteBinData\" at pos 1"},
        {"LinePos(5, 1)", "error: 'TYPE MISMATCH' in function \"LinePos\" at pos 1"},
        {"LinePos(" + f + ", \"a\")", "error: 'TYPE MISMATCH' in function \"LinePos\" at pos 1"},
        {"x = 1 + ReadData(5)", "error: 'TYPE MISMATCH arg1' in function \"ReadData\" at pos 9"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(s.run(r.input), r.expected) << r.input;
    EXPECT_EQ(get("keep.txt"), "old\n");
}

TEST(FileCommandOrder, LinePosConvertsTheOffsetFirst)
{
    using Vexmar::DataObject;
    const DataObject five = DataObject::makeNumber(5);
    const DataObject text("a", DataObject::STRING);
    const struct {
        const DataObject& file;
        const DataObject& offset;
        const char* operation;
    } rows[] = {
        {five, text, "double"},
        {five, five, "LinePos"},
    };
    for (const auto& r : rows) {
        try {
            Vexmar::cmd::LinePos(r.file, r.offset);
            ADD_FAILURE() << "no error for " << r.operation;
        } catch (const Vexmar::ErrMathInternal& e) {
            EXPECT_EQ(e.operation, r.operation);
            EXPECT_EQ(e.message, "TYPE MISMATCH");
        }
    }
}

TEST_F(FileCommands, FileNameEndsAtNul)
{
    const std::string name = std::string("WriteData(") + literal(path("cut") + std::string("\0.txt", 5)) + ", {7})";
    EXPECT_EQ(s.run(name), "0");
    EXPECT_EQ(get("cut"), "7\n");
    EXPECT_EQ(s.run(std::string("ReadData(") + literal(path("cut") + std::string("\0x", 2)) + ")"), "{\"7\"}");
}

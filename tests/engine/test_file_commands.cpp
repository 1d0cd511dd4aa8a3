// ReadData, WriteData, ReadBinData, WriteBinData and LinePos on real files in a
// temporary directory, through the language.

#include "EvalHelper.h"
#include "SmallDisk.h"
#include "StreamEnds.h"
#include "commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Writes beyond a few bytes of any file fail (EFBIG) while it lives. SIGXFSZ keeps the
// disposition it has: the engine is what must keep the signal from ending the process.
class FileSizeLimit {
public:
    // Reads the current limits into saved, then lowers only the soft limit (rlim_cur) and keeps
    // the hard one. Lowering the soft limit below the hard one needs no privilege. active ends
    // true only if both getrlimit and setrlimit succeed. For example, with bytes 4, any write that
    // would go past offset 4 of a file fails with EFBIG.
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct rlimit small;
        active = getrlimit(RLIMIT_FSIZE, &saved) == 0;
        small = saved;
        small.rlim_cur = bytes;
        active = active && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    // Restores the limits read at construction, so the small limit lasts exactly as long as the
    // object. In failPastFileSizeLimit that is the lambda's scope, inside the child process.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
    // Copying is deleted so that only one object restores the saved limits.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Callers must check this before relying on the limit. The lambdas return "no limit" when it
    // is false, and that string makes the child exit with 1.
    bool active = false;

private:
    // The limits in force before construction, zero-initialised until getrlimit fills them.
    struct rlimit saved {};
};

// Each test gets a new temporary directory and a fresh Session s. The helpers turn file names
// under that directory into string literals of the language, and read or write raw bytes there
// directly.
class FileCommands : public ::testing::Test {
protected:
    fs::path dir;
    vxtest::Session s;

    // mkdtemp fills in the XXXXXX inside pattern's buffer and creates the directory. If it fails,
    // the ASSERT ends SetUp, and dir is never set.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vexmar-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    // Owner permissions are added back first because WriteIntoReadOnlyDirectoryReturnsOne takes
    // write permission away, and without it remove_all could not delete entries. The error_code
    // overloads keep teardown from throwing.
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    // name may hold subdirectories, as in "ro/x.txt" or "nodir/x.txt".
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // The path as a string literal of the language.
    static std::string literal(const std::string& p)
    {
        // Only a quote and a backslash get a backslash in front. For example, a\b"c becomes
        // "a\\b\"c". Every other byte, NUL included, is copied as it is, which FileNameEndsAtNul
        // relies on.
        std::string text = "\"";
        for (char c : p) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        return text + "\"";
    }
    std::string file(const std::string& name) const { return literal(path(name)); }

    // In a child where signal has its default disposition, which ends the process: writes
    // returns what the writes it makes give, and the child goes on with the signal neither
    // blocked nor pending.
    void failInChild(int signal, const std::function<std::string()>& writes)
    {
        // EXPECT_EXIT runs the block in a child process. Only an exit code of 0 passes, so if the
        // signal kills the child, the test fails. After the writes, the child evaluates 1 + 1 to
        // show the session still works. It then appends ", blocked" or ", pending" if the signal
        // is masked or waiting. Exit 0 needs exactly "{1, 1} not saved then 2": both language
        // writes returned 1, serialize returned false, and evaluation went on. The text goes to
        // stderr so that a mismatch is shown.
        EXPECT_EXIT(
            {
                std::signal(signal, SIG_DFL);
                std::string results = writes() + " then " + s.run("1 + 1");
                sigset_t blocked;
                sigset_t pending;
                pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
                if (sigismember(&blocked, signal))
                    results += ", blocked";
                if (sigpending(&pending) == 0 && sigismember(&pending, signal))
                    results += ", pending";
                std::fputs(results.c_str(), stderr);
                std::exit(results == "{1, 1} not saved then 2" ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }

    // WriteData and WriteBinData of big and the state save, each to its name.
    std::string writeBig(const std::string& text, const std::string& binary, const std::string& state)
    {
        // Both writes run in one list, so their results read as "{a, b}". The result of serialize
        // is appended as a word. If all three fail, the string is "{1, 1} not saved".
        return s.run("{WriteData(" + literal(text) + ", big), WriteBinData(" + literal(binary) + ", big)}") +
               (s.ev.serialize(state) ? " saved" : " not saved");
    }

    // Past a file size limit of bytes the three writes of big fail.
    void failPastFileSizeLimit(rlim_t bytes, const char* text, const char* binary, const char* state)
    {
        // The limit is set inside the lambda, in the child only, so the parent process keeps its
        // own limit. The limit is lifted when the lambda returns, before failInChild runs 1 + 1.
        failInChild(SIGXFSZ, [&] {
            const FileSizeLimit limit(bytes);
            return limit.active ? writeBig(path(text), path(binary), path(state)) : std::string("no limit");
        });
    }

    // The file is truncated and written in binary mode, so the bytes land exactly as given, NUL
    // and CR included.
    void put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
    std::string get(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

} // namespace

TEST_F(FileCommands, ReadDataSplitsLines)
{
    // Each row pairs raw file bytes with the list ReadData should show. LF ends a line, and a
    // final LF adds no empty line. CR is dropped only directly before an LF, so a lone or doubled
    // CR stays in the line. An empty file gives {} while "\n" gives one empty line. Digits stay
    // strings, and NUL and 0xff bytes pass through.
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
    // The same file is rewritten for each row. Printing r.bytes names the failing input.
    for (const auto& r : rows) {
        put("lines.txt", r.bytes);
        EXPECT_EQ(s.run("ReadData(" + file("lines.txt") + ")"), r.expected) << r.bytes;
    }
}

TEST_F(FileCommands, WriteDataRoundTrip)
{
    // Each element becomes one line: numbers are formatted, strings are written raw, and a nested
    // list is written as its shown text. The empty string becomes an empty line, and 1/3 is
    // written with 12 digits. Success returns 0, and reading the file back gives every line as a
    // string.
    EXPECT_EQ(s.run("WriteData(" + file("out.txt") + ", {1, \"a\", {2, 3}, \"\", 1/3})"), "0");
    EXPECT_EQ(get("out.txt"), "1\na\n{2, 3}\n\n0.333333333333\n");
    EXPECT_EQ(s.run("ReadData(" + file("out.txt") + ")"), "{\"1\", \"a\", \"{2, 3}\", \"\", \"0.333333333333\"}");

    // Lines read from CR LF text come back with LF ends.
    put("crlf.txt", "x\r\ny\r\n");
    // ReadData has already removed the CRs, so the lines written back end in LF alone.
    EXPECT_EQ(s.run("WriteData(" + file("out.txt") + ", ReadData(" + file("crlf.txt") + "))"), "0");
    EXPECT_EQ(get("out.txt"), "x\ny\n");

    // An empty list writes no lines, yet it still truncates the file that was there.
    EXPECT_EQ(s.run("WriteData(" + file("out.txt") + ", {})"), "0");
    EXPECT_EQ(get("out.txt"), "") << "an existing file is emptied";
}

TEST_F(FileCommands, WriteBinDataBytes)
{
    // Each list element becomes one byte. In the first row, 256 gives 0 and -1 gives 0xff.
    // Fractions are cut toward zero: 3.9 gives 3 and -3.9 gives -3, that is 0xfd. 300 is 256 + 44,
    // giving 0x2c. In the second row, values outside -32768..32767 give 0: 32768, -32769, 2**16 +
    // 1, 2**40 + 7, ±1e300 and NaN all do. Values inside keep their low byte, so -32767 gives 0x01
    // and -129 gives 0x7f.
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

// With no range, every byte comes back as a number 0..255. An empty file gives {}.
TEST_F(FileCommands, ReadBinData)
{
    put("two.bin", std::string("\x00\xff", 2));
    EXPECT_EQ(s.run("ReadBinData(" + file("two.bin") + ")"), "{0, 255}");
    put("empty.bin", "");
    EXPECT_EQ(s.run("ReadBinData(" + file("empty.bin") + ")"), "{}");
    // Bytes pass unchanged, CR LF included.
    put("crlf.bin", "\r\n");
    EXPECT_EQ(s.run("ReadBinData(" + file("crlf.bin") + ")"), "{13, 10}");

    // The five bytes are 10..14. Ranges start at 0, include the start and exclude the end, so "1,
    // 3" gives bytes 1 and 2, which are {11, 12}. An end past the file is clipped, and a start at
    // or past the end gives {}. An end of -1 means the end of the file. Fractions are cut, so
    // "1.9, 3.5" acts as "1, 3". 2**32 + 1 acts as 1 and NaN as 0. A start above the end, or a
    // start of -1, is an OUT OF RANGE error, and non-numbers are a TYPE MISMATCH.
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

// The ranges cross the 65536 boundary and run past the end. For example, 65530 mod 251 is 19, and
// 199998 mod 251 is 202. For "1000, 140000", the 139000 bytes run from 1000 mod 251 = 247 to
// 139999 mod 251 = 192.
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
        // Lists of up to 10 elements are shown whole. Longer ones are shown as {size, first,
        // last}, which keeps a 200000-element result out of the failure message.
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
    // The same file is rewritten for each row. The message shows the bytes and the offset of a
    // failing row.
    for (const auto& r : rows) {
        put("pos.txt", r.bytes);
        EXPECT_EQ(s.run("LinePos(" + file("pos.txt") + ", " + r.offset + ")"), r.expected)
            << r.bytes << " @ " << r.offset;
    }
}

// Readers treat a missing file, a directory and a missing parent directory alike: they return {}
// or {-1, -1} and raise no error.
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
    // Reading a missing file must not create it.
    EXPECT_FALSE(fs::exists(dir / "missing.txt")) << "the readers create nothing";
    EXPECT_EQ(s.run("ReadData(\"\")"), "{}");

    for (const char* name : {"sub", "nodir/x.txt"}) {
        const std::string f = file(name);
        // A directory, or a missing parent directory, makes both writers return 1. nodir is not
        // created for them.
        EXPECT_EQ(s.run("WriteData(" + f + ", {1})"), "1") << name;
        EXPECT_EQ(s.run("WriteBinData(" + f + ", {1})"), "1") << name;
    }
    // The directory is still a directory, not replaced by a written file.
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_EQ(s.run("WriteData(\"\", {})"), "1");
}

TEST_F(FileCommands, WriteIntoReadOnlyDirectoryReturnsOne)
{
    // Root ignores permission bits, so the write would succeed and the test would prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    fs::create_directory(dir / "ro");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(s.run("WriteData(" + file("ro/x.txt") + ", {1})"), "1");
    EXPECT_EQ(s.run("WriteBinData(" + file("ro/x.bin") + ", {1})"), "1");
    // Write permission is given back so that TearDown can remove ro's entries. TearDown only adds
    // permissions on dir itself.
    fs::permissions(dir / "ro", fs::perms::owner_all);
}

// big has 100 elements, so neither its text nor its bytes fit in 4 bytes, and the state save fails
// as well.
TEST_F(FileCommands, FailedWriteReturnsOne)
{
    // Writes beyond the file size limit fail after the file was opened; nothing is left of
    // the files they would have made.
    s.run("big = Table(100, '#')");
    failPastFileSizeLimit(4, "big.txt", "big.bin", "state");
    // An empty directory shows that neither a partly written target nor any temporary file is
    // left.
    EXPECT_TRUE(fs::is_empty(dir)) << "no temporary file stays";
}

// The old contents and a saved state are in place before the limit. Afterwards each file must hold
// its old bytes, and exactly three entries must remain: keep.txt, keep.bin and state.
TEST_F(FileCommands, FailedWriteKeepsTheOldFile)
{
    // A real write error where no file system can be filled: beyond the file size limit.
    put("keep.txt", "old\n");
    put("keep.bin", "old\n");
    s.run("a = 1");
    ASSERT_TRUE(s.ev.serialize(path("state")));
    // The saved state bytes are kept to compare with the file after the failed save.
    const std::string state = get("state");
    s.run("big = Table(100, '#')");
    failPastFileSizeLimit(64, "keep.txt", "keep.bin", "state");
    EXPECT_EQ(get("keep.txt"), "old\n");
    EXPECT_EQ(get("keep.bin"), "old\n");
    EXPECT_EQ(get("state"), state);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "no temporary file stays";
}

// A string or a list among the numbers is a TYPE MISMATCH. The existing file keeps its contents,
// and a new name is never created.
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

// ReadData, WriteData, ReadBinData and WriteBinData name the wrong argument as arg1 or arg2, while
// LinePos does not. The position counts characters from 1: in "x = 1 + ReadData(5)", the R is at
// 9. ReadBinData(5, "a", 1) reports arg1, the first wrong argument. The file must stay unchanged
// through all rows.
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

// Calls the C++ command directly. When both arguments are wrong, the error comes from the "double"
// conversion of the offset, so the offset is converted before the file name is checked. When only
// the file is wrong, LinePos itself reports it. If no exception is thrown, the test records a
// failure.
TEST(FileCommandOrder, LinePosConvertsTheOffsetFirst)
{
    using Vexmar::DataObject;
    const DataObject five = DataObject::makeNumber(5);
    const DataObject text("a", DataObject::STRING);
    // The rows hold references to five and text, which live until the end of the test.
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

// The name carries a NUL, and everything after it is ignored. So writing "cut\0.txt" makes "cut",
// and reading "cut\0x" reads it back.
TEST_F(FileCommands, FileNameEndsAtNul)
{
    const std::string name = std::string("WriteData(") + literal(path("cut") + std::string("\0.txt", 5)) + ", {7})";
    EXPECT_EQ(s.run(name), "0");
    EXPECT_EQ(get("cut"), "7\n");
    EXPECT_EQ(s.run(std::string("ReadData(") + literal(path("cut") + std::string("\0x", 2)) + ")"), "{\"7\"}");
}

TEST_F(FileCommands, DevicesAreFiles)
{
    // Character devices are read like files. /dev/null is empty. /dev/zero never ends, so a range
    // and an offset must limit how much is read. An offset past the end of /dev/null clamps to {1,
    // 0}. An error from Load carries a "Load(...)::" prefix.
    const struct {
        const char* input;
        const char* expected;
    } rows[] = {
        {"ReadData(\"/dev/null\")", "{}"},
        {"ReadBinData(\"/dev/null\")", "{}"},
        {"ReadBinData(\"/dev/zero\", 0, 3)", "{0, 0, 0}"},
        {"ReadBinData(\"/dev/zero\", 5, 7)", "{0, 0}"},
        {"LinePos(\"/dev/zero\", 3)", "{1, 3}"},
        {"LinePos(\"/dev/null\", 3)", "{1, 0}"},
        // Read, and empty: an empty script is a syntax error.
        {"Load(\"/dev/null\")", "Load(\"/dev/null\")::error: 'primary expression' expected at pos -1 \"END\""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(s.run(r.input), r.expected) << r.input;
}

TEST_F(FileCommands, ReadErrorIsNotTheEnd)
{
    // What the readers take before the error must not pass for the file: the error reads as
    // a file that cannot be opened, and Load runs nothing of a script it could not read whole.
    const struct {
        const char* bytes;
        const char* input;
        const char* expected;
    } rows[] = {
        {"a\nb\n", "ReadData(f)", "{}"},
        {"ab", "ReadBinData(f)", "{}"},
        {"ab", "ReadBinData(f, 0, 10)", "{}"},
        {"ab\ncd", "LinePos(f, 100)", "{-1, -1}"},
        {"x = 5;\n", "Load(f)", "1"},
        // Only the bytes up to the offset are read: the error after them is never met.
        {"ab\ncd", "LinePos(f, 2)", "{1, 2}"},
        {"ab", "ReadBinData(f, 0, 1)", "{97}"},
    };
    vxtest::Watchdog watchdog;
    for (const auto& r : rows) {
        // A new HangingUpTerminal is made from each row's bytes. An empty path means none could be
        // made, and the test is skipped.
        vxtest::HangingUpTerminal terminal(r.bytes);
        if (terminal.path.empty())
            GTEST_SKIP() << "no pseudo-terminal here to hang up";
        s.run("f = " + literal(terminal.path));
        EXPECT_EQ(s.run(r.input), r.expected) << r.input;
    }
    // Load failed on "x = 5;", so x must still be undefined.
    EXPECT_EQ(s.run("x"), "error: 'undefined symbol' \"x\" at pos 1");
}

TEST_F(FileCommands, FifoWithoutWriterCannotBeOpened)
{
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const std::string f = file("fifo");
    // With no writer, each reader must give its cannot-open result and Load must return 1, instead
    // of waiting for a writer to appear.
    const struct {
        std::string input;
        const char* expected;
    } rows[] = {
        {"ReadData(" + f + ")", "{}"},
        {"ReadBinData(" + f + ")", "{}"},
        {"ReadBinData(" + f + ", 0, 5)", "{}"},
        {"LinePos(" + f + ", 3)", "{-1, -1}"},
        {"Load(" + f + ")", "1"},
    };
    vxtest::Watchdog watchdog;
    for (const auto& r : rows)
        EXPECT_EQ(s.run(r.input), r.expected) << r.input;
}

TEST_F(FileCommands, FifoWithWriterIsRead)
{
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const std::string f = file("fifo");
    // Each row feeds its bytes into the FIFO while the command reads it. A range that starts after
    // 0 gives {} because a pipe cannot seek. The Load row defines y, which is checked at the end.
    const struct {
        std::string input;
        const char* bytes;
        const char* expected;
    } rows[] = {
        {"ReadData(" + f + ")", "a\nb\n", "{\"a\", \"b\"}"},
        {"ReadBinData(" + f + ")", "\x01\xff", "{1, 255}"},
        {"ReadBinData(" + f + ", 0, 2)", "abc", "{97, 98}"},
        {"LinePos(" + f + ", 4)", "ab\ncd", "{2, 1}"},
        {"Load(" + f + ")", "y = 6 * 7;", "0"},
        // A pipe has no positions to move to.
        {"ReadBinData(" + f + ", 1, 3)", "abc", "{}"},
    };
    vxtest::Watchdog watchdog;
    for (const auto& r : rows) {
        // Opened for reading and writing, this end is a writer that never waits for a reader.
        const int writer = open(path("fifo").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        vxtest::Feeder feeder(writer, writer, r.bytes);
        EXPECT_EQ(s.run(r.input), r.expected) << r.input;
    }
    // 42 shows that the Load row ran its script.
    EXPECT_EQ(s.run("y"), "42");
}

TEST_F(FileCommands, AnonymousPipeIsRead)
{
    // As a shell's <(...) hands one over: the writer may be gone, and what it wrote is read.
    const struct {
        const char* command;
        const char* bytes;
        const char* expected;
    } rows[] = {
        {"ReadData", "a\nb", "{\"a\", \"b\"}"},
        {"ReadBinData", "\x02", "{2}"},
        {"Load", "z = 3;", "0"},
        {"ReadData", "", "{}"},
        // Empty, unlike a FIFO nobody writes to, reads as an empty script: a syntax error.
        {"Load", "", "error: 'primary expression' expected at pos -1 \"END\""},
    };
    for (const auto& r : rows) {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        // The bytes are only a few, so the write fits in the pipe's buffer and returns without a
        // reader.
        ASSERT_EQ(write(ends[1], r.bytes, strlen(r.bytes)), ssize_t(strlen(r.bytes)));
        // The write end is closed before reading, so the reader sees the bytes and then end of
        // file.
        close(ends[1]);
        const std::string path = "/dev/fd/" + std::to_string(ends[0]);
        std::string result = s.run(std::string(r.command) + "(\"" + path + "\")");
        const std::string context = "Load(\"" + path + "\")::";
        if (result.starts_with(context))
            result.erase(0, context.size());
        EXPECT_EQ(result, r.expected) << r.command << " " << r.bytes;
        // The read end is closed after each row, so descriptors do not pile up.
        close(ends[0]);
    }
    EXPECT_EQ(s.run("z"), "3");
}

// "relative" resolves against dir. "sub/chain" resolves against sub to ../relative and then to
// target.txt. "dangling" creates made.txt. The two loop links point at each other, so that write
// returns 1.
TEST_F(FileCommands, WriteThroughSymbolicLinks)
{
    // The links stay links; what they end at gets the new contents.
    put("target.txt", "old\n");
    fs::create_directory(dir / "sub");
    fs::create_symlink("target.txt", dir / "relative");
    fs::create_symlink(dir / "target.txt", dir / "absolute");
    fs::create_symlink("../relative", dir / "sub" / "chain"); // relative to its own folder
    fs::create_symlink("made.txt", dir / "dangling");
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    const struct {
        const char* link;
        const char* command;
        const char* result;
        const char* file;
        std::string contents;
    } rows[] = {
        {"relative", "WriteData", "0", "target.txt", "1\n"},
        {"absolute", "WriteData", "0", "target.txt", "2\n"},
        {"sub/chain", "WriteBinData", "0", "target.txt", "\x03"},
        {"dangling", "WriteData", "0", "made.txt", "4\n"},
        {"loop1", "WriteData", "1", "made.txt", "4\n"},
    };
    // n gives each row its own value, 1 to 5. The loop row's 5 never arrives, so made.txt still
    // holds "4\n".
    int n = 0;
    for (const auto& r : rows) {
        const std::string input = std::string(r.command) + "(" + file(r.link) + ", {" + std::to_string(++n) + "})";
        EXPECT_EQ(s.run(input), r.result) << input;
        EXPECT_TRUE(fs::is_symlink(dir / r.link)) << r.link;
        EXPECT_EQ(get(r.file), r.contents) << r.link;
    }
    // The byte 3 written through the chain reads back as a one-character line.
    EXPECT_EQ(s.run("ReadData(" + file("sub/chain") + ")"), "{\"\x03\"}");
    // The sorted listing must be exactly these eight names, so no extra entry is left by any
    // write.
    const std::vector<std::string> names = {"absolute", "dangling", "loop1", "loop2", "made.txt",
                                            "relative", "sub", "target.txt"};
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, names) << "no temporary file stays behind";
}

TEST_F(FileCommands, WriteKeepsWhatTheFileWas)
{
    // An existing file keeps its mode, setgid bit included, whatever the umask. A new file gets
    // 0666 without the umask bits: 022 gives 0644, and 027 gives 0640.
    const struct {
        const char* name;
        fs::perms mode; // none: a new file
        mode_t umask;
        fs::perms expected;
    } rows[] = {
        {"private.txt", fs::perms(0640), 022, fs::perms(0640)},
        {"script.sh", fs::perms(0755), 077, fs::perms(0755)},
        {"setgid.txt", fs::perms(02664), 022, fs::perms(02664)},
        {"new.txt", fs::perms::none, 022, fs::perms(0644)},
        {"new-private.txt", fs::perms::none, 027, fs::perms(0640)},
    };
    for (const auto& r : rows) {
        if (r.mode != fs::perms::none) {
            put(r.name, "old");
            fs::permissions(dir / r.name, r.mode);
        }
        // umask returns the previous mask, which is put back right after the write so later rows
        // and tests are not affected.
        const mode_t saved = umask(r.umask);
        EXPECT_EQ(s.run("WriteData(" + file(r.name) + ", {\"new\"})"), "0") << r.name;
        umask(saved);
        EXPECT_EQ(fs::status(dir / r.name).permissions(), r.expected) << r.name;
        EXPECT_EQ(get(r.name), "new\n") << r.name;
    }

    // A file of two names stays one file.
    put("one.txt", "old");
    // Writing through two.txt must change the contents that one.txt shows, and the link count must
    // stay at 2.
    fs::create_hard_link(dir / "one.txt", dir / "two.txt");
    EXPECT_EQ(s.run("WriteBinData(" + file("two.txt") + ", {65})"), "0");
    EXPECT_EQ(get("one.txt"), "A");
    EXPECT_EQ(fs::hard_link_count(dir / "one.txt"), 2u);

    if (geteuid() == 0) {
        // Another user's file keeps its owner when root writes it.
        put("theirs.txt", "old");
        // 4321 and 4322 are just ids other than root's. Only root can chown to them, which is why
        // this part runs only under root.
        ASSERT_EQ(chown(path("theirs.txt").c_str(), 4321, 4322), 0);
        EXPECT_EQ(s.run("WriteData(" + file("theirs.txt") + ", {1})"), "0");
        struct stat info;
        ASSERT_EQ(stat(path("theirs.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
        EXPECT_EQ(get("theirs.txt"), "1\n");
    }
}

TEST_F(FileCommands, ConcurrentWritersReplaceTheWholeFile)
{
    // Two processes write one file 1,000 times each, one by its name and one through a link,
    // while this one reads it: a reader finds the old contents or one writer's whole text,
    // never an empty or a cut file.
    put("shared.txt", "old\n");
    fs::create_symlink("shared.txt", dir / "link");
    const char* names[] = {"shared.txt", "link"};
    const std::string texts[] = {"old\n", std::string(20000, 'a') + "\n", std::string(30000, 'b') + "\n"};
    // The children block in read on go[0]. It returns 0 only when every write end is closed, so
    // the parent releases both writers at once by closing go[1] after both forks.
    int go[2];
    ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            // A child's own copy of go[1] would keep its read from ever returning 0, so it closes
            // it first.
            close(go[1]);
            char start;
            // started is true only on end of file, which is the parent's signal to begin.
            const bool started = read(go[0], &start, 1) == 0;
            // The text drops the trailing newline because WriteData adds one per line. Writer 0
            // writes 'a's by name, and writer 1 writes 'b's through the link.
            s.run("text = {\"" + texts[w + 1].substr(0, texts[w + 1].size() - 1) + "\"}");
            const std::string failures =
                s.run("n = 0; for(i = 0; i < 1000; i++; n += WriteData(" + file(names[w]) + ", text)); n");
            // _exit leaves the child without running destructors or the test framework's exit
            // handling.
            _exit(started && failures == "0" ? 0 : 1);
        }
    }
    close(go[0]);
    close(go[1]);

    // running counts the writers not yet reaped. The loop reads until both have exited.
    int reads = 0, torn = 0, running = 2;
    std::string seen;
    while (running > 0) {
        const std::string now = get("shared.txt");
        ++reads;
        // Any read that is not exactly one of the three whole texts counts as torn. Its first 16
        // bytes and its size are kept for the message.
        if (std::find(std::begin(texts), std::end(texts), now) == std::end(texts)) {
            ++torn;
            seen = now.substr(0, 16) + "... (" + std::to_string(now.size()) + " bytes)";
        }
        for (pid_t& writer : writers) {
            int status = 0;
            // WNOHANG lets the reads go on while the writers run. A reaped writer is set to 0 so
            // it is not waited for twice.
            if (writer > 0 && waitpid(writer, &status, WNOHANG) == writer) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
                writer = 0;
                --running;
            }
        }
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads, last seen: " << seen;
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    // Only shared.txt and link may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary file stays";
}

TEST_F(FileCommands, WriteToDevicesAndPipes)
{
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const std::string fifo = file("fifo");
    const struct {
        std::string input;
        const char* expected;
    } rows[] = {
        {"WriteData(\"/dev/null\", {1, \"a\"})", "0"},
        {"WriteBinData(\"/dev/null\", {1})", "0"},
        {"WriteData(\"/dev/full\", {1})", "1"},
        {"WriteBinData(\"/dev/full\", {1})", "1"},
        // Nobody reads: writing would wait for nobody.
        {"WriteData(" + fifo + ", {1})", "1"},
        {"WriteBinData(" + fifo + ", {1})", "1"},
    };
    vxtest::Watchdog watchdog;
    for (const auto& r : rows)
        EXPECT_EQ(s.run(r.input), r.expected) << r.input;
    // The failed writes must not have replaced the devices with regular files.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));

    // With a reader, the lines arrive.
    const int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(s.run("WriteData(" + fifo + ", {\"a\", 2})"), "0");
    // The buffer is zeroed and bigger than the 4 bytes read, so the std::string stops at the data.
    char bytes[16] = {};
    EXPECT_EQ(read(reader, bytes, sizeof bytes), 4);
    EXPECT_EQ(std::string(bytes), "a\n2\n");
    close(reader);
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));

    // One of the program's own descriptors is written through, as a shell's >&N does: a pipe,
    // and a file that no name reaches any more; one open only for reading is not written. No
    // file is made under the name the link shows.
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    EXPECT_EQ(s.run("WriteData(\"/dev/fd/" + std::to_string(ends[1]) + "\", {\"p\"})"), "0");
    char piped[16] = {};
    EXPECT_EQ(read(ends[0], piped, sizeof piped), 2);
    EXPECT_EQ(std::string(piped), "p\n");
    close(ends[0]);
    close(ends[1]);
    put("live.txt", "old\n");
    const int live = open(path("live.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    // A descriptor open only for reading returns 1 and leaves live.txt unchanged.
    EXPECT_EQ(s.run("WriteData(\"/dev/fd/" + std::to_string(live) + "\", {\"l\"})"), "1");
    EXPECT_EQ(get("live.txt"), "old\n");
    close(live);
    fs::remove(dir / "live.txt");
    // gone.txt is unlinked while open, so its data is reachable only through the descriptor. pread
    // at 0 then shows what was written.
    const int gone = open(path("gone.txt").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(gone, 0);
    ASSERT_EQ(unlink(path("gone.txt").c_str()), 0);
    EXPECT_EQ(s.run("WriteData(\"/dev/fd/" + std::to_string(gone) + "\", {\"g\"})"), "0");
    char kept[16] = {};
    EXPECT_EQ(pread(gone, kept, sizeof kept, 0), 2);
    EXPECT_EQ(std::string(kept), "g\n");
    close(gone);
    // live.txt was removed and gone.txt unlinked. Nothing was created under the names the /dev/fd
    // links show.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only the FIFO";
}

TEST_F(FileCommands, WriteThroughOwnDescriptors)
{
    // As a shell's >&N does: the file behind the descriptor stays the same file, nothing of it
    // is cut, and the bytes go where the descriptor's offset or O_APPEND puts them.
    put("log", "old\n");
    // appended has O_APPEND, so every write lands at the end of log. truncated is at offset 7
    // after "before\n", so "x\n" lands at 7 and moves the offset to 9, cutting nothing.
    const int appended = open(path("log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const int truncated = open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(appended, 0);
    ASSERT_GE(truncated, 0);
    ASSERT_EQ(write(truncated, "before\n", 7), 7);
    const std::string a = std::to_string(appended), t = std::to_string(truncated);
    fs::create_symlink("/dev/fd/" + a, dir / "link");
    struct stat before, after;
    ASSERT_EQ(stat(path("log").c_str(), &before), 0);

    const struct {
        std::string input;
        const char* expected;
    } rows[] = {
        {"WriteData(\"/dev/fd/" + a + "\", {\"x\"})", "0"},
        {"WriteBinData(\"/proc/self/fd/" + a + "\", {121, 10})", "0"},
        {"WriteData(\"/proc/thread-self/fd/" + a + "\", {\"z\"})", "0"},
        {"WriteData(" + file("link") + ", {1, 2})", "0"},
        {"WriteData(\"/dev/fd/" + t + "\", {\"x\"})", "0"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(s.run(r.input), r.expected) << r.input;
    // A newly made evaluator's state is written through the same descriptor, after the five rows.
    Vexmar::CRPNStackEval fresh;
    EXPECT_TRUE(fresh.serialize("/dev/fd/" + a));

    // The state bytes contain NULs, so the s suffix makes a std::string whose length counts past
    // them.
    const std::string freshState = "\x04\x04\x5E\xD0\xCA\xC0\x01\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0\0\0\0\0\x5E\xD0\xCA\xC0"s;
    // Every write path appended in order: /dev/fd, /proc/self/fd, /proc/thread-self/fd, the
    // symlink to /dev/fd/N, and finally the state.
    EXPECT_EQ(get("log"), "old\nx\ny\nz\n1\n2\n" + freshState);
    ASSERT_EQ(stat(path("log").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a new one";
    EXPECT_EQ(get("out"), "before\nx\n");
    EXPECT_EQ(lseek(truncated, 0, SEEK_CUR), 9) << "the descriptor's offset moved on";
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    close(appended);
    close(truncated);
    // Only log, out and link remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "no temporary file stays";
}

TEST_F(FileCommands, PipeWithoutReaderFailsTheWrite)
{
    // The write fails (1, the state save false) and the session goes on: SIGPIPE does not end it.
    s.run("big = Table(100000, '#')");
    failInChild(SIGPIPE, [&] {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return std::string("no pipe");
        close(ends[0]);
        const std::string name = "/dev/fd/" + std::to_string(ends[1]);
        return writeBig(name, name, name);
    });
}

TEST_F(FileCommands, WriteThroughNonBlockingPipeWaitsForTheReader)
{
    // O_NONBLOCK belongs to the pipe's open file, which the copy written through shares: the
    // writes wait until the reader, who starts only once the pipe is full, takes more.
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    std::string got;
    std::thread reader([&] {
        // The reader starts late so that the writes fill the pipe and must wait. Since O_NONBLOCK
        // is shared, a write that returned EAGAIN would fail instead of waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char bytes[65536];
        // poll waits for data. A read of 0 means the write end was closed, and EAGAIN loops back
        // to poll.
        for (pollfd ready{ends[0], POLLIN, 0}; poll(&ready, 1, -1) > 0;) {
            const ssize_t n = read(ends[0], bytes, sizeof bytes);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                break;
            // The max keeps a -1 from EAGAIN out of the length.
            got.append(bytes, size_t(std::max<ssize_t>(n, 0)));
        }
    });
    const std::string name = literal("/dev/fd/" + std::to_string(ends[1]));
    // Table(1e5, '#') holds 1..100000 and '# % 256' their values mod 256, as the expected lines
    // and bytes below show.
    const std::string written = s.run("{WriteData(" + name + ", Table(1e5, '#')), WriteBinData(" + name +
                                      ", Table(1e5, '# % 256'))}");
    const bool saved = s.ev.serialize("/dev/fd/" + std::to_string(ends[1]));
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(written, "{0, 0}");
    EXPECT_TRUE(saved);
    std::string lines, bytes;
    for (int i = 1; i <= 100000; ++i) {
        lines += std::to_string(i) + "\n";
        bytes += char(i % 256);
    }
    // Greater than, not equal: the saved state follows the lines and bytes.
    ASSERT_GT(got.size(), lines.size() + bytes.size());
    EXPECT_TRUE(got.compare(0, lines.size() + bytes.size(), lines + bytes) == 0) << "lines and bytes in order";
}

TEST_F(FileCommands, FlushOfPrintedTextPastTheFileSizeLimitEndsNothing)
{
    // Printed text waits in C's standard output, a file here, when a program is started or a
    // write goes through that descriptor: its flush fails as the writes do, quietly.
    s.run("big = Table(100, '#')");
    failInChild(SIGXFSZ, [&] {
        // stdout is redirected to a file and made fully buffered with 8192 bytes. The 1000 'p's
        // therefore sit in the buffer until a flush, which past the 64-byte limit fails.
        const int out = open(path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The flush comes before dup2 so that text already buffered goes to the old standard
        // output, not to the file.
        if (out < 0 || std::fflush(stdout) != 0 || dup2(out, STDOUT_FILENO) < 0)
            return std::string("no standard output");
        close(out);
        std::setvbuf(stdout, nullptr, _IOFBF, 8192);
        const FileSizeLimit limit(64);
        if (!limit.active)
            return std::string("no limit");
        std::fputs(std::string(1000, 'p').c_str(), stdout);
        const std::string started = s.run("Exec(\"/bin/true\")");
        std::fputs(std::string(1000, 'q').c_str(), stdout);
        // The writes through /dev/stdout must fail like any other. A program that did not start
        // adds " not started" and fails the child.
        return writeBig("/dev/stdout", "/dev/stdout", "/dev/stdout") + (started == "0" ? "" : " not started");
    });
}

// Writes to a full file system must return 1. They leave old files and the directory as they were,
// and succeed once ballast is removed.
TEST(FileCommandsFullDisk, FailedWriteKeepsTheOldFile)
{
    vxtest::SmallDisk disk;
    if (!disk.mounted)
        GTEST_SKIP() << disk.whyNot();
    const std::string old = "old\n";
    std::ofstream(disk.root / "keep.txt", std::ios::binary) << old;
    std::ofstream(disk.root / "keep.bin", std::ios::binary) << old;
    disk.fill();

    // Each new text takes more than the old one's block, so not even writing in place fits it.
    vxtest::Session s;
    s.run("big = Table(20000, '#')");
    const std::string folder = disk.root.string();
    const struct {
        std::string input;
        const char* name;
    } rows[] = {
        {"WriteData(\"" + folder + "/keep.txt\", big)", "keep.txt"},
        {"WriteBinData(\"" + folder + "/keep.bin\", big)", "keep.bin"},
        {"WriteData(\"" + folder + "/new.txt\", big)", "new.txt"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(s.run(r.input), "1") << r.input;
    for (const char* name : {"keep.txt", "keep.bin"}) {
        std::ifstream in(disk.root / name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old) << name;
    }
    // Only ballast and the two old files remain; new.txt was not made.
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"ballast", "keep.bin", "keep.txt"}));

    // With room again, the same writes succeed.
    fs::remove(disk.root / "ballast");
    for (const auto& r : rows)
        EXPECT_EQ(s.run(r.input), "0") << r.input;
    // Bytes 19998 and 19999 are elements 19999 and 20000, which mod 256 are 31 and 32.
    EXPECT_EQ(s.run("ReadBinData(\"" + folder + "/keep.bin\", 19998, 20000)"), "{31, 32}");
}

TEST(FileCommandsInPlace, FilesThatCannotBeReplaced)
{
    // /proc takes no new files, yet its files can be written; a bind-mounted file cannot be
    // renamed over. Both are written in place, as before.
    vxtest::Session s;
    // ReadData shows the name as a quoted string, and the substr at the end strips the quotes to
    // restore it.
    const std::string name = s.run("ReadData(\"/proc/self/comm\")[0]");
    EXPECT_EQ(s.run("WriteData(\"/proc/self/comm\", {\"vexmar-test\"})"), "0");
    EXPECT_EQ(s.run("ReadData(\"/proc/self/comm\")[0]"), "\"vexmar-test\"");
    std::ofstream("/proc/self/comm") << name.substr(1, name.size() - 2);

    vxtest::SmallDisk disk;
    if (!disk.mounted)
        GTEST_SKIP() << disk.whyNot();
    std::ofstream(disk.root / "source") << "old\n";
    std::ofstream(disk.root / "mounted") << "";
    // A bind mount makes "mounted" show source's file. The write must land in that file, so source
    // reads back "new".
    ASSERT_EQ(mount((disk.root / "source").c_str(), (disk.root / "mounted").c_str(), nullptr, MS_BIND, nullptr), 0);
    EXPECT_EQ(s.run("WriteData(\"" + (disk.root / "mounted").string() + "\", {\"new\"})"), "0");
    EXPECT_EQ(s.run("ReadData(\"" + (disk.root / "source").string() + "\")"), "{\"new\"}");
    // MNT_DETACH unmounts even if the mount is busy. After that, only the two names made here may
    // remain.
    umount2((disk.root / "mounted").c_str(), MNT_DETACH);
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"mounted", "source"}));
}

// The stored form: exact bytes of small cases, round trips, state files, and damaged input.

#include "ArithParser.h"
#include "DataObject.h"
#include "ErrBase.h"
#include "EvalHelper.h"
#include "FuncObject.h"
#include "RPNStackEval.h"
#include "Serialize.h"
#include "SmallDisk.h"
#include "StreamEnds.h"
#include "Token.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/resource.h>
#endif

using namespace Vexmar;
namespace fs = std::filesystem;

namespace {

// "04 04 5E" -> the three bytes.
std::string hex(const char* text)
{
    // Each blank-separated field is read as base 16 into one byte; a field such as "5E" gives the
    // byte 0x5E.
    std::string out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte)
        out += static_cast<char>(std::stoul(byte, nullptr, 16));
    return out;
}

template <class T>
std::string bytesOf(const T& item)
{
    std::ostringstream out;
    item.serialize(out);
    return out.str();
}

std::string bytesOf(const RPNStack_t& list)
{
    std::ostringstream out;
    serialize::put(out, list);
    return out.str();
}

std::string stateOf(const CRPNStackEval& ev)
{
    std::ostringstream out;
    // trySerialize writes to any stream, with no file involved.
    ev.trySerialize(out);
    return out.str();
}

// A stream that raises on every short read, as the state loader sets it up.
struct Input {
    std::istringstream in;
    explicit Input(const std::string& bytes, bool mask = true) : in(bytes)
    {
        // With this mask, any short read raises std::ios_base::failure instead of leaving the
        // stream quietly failed.
        if (mask)
            in.exceptions(std::ios::badbit | std::ios::eofbit | std::ios::failbit);
    }
};

Token token(int32_t id, uint32_t pos, const std::string& text = "")
{
    Token t(id, pos);
    t.text = text;
    return t;
}

RPNStack_t parse(const std::string& text)
{
    CArithParser parser;
    std::istringstream in(text);
    RPNStack_t list;
    // Errors are not caught; it is used only on texts that parse.
    parser.parse(&in, &list);
    return list;
}

class TempDir {
public:
    fs::path path;
    TempDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep runs that go at the same time apart, and
        // remove_all clears what an earlier run left behind.
        path = fs::temp_directory_path() / ("vexmar_serialize_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing.
        fs::remove_all(path, ec);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(path))
            out.push_back(entry.path().filename().string());
        // Sorted so that comparisons do not depend on the order in which the directory is listed.
        std::sort(out.begin(), out.end());
        return out;
    }
};

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    // Read in binary mode so that stored bytes come back unchanged.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Labels as "name=value" texts with pure functions shown token by token.
std::vector<std::string> labelTexts(const CRPNStackEval& ev)
{
    std::vector<std::string> out;
    // Lists the labels in the map's iteration order, so two evaluators with equal labels give
    // equal vectors.
    for (const auto& [name, value] : ev.globalLabels)
        out.push_back(name + "=" + value.formattedString(3));
    return out;
}

std::vector<std::string> functionTexts(const CRPNStackEval& ev)
{
    std::vector<std::string> out;
    for (const auto& [key, f] : ev.userFunctions)
        out.push_back(key + ":" + std::string(*f));
    return out;
}

// What a new session writes, as checked at the start of ExactBytesOfSmallCases.
const char* FRESH_STATE = "04 04 5E D0 CA C0 01 00 00 00 FF FF FF FF 00 00 00 00 00 00 00 00 5E D0 CA C0";

// The body of f(x) = x as the parser would leave it: IDENT x at 6, END_LEVEL 1 at 1.
const char* BODY_F =
    "02 00 00 00"
    " 0D 10 00 00 00 00 00 00 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 78"
    " 0F 10 00 00 00 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

FuncObject functionF()
{
    FuncObject f;
    f.name = "f";
    f.params = {"x"};
    // Matches the body in BODY_F: IDENT x at position 6, then END_LEVEL at level 1 and position 1.
    f.body.push_back(token(IDENT, 6, "x"));
    Token end = token(END_LEVEL, 1);
    end.level = 1;
    f.body.push_back(end);
    return f;
}

} // namespace

TEST(Serialize, ExactBytesOfSmallCases)
{
    vxtest::Session fresh;
    // A new session's state must come out byte for byte as FRESH_STATE.
    EXPECT_EQ(stateOf(fresh.ev), hex(FRESH_STATE));

    DataObject list(DataObject::LIST);
    list.getPtrListValue()->push_back(DataObject::makeNumber(1));
    EXPECT_EQ(bytesOf(DataObject::makeNumber(1.5)), hex("01 00 00 00 00 00 00 00 00 00 F8 3F"));
    EXPECT_EQ(bytesOf(DataObject("ab", DataObject::STRING)), hex("02 00 00 00 02 00 00 00 61 62"));
    EXPECT_EQ(bytesOf(list), hex("03 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 00 00 F0 3F"));

    // Signed and unsigned fields, count and flags before the text.
    Token assign = token(ASSIGN, END_POS, "v");
    assign.op = SHL;
    assign.level = -2;
    assign.count = 1;
    assign.flags = Token::GLOBAL_SCOPE | Token::INDEXED;
    // fnIndex is set only to show that it is left out of the bytes; it reads back as 0 below.
    assign.fnIndex = 9; // the lookup cache is not stored
    EXPECT_EQ(bytesOf(assign), hex("02 10 00 00 17 10 00 00 FF FF FF FF FE FF FF FF 01 00 00 00 03 00 00 00"
                                   " 01 00 00 00 76"));

    // {"a"}: a literal carries its value after the text.
    RPNStack_t short_list;
    Token literal = token(VALUE, 2);
    literal.value = DataObject("a", DataObject::STRING);
    short_list.push_back(literal);
    Token brace = token('}', 1);
    brace.count = 1;
    short_list.push_back(brace);
    EXPECT_EQ(bytesOf(short_list),
              hex("02 00 00 00"
                  " 0C 10 00 00 00 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                  " 02 00 00 00 01 00 00 00 61"
                  " 7D 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"));

    // The function's own fields come first, followed by its body in the list form of BODY_F.
    EXPECT_EQ(bytesOf(functionF()), hex("01 00 00 00 66 01 00 00 00 01 00 00 00 78") + hex(BODY_F));

    // One label and one function in a state: key, then the function.
    vxtest::Session s;
    // The result index is set so that it differs from a new session's.
    s.ev.outIndex = 0;
    s.ev.globalLabels["x"] = DataObject::makeNumber(1.5);
    // Function keys are the name, "@" and the parameter count.
    s.ev.userFunctions["g@0"] = std::make_shared<FuncObject>(FuncObject{"g", {}, {}});
    EXPECT_EQ(stateOf(s.ev), hex("04 04 5E D0 CA C0 01 00 00 00 00 00 00 00"
                                 " 01 00 00 00 01 00 00 00 78 01 00 00 00 00 00 00 00 00 00 F8 3F"
                                 " 01 00 00 00 03 00 00 00 67 40 30 01 00 00 00 67 00 00 00 00 00 00 00 00"
                                 " 5E D0 CA C0"));
}

TEST(Serialize, ReadsExactBytes)
{
    Input number(hex("01 00 00 00 00 00 00 00 00 00 F8 3F"));
    EXPECT_EQ(DataObject::deserialize(number.in).formattedString(1), "1.5");

    Input list(hex("03 00 00 00 02 00 00 00 02 00 00 00 02 00 00 00 61 00 03 00 00 00 00 00 00 00"));
    const DataObject v = DataObject::deserialize(list.in);
    ASSERT_EQ(v.did, DataObject::LIST);
    EXPECT_EQ(v[0], DataObject(std::string("a\0", 2), DataObject::STRING));
    EXPECT_EQ(v[1].formattedString(1), "{}");

    // These are the same bytes that the assign token was written as above, read back.
    Input t(hex("02 10 00 00 17 10 00 00 FF FF FF FF FE FF FF FF 01 00 00 00 03 00 00 00 01 00 00 00 76"));
    const Token a = Token::deserialize(t.in);
    EXPECT_EQ(std::string(a), "::v[]<<=");
    EXPECT_EQ(a.pos, END_POS);
    EXPECT_EQ(a.level, -2);
    EXPECT_EQ(a.count, 1);
    // The lookup cache is not stored, so it starts again at 0.
    EXPECT_EQ(a.fnIndex, 0u);

    Input f(hex("01 00 00 00 66 01 00 00 00 01 00 00 00 78") + hex(BODY_F));
    const FuncObject g = FuncObject::deserialize(f.in);
    EXPECT_EQ(std::string(g), "f(x)");
    EXPECT_EQ(g.body, functionF().body);
    EXPECT_EQ(g.body.front().pos, 6u);
}

TEST(Serialize, ValuesRoundTrip)
{
    vxtest::Session s;
    DataObject nested(DataObject::LIST);
    DataObject inner(DataObject::LIST);
    inner.getPtrListValue()->push_back(DataObject(DataObject::LIST));
    inner.getPtrListValue()->push_back(DataObject(std::string("z\0\0y", 4), DataObject::STRING));
    nested.getPtrListValue()->push_back(DataObject::makeNumber(-2.25));
    nested.getPtrListValue()->push_back(inner);

    const DataObject values[] = {
        DataObject::makeNumber(0),
        DataObject::makeNumber(1e-310), // subnormal
        DataObject::makeNumber(-1e300),
        DataObject(std::string("a\0b", 3), DataObject::STRING),
        DataObject(std::string(200000, '\xFF'), DataObject::STRING), // longer than one read chunk
        DataObject(DataObject::STRING),
        DataObject(DataObject::LIST),
        nested,
        s.value("'#1 * 2 + \"q\" + {1, {}}[0]'"),
        s.value("{'#', ''#1'@(2)'}"),
    };
    for (const DataObject& v : values) {
        const std::string bytes = bytesOf(v);
        Input in(bytes);
        const DataObject back = DataObject::deserialize(in.in);
        EXPECT_EQ(back, v) << v.formattedString(3);
        EXPECT_EQ(bytesOf(back), bytes) << v.formattedString(3);
        // The reader stops exactly at the end of the value's bytes and reads nothing past them.
        EXPECT_EQ(size_t(in.in.tellg()), bytes.size());
    }

    // NaN and -0 compare poorly; their bits must survive.
    for (double d : {std::nan(""), -0.0}) {
        Input in(bytesOf(DataObject::makeNumber(d)));
        const double back = DataObject::deserialize(in.in).number;
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(d));
    }
}

TEST(Serialize, ParsedTokenListsRoundTrip)
{
    const char* inputs[] = {
        "x = 3 + 4*2",
        "f(x,y) = x*y",
        "a && b || c",
        "v[i] <<= 1; ::w[1, 2]++",
        "for(i = 0; i < 3; ++i; s += i)",
        "if(c; \"t\\n\"; {1.5, -2**2, (u8)300})",
        "'#1 * 2' @ (5)",
        "0xFFFFFFFF - 1e-300;",
    };
    for (const char* text : inputs) {
        const RPNStack_t list = parse(text);
        Input in(bytesOf(list));
        const RPNStack_t back = serialize::getRPNStack_t(in.in);
        EXPECT_EQ(back, list) << text;
        ASSERT_EQ(back.size(), list.size()) << text;
        // Positions are compared one by one as well, next to the whole-list comparison.
        for (auto a = back.begin(), b = list.begin(); a != back.end(); ++a, ++b)
            EXPECT_EQ(a->pos, b->pos) << text << " at " << std::string(*b);
    }
}

TEST(Serialize, StateSurvivesSaveAndLoad)
{
    TempDir dir;
    const std::string file = (dir.path / "state.vxs").string();
    vxtest::Session s;
    s.runAll({"f(x) = x*2", "g(a, b) = a - b", "h() = v[1]", "v = {1, \"a\", {2, {}}}", "p = '#1 + f(1)'",
              "7"});
    s.ev.globalLabels["z"] = DataObject(std::string("a\0b", 3), DataObject::STRING);
    // The format in force at save time differs from the standard one, so the check after loading
    // shows which format the load leaves.
    DataObject::format_number = "%.3f";
    ASSERT_TRUE(s.ev.serialize(file));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"state.vxs"});

    vxtest::Session t;
    t.run("old = 1");
    DataObject::format_number = "%.3f";
    ASSERT_TRUE(t.ev.deserialize(file));
    // Loading sets the number format to "%.12g", whatever was in force when saving or loading.
    EXPECT_EQ(DataObject::format_number, "%.12g");
    // Only the results of v, p and 7 were stored, since definitions store none, so the last index
    // is 2.
    EXPECT_EQ(t.ev.outIndex, 2);
    EXPECT_EQ(labelTexts(t.ev), labelTexts(s.ev));
    // A file load replaces the labels: what was there before is gone.
    EXPECT_EQ(t.ev.globalLabels.count("old"), 0u);
    EXPECT_EQ(t.ev.globalLabels.at("p"), s.ev.globalLabels.at("p"));
    EXPECT_EQ(t.ev.globalLabels.at("v"), s.ev.globalLabels.at("v"));
    EXPECT_EQ(*t.ev.globalLabels.at("z").getPtrStrValue(), std::string("a\0b", 3));
    for (const auto& [key, f] : s.ev.userFunctions)
        EXPECT_EQ(t.ev.userFunctions.at(key)->body, f->body) << key;
    EXPECT_EQ(functionTexts(t.ev), (std::vector<std::string>{"f@1:f(x)", "g@2:g(a, b)", "h@0:h()"}));
    // The result list goes on where the saved one stopped.
    EXPECT_EQ(t.run("8"), "8");
    EXPECT_EQ(t.ev.outIndex, 3);
    EXPECT_EQ(t.run("outl"), "{{1, \"a\", {2, {}}}, <pure function>, 7, 8}");
    EXPECT_EQ(t.run("f(3)"), "6");
    EXPECT_EQ(t.run("g(5, 3)"), "2");
    EXPECT_EQ(t.run("h()"), "\"a\"");
    EXPECT_EQ(t.run("p @ (1)"), "3");
}

TEST(Serialize, FreshStateLoadsFromFile)
{
    TempDir dir;
    const fs::path file = dir.path / "fresh";
    writeFile(file, hex(FRESH_STATE));
    vxtest::Session s;
    s.runAll({"a = 1", "f(x) = x"});
    ASSERT_TRUE(s.ev.deserialize(file.string()));
    EXPECT_TRUE(s.ev.globalLabels.empty());
    EXPECT_TRUE(s.ev.userFunctions.empty());
    EXPECT_EQ(s.ev.outIndex, -1);
}

TEST(Serialize, TryDeserializeMergesAndKeepsStateOnFailure)
{
    vxtest::Session source;
    source.runAll({"b = 3", "c = 4", "f(x) = x + 10"});
    const std::string bytes = stateOf(source.ev);

    vxtest::Session s;
    s.runAll({"a = 1", "b = 2", "f(x) = x", "f(x, y) = y"});
    const auto labelsBefore = labelTexts(s.ev);
    const auto functionsBefore = functionTexts(s.ev);

    // A damaged copy changes nothing, whichever way it fails.
    const std::string damaged[] = {
        bytes.substr(0, bytes.size() - 1),
        bytes.substr(0, bytes.size() - 4) + hex("5E D0 CA C1"),
        hex("04 05") + bytes.substr(2),
        bytes.substr(0, 40),
    };
    for (const std::string& d : damaged) {
        Input in(d);
        try {
            // Either way is accepted, a false result or the masked stream raising, as long as
            // nothing is merged.
            EXPECT_FALSE(s.ev.tryDeserialize(in.in));
        } catch (const std::ios_base::failure&) {
        }
        EXPECT_EQ(labelTexts(s.ev), labelsBefore);
        EXPECT_EQ(functionTexts(s.ev), functionsBefore);
        EXPECT_EQ(s.ev.outIndex, 1);
    }

    Input in(bytes);
    ASSERT_TRUE(s.ev.tryDeserialize(in.in));
    // A successful stream load merges: a is kept, b is overwritten, c, out and outl come in, and
    // f@1 is replaced while f@2 stays.
    EXPECT_EQ(labelTexts(s.ev), (std::vector<std::string>{"a=1", "b=3", "c=4", "out=4", "outl={3, 4}"}));
    EXPECT_EQ(s.ev.outIndex, 1);
    EXPECT_EQ(s.run("f(1)"), "11");
    EXPECT_EQ(s.run("f(1, 2)"), "2");
}

TEST(Serialize, FailedLoadKeepsState)
{
    TempDir dir;
    vxtest::Session source;
    source.runAll({"v = {1, 2}", "f(x) = x*3"});
    const std::string good = stateOf(source.ev);
    // Wrong kinds for the value of "v", found right after its name.
    const size_t valueAt = good.find(hex("01 00 00 00 76")) + 5;

    std::string version2 = good;
    version2[6] = 2;
    std::string kind0 = good, kind5 = good, kind7 = good;
    kind0[valueAt] = 0;
    kind5[valueAt] = 5;
    kind7[valueAt] = 7;
    const struct {
        const char* what;
        std::string bytes;
    } files[] = {
        {"empty file", ""},
        {"first bytes 04 05", hex("04 05") + good.substr(2)},
        {"wrong magic", good.substr(0, 2) + hex("5E D0 CA C1") + good.substr(6)},
        {"version 2", version2},
        {"end magic missing", good.substr(0, good.size() - 4)},
        {"end magic altered", good.substr(0, good.size() - 1) + hex("C1")},
        {"one byte short", good.substr(0, good.size() - 1)},
        {"kind 0", kind0},
        {"kind 5", kind5},
        {"kind 7", kind7},
    };

    vxtest::Session s;
    s.runAll({"keep = \"x\"", "k(a) = a + 1"});
    // A failed load must leave this format untouched, as checked after the loop.
    DataObject::format_number = "%.3f";
    for (const auto& f : files) {
        const fs::path p = dir.path / "bad";
        writeFile(p, f.bytes);
        EXPECT_FALSE(s.ev.deserialize(p.string())) << f.what;
    }
    EXPECT_FALSE(s.ev.deserialize((dir.path / "missing").string()));
    EXPECT_FALSE(s.ev.deserialize(dir.path.string())); // a directory
    EXPECT_EQ(DataObject::format_number, "%.3f");
    // The standard format is restored so that later output in this test is not shown with three
    // decimals.
    DataObject::format_number = DataObject::STD_FORMAT;
    EXPECT_EQ(labelTexts(s.ev), (std::vector<std::string>{"keep=\"x\"", "out=\"x\"", "outl={\"x\"}"}));
    EXPECT_EQ(s.run("k(1)"), "2");

    const fs::path p = dir.path / "good";
    writeFile(p, good);
    // A good file load replaces everything, so k is gone afterwards and f and v are present.
    EXPECT_TRUE(s.ev.deserialize(p.string()));
    EXPECT_EQ(s.run("f(2) + v[1]"), "8");
    EXPECT_EQ(s.run("k(1)"), "error: 'unknown function' \"k@1\" at pos 1");
}

// The next stored result must get an index: -1 (cleared) up to one below the largest int.
TEST(Serialize, ResultIndexOutOfRangeFailsToLoad)
{
    TempDir dir;
    const fs::path p = dir.path / "state";
    const struct {
        const char* index;
        bool ok;
    } rows[] = {
        {"FF FF FF FF", true},  // -1
        {"00 00 00 00", true},
        {"05 00 00 00", true},
        {"FE FF FF 7F", true},  // 2^31 - 2
        {"FF FF FF 7F", false}, // 2^31 - 1
        {"FE FF FF FF", false}, // -2
        {"00 00 00 80", false}, // -2^31
    };
    for (const auto& row : rows) {
        // A one-label state with the row's result index placed in the index field.
        writeFile(p, hex("04 04 5E D0 CA C0 01 00 00 00") + hex(row.index) +
                         hex("01 00 00 00 01 00 00 00 61 01 00 00 00 00 00 00 00 00 00 00 40 00 00 00 00 5E D0 CA C0"));
        vxtest::Session s;
        s.runAll({"keep = 1", "k(x) = x"});
        EXPECT_EQ(s.ev.deserialize(p.string()), row.ok) << row.index;
        if (row.ok) {
            EXPECT_EQ(labelTexts(s.ev), (std::vector<std::string>{"a=2"})) << row.index;
        } else {
            EXPECT_EQ(labelTexts(s.ev), (std::vector<std::string>{"keep=1", "out=1", "outl={1}"})) << row.index;
            // On refusal the session keeps its label and its own result index.
            EXPECT_EQ(s.ev.outIndex, 0) << row.index;
        }
        // The next result is stored, at index 1 after a kept state, else at 0 in a new list.
        EXPECT_EQ(s.run("7"), "7") << row.index;
        EXPECT_EQ(s.ev.outIndex, row.ok ? 0 : 1) << row.index;
        EXPECT_EQ(s.run("k(3)"), row.ok ? "error: 'unknown function' \"k@1\" at pos 1" : "3") << row.index;
    }

    // The stream reader refuses it the same way and merges nothing.
    vxtest::Session s;
    s.run("keep = 1");
    Input in(hex("04 04 5E D0 CA C0 01 00 00 00 FF FF FF 7F 00 00 00 00 00 00 00 00 5E D0 CA C0"));
    // 2^31 - 1 is refused through the stream path too, and the index stays 0 from "keep = 1".
    EXPECT_FALSE(s.ev.tryDeserialize(in.in));
    EXPECT_EQ(s.ev.outIndex, 0);
}

TEST(Serialize, WrongStoredKindIsInternalError492)
{
    for (const char* kind : {"00 00 00 00", "05 00 00 00", "06 00 00 00", "FF FF FF FF"}) {
        Input in(hex(kind));
        try {
            DataObject::deserialize(in.in);
            ADD_FAILURE() << kind;
        } catch (ErrInternal& e) {
            EXPECT_EQ(e.line, 492);
            EXPECT_EQ(e.module, "DataObject");
        }
    }
    // The stream-level reader passes it on and leaves the evaluator as it was.
    vxtest::Session s;
    s.run("a = 1");
    Input in(hex("04 04 5E D0 CA C0 01 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 61 05 00 00 00"));
    // The error is not caught and turned into false; it reaches the caller, and the labels are
    // unchanged.
    EXPECT_THROW(s.ev.tryDeserialize(in.in), ErrInternal);
    EXPECT_EQ(labelTexts(s.ev), (std::vector<std::string>{"a=1", "out=1", "outl={1}"}));
}

TEST(Serialize, FunctionKeyMustMatchItsFunction)
{
    const std::string f = bytesOf(functionF());
    // A state holding one function, f(x), under the given key bytes.
    const auto state = [&](const char* keyBytes) {
        return hex("04 04 5E D0 CA C0 01 00 00 00 FF FF FF FF 00 00 00 00 01 00 00 00") + hex(keyBytes) + f +
               hex("5E D0 CA C0");
    };
    const struct {
        const char* key;
        bool ok;
    } rows[] = {
        {"03 00 00 00 66 40 31", true},      // f@1
        {"03 00 00 00 66 40 32", false},     // f@2
        {"03 00 00 00 67 40 31", false},     // g@1
        {"04 00 00 00 66 40 30 31", false},  // f@01
        {"02 00 00 00 66 40", false},        // f@
    };
    for (const auto& row : rows) {
        vxtest::Session s;
        s.run("a = 5");
        Input in(state(row.key));
        // The key must name the function and its parameter count exactly; "f@01" and "f@" are
        // refused like a wrong name or count.
        EXPECT_EQ(s.ev.tryDeserialize(in.in), row.ok) << row.key;
        EXPECT_EQ(s.ev.userFunctions.size(), row.ok ? 1u : 0u) << row.key;
        // Success brings in the stored result index, -1; a refusal keeps the 0 that "a = 5" left.
        EXPECT_EQ(s.ev.outIndex, row.ok ? -1 : 0) << row.key;
    }
}

namespace {

// Counts that promise far more than the bytes that follow.
const struct {
    const char* what;
    std::function<void(std::istream&)> read;
    const char* bytes;
} HUGE_COUNTS[] = {
    {"text", [](std::istream& in) { DataObject::deserialize(in); }, "02 00 00 00 FF FF FF FF 61 62"},
    {"list", [](std::istream& in) { DataObject::deserialize(in); },
     "03 00 00 00 FF FF FF FF 01 00 00 00 00 00 00 00 00 00 F0 3F"},
    {"pure function", [](std::istream& in) { DataObject::deserialize(in); }, "04 00 00 00 FF FF FF FF"},
    {"token text", [](std::istream& in) { Token::deserialize(in); },
     "0D 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F0 FF FF FF 78"},
    {"token list", [](std::istream& in) { serialize::getRPNStack_t(in); }, "FF FF FF FF"},
    {"parameters", [](std::istream& in) { FuncObject::deserialize(in); },
     "01 00 00 00 66 FF FF FF FF 01 00 00 00 78"},
    {"labels", [](std::istream& in) { CRPNStackEval().tryDeserialize(in); },
     "04 04 5E D0 CA C0 01 00 00 00 FF FF FF FF FF FF FF FF 01 00 00 00 61"},
    {"functions", [](std::istream& in) { CRPNStackEval().tryDeserialize(in); },
     "04 04 5E D0 CA C0 01 00 00 00 FF FF FF FF 00 00 00 00 FF FF FF 7F"},
};

} // namespace

TEST(Serialize, HugeCountsEndAsShortReads)
{
    // With the loader's exception mask the stream raises; without it the readers do.
    for (bool mask : {true, false})
        for (const auto& c : HUGE_COUNTS) {
            // Without the mask the stream does not raise by itself, so the readers must raise
            // failure when a read comes up short.
            Input in(hex(c.bytes), mask);
            EXPECT_THROW(c.read(in.in), std::ios_base::failure) << c.what << " mask " << mask;
        }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__has_feature)
#define VEXMAR_CAN_LIMIT_MEMORY 1
#elif defined(__linux__) && defined(__has_feature)
#if !__has_feature(address_sanitizer)
#define VEXMAR_CAN_LIMIT_MEMORY 1
#endif
#endif

#ifdef VEXMAR_CAN_LIMIT_MEMORY
namespace {

// Runs in a child whose address space may grow by 256 MB only: a reader that trusted a
// count would fail to allocate and end the child with an uncaught exception.
[[noreturn]] void readHugeCountsWithLittleMemory()
{
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // The limit is the current program size in pages, converted to bytes, plus 256 MiB, so any
    // read that trusts a count of about four billion elements cannot be served.
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    const rlimit lim{limit, limit};
    // Setting both the soft and the hard limit to the same value keeps the child from raising its
    // own limit.
    setrlimit(RLIMIT_AS, &lim);
    for (const auto& c : HUGE_COUNTS) {
        Input in(hex(c.bytes));
        try {
            // The expected failure is swallowed; an allocation failure or any other exception
            // escapes and ends the child with a non-zero status.
            c.read(in.in);
        } catch (const std::ios_base::failure&) {
        }
    }
    // Exit code 0 is what EXPECT_EXIT waits for, and is reached only if every read ended as a
    // short read.
    std::exit(0);
}

} // namespace
#endif

TEST(SerializeDeathTest, HugeCountsAllocateLittle)
{
#ifdef VEXMAR_CAN_LIMIT_MEMORY
    EXPECT_EXIT(readHugeCountsWithLittleMemory(), ::testing::ExitedWithCode(0), "");
#else
    GTEST_SKIP() << "an address-space limit does not mix with AddressSanitizer";
#endif
}

TEST(Serialize, NestingIsBounded)
{
    const std::string listHead = hex("03 00 00 00 01 00 00 00");
    // A pure function whose one token holds the next pure function.
    const std::string pureHead = hex("04 00 00 00 01 00 00 00 0C 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                     " 00 00 00 00 00 00 00 00 00 00 00 00");
    const std::string one = hex("01 00 00 00 00 00 00 00 00 00 F0 3F");
    // depth copies of the head, with the number 1 innermost.
    const auto nest = [&](const std::string& head, int depth) {
        std::string bytes;
        for (int i = 0; i < depth; ++i)
            bytes += head;
        return bytes + one;
    };
    const auto lists = [&](int depth) { return nest(listHead, depth); };
    const auto pureFuncs = [&](int depth) { return nest(pureHead, depth); };
    const int limit = serialize::MAX_NESTING;
    {
        Input in(lists(limit - 1));
        const DataObject v = DataObject::deserialize(in.in);
        // limit - 1 levels are accepted and written back to the same bytes.
        EXPECT_EQ(bytesOf(v), lists(limit - 1));
    }
    {
        Input in(pureFuncs(limit - 1));
        EXPECT_EQ(DataObject::deserialize(in.in).did, DataObject::PUREFUNC);
    }
    // Depth limit is refused, and so are depths of 1000000 and 200000, without running out of
    // stack.
    for (const std::string& bytes : {lists(limit), lists(1000000), pureFuncs(limit), pureFuncs(200000)}) {
        Input in(bytes);
        try {
            DataObject::deserialize(in.in);
            ADD_FAILURE() << "nesting accepted";
        } catch (ErrInternal& e) {
            EXPECT_EQ(e.line, 492);
        }
    }
    // The deepest list the parser can write is stored and loaded, result list included.
    vxtest::Session deep;
    // The deepest list the parser accepts is one level short of its own nesting limit.
    const int braces = CArithParser::MAX_NESTING - 1;
    ASSERT_EQ(deep.run("x = " + std::string(braces, '{') + "1" + std::string(braces, '}')).substr(0, 3), "{{{");
    Input state(stateOf(deep.ev));
    vxtest::Session loaded;
    ASSERT_TRUE(loaded.ev.tryDeserialize(state.in));
    // outl holds the deep list once more, one level deeper inside the result list, and it must
    // still load.
    EXPECT_EQ(loaded.ev.globalLabels.at("outl"), deep.ev.globalLabels.at("outl"));

    // Values inside a function body are bounded too.
    Input in(hex("01 00 00 00 66 00 00 00 00 01 00 00 00") + pureFuncs(limit + 1).substr(8));
    EXPECT_THROW(FuncObject::deserialize(in.in), ErrInternal);
}

TEST(Serialize, EmptyOrMessageLabelIsInternalError459)
{
    // The bytes written before the failing value: the state head and the label name m.
    const char* head = "04 04 5E D0 CA C0 01 00 00 00 FF FF FF FF 01 00 00 00 01 00 00 00 6D";
    const struct {
        DataObject value;
        const char* kind;
    } rows[] = {
        {DataObject(), "00 00 00 00"},
        {DataObject("done", DataObject::MESSAGE), "05 00 00 00"},
    };
    for (const auto& row : rows) {
        vxtest::Session s;
        s.ev.globalLabels["m"] = row.value;
        std::ostringstream out;
        try {
            s.ev.trySerialize(out);
            ADD_FAILURE() << row.kind;
        } catch (ErrInternal& e) {
            EXPECT_EQ(e.line, 459);
            EXPECT_EQ(e.module, "DataObject");
            EXPECT_EQ(std::string(e.GetErrorMessage()), "error: 'internal error' at line 459 in module DataObject");
        }
        // Output stops right after the value's kind, the point where the save gave up.
        EXPECT_EQ(out.str(), hex(head) + hex(row.kind));
    }
}

// A stored body the parser cannot have made: without tokens it fails as one without its
// markers does, and stores no result that a later save could not write.
TEST(Serialize, EmptyBodiesFailLikeBodiesWithoutMarkers)
{
    const std::string malformed = "error: 'internal error' at line 700 in module RPNStackEval";
    std::string state;
    {
        vxtest::Session saved;
        // Bodies without tokens: the name is the key's first character, and "f@1" gets one
        // parameter.
        for (const char* key : {"f@1", "h@0"}) {
            auto f = std::make_shared<FuncObject>();
            f->name = std::string(key, 1);
            if (key[2] == '1')
                f->params = {"x"};
            saved.ev.userFunctions[key] = std::move(f);
        }
        saved.ev.globalLabels["g"] = DataObject(DataObject::PUREFUNC);
        std::ostringstream out;
        saved.ev.trySerialize(out);
        state = out.str();
    }
    vxtest::Session s;
    Input in(state);
    ASSERT_TRUE(s.ev.tryDeserialize(in.in));
    const struct {
        const char* input;
        std::string message;
    } rows[] = {
        {"f(1)", "f@1::" + malformed},
        {"h()", "h@0::" + malformed},
        {"g @ (1)", "pure func::" + malformed},
        {"g @ ()", "pure func::" + malformed},
        {"{1, f(2)}", "f@1::" + malformed},
        {"Table(2, g)", "Table::" + malformed},
    };
    for (const auto& r : rows)
        EXPECT_EQ(s.run(r.input), r.message) << r.input;
    // No failed call stored a result, so the index stays at the loaded -1.
    EXPECT_EQ(s.ev.outIndex, -1);
    EXPECT_EQ(s.run("1"), "1");
    std::ostringstream out;
    // Because nothing unstorable was stored, saving again does not throw.
    EXPECT_NO_THROW(s.ev.trySerialize(out));
}

TEST(Serialize, FailedSaveKeepsOldFile)
{
    TempDir dir;
    const fs::path file = dir.path / "state";
    vxtest::Session s;
    s.runAll({"a = 1", "f(x) = x"});
    ASSERT_TRUE(s.ev.serialize(file.string()));
    const std::string saved = readFile(file);

    // A label that cannot be stored stops the save with 459; the old file stays whole.
    s.ev.globalLabels["m"] = DataObject("msg", DataObject::MESSAGE);
    EXPECT_THROW(s.ev.serialize(file.string()), ErrInternal);
    EXPECT_EQ(readFile(file), saved);
    s.ev.globalLabels.erase("m");

    // Targets that cannot be written.
    fs::create_directory(dir.path / "sub");
    writeFile(dir.path / "sub" / "inside", "x");
    EXPECT_FALSE(s.ev.serialize((dir.path / "sub").string()));
    EXPECT_EQ(readFile(dir.path / "sub" / "inside"), "x");
    EXPECT_FALSE(s.ev.serialize((dir.path / "no" / "such" / "folder").string()));
    // The failed saves left no temporary files beside the state.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"state", "sub"}));

    // A stale temporary name in the way is left alone.
    writeFile(dir.path / "state.tmp0", "mine");
    s.run("a = 2");
    ASSERT_TRUE(s.ev.serialize(file.string()));
    // The stale file keeps its contents, and the save adds no other names.
    EXPECT_EQ(readFile(dir.path / "state.tmp0"), "mine");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"state", "state.tmp0", "sub"}));
    vxtest::Session t;
    ASSERT_TRUE(t.ev.deserialize(file.string()));
    EXPECT_EQ(t.run("a"), "2");
}

TEST(Serialize, SaveReplacesWhatALinkPointsAt)
{
    TempDir dir;
    writeFile(dir.path / "state", "old");
    fs::permissions(dir.path / "state", fs::perms(0640));
    fs::create_symlink("state", dir.path / "link");
    vxtest::Session s;
    s.run("a = 1");
    // The save replaces the target of the link: the link stays a link, and the target keeps its
    // 0640 permissions.
    ASSERT_TRUE(s.ev.serialize((dir.path / "link").string()));
    EXPECT_TRUE(fs::is_symlink(dir.path / "link"));
    EXPECT_EQ(fs::status(dir.path / "state").permissions(), fs::perms(0640));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"link", "state"}));
    vxtest::Session t;
    ASSERT_TRUE(t.ev.deserialize((dir.path / "state").string()));
    EXPECT_EQ(t.run("a"), "1");
}

TEST(Serialize, SaveToDevices)
{
    const struct {
        const char* device;
        bool saved;
    } rows[] = {
        {"/dev/null", true},
        {"/dev/full", false},
    };
    vxtest::Session s;
    for (const auto& r : rows) {
        // /dev/null takes the state while /dev/full refuses it, and in both cases the device is
        // left a character device.
        EXPECT_EQ(s.ev.serialize(r.device), r.saved) << r.device;
        EXPECT_TRUE(fs::is_character_file(r.device)) << r.device;
    }
}

TEST(Serialize, FullDiskKeepsTheOldState)
{
    vxtest::SmallDisk disk;
    if (!disk.mounted)
        GTEST_SKIP() << disk.whyNot();
    const std::string file = (disk.root / "state").string();
    vxtest::Session s;
    s.run("a = 1");
    ASSERT_TRUE(s.ev.serialize(file));
    const std::string saved = readFile(file);
    // From here on, the disk has no room for a new state.
    disk.fill();

    s.run("big = Table(20000, '#')");
    // The save fails, the old file is unchanged, and no temporary file is left beside the ballast.
    EXPECT_FALSE(s.ev.serialize(file));
    EXPECT_EQ(readFile(file), saved);
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"ballast", "state"}));

    // With the room freed, the same state saves and loads back whole.
    fs::remove(disk.root / "ballast");
    ASSERT_TRUE(s.ev.serialize(file));
    vxtest::Session t;
    ASSERT_TRUE(t.ev.deserialize(file));
    EXPECT_EQ(t.run("Size(big)"), "20000");
}

TEST(Serialize, LoadFromAFifo)
{
    TempDir dir;
    const std::string fifo = (dir.path / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    vxtest::Session s;
    s.run("a = 1");
    const std::string state = stateOf(s.ev);

    // The watchdog bounds the test in case a load blocks on the FIFO.
    vxtest::Watchdog watchdog;
    vxtest::Session t;
    // Nobody writes to it: waiting would never end.
    EXPECT_FALSE(t.ev.deserialize(fifo));
    // Opened for reading and writing, this end is a writer that never waits for a reader.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    {
        // The feeder writes the saved state through the writer end while the load reads it.
        vxtest::Feeder feeder(writer, writer, state);
        EXPECT_TRUE(t.ev.deserialize(fifo));
    }
    EXPECT_EQ(t.run("a"), "1");
}

// Data file commands: text lines and bytes between files and lists, and the line and
// column of a byte offset. A file that cannot be opened is reported by the result.

#include "ErrBase.h"
#include "IntConv.h"
#include "commands.h"
#include "platform.h"

#include <cstdint>
#include <string>

namespace Vexmar {

namespace {

// The file name is the string's bytes up to the first NUL.
std::string fileName(const DataObject& file, const char* command, const char* message)
{
    if (file.did != DataObject::STRING)
        throw ErrMathInternal(command, message);
    const std::string& text = *file.getPtrStrValue();
    return text.substr(0, text.find('\0'));
}

// Applies the position rule: the low 32 bits of the number truncated toward zero.
uint32_t position(const DataObject& x)
{
    return pattern32(static_cast<double>(x));
}

DataObject number(double v)
{
    return DataObject::makeNumber(v);
}

DataObject emptyList()
{
    return DataObject(DataObject::LIST);
}

// The bytes of [from, to) that the file has; a file that cannot be read gives {}, as one
// that cannot be opened does.
DataObject byteList(const std::string& path, uint64_t from, uint64_t to)
{
    DataObject result(DataObject::LIST);
    DataObject::List& out = *result.getPtrListValue();
    const auto status = platform::readFile(path, from, to, [&](std::string_view bytes) {
        for (const char c : bytes)
            out.push_back(number(static_cast<unsigned char>(c)));
        return true;
    });
    return status == platform::ReadStatus::Done ? result : emptyList();
}

// Line and column of the byte at an offset, fed the file's bytes in order. Lines end with
// LF, CR LF or a CR alone; the CR of a CR LF pair counts as a column, so a CR waits for
// the byte after it.
class LineCounter {
public:
    explicit LineCounter(uint32_t offset) : left(offset) {}

    // False once the position is known.
    bool take(std::string_view bytes)
    {
        for (const char c : bytes) {
            if (pendingCr) {
                pendingCr = false;
                if (c == '\n')
                    ++column;
                else
                    newLine();
            }
            if (left == 0)
                return false;
            --left;
            if (c == '\n')
                newLine();
            else if (c == '\r')
                pendingCr = true;
            else
                ++column;
        }
        return left > 0 || pendingCr;
    }

    // The position once the file has ended or the offset is reached.
    DataObject position()
    {
        if (pendingCr) // the file ends with a CR
            newLine();
        DataObject result(DataObject::LIST);
        DataObject::List& out = *result.getPtrListValue();
        out.push_back(number(line));
        out.push_back(number(column));
        return result;
    }

private:
    void newLine()
    {
        ++line;
        column = 0;
    }

    uint32_t left;
    bool pendingCr = false;
    double line = 1;
    double column = 0;
};

// The byte WriteBinData stores: toward zero to 16 bits (outside the 16-bit range and
// NaN give -32768), of which the low 8 bits.
char storedByte(double v)
{
    int32_t i = trunc32(v);
    if (i < INT16_MIN || i > INT16_MAX)
        i = INT16_MIN;
    return static_cast<char>(static_cast<uint8_t>(i & 0xFF));
}

} // namespace

DataObject cmd::ReadData(const DataObject& file)
{
    const std::string path = fileName(file, "ReadData", "TYPE MISMATCH arg1");
    DataObject result(DataObject::LIST);
    std::string text;
    if (!platform::readWholeFile(path, text))
        return result;
    DataObject::List& lines = *result.getPtrListValue();
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        const size_t end = lf == std::string::npos ? text.size() : lf;
        size_t length = end - start;
        // Line ends may come from Windows text files: a CR right before the LF belongs to it.
        if (lf != std::string::npos && length > 0 && text[end - 1] == '\r')
            --length;
        lines.emplace_back(text.substr(start, length), DataObject::STRING);
        start = lf == std::string::npos ? text.size() : lf + 1;
    }
    return result;
}

DataObject cmd::WriteData(const DataObject& file, const DataObject& list)
{
    const std::string path = fileName(file, "WriteData", "TYPE MISMATCH arg1");
    if (list.did != DataObject::LIST)
        throw ErrMathInternal("WriteData", "TYPE MISMATCH arg2");
    std::string text;
    for (const DataObject& element : *list.getPtrListValue()) {
        text += element.formattedString(0);
        text += '\n';
    }
    return number(platform::replaceFile(path, text) ? 0 : 1);
}

DataObject cmd::ReadBinData0(const DataObject& file)
{
    const std::string path = fileName(file, "ReadBinData", "TYPE MISMATCH arg1");
    return byteList(path, 0, UINT64_MAX);
}

DataObject cmd::ReadBinData1(const DataObject& file, const DataObject& from, const DataObject& to)
{
    const std::string path = fileName(file, "ReadBinData", "TYPE MISMATCH arg1");
    const uint32_t first = position(from);
    const uint32_t last = position(to);
    if (first > last)
        throw ErrMathInternal("ReadBinData", msg::OUT_OF_RANGE);
    return byteList(path, first, last);
}

DataObject cmd::WriteBinData(const DataObject& file, const DataObject& list)
{
    const std::string path = fileName(file, "WriteBinData", "TYPE MISMATCH arg1");
    if (list.did != DataObject::LIST)
        throw ErrMathInternal("WriteBinData", "TYPE MISMATCH arg2");
    // Every element is converted before the file is opened, so a bad element leaves
    // the old contents in place.
    std::string bytes;
    bytes.reserve(list.getPtrListValue()->size());
    for (const DataObject& element : *list.getPtrListValue())
        bytes += storedByte(static_cast<double>(element));
    return number(platform::replaceFile(path, bytes) ? 0 : 1);
}

DataObject cmd::LinePos(const DataObject& file, const DataObject& offset)
{
    const uint32_t n = position(offset);
    const std::string path = fileName(file, "LinePos", msg::TYPE_MISMATCH);
    LineCounter counter(n);
    // At most the byte after the offset is read, to see whether a CR before it pairs with a LF.
    const uint64_t end = n == 0 ? 0 : uint64_t(n) + 1;
    const auto status =
        platform::readFile(path, 0, end, [&](std::string_view bytes) { return counter.take(bytes); });
    if (status != platform::ReadStatus::Done) {
        DataObject result(DataObject::LIST);
        result.getPtrListValue()->assign(2, number(-1));
        return result;
    }
    return counter.position();
}

} // namespace Vexmar

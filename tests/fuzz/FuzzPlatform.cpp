// The stand-in platform of the fuzz targets; what it promises is in FuzzPlatform.h.

#include "FuzzPlatform.h"

#include "platform.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace Vexmar::platform {

namespace {

constexpr size_t MAX_FILES = 8;
constexpr size_t MAX_FILE_SIZE = 64 << 10;
// Small and odd, so that readers meet line ends and CR LF pairs split across chunks.
constexpr size_t CHUNK = 7;

struct File {
    std::string bytes;
    bool failsAtEnd = false; // reading it ends in a read error instead of the end of the file
};

std::map<std::string, File> files;
uint32_t ticks = 0;

const File* find(const std::string& path)
{
    const auto it = files.find(path);
    return it == files.end() ? nullptr : &it->second;
}

// A new file takes a free place of the table; an existing one can always be replaced.
bool writable(const std::string& path)
{
    return !path.empty() && path.find('\0') == std::string::npos && (find(path) || files.size() < MAX_FILES);
}

} // namespace

void resetStandIn()
{
    ticks = 0;
    files.clear();
    files["data.txt"] = {"1\r\ntwo\nthree\rfour\n\n5", false};
    files["script.vx"] = {"f(n) = if(n > 1; n * f(n - 1); 1); y = f(5)", false};
    files["broken.txt"] = {"ab\ncd", true};
}

uint32_t tickCount()
{
    return ++ticks;
}

void beep(uint32_t, uint32_t duration)
{
    ticks += duration;
}

bool shellOpen(const std::string& file, const std::string&)
{
    return find(file) != nullptr;
}

// Through operator new, so that the memory budget covers big lists as well.
void* allocateLarge(size_t bytes, size_t)
{
    return ::operator new(bytes);
}

bool releaseLarge(void* block, size_t) noexcept
{
    ::operator delete(block);
    return true;
}

// ---- Reading: a copy of the file's bytes, handed out as if read while opening ----------

FileReader::FileReader(const std::string& path)
{
    const File* file = find(path);
    if (!file)
        return;
    earlyEnd = file->bytes.size();
    early.reset(new char[std::max<size_t>(earlyEnd, 1)]);
    std::memcpy(early.get(), file->bytes.data(), earlyEnd);
    fd = 0;
    // Asked for only once everything was read, as a real read error shows only then.
    readFailed = file->failsAtEnd;
}

FileReader::~FileReader() = default;

bool FileReader::seek(uint64_t offset)
{
    earlyAt = std::min<uint64_t>(offset, earlyEnd);
    return true;
}

size_t FileReader::read(char* into, size_t size)
{
    const size_t n = std::min(size, earlyEnd - earlyAt);
    std::memcpy(into, early.get() + earlyAt, n);
    earlyAt += n;
    return n;
}

ReadStatus readFile(const std::string& path, uint64_t from, uint64_t to,
                    const std::function<bool(std::string_view)>& take)
{
    const File* file = find(path);
    if (!file)
        return ReadStatus::CannotOpen;
    const std::string_view bytes = file->bytes;
    const uint64_t end = std::min<uint64_t>(to, bytes.size());
    for (uint64_t at = from; at < end; at += CHUNK)
        if (!take(bytes.substr(at, std::min<uint64_t>(CHUNK, end - at))))
            return ReadStatus::Done;
    // Only a read past the last byte meets the error.
    return file->failsAtEnd && to > bytes.size() ? ReadStatus::Failed : ReadStatus::Done;
}

bool readWholeFile(const std::string& path, std::string& contents)
{
    const File* file = find(path);
    contents = file ? file->bytes : std::string();
    return file && !file->failsAtEnd;
}

// ---- Writing: the new contents collect in `temporary` until the commit --------------------

FileReplacement::FileReplacement(const std::string& path)
{
    if (!writable(path))
        return;
    fd = 0;
    target = path;
}

FileReplacement::~FileReplacement() = default;

// No put area: every byte comes here, so the size limit holds byte by byte, like a full disk.
FileReplacement::int_type FileReplacement::overflow(int_type c)
{
    if (fd < 0 || temporary.size() >= MAX_FILE_SIZE)
        failed = true;
    if (failed)
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        temporary += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
}

int FileReplacement::sync()
{
    return failed ? -1 : 0;
}

bool FileReplacement::commit()
{
    if (fd < 0 || failed)
        return false;
    fd = -1;
    files[target] = {std::move(temporary), false};
    return true;
}

bool replaceFile(const std::string& path, std::string_view bytes)
{
    if (!writable(path) || bytes.size() > MAX_FILE_SIZE)
        return false;
    files[path] = {std::string(bytes), false};
    return true;
}

} // namespace Vexmar::platform

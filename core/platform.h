#pragma once
// The few operating-system services the commands need, behind one small interface.

#include <cstdint>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace Vexmar::platform {

// Milliseconds since system start, wrapping at 2^32.
uint32_t tickCount();
// A tone of the given frequency (Hz) for the given milliseconds; takes that long even when silent.
void beep(uint32_t frequency, uint32_t duration);
// Opens a document or starts a program with a parameter text, without a shell and without
// waiting for it; false when the file does not exist or cannot be started.
bool shellOpen(const std::string& file, const std::string& parameters);
// Keeps large freed blocks in the process: values grow one element at a time, and glibc's
// default of returning every large block to the system makes each copy of a big list fault
// in fresh pages. Called once by each program at start-up.
void tuneAllocator();
// A big block of memory as a mapping of its own, which goes back to the system when it is
// released; std::bad_alloc when none is left. Of a block whose first filled bytes are written
// for sure, huge pages (where the system gives them) serve the parts that can never hold more
// than an eighth of its elements unfilled: a list growing into fresh memory faults once per
// 2 MiB there instead of once per 4 KiB page, and takes little more memory than its elements.
// Null when no huge page would serve the block: the heap, which hands freed blocks on without
// a fault, serves it better.
void* allocateLarge(size_t bytes, size_t filled);
// Gives back a block of allocateLarge; bytes is the size it was asked for with. False, and
// nothing done, when the block is none of allocateLarge's.
bool releaseLarge(void* block, size_t bytes) noexcept;

// Writes out what waits in C's standard output (a host's printed text), so that what is then
// written through its descriptor, or by a program started now, comes after it. Past the file
// size limit, or with the reader of a pipe gone, the flush fails as every write here does:
// without ending the process, standard output keeping the error.
void flushStandardOutput();

// The size of the pieces in which files are read and written.
inline constexpr size_t FILE_CHUNK = 65536;

// A file opened for reading. Regular files, devices and pipes are read; a directory and a
// FIFO that nobody writes to cannot be opened (waiting for a writer would never end).
class FileReader {
public:
    explicit FileReader(const std::string& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool isOpen() const { return fd >= 0; }
    // Moves to a byte offset before the first read; false when the position cannot be set.
    bool seek(uint64_t offset);
    // At most size bytes, waiting for at least one; 0 at the end and after a read error.
    size_t read(char* into, size_t size);
    // A read error, which no caller may take for the end of the file.
    bool failed() const { return readFailed; }

private:
    // Bytes read while opening (from a FIFO), handed out before any other.
    std::unique_ptr<char[]> early;
    size_t earlyAt = 0;
    size_t earlyEnd = 0;
    int fd = -1;
    bool readFailed = false;
};

// The same as a stream buffer. A plain reader makes no stream buffer, whose locale alone
// costs a short run a good part of its start.
class FileSource : public std::streambuf {
public:
    explicit FileSource(const std::string& path) : file(path) {}

    bool isOpen() const { return file.isOpen(); }

protected:
    int_type underflow() override
    {
        if (!buffer)
            buffer = std::make_unique_for_overwrite<char[]>(FILE_CHUNK);
        const size_t n = file.read(buffer.get(), FILE_CHUNK);
        if (n == 0)
            return traits_type::eof();
        setg(buffer.get(), buffer.get(), buffer.get() + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    FileReader file;
    std::unique_ptr<char[]> buffer;
};

enum class ReadStatus { Done, CannotOpen, Failed };
// Hands the bytes of a file from offset from up to offset to, in chunks, to take until it
// returns false. A position that cannot be set reads nothing.
ReadStatus readFile(const std::string& path, uint64_t from, uint64_t to,
                    const std::function<bool(std::string_view)>& take);
// Reads a whole file; false when it cannot be opened or a read fails.
bool readWholeFile(const std::string& path, std::string& contents);

// Replaces the contents of a file as a whole. A regular file is written to a new file
// beside it, which takes its place with the old one's mode and owner only once everything
// was written, so a failure leaves the old contents; a symbolic link stays and what it
// points at is replaced. Devices, pipes and files that cannot be replaced unnoticed (more
// names than one, a folder that takes no new files) are written in place; a FIFO that
// nobody reads from cannot be opened. A name that reaches one of the process's own
// descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) writes through that descriptor, as a
// shell's >&N does, after flushing C's stdout, where the console's printed text waits.
// Writers racing on one file each replace it whole, the last one winning; a write past the
// file size limit or into a pipe whose reader has gone fails without ending the process.
class FileReplacement : public std::streambuf {
public:
    explicit FileReplacement(const std::string& path);
    ~FileReplacement() override; // without a commit the old contents stay
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool isOpen() const { return fd >= 0; }
    // Writes out, closes and puts the new contents in place; false on any failure.
    bool commit();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void open(const std::string& path);
    void openInPlace(const std::string& path);
    void openThrough(int own);
    bool flush();

    std::unique_ptr<char[]> buffer;
    int fd = -1;
    bool failed = false;
    std::string temporary; // empty when written in place
    std::string target;
};

// Replaces the contents of a file by bytes; false when it cannot be opened or written.
bool replaceFile(const std::string& path, std::string_view bytes);

} // namespace Vexmar::platform

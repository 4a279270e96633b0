/*
 * Wraps a POSIX descriptor in an object that owns it, and builds whole-file reading and replacing
 * on top. The methods share that one descriptor, -1 when closed; Open closes an earlier file
 * first, and reads and writes go straight to the kernel at the descriptor's own position. Failures
 * come back as 0, a short count or -1. WriteFileAtomic chains the steps: create a temporary file,
 * write, sync, close, rename over the target.
 */
#include "platform/File.h"

#include "platform/Utf.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <utility>

namespace platform {

CFile::~CFile()
{
    Close();
}

// The source is left at -1, so its destructor does not close the descriptor now owned here.
CFile::CFile(CFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

CFile& CFile::operator=(CFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int CFile::Open(const std::string& path, OpenMode mode)
{
    Close();
    int flags = O_CLOEXEC;
    switch (mode) {
    case kRead: flags |= O_RDONLY; break;
    case kWrite: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case kReadWrite: flags |= O_RDWR; break;
    case kCreateRW: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    // Opened without blocking so that a FIFO or device named by outside input
    // cannot hang the caller; only regular files are accepted.
    do {
        // 0644 matters only for the modes that create, and the umask may narrow it. An open
        // interrupted by a signal is tried again.
        m_fd = ::open(path.c_str(), flags | O_NONBLOCK, 0644);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) return 0;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return 0;
    }
    const int status = ::fcntl(m_fd, F_GETFL);
    // Clears just the one flag and leaves the other status bits as they were.
    if (status < 0 || ::fcntl(m_fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        Close();
        return 0;
    }
    return 1;
}

int CFile::Open(std::u16string_view path, OpenMode mode)
{
    return Open(ToUtf8(path), mode);
}

void CFile::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Loops because one read may return fewer bytes than asked for. A result below size means end of
// file or an error; the two are not told apart.
size_t CFile::Read(void* buffer, size_t size)
{
    if (m_fd < 0) return 0;
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < size) {
        const ssize_t n = ::read(m_fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

int CFile::ReadExact(void* buffer, size_t size)
{
    return Read(buffer, size) == size ? 1 : 0;
}

// A failure can leave the first part of the buffer in the file; the caller gets 0, not the count.
int CFile::Write(const void* buffer, size_t size)
{
    if (m_fd < 0) return 0;
    size_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < size) {
        const ssize_t n = ::write(m_fd, in + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += static_cast<size_t>(n);
    }
    return 1;
}

int CFile::Seek(int64_t offset, int whence)
{
    if (m_fd < 0) return 0;
    return ::lseek(m_fd, offset, whence) < 0 ? 0 : 1;
}

int64_t CFile::Tell() const
{
    if (m_fd < 0) return -1;
    return ::lseek(m_fd, 0, SEEK_CUR);
}

int64_t CFile::GetLength() const
{
    if (m_fd < 0) return -1;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return -1;
    return st.st_size;
}

// Write passes its bytes on at once, so nothing is left to flush and the result only says whether
// a file is open. Sync is the call that waits for the storage.
int CFile::Flush()
{
    return m_fd >= 0 ? 1 : 0;
}

int CFile::Sync()
{
    if (m_fd < 0) return 0;
    return ::fsync(m_fd) == 0 ? 1 : 0;
}

int CFile::WriteU16(uint16_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return Write(b, 2);
}

int CFile::WriteU32(uint32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    return Write(b, 4);
}

int CFile::ReadU16(uint16_t& v)
{
    uint8_t b[2];
    if (!ReadExact(b, 2)) return 0;
    v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return 1;
}

int CFile::ReadU32(uint32_t& v)
{
    uint8_t b[4];
    if (!ReadExact(b, 4)) return 0;
    v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
        (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return 1;
}

int CFile::ReadI32(int32_t& v)
{
    uint32_t u = 0;
    if (!ReadU32(u)) return 0;
    v = static_cast<int32_t>(u);
    return 1;
}

int ReadWholeFile(const std::string& path, std::string& contents)
{
    CFile file;
    if (!file.Open(path, CFile::kRead)) return 0;
    const int64_t length = file.GetLength();
    if (length < 0) return 0;
    // The length is taken once: a file that shrinks before the read gives 0 with contents already
    // resized, and bytes added later are left out.
    contents.resize(static_cast<size_t>(length));
    return file.ReadExact(contents.data(), contents.size());
}

int FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int DeleteFileAt(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 1 : 0;
}

int WriteFileAtomic(const std::string& requestedPath, const void* data, size_t size)
{
    // Replace what a link points at, not the link itself, and keep the
    // replaced file's permission bits.
    std::string path = requestedPath;
    if (char* resolved = ::realpath(requestedPath.c_str(), nullptr)) {
        path = resolved;
        std::free(resolved);
    }
    struct stat old {};
    const bool hadFile = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    thread_local std::mt19937 rng{std::random_device{}()};
    std::string temp;
    CFile file;
    for (int attempt = 0; attempt < 16 && !file.IsOpen(); ++attempt) {
        // The temporary sits beside the target because rename replaces a file in one step only
        // within one file system. kCreateNew fails on a name already taken, and another number is
        // then tried, up to 16 times in all.
        temp = path + ".tmp" + std::to_string(rng() % 1000000u);
        file.Open(temp, CFile::kCreateNew);
    }
    if (!file.IsOpen()) return 0;
    // The umask may have narrowed the bits given at creation, so the old ones are set explicitly.
    if (hadFile) ::fchmod(file.Descriptor(), old.st_mode & 07777);
    // Synced before the rename, so that a crash does not leave the target's name on data that
    // never reached the disk. Until the rename the old file is untouched.
    if (!file.Write(data, size) || !file.Sync()) {
        file.Close();
        ::unlink(temp.c_str());
        return 0;
    }
    file.Close();
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return 0;
    }
    return 1;
}

}  // namespace platform

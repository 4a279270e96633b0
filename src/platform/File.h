// The file class every reader and writer of the program uses: binary files,
// 1/0 results, no exceptions. Paths are UTF-8 at this edge; UTF-16 overloads
// convert. A file is closed when the object goes away.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

class CFile {
public:
    enum OpenMode {
        kRead,        // existing file, read only
        kWrite,       // create or truncate, write only
        kReadWrite,   // existing file, read and write
        kCreateRW,    // create or truncate, read and write
        kCreateNew,   // create exclusively (fails when the name exists), read and write
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    CFile(CFile&& other) noexcept;
    CFile& operator=(CFile&& other) noexcept;

    // Regular files only: folders, FIFOs and devices fail with 0.
    int Open(const std::string& path, OpenMode mode);
    int Open(std::u16string_view path, OpenMode mode);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Reads up to size bytes; returns the number read (0 at end or on error).
    size_t Read(void* buffer, size_t size);
    // Reads exactly size bytes: 1, or 0 on a short read.
    int ReadExact(void* buffer, size_t size);
    // Writes all size bytes: 1, or 0 on error.
    int Write(const void* buffer, size_t size);

    int Seek(int64_t offset, int whence = SEEK_SET);
    int64_t Tell() const;
    int64_t GetLength() const;
    int Flush();
    // Forces the contents to disk (before a rename over a user's file).
    int Sync();

    // Little-endian helpers; the Read forms return 0 on a short read.
    int WriteU8(uint8_t v) { return Write(&v, 1); }
    int WriteU16(uint16_t v);
    int WriteU32(uint32_t v);
    int WriteI32(int32_t v) { return WriteU32(static_cast<uint32_t>(v)); }
    int ReadU8(uint8_t& v) { return ReadExact(&v, 1); }
    int ReadU16(uint16_t& v);
    int ReadU32(uint32_t& v);
    int ReadI32(int32_t& v);

    int Descriptor() const { return m_fd; }

private:
    int m_fd = -1;
};

// Small whole-file helpers.
int ReadWholeFile(const std::string& path, std::string& contents);
int FileExists(const std::string& path);
int DeleteFileAt(const std::string& path);
// Writes a file by way of a temporary beside it and a rename, so that the
// target is either the old file or the complete new one.
int WriteFileAtomic(const std::string& path, const void* data, size_t size);

}  // namespace platform

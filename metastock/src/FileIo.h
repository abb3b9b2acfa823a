#pragma once
// Reading and writing the folder's files: regular files only, whole files
// replaced through a temporary and a rename, the temporary names, and the
// mutating calls through the fault seam (FaultSeam.h). Internal to
// metastock_core.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace metastock::detail {

// The most bytes of a data file that its count can address (65,536 records
// of at most 32 bytes); reading stops there (what lies beyond is never
// used). The index files' limits are in IndexFiles.h.
constexpr size_t kDataMaxBytes = 65536 * 32;
// Opens a file for reading or writing (`flags` as for open(2)) without
// blocking on a FIFO of that name, and only when it is a regular file.
// -1 with errno set when it cannot be opened or is no regular file (EINVAL
// then); `why` holds the reason for a message. `size` gets its size.
int openRegularFile(const std::string& path, int flags, uint64_t& size, std::string& why);
// Whole file into `out`, reading to the end (not to a size taken earlier)
// but no further than maxSize bytes. Only regular files are read: a FIFO,
// a device or a folder of that name is refused without blocking. False with
// errno set when it cannot be opened or read; `why` (when given) then holds
// the reason for a message ("No such file or directory", "it is not a
// regular file").
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxSize = kDataMaxBytes,
                   std::string* why = nullptr);
// A byte buffer that grows without zero-filling and is kept from one data
// file to the next.
struct FileBytes {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0, capacity = 0;
    const uint8_t* data() const { return bytes.get(); }
    void release()
    {
        bytes.reset();
        size = capacity = 0;
    }
};
// The file `name` of the folder open at `folderFd` into `out`, as
// readWholeFile reads it, for a file the folder scan saw as a regular file
// (its type is not checked again): open, one read for a file that fits the
// buffer, close. Fails as readWholeFile does.
bool readFileAt(int folderFd, const std::string& name, FileBytes& out, size_t maxSize = kDataMaxBytes,
                std::string* why = nullptr);
// Writes `data` to a temporary file in the same folder and renames it over
// `name`: readers see the old file or the new one, never a part. Throws.
void writeFileReplacing(const std::string& folder, const std::string& name,
                        const uint8_t* data, size_t size);
// Writes a new file `name` (replacing a stale one of that name). Throws,
// naming the file `shownName` in the message.
void writeNewFile(const std::string& folder, const std::string& name, const uint8_t* data, size_t size,
                  const std::string& shownName);
std::string tempNameFor(const std::string& name);   // "~quillon-MASTER.tmp"
// A new security's data file is written under this name and renamed once
// the index names it: "~quillon-new-F12.DAT.tmp".
std::string newDataTempName(const std::string& dataFile);
// A deleted security's data file is moved to this name before the index
// stops naming it, and removed after: "~quillon-gone-F12.DAT.tmp".
std::string goneDataTempName(const std::string& dataFile);
bool isOurTempName(const std::string& name);

std::string systemError(int err);

// ---- mutating file calls, through the fault seam (FaultSeam.h) ----
int fsOpen(const char* path, int flags, mode_t mode = 0);   // opens for writing
ssize_t fsWrite(int fd, const void* p, size_t n);
ssize_t fsPwrite(int fd, const void* p, size_t n, off_t off);
int fsFtruncate(int fd, off_t length);
int fsFchmod(int fd, mode_t mode);
int fsClose(int fd);   // of a file written to
int fsRename(const char* from, const char* to);

} // namespace metastock::detail

#include "FileIo.h"

#include "FaultSeam.h"
#include "metastock/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace metastock::detail {

std::string systemError(int err)
{
    return std::strerror(err);
}

// ---------------------------------------------------------------- through the fault seam

int fsOpen(const char* path, int flags, mode_t mode)
{
    return faults::failHere() ? -1 : ::open(path, flags, mode);
}
ssize_t fsWrite(int fd, const void* p, size_t n)
{
    return faults::failHere() ? -1 : ::write(fd, p, n);
}
ssize_t fsPwrite(int fd, const void* p, size_t n, off_t off)
{
    return faults::failHere() ? -1 : ::pwrite(fd, p, n, off);
}
int fsFtruncate(int fd, off_t length)
{
    return faults::failHere() ? -1 : ::ftruncate(fd, length);
}
int fsFchmod(int fd, mode_t mode)
{
    return faults::failHere() ? -1 : ::fchmod(fd, mode);
}
int fsClose(int fd)
{
    if (faults::failHere()) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return ::close(fd);
}
int fsRename(const char* from, const char* to)
{
    return faults::failHere() ? -1 : ::rename(from, to);
}

// ---------------------------------------------------------------- files

int openRegularFile(const std::string& path, int flags, uint64_t& size, std::string& why)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer. Regular files
    // ignore the flag.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = systemError(errno);
        return -1;
    }
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        err = errno;
        why = systemError(err);
    } else if (!S_ISREG(st.st_mode)) {
        err = EINVAL;
        why = "it is not a regular file";
    }
    if (err != 0) {
        ::close(fd);
        errno = err;
        return -1;
    }
    size = static_cast<uint64_t>(st.st_size);
    return fd;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxSize, std::string* why)
{
    auto failed = [&](int err, const std::string& reason) {
        errno = err;
        if (why)
            *why = reason;
        return false;
    };
    uint64_t size = 0;
    std::string reason;
    const int fd = openRegularFile(path, O_RDONLY, size, reason);
    if (fd < 0) {
        const int err = errno;
        return failed(err, reason);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    try {
        // Room for the size seen now and some growth (a writer may be
        // appending), and never more than the counts can address.
        size_t cap = std::min(maxSize, static_cast<size_t>(std::min<uint64_t>(size, maxSize)) + 4096);
        out.resize(cap);
        size_t got = 0;
        while (got < maxSize) {
            if (got == out.size())
                out.resize(std::min(maxSize, out.size() * 2));
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                const int err = errno;
                return failed(err, systemError(err));
            }
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
        }
        out.resize(got);
    } catch (const std::bad_alloc&) {
        out.clear();
        return failed(ENOMEM, systemError(ENOMEM));
    }
    return true;
}

bool readFileAt(int folderFd, const std::string& name, FileBytes& out, size_t maxSize, std::string* why)
{
    auto failed = [&](int err) {
        errno = err;
        if (why)
            *why = systemError(err);
        return false;
    };
    out.size = 0;
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failed(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    try {
        while (out.size < maxSize) {
            if (out.size == out.capacity) {
                const size_t n = std::min(maxSize, std::max<size_t>(65536, out.capacity * 2));
                auto bigger = std::make_unique_for_overwrite<uint8_t[]>(n);
                if (out.size)
                    std::memcpy(bigger.get(), out.bytes.get(), out.size);
                out.bytes = std::move(bigger);
                out.capacity = n;
            }
            const size_t room = std::min(maxSize, out.capacity) - out.size;
            const ssize_t n = ::read(fd, out.bytes.get() + out.size, room);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failed(errno);
            }
            out.size += static_cast<size_t>(n);
            if (size_t(n) < room)   // a regular file's end
                break;
            struct stat st {};
            if (out.size == out.capacity && out.size < maxSize && ::fstat(fd, &st) == 0 &&
                uint64_t(st.st_size) >= out.size) {
                // A large file: room for the rest at once (and some growth).
                const size_t want = std::min(maxSize, size_t(std::min<uint64_t>(uint64_t(st.st_size), maxSize)) + 4096);
                if (want > out.capacity) {
                    auto bigger = std::make_unique_for_overwrite<uint8_t[]>(want);
                    std::memcpy(bigger.get(), out.bytes.get(), out.size);
                    out.bytes = std::move(bigger);
                    out.capacity = want;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        out.size = 0;
        return failed(ENOMEM);
    }
    return true;
}

std::string tempNameFor(const std::string& name)
{
    return "~quillon-" + name + ".tmp";
}

bool isOurTempName(const std::string& name)
{
    return name.size() > 13 && name.compare(0, 9, "~quillon-") == 0 &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
}

std::string newDataTempName(const std::string& dataFile)
{
    return "~quillon-new-" + dataFile + ".tmp";
}

std::string goneDataTempName(const std::string& dataFile)
{
    return "~quillon-gone-" + dataFile + ".tmp";
}

namespace {
// Writes `data` to the file `path` (created or emptied); false with errno
// set when that fails, the file then removed. `like`: a file whose
// permissions (and owner, where allowed) the new one takes, or nullptr.
bool writeFileAt(const std::string& path, const uint8_t* data, size_t size, const char* like)
{
    auto fail = [&](int err) {
        ::unlink(path.c_str());
        errno = err;
        return false;
    };
    const int fd = fsOpen(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errno);
    // The replacement keeps the permissions of the file it replaces, and its
    // owner and group where this process may set them (a folder shared by a
    // group stays shared).
    struct stat st {};
    if (like && ::stat(like, &st) == 0) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Not permitted for others' files: the temporary stays ours.
        }
        if (fsFchmod(fd, st.st_mode & 07777) != 0) {
            const int err = errno;
            ::close(fd);
            return fail(err);
        }
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = fsWrite(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {   // 0: no room although no error was given
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail(err);
        }
        done += static_cast<size_t>(n);
    }
    if (fsClose(fd) != 0)
        return fail(errno);
    return true;
}

[[noreturn]] void cannotWrite(const std::string& folder, const std::string& name, int err)
{
    throw Error("The file " + name + " in the folder " + folder + " cannot be written (" + systemError(err) + ").");
}
} // namespace

// No fsync: the promise is to survive the process being killed, not the
// machine losing power, and the kernel keeps written pages across a kill.
void writeFileReplacing(const std::string& folder, const std::string& name, const uint8_t* data,
                        size_t size)
{
    const std::string temp = folder + "/" + tempNameFor(name);
    const std::string target = folder + "/" + name;
    if (!writeFileAt(temp, data, size, target.c_str()))
        cannotWrite(folder, name, errno);
    if (fsRename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        cannotWrite(folder, name, err);
    }
}

void writeNewFile(const std::string& folder, const std::string& name, const uint8_t* data, size_t size,
                  const std::string& shownName)
{
    if (!writeFileAt(folder + "/" + name, data, size, nullptr))
        cannotWrite(folder, shownName, errno);
}

} // namespace metastock::detail

#include "export/text/CsvFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::exporter {

namespace {

std::string reason(int error)
{
    const char* text = std::strerror(error);
    std::string why = text ? text : "";
    if (why.empty())
        why = "unknown error";
    if (why.back() != '.')
        why += '.';
    return why;
}

// Six characters of [A-Za-z0-9], different from run to run.
std::string randomSuffix()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::minstd_rand random(std::random_device{}());
    std::string s(6, 'x');
    for (char& c : s)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return s;
}

} // namespace

OutputFolder::OutputFolder(std::string path) : path_(std::move(path))
{
    fd_ = ::open(path_.empty() ? "." : path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        fd_ = AT_FDCWD;
}

OutputFolder::~OutputFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool OutputFolder::mayHold(const std::string& name) const
{
    constexpr int kListAt = 8;
    if (fd_ == AT_FDCWD)
        return true;
    if (listed_ == 0 && ++filesAsked_ >= kListAt)
        list();
    return listed_ != 1 || names_.count(name) != 0;
}

void OutputFolder::list() const
{
    constexpr size_t kMostNames = size_t(1) << 20;
    listed_ = -1;
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    bool whole = true;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (names_.size() >= kMostNames) {
            whole = false;
            break;
        }
        names_.emplace(entry->d_name);
    }
    whole = whole && errno == 0;
    ::closedir(dir);
    if (whole)
        listed_ = 1;
    else
        names_.clear();
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)), folder_(AT_FDCWD), name_(path_)
{
    open(nullptr);
}

OutputFile::OutputFile(const OutputFolder& folder, std::string_view name)
    : path_(PathInFolder(folder.path(), name)), folder_(folder.fd()),
      name_(folder.fd() == AT_FDCWD ? path_ : std::string(name)),
      owner_(&folder), tmpfileAllowed_(folder.fd() == AT_FDCWD ? nullptr : &folder.tmpfileAllowed_)
{
    newMode_ = &folder.newMode_;
    open(newMode_);
}

void OutputFile::open(int* newMode)
{
    // A file replaced keeps its permissions (changed only when the new
    // file did not get them anyway).
    struct stat existing, made;
    // The listing serves only where the name is then checked as the file
    // is linked under it (a file system that folds case finds it there).
    const bool unlisted = tmpfileAllowed_ && *tmpfileAllowed_ && owner_ && !owner_->mayHold(name_);
    const int found = unlisted ? -1 : ::fstatat(folder_, name_.c_str(), &existing, 0);
    const bool absent = unlisted || (found != 0 && errno == ENOENT);
    const bool replaces = found == 0 && S_ISREG(existing.st_mode);
    // A name that is not there yet: the file is made without a name and
    // linked under its own at commit (Linux O_TMPFILE), so no temporary
    // name is made and renamed. Where the file system or the system
    // refuses that, the temporary name serves, for the rest of the run.
    if (absent && tmpfileAllowed_ && *tmpfileAllowed_) {
        fd_ = ::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            unnamed_ = true;
            grow(kChunk + (size_t(1) << 16));
            return;
        }
        *tmpfileAllowed_ = false;
    }
    openNamed(replaces ? &existing : nullptr, newMode, made);
    grow(kChunk + (size_t(1) << 16));
}

void OutputFile::openNamed(const struct stat* existing, int* newMode, struct stat& made)
{
    for (int attempt = 0; fd_ < 0; ++attempt) {
        const std::string suffix = '.' + randomSuffix();
        temporary_ = path_ + suffix;
        temporaryName_ = name_ + suffix;
        fd_ = ::openat(folder_, temporaryName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
            temporary_.clear();
            temporaryName_.clear();
            fail(errno);
        }
    }
    if (existing) {
        int mode = newMode ? *newMode : -1;
        if (mode < 0 && ::fstat(fd_, &made) == 0) {
            mode = int(made.st_mode & 07777);
            if (newMode)
                *newMode = mode;
        }
        if (mode != int(existing->st_mode & 07777))
            ::fchmod(fd_, existing->st_mode & 07777);
    }
}

// The unnamed file could not be linked under its name (the name came
// meanwhile, or the system refuses the link): its bytes go to a temporary
// name as any file's do, and that is renamed into place.
void OutputFile::commitThroughName(int* newMode)
{
    const int unnamed = fd_;
    fd_ = -1;
    unnamed_ = false;
    struct stat existing, made;
    const bool replaces = ::fstatat(folder_, name_.c_str(), &existing, 0) == 0 && S_ISREG(existing.st_mode);
    try {
        openNamed(replaces ? &existing : nullptr, newMode, made);
    } catch (...) {
        ::close(unnamed);
        throw;
    }
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(unnamed, buffer_, capacity_, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(unnamed);
            fail(error);
        }
        if (n == 0)
            break;
        used_ = size_t(n);
        try {
            flush();
        } catch (...) {
            ::close(unnamed);
            throw;
        }
        at += n;
    }
    ::close(unnamed);
    commit();
}

OutputFile::~OutputFile()
{
    discard();
    std::free(buffer_);
}

void OutputFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    unnamed_ = false;
    if (!temporary_.empty()) {
        ::unlinkat(folder_, temporaryName_.c_str(), 0);
        temporary_.clear();
        temporaryName_.clear();
    }
}

void OutputFile::grow(size_t bytes)
{
    const size_t wanted = std::max(used_ + bytes, 2 * capacity_);
    char* bigger = static_cast<char*>(std::realloc(buffer_, wanted));
    if (!bigger)
        throw std::bad_alloc();
    buffer_ = bigger;
    capacity_ = wanted;
}

void OutputFile::append(std::string_view bytes)
{
    char* at = room(bytes.size());
    std::memcpy(at, bytes.data(), bytes.size());
    used(at + bytes.size());
}

void OutputFile::flush()
{
    const char* at = buffer_;
    size_t left = used_;
    while (left > 0) {
        const ssize_t n = ::write(fd_, at, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : ENOSPC);
        at += n;
        left -= size_t(n);
    }
    used_ = 0;
}

void OutputFile::commit()
{
    flush();
    if (unnamed_) {
        // Through /proc: linking the descriptor itself (AT_EMPTY_PATH) is
        // for privileged processes only on most kernels.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), folder_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            const int fd = fd_;
            fd_ = -1;
            unnamed_ = false;
            if (::close(fd) != 0)
                fail(errno);
            return;
        }
        if (errno != EEXIST && tmpfileAllowed_)
            *tmpfileAllowed_ = false;
        return commitThroughName(newMode_);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno);
    if (::renameat(folder_, temporaryName_.c_str(), folder_, name_.c_str()) != 0)
        fail(errno);
    temporary_.clear();
    temporaryName_.clear();
}

void OutputFile::fail(int error)
{
    discard();
    throw FileFailure{"Cannot save the file \"" + path_ + "\": " + reason(error)};
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::syncfs(fd) != 0)
            error = errno;
        ::close(fd);
    }
    if (error != 0)
        throw FileFailure{"Cannot save the files in \"" + folder + "\": " + reason(error)};
}

std::string SafeFileName(std::string_view symbol)
{
    std::string name(symbol);
    bool onlyDots = true;
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|')
            c = '_';
        onlyDots = onlyDots && c == '.';
    }
    if (onlyDots)
        name = name.empty() ? std::string("_") : std::string(name.size(), '_');
    return name;
}

std::string PathInFolder(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return path;
}

} // namespace quillon::exporter

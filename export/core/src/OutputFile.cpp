/*
 * Gathers bytes in memory, writes them to a temporary file and renames that into place on commit.
 * Every error goes through fail(), which cleans up before it throws, and the destructor does the
 * same cleanup for a file that was not committed. syncFolder stands apart and is called after the
 * commits.
 */
#include "OutputFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::exporter {

namespace {

QString reason(int error)
{
    QString why = QString::fromLocal8Bit(std::strerror(error));
    if (why.isEmpty())
        why = QStringLiteral("unknown error");
    if (!why.endsWith(u'.'))
        why += u'.';
    return why;
}

// Six characters of [A-Za-z0-9], different from run to run.
std::string randomSuffix()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Seeded once per thread. The modulus below leaves out the array's closing null character.
    thread_local std::minstd_rand random(std::random_device{}());
    std::string s(6, 'x');
    for (char& c : s)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return s;
}

} // namespace

OutputFile::OutputFile(const QString& path) : path_(path), final_(QFile::encodeName(path).toStdString())
{
    for (int attempt = 0; fd_ < 0; ++attempt) {
        // O_EXCL refuses a name that already exists, so a clash draws a new suffix, up to 101
        // tries in all. The name is cleared before fail() because discard() would otherwise unlink
        // a file this object did not create.
        temporary_ = final_ + '.' + randomSuffix();
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
            temporary_.clear();
            fail(errno);
        }
    }
    // A file replaced keeps its permissions.
    struct stat existing;
    if (::stat(final_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd_, existing.st_mode & 07777);
    buffer_.resize(kChunk + (1 << 16));
}

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void OutputFile::grow(qsizetype bytes)
{
    // At least doubling keeps repeated growth from copying the buffer for every small addition.
    buffer_.resize(std::max(used_ + bytes, 2 * buffer_.size()));
}

void OutputFile::append(QByteArrayView bytes)
{
    char* at = room(bytes.size());
    std::memcpy(at, bytes.data(), size_t(bytes.size()));
    used(at + bytes.size());
}

void OutputFile::flush()
{
    const char* at = buffer_.constData();
    qsizetype left = used_;
    // write() may take just part of the bytes or be interrupted by a signal, so the loop goes on
    // from where it stopped. A result of 0 is reported as a full disk.
    while (left > 0) {
        const ssize_t n = ::write(fd_, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : ENOSPC);
        at += n;
        left -= n;
    }
    used_ = 0;
}

void OutputFile::commit()
{
    flush();
    const int fd = fd_;
    // Given up before close(), so that discard() cannot close the same descriptor again if close()
    // fails.
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno);
    if (::rename(temporary_.c_str(), final_.c_str()) != 0)
        fail(errno);
    // From here the destructor has nothing left to remove.
    temporary_.clear();
}

void OutputFile::fail(int error)
{
    discard();
    throw OutputFailure{QStringLiteral("Cannot save the file \"%1\": %2")
                            .arg(QDir::toNativeSeparators(path_), reason(error))};
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // syncfs() covers the whole file system that holds the folder. Its error is saved at once
        // because close() may change errno.
        if (::syncfs(fd) != 0)
            error = errno;
        ::close(fd);
    }
    if (error != 0)
        throw OutputFailure{QStringLiteral("Cannot save the files in \"%1\": %2")
                                .arg(QDir::toNativeSeparators(folder), reason(error))};
}

} // namespace quillon::exporter

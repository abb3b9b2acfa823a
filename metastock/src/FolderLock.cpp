#include "FolderLock.h"

#include "FileIo.h"
#include "metastock/Error.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace metastock::detail {

void FolderLock::acquire(const std::string& folder)
{
    release();
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw Error("The folder " + folder + " does not exist.");
        throw Error("The folder " + folder + " cannot be opened (" + systemError(errno) + ").");
    }
    if (::flock(dfd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(dfd);
        if (err == EWOULDBLOCK)
            throw Error("The folder " + folder + " is being changed by another program.");
        throw Error("The folder " + folder + " cannot be locked for changes (" + systemError(err) + ").");
    }
    fd_ = dfd;
}

void FolderLock::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace metastock::detail

#pragma once
// One writer per folder: an exclusive flock on the folder directory itself,
// held from acquire() until release() or destruction. It works across
// processes and between two writers of one process, and leaves no file
// behind. Readers take no lock. Internal to metastock_core.
#include <string>

namespace metastock::detail {

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Opens and locks the folder (a lock held is released first). Throws
    // metastock::Error when the folder does not exist or cannot be opened,
    // or when another writer holds it ("... is being changed by another
    // program.").
    void acquire(const std::string& folder);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace metastock::detail

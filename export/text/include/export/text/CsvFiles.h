#pragma once
// The files of the export, in plain C++ (no Qt): the convert window's
// export (export_core) and the command line's write through these.
//
// OutputFile: one file written whole or not at all. The bytes gather in a
// buffer that goes to a temporary file beside the file's place (its name
// and six random characters), and commit() renames it into place. Where
// no file of that name is there yet, the file is made without a name
// (Linux O_TMPFILE) and commit() links it under its name; should the name
// appear meanwhile, or the system refuse such files or the link, it goes
// by the temporary name instead. Until
// then a file of that name from before stays as it was; a file given up
// (destroyed without commit, or failed) leaves nothing behind. A new file
// gets the permissions the umask allows; one that replaces a file keeps
// that file's. commit() does not wait for the disk: a run syncs its
// destination once, at its end, with SyncFolder().
//
// Every failure throws FileFailure with the message the user sees:
// 'Cannot save the file "PATH": REASON.' (SyncFolder: 'Cannot save the
// files in "FOLDER": REASON.'). Paths are bytes as the system takes them
// (UTF-8).
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

struct stat;

namespace quillon::exporter {

struct FileFailure {
    std::string message;
};

// The destination folder of a run, opened once: its files are made,
// checked and renamed relative to it (no walk of the path for each). When
// it cannot be opened, the files go by their whole paths, and fail as
// those do.
class OutputFolder {
public:
    explicit OutputFolder(std::string path);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

private:
    friend class OutputFile;
    std::string path_;
    int fd_;
    // The permissions the folder's first new file got (umask and default
    // ACL do not change within a run); -1 before it.
    mutable int newMode_ = -1;
    // New names are made as unnamed files linked at commit, until the
    // system refuses that once.
    mutable bool tmpfileAllowed_ = true;

    // False only when the folder's listing does not hold `name`. The
    // listing is read once, at the run's eighth file (a run of a few files
    // asks for each name), and not kept for a folder of a million names.
    // A name that comes after the listing is found where the file is
    // linked under its name.
    bool mayHold(const std::string& name) const;
    void list() const;
    mutable int filesAsked_ = 0;
    mutable int listed_ = 0;   // 0 not yet, 1 listed, -1 not to be had
    mutable std::unordered_set<std::string> names_;
};

class OutputFile {
public:
    explicit OutputFile(std::string path);
    // The file `name` in the folder (its path is PathInFolder's).
    OutputFile(const OutputFolder& folder, std::string_view name);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Room for `bytes` more at the end of the buffer, written by the caller
    // and kept with used(end).
    char* room(size_t bytes)
    {
        if (used_ + bytes > capacity_)
            grow(bytes);
        return buffer_ + used_;
    }
    void used(char* end) { used_ = size_t(end - buffer_); }
    void append(std::string_view bytes);
    // The buffer goes to the file once it holds a chunk (1 MB).
    void flushIfFull()
    {
        if (used_ >= kChunk)
            flush();
    }
    void flush();
    // The file in place under its name.
    void commit();
    const std::string& path() const { return path_; }

    static constexpr size_t kChunk = size_t(1) << 20;

private:
    void grow(size_t bytes);
    void discard();
    [[noreturn]] void fail(int error);

    void open(int* newMode);
    void openNamed(const struct stat* existing, int* newMode, struct stat& made);
    void commitThroughName(int* newMode);

    std::string path_, temporary_;
    int folder_;             // AT_FDCWD, or the folder that name_ is in
    std::string name_;       // path_, or the name in folder_
    std::string temporaryName_;
    int fd_ = -1;
    bool unnamed_ = false;          // fd_ is a file without a name (O_TMPFILE)
    const OutputFolder* owner_ = nullptr;
    bool* tmpfileAllowed_ = nullptr;
    int* newMode_ = nullptr;
    char* buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

// Waits until what was written into the folder is on the disk; throws
// FileFailure naming the folder when the system reports a failed write.
void SyncFolder(const std::string& folder);

// The file name (without ".csv") for a symbol (UTF-8): the symbol with
// every character a file system may refuse in a name ('/', '\', ':', '*',
// '?', '"', '<', '>', '|' and control characters) replaced by '_'; a name
// of nothing but dots (".", "..") or an empty one has each dot made '_'
// ("_" when empty). So no symbol names a file outside the destination
// folder.
std::string SafeFileName(std::string_view symbol);

// `name` inside `folder` as the export joins them: one trailing '/' of the
// folder dropped, then "/" between them unless the folder ends with one.
std::string PathInFolder(std::string_view folder, std::string_view name);

} // namespace quillon::exporter

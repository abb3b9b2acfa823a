#pragma once
// One file of the export, written whole or not at all: the bytes gather in
// a buffer that goes to a temporary file beside the file's place (its name
// and six random characters), and commit() renames it into place. Until
// then a file of that name from before stays as it was; a file given up
// (destroyed without commit, or failed) leaves nothing behind. A new file
// gets the permissions the umask allows; one that replaces a file keeps
// that file's.
//
// commit() does not wait for the disk: a run syncs its destination once,
// at its end, with syncFolder().
//
// Every failure throws OutputFailure with the message the user sees:
// 'Cannot save the file "PATH": REASON.'
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string>

namespace quillon::exporter {

struct OutputFailure {
    QString message;
};

class OutputFile {
public:
    explicit OutputFile(const QString& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Room for `bytes` more at the end of the buffer, written by the caller
    // and kept with used(end).
    char* room(qsizetype bytes)
    {
        if (used_ + bytes > buffer_.size())
            grow(bytes);
        return buffer_.data() + used_;
    }
    void used(char* end) { used_ = end - buffer_.constData(); }
    void append(QByteArrayView bytes);
    // The buffer goes to the file once it holds a chunk (1 MB).
    void flushIfFull()
    {
        if (used_ >= kChunk)
            flush();
    }
    void flush();
    // The file in place under its name.
    void commit();
    QString path() const { return path_; }

    static constexpr qsizetype kChunk = 1 << 20;

private:
    void grow(qsizetype bytes);
    void discard();
    [[noreturn]] void fail(int error);

    QString path_;
    std::string final_, temporary_;
    int fd_ = -1;
    QByteArray buffer_;
    qsizetype used_ = 0;
};

// Waits until what was written into the folder is on the disk; throws
// OutputFailure naming the folder when the system reports a failed write.
void syncFolder(const QString& folder);

} // namespace quillon::exporter

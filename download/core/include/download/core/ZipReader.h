#pragma once
// Reading ZIP archives (libzip underneath), from a file or from memory.
//
//   ZipReader zip;
//   if (Outcome<void> opened = zip.openFile(path); !opened) show(opened.error());
//   for (qint64 i = 0; i < zip.count(); ++i) {
//       Outcome<ZipEntryInfo> e = zip.entry(i);
//       ...
//       Outcome<void> read = zip.read(i, {}, kMaxZipEntryBytes, [&](const char* p, qsizetype n) {
//           return out.write(p, n) == n;
//       });
//   }
//
// Every read is bounded: an entry whose declared size lies beyond the limit
// is refused before a byte of it is read, and one that brings more than it
// declared is cut off at the limit and refused too ("... larger than the
// limit of 64 MB"). The reader never allocates by the sizes an archive
// states. After a failure, fault() says what kind it was.
#include "common/Outcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace quillon {

// The most an entry may expand to. A day file is some hundred kilobytes,
// a data file of 65,534 records under 2 MB.
constexpr qint64 kMaxZipEntryBytes = qint64(64) << 20;

// The limit as text for messages: "64 MB".
QString zipLimitText(qint64 limit);

struct ZipEntryInfo {
    QString name;            // as stored (UTF-8, or guessed from CP437)
    qint64 size = 0;         // the declared expanded size
    QDateTime modified;      // invalid when the archive gives none
    bool directory = false;  // the name ends in '/' or '\'
    bool link = false;       // a Unix symbolic link (its bytes are the target)
    bool encrypted = false;
};

class ZipReader {
public:
    enum class Fault {
        None,
        Missing,   // the archive cannot be opened or read
        Damaged,   // not a ZIP archive, or an entry fails its check
        Password,  // an encrypted entry without the right password
        TooLarge,  // an entry beyond the limit
        Refused,   // the sink of a read said no
    };

    ZipReader();
    ~ZipReader();
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;

    Outcome<void> openFile(const QString& path);
    // The bytes are kept by the reader as long as it is open.
    Outcome<void> openBytes(const QByteArray& bytes);
    bool isOpen() const;

    qint64 count() const;
    Outcome<ZipEntryInfo> entry(qint64 index) const;
    // The archive's comment, empty when it has none.
    QString comment() const;

    // Hands the entry's bytes to sink piece by piece (sink returns false to
    // stop: the read then fails with Fault::Refused). password is used for
    // an encrypted entry; a wrong one fails with Fault::Password before the
    // sink is called.
    Outcome<void> read(qint64 index, const QByteArray& password, qint64 limit,
                       const std::function<bool(const char*, qsizetype)>& sink);
    // The whole entry in memory, within limit.
    Outcome<QByteArray> readAll(qint64 index, qint64 limit = kMaxZipEntryBytes);

    Fault fault() const { return fault_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    Fault fault_ = Fault::None;
};

// The file of a zipped download held in memory: the first entry whose name
// ends in ".csv" (a README or another note before it is passed over), else
// the first entry that is a file. Fails when the bytes are no ZIP archive,
// hold no file, or the entry lies beyond limit.
Outcome<QByteArray> readArchivedFile(const QByteArray& archive, qint64 limit = kMaxZipEntryBytes);

} // namespace quillon

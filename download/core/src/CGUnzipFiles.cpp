/*
 * Extracts, lists or tests the entries of a ZIP archive as the object's options say. Unzip() goes
 * through the entries in archive order: it lists an entry, turns its name into a path below the
 * target folder, applies the overwrite rules, and reads it into the message text, a link or a
 * file. A failed entry is reported and skipped, and the first error code becomes the result.
 * Because messages, listing and password flag belong to the program and not to an object,
 * extractions must not overlap, and their texts must be fetched before the next one starts.
 */
#include "download/core/CGUnzipFiles.h"

#include "common/Prompts.h"
#include "download/core/ArchivePaths.h"
#include "download/core/ZipReader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace quillon {

namespace {

// One set for the whole program, reset when an extraction starts.
QString UnzipMessageText;
QString UnzipListingText;
int UnzipListingCount = 0;
int16_t PasswordSkippedFlag = 0;

// The message output: a text starting with a line feed counts as one CR LF.
void appendMessage(QString text)
{
    if (text.startsWith(QLatin1Char('\n')))
        text = QStringLiteral("\r\n");
    UnzipMessageText += text;
}

void appendLine(const QString& line)
{
    appendMessage(line + QStringLiteral("\r\n"));
}

// The overwrite question: Yes, No or Cancel.
MessageAnswer askOverwrite(const QString& name)
{
    try {
        return prompts().message(nullptr, QStringLiteral("Overwrite ") + name + QStringLiteral("?"),
                                 MessageIcon::Exclamation, appTitle(), MessageButtons::YesNoCancel);
    } catch (const std::exception&) {
        return MessageAnswer::No; // no one to ask: the file is kept
    }
}

// The password question; nothing once PasswordSkipped is 1. An empty answer
// (or a cancelled box) sets it.
std::optional<QByteArray> askPassword()
{
    if (PasswordSkippedFlag == 1)
        return std::nullopt;
    QString answer;
    bool ok = false;
    try {
        answer = prompts().input(nullptr, QStringLiteral("Please Enter The Password!"), appTitle(),
                                 QString(), &ok);
    } catch (const std::exception&) {
        answer.clear();
    }
    if (answer.isEmpty()) {
        // Later encrypted entries are then skipped without a question, unless the last good
        // password fits them.
        PasswordSkippedFlag = 1;
        return std::nullopt;
    }
    return answer.toLatin1();
}

// Puts a carriage return before each line feed that has none, across the
// pieces of one entry.
class CrLfConverter {
public:
    // previous_ outlives the call, so a "\r" at the end of one piece and a "\n" at the start of
    // the next stay a single pair. "a\nb" becomes "a\r\nb", while "a\r\nb" is unchanged.
    QByteArray convert(const char* p, qsizetype n)
    {
        QByteArray out;
        // Room for about one added byte in 16; more only cost a reallocation.
        out.reserve(n + n / 16 + 1);
        for (qsizetype i = 0; i < n; ++i) {
            if (p[i] == '\n' && previous_ != '\r')
                out.append('\r');
            out.append(p[i]);
            previous_ = p[i];
        }
        return out;
    }

private:
    char previous_ = 0;
};

// A listing line, 80 columns: name 1-50, size right-aligned 51-57, month
// from 60, day from 63, year from 66, hour from 70, minute from 73.
QString listingLine(const QString& name, qint64 size, const QDateTime& when)
{
    QString line(80, QLatin1Char(' '));
    // Columns count from 1 here, while QString positions count from 0.
    auto put = [&line](int column, const QString& text) {
        line.replace(column - 1, text.size(), text);
    };
    // The cuts to 50 and 7 characters keep the later columns in place.
    put(1, name.left(50));
    put(51, QString::number(size).rightJustified(7, QLatin1Char(' ')).right(7));
    const QDate d = when.date();
    const QTime t = when.time();
    put(60, QStringLiteral("%1/").arg(d.month(), 2, 10, QLatin1Char('0')));
    put(63, QStringLiteral("%1/").arg(d.day(), 2, 10, QLatin1Char('0')));
    put(66, QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0')));
    put(70, QStringLiteral("%1:").arg(t.hour(), 2, 10, QLatin1Char(' ')));
    put(73, QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0')));
    return line;
}

QString listingHeader()
{
    QString line(80, QLatin1Char(' '));
    line.replace(0, 9, QStringLiteral("Filename:"));
    line.replace(52, 4, QStringLiteral("Size"));
    line.replace(61, 4, QStringLiteral("Date"));
    line.replace(70, 4, QStringLiteral("Time"));
    return line;
}

// The options are passed as 32-bit values but must fit 16 bits; one outside throws instead of
// giving a result code.
void checkRange(int32_t value, const char* name)
{
    if (value < -32768 || value > 32767)
        throw UnzipError(std::string("Overflow: ") + name + " must lie between -32768 and 32767",
                         "CGUnZipFiles::Unzip");
}

// The default also takes in Refused and None, which have no code of their own.
int32_t resultOf(ZipReader::Fault fault)
{
    switch (fault) {
    case ZipReader::Fault::Password:
        return CGUnzipFiles::UnzipPasswordError;
    case ZipReader::Fault::TooLarge:
        return CGUnzipFiles::UnzipEntryRefused;
    case ZipReader::Fault::Missing:
        return CGUnzipFiles::UnzipArchiveMissing;
    default:
        return CGUnzipFiles::UnzipArchiveDamaged;
    }
}

} // namespace

CGUnzipFiles::CGUnzipFiles() = default;

QString CGUnzipFiles::GetLastMessage() { return UnzipMessageText; }
QString CGUnzipFiles::GetListing() { return UnzipListingText; }
int CGUnzipFiles::GetListingCount() { return UnzipListingCount; }
int16_t CGUnzipFiles::PasswordSkipped() { return PasswordSkippedFlag; }
void CGUnzipFiles::SetPasswordSkipped(int16_t value) { PasswordSkippedFlag = value; }

int32_t CGUnzipFiles::Unzip(const QString& sZipFileName, const QString& sExtractDir)
{
    // An empty argument keeps the name or folder set earlier on the object.
    if (!sZipFileName.isEmpty())
        zipFileName_ = sZipFileName;
    if (!sExtractDir.isEmpty())
        extractDir_ = sExtractDir;
    // These throw before the shared texts are cleared, so a bad option leaves the last
    // extraction's messages readable.
    checkRange(messageLevel_, "MessageLevel");
    checkRange(extractList_, "ExtractList");
    checkRange(privilege_, "Privilege");

    UnzipMessageText.clear();
    UnzipListingText.clear();
    UnzipListingCount = 0;
    PasswordSkippedFlag = 0;

    if (zipFileName_.isEmpty()) {
        appendLine(QStringLiteral("No archive name was given."));
        return UnzipArchiveMissing;
    }
    ZipReader zip;
    if (const Outcome<void> opened = zip.openFile(zipFileName_); !opened) {
        appendLine(opened.error());
        return zip.fault() == ZipReader::Fault::Damaged ? UnzipArchiveDamaged : UnzipArchiveMissing;
    }

    const bool listOnly = extractList_ != 0;
    // Listing, testing and output to the message text write nothing to the disk; the existence and
    // overwrite tests below depend on this flag too.
    const bool writeFiles = !listOnly && testZip_ != 1 && writeToStdOut_ != 1;
    QString root = extractDir_.isEmpty() ? QDir::currentPath() : extractDir_;
    if (writeFiles) {
        if (!QDir().mkpath(root)) {
            appendLine(QStringLiteral("Cannot create the folder %1.").arg(root));
            return UnzipWriteError;
        }
        // liesInside() and checkLinkTarget() compare canonical paths, and mkpath() has made sure
        // that the folder exists to be resolved.
        root = QFileInfo(root).canonicalFilePath();
    }

    if (displayComment_ == 1) {
        const QString comment = zip.comment();
        if (!comment.isEmpty())
            appendLine(comment);
    }

    int32_t result = UnzipOk;
    // Keeps the first error: a refused entry followed by a write error gives UnzipEntryRefused.
    auto note = [&result](int32_t code) {
        if (result == UnzipOk)
            result = code;
    };
    // The last password that opened an entry, tried on later entries before asking.
    QByteArray lastPassword;

    const qint64 count = zip.count();
    for (qint64 i = 0; i < count; ++i) {
        const Outcome<ZipEntryInfo> info = zip.entry(i);
        if (!info) {
            appendLine(info.error());
            note(UnzipArchiveDamaged);
            continue;
        }
        const QString& name = info->name;
        const QDateTime& mtime = info->modified;
        const bool isDir = info->directory;

        if (listOnly || verbose_ == 1) {
            if (UnzipListingCount == 0)
                UnzipListingText = listingHeader() + QStringLiteral("\r\n");
            const QString line = listingLine(name, info->size, mtime);
            UnzipListingText += line + QStringLiteral("\r\n");
            ++UnzipListingCount;
            if (verbose_ == 1)
                appendLine(line);
            if (listOnly)
                continue;
        }

        std::optional<QString> relative = safeEntryPath(name);
        if (!relative) {
            appendLine(QStringLiteral("Refused (outside the folder): %1").arg(name));
            note(UnzipEntryRefused);
            continue;
        }
        if (relative->isEmpty())
            continue; // the folder itself
        // Without folders, "a/b/c.txt" is written as "c.txt", and folder entries have nothing to
        // make.
        if (honorDirectories_ != 1) {
            if (isDir)
                continue;
            *relative = relative->section(QLatin1Char('/'), -1);
        }
        if (spaceToUnderScore_ == 1)
            relative->replace(QLatin1Char(' '), QLatin1Char('_'));

        const QString target = root + QLatin1Char('/') + *relative;
        if (writeFiles) {
            const QString folder = isDir ? target : QFileInfo(target).path();
            // Made before the test below, because canonicalFilePath() gives an empty path for a
            // folder that does not exist.
            if (!QDir().mkpath(folder)) {
                appendLine(QStringLiteral("Cannot create the folder %1.").arg(folder));
                note(UnzipWriteError);
                continue;
            }
            // A folder of the path may be a link leading elsewhere.
            if (!liesInside(QFileInfo(folder).canonicalFilePath(), root)) {
                appendLine(QStringLiteral("Refused (outside the folder): %1").arg(name));
                note(UnzipEntryRefused);
                continue;
            }
            if (isDir) {
                if (messageLevel_ >= 1)
                    appendLine(QStringLiteral("   creating: %1").arg(*relative));
                continue;
            }
        } else if (isDir) {
            continue;
        }

        const QFileInfo existing(target);
        // exists() follows a link and is false for one leading nowhere, hence the second test.
        const bool exists = writeFiles && (existing.exists() || existing.isSymLink());
        if (writeFiles) {
            const bool newer = !exists || !mtime.isValid() || mtime > existing.lastModified();
            // extractOnlyNewer_ refreshes files already there and skips absent ones; extractNewer_
            // writes absent ones too. With equal times both skip.
            if (extractOnlyNewer_ == 1 && (!exists || !newer))
                continue;
            if (extractNewer_ == 1 && !newer)
                continue;
            if (exists) {
                // The question takes precedence over overWriteFiles_. Cancel leaves the whole
                // loop; any other answer but Yes skips this entry.
                if (promptOverwrite_ == 1) {
                    const MessageAnswer answer = askOverwrite(*relative);
                    if (answer == MessageAnswer::Cancel) {
                        appendLine(QStringLiteral("Cancelled at %1.").arg(*relative));
                        note(UnzipCancelled);
                        break;
                    }
                    if (answer != MessageAnswer::Yes)
                        continue;
                } else if (overWriteFiles_ != 1) {
                    continue;
                }
            }
        }

        // Reads the entry into sink, asking for a password while one is
        // needed. The first call of sink comes only once the entry is open.
        auto readEntry = [&](qint64 limit, const std::function<bool(const char*, qsizetype)>& sink) {
            if (!info->encrypted)
                return zip.read(i, {}, limit, sink);
            if (!lastPassword.isEmpty()) {
                Outcome<void> done = zip.read(i, lastPassword, limit, sink);
                // A failure other than a wrong password ends here, since another password would
                // not help.
                if (done || zip.fault() != ZipReader::Fault::Password)
                    return done;
            }
            // Asks until a password fits or the answer is empty. Repeating is possible because a
            // wrong password fails before the sink is called, so no byte arrives twice.
            for (;;) {
                const std::optional<QByteArray> password = askPassword();
                if (!password)
                    return Outcome<void>(Failure(QStringLiteral("%1: skipped, the password is missing or wrong.").arg(name)));
                Outcome<void> done = zip.read(i, *password, limit, sink);
                if (done || zip.fault() != ZipReader::Fault::Password) {
                    if (done)
                        lastPassword = *password;
                    return done;
                }
            }
        };
        auto readFailed = [&](const Outcome<void>& why) {
            appendLine(why.error());
            // An encrypted entry given up without an answer may not have been read at all, so
            // fault() need not say Password; everything but TooLarge and Damaged is therefore
            // taken as a password error.
            note(info->encrypted && zip.fault() != ZipReader::Fault::TooLarge && zip.fault() != ZipReader::Fault::Damaged
                     ? UnzipPasswordError
                     : resultOf(zip.fault()));
        };
        // One converter per entry, so the last byte of one does not affect the next.
        CrLfConverter crlf;
        auto converted = [&](const char* p, qsizetype n) {
            return convertCRtoCRLF_ == 1 ? crlf.convert(p, n) : QByteArray(p, n);
        };
        if (testZip_ == 1 || writeToStdOut_ == 1) {
            QByteArray text;
            // In a test the bytes are dropped; reading to the end is what checks the entry.
            const Outcome<void> done = readEntry(kMaxZipEntryBytes, [&](const char* p, qsizetype n) {
                if (writeToStdOut_ == 1)
                    text += converted(p, n);
                return true;
            });
            if (!done) {
                readFailed(done);
                continue;
            }
            // With both options set, the output wins and no test line is written.
            if (writeToStdOut_ == 1)
                appendMessage(QString::fromLatin1(text));
            else if (messageLevel_ >= 1)
                appendLine(QStringLiteral("    testing: %1   OK").arg(name));
            continue;
        }

        if (info->link) {
            QByteArray data;
            // A link's content is its target path, so a small limit of 4096 bytes is enough.
            const Outcome<void> done = readEntry(4096, [&](const char* p, qsizetype n) {
                data.append(p, n);
                return true;
            });
            if (!done) {
                readFailed(done);
                continue;
            }
            const QString linkTo = QString::fromUtf8(data);
            // Checked before the old file is removed, so a refused link leaves it in place. The
            // target must already exist below root, for instance from an earlier entry.
            if (const Outcome<void> allowed = checkLinkTarget(root, *relative, linkTo); !allowed) {
                appendLine(allowed.error());
                note(UnzipEntryRefused);
                continue;
            }
            // QFile::link() does not replace an existing name.
            if (exists && !QFile::remove(target)) {
                appendLine(QStringLiteral("Cannot replace %1.").arg(target));
                note(UnzipWriteError);
                continue;
            }
            if (!QFile::link(linkTo, target)) {
                appendLine(QStringLiteral("Cannot create the link %1.").arg(target));
                note(UnzipWriteError);
            } else if (messageLevel_ >= 1) {
                appendLine(QStringLiteral("    linking: %1 -> %2").arg(*relative, linkTo));
            }
            continue;
        }

        // A link in the file's place is replaced, never written through.
        if (exists && existing.isSymLink() && !QFile::remove(target)) {
            appendLine(QStringLiteral("Cannot replace %1.").arg(target));
            note(UnzipWriteError);
            continue;
        }
        QSaveFile out(target);
        // QSaveFile writes to a temporary file and renames it in commit(). Without the fallback,
        // open() fails where no such file can be made instead of writing over the old one
        // directly.
        out.setDirectWriteFallback(false);
        if (!out.open(QIODevice::WriteOnly)) {
            appendLine(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
            note(UnzipWriteError);
            continue;
        }
        const Outcome<void> copied = readEntry(kMaxZipEntryBytes, [&](const char* p, qsizetype n) {
            const QByteArray bytes = converted(p, n);
            // A short write stops the read with Fault::Refused, which the tests below report as a
            // write error.
            return out.write(bytes) == bytes.size();
        });
        if (!copied && zip.fault() != ZipReader::Fault::Refused) {
            out.cancelWriting();
            readFailed(copied); // the file of that name stays as it was
            continue;
        }
        // commit() is not reached after a failed write; the unfinished file is then dropped when
        // out goes out of scope.
        if (!copied || !out.commit()) {
            appendLine(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
            note(UnzipWriteError);
            continue;
        }
        // Done after commit(), when the finished file is in place under its name; failing to set
        // the time is not an error.
        if (mtime.isValid()) {
            QFile stamp(target);
            if (stamp.open(QIODevice::ReadWrite))
                stamp.setFileTime(mtime, QFileDevice::FileModificationTime);
        }
        if (messageLevel_ >= 1)
            appendLine(QStringLiteral("  inflating: %1").arg(*relative));
    }
    return result;
}

} // namespace quillon

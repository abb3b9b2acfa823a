#include "download/CGUnzipFiles.h"

#include "common/Prompts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <sys/stat.h>

#include <memory>
#include <optional>

namespace quillon {

namespace {

// One set for the whole program, reset when an extraction starts.
QString UnzipMessageText;
QString UnzipListingText;
int UnzipListingCount = 0;
int16_t PasswordSkippedFlag = 0;

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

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
        PasswordSkippedFlag = 1;
        return std::nullopt;
    }
    return answer.toLatin1();
}

// The entry name as a relative path inside the target folder, or nothing
// when it is absolute, has a drive, or climbs out with "..".
std::optional<QString> safeRelativePath(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return std::nullopt;
    if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter())
        return std::nullopt;
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

bool insideRoot(const QString& canonicalPath, const QString& root)
{
    if (canonicalPath.isEmpty())
        return false;
    return canonicalPath == root || canonicalPath.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

bool isSymlinkEntry(zip_t* z, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0)
        return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

QString zipErrorText(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

// Reads an entry and hands its bytes to sink piece by piece. False when
// the library fails (error and text then say why) or the sink does (error 0).
template <typename Sink>
bool copyEntry(zip_file_t* file, Sink sink, int* error, QString* text)
{
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            zip_error_t* e = zip_file_get_error(file);
            *error = zip_error_code_zip(e);
            *text = zipErrorText(e);
            return false;
        }
        if (n == 0)
            return true;
        if (!sink(buffer, static_cast<qsizetype>(n))) {
            *error = 0;
            return false;
        }
    }
}

// A whole entry in memory, refused beyond limit bytes.
std::optional<QByteArray> readEntry(zip_file_t* file, qsizetype limit, int* error, QString* text)
{
    QByteArray data;
    const bool ok = copyEntry(file, [&](const char* p, qsizetype n) {
        if (data.size() + n > limit)
            return false;
        data.append(p, n);
        return true;
    }, error, text);
    if (!ok) {
        if (*error == 0)
            *text = QStringLiteral("the entry is larger than %1 bytes").arg(limit);
        return std::nullopt;
    }
    return data;
}

// Puts a carriage return before each line feed that has none, across the
// pieces of one entry.
class CrLfConverter {
public:
    QByteArray convert(const char* p, qsizetype n)
    {
        QByteArray out;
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
QString listingLine(const QString& name, zip_uint64_t size, const QDateTime& when)
{
    QString line(80, QLatin1Char(' '));
    auto put = [&line](int column, const QString& text) {
        line.replace(column - 1, text.size(), text);
    };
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

void checkRange(int32_t value, const char* name)
{
    if (value < -32768 || value > 32767)
        throw UnzipError(std::string("Overflow: ") + name + " must lie between -32768 and 32767",
                         "CGUnZipFiles::Unzip");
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
    if (!sZipFileName.isEmpty())
        zipFileName_ = sZipFileName;
    if (!sExtractDir.isEmpty())
        extractDir_ = sExtractDir;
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
    int openError = 0;
    ZipHandle zip(zip_open(QFile::encodeName(zipFileName_).constData(), ZIP_RDONLY, &openError));
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, openError);
        const QString why = zipErrorText(&e);
        zip_error_fini(&e);
        appendLine(QStringLiteral("Cannot open %1: %2").arg(zipFileName_, why));
        const bool damaged = openError == ZIP_ER_NOZIP || openError == ZIP_ER_INCONS
                             || openError == ZIP_ER_CRC || openError == ZIP_ER_COMPNOTSUPP;
        return damaged ? UnzipArchiveDamaged : UnzipArchiveMissing;
    }

    const bool listOnly = extractList_ != 0;
    const bool writeFiles = !listOnly && testZip_ != 1 && writeToStdOut_ != 1;
    QString root = extractDir_.isEmpty() ? QDir::currentPath() : extractDir_;
    if (writeFiles) {
        if (!QDir().mkpath(root)) {
            appendLine(QStringLiteral("Cannot create the folder %1.").arg(root));
            return UnzipWriteError;
        }
        root = QFileInfo(root).canonicalFilePath();
    }

    if (displayComment_ == 1) {
        int length = 0;
        const char* comment = zip_get_archive_comment(zip.get(), &length, ZIP_FL_ENC_GUESS);
        if (comment && length > 0)
            appendLine(QString::fromUtf8(comment, length));
    }

    int32_t result = UnzipOk;
    auto note = [&result](int32_t code) {
        if (result == UnzipOk)
            result = code;
    };
    QByteArray lastPassword;

    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.get(), index, ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            appendLine(QStringLiteral("Entry %1: %2").arg(i).arg(zipErrorText(zip_get_error(zip.get()))));
            note(UnzipArchiveDamaged);
            continue;
        }
        const QString name = QString::fromUtf8(st.name);
        const QDateTime mtime = (st.valid & ZIP_STAT_MTIME) ? QDateTime::fromSecsSinceEpoch(st.mtime)
                                                            : QDateTime();
        const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        const bool isDir = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));

        if (listOnly || verbose_ == 1) {
            if (UnzipListingCount == 0)
                UnzipListingText = listingHeader() + QStringLiteral("\r\n");
            const QString line = listingLine(name, size, mtime);
            UnzipListingText += line + QStringLiteral("\r\n");
            ++UnzipListingCount;
            if (verbose_ == 1)
                appendLine(line);
            if (listOnly)
                continue;
        }

        std::optional<QString> relative = safeRelativePath(name);
        if (!relative) {
            appendLine(QStringLiteral("Refused (outside the folder): %1").arg(name));
            note(UnzipEntryRefused);
            continue;
        }
        if (relative->isEmpty())
            continue; // the folder itself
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
            if (!QDir().mkpath(folder)) {
                appendLine(QStringLiteral("Cannot create the folder %1.").arg(folder));
                note(UnzipWriteError);
                continue;
            }
            // A folder of the path may be a link leading elsewhere.
            if (!insideRoot(QFileInfo(folder).canonicalFilePath(), root)) {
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
        const bool exists = writeFiles && (existing.exists() || existing.isSymLink());
        if (writeFiles) {
            const bool newer = !exists || !mtime.isValid() || mtime > existing.lastModified();
            if (extractOnlyNewer_ == 1 && (!exists || !newer))
                continue;
            if (extractNewer_ == 1 && !newer)
                continue;
            if (exists) {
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

        // Open the entry, asking for a password while one is needed.
        ZipFileHandle file;
        const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        if (!encrypted) {
            file.reset(zip_fopen_index(zip.get(), index, 0));
        } else {
            if (!lastPassword.isEmpty())
                file.reset(zip_fopen_index_encrypted(zip.get(), index, 0, lastPassword.constData()));
            while (!file) {
                const std::optional<QByteArray> password = askPassword();
                if (!password)
                    break;
                file.reset(zip_fopen_index_encrypted(zip.get(), index, 0, password->constData()));
                if (file)
                    lastPassword = *password;
                else if (zip_error_code_zip(zip_get_error(zip.get())) != ZIP_ER_WRONGPASSWD)
                    break;
            }
        }
        if (!file) {
            zip_error_t* e = zip_get_error(zip.get());
            const int code = zip_error_code_zip(e);
            if (encrypted && (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD || code == ZIP_ER_OK)) {
                appendLine(QStringLiteral("%1: skipped, the password is missing or wrong.").arg(name));
                note(UnzipPasswordError);
            } else {
                appendLine(QStringLiteral("%1: %2").arg(name, zipErrorText(e)));
                note(UnzipArchiveDamaged);
            }
            zip_error_clear(zip.get());
            continue;
        }
        int readError = 0;
        QString readText;
        auto readFailed = [&] {
            appendLine(QStringLiteral("%1: %2").arg(name, readText));
            note(readError == ZIP_ER_WRONGPASSWD ? UnzipPasswordError : UnzipArchiveDamaged);
        };
        CrLfConverter crlf;
        auto converted = [&](const char* p, qsizetype n) {
            return convertCRtoCRLF_ == 1 ? crlf.convert(p, n) : QByteArray(p, n);
        };
        if (testZip_ == 1 || writeToStdOut_ == 1) {
            QByteArray text;
            const bool ok = copyEntry(file.get(), [&](const char* p, qsizetype n) {
                if (writeToStdOut_ == 1)
                    text += converted(p, n);
                return true;
            }, &readError, &readText);
            if (!ok) {
                readFailed();
                continue;
            }
            if (writeToStdOut_ == 1)
                appendMessage(QString::fromLatin1(text));
            else if (messageLevel_ >= 1)
                appendLine(QStringLiteral("    testing: %1   OK").arg(name));
            continue;
        }

        if (isSymlinkEntry(zip.get(), index)) {
            const std::optional<QByteArray> data = readEntry(file.get(), 4096, &readError, &readText);
            if (!data) {
                readFailed();
                continue;
            }
            const QString linkTo = QString::fromUtf8(*data);
            const QString resolved = QDir::cleanPath(QFileInfo(*relative).path() + QLatin1Char('/') + linkTo);
            if (linkTo.isEmpty() || QDir::isAbsolutePath(linkTo) || linkTo.startsWith(QLatin1Char('\\'))
                || resolved == QLatin1String("..") || resolved.startsWith(QLatin1String("../"))) {
                appendLine(QStringLiteral("Refused (a link out of the folder): %1 -> %2").arg(name, linkTo));
                note(UnzipEntryRefused);
                continue;
            }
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
        out.setDirectWriteFallback(false);
        if (!out.open(QIODevice::WriteOnly)) {
            appendLine(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
            note(UnzipWriteError);
            continue;
        }
        const bool copied = copyEntry(file.get(), [&](const char* p, qsizetype n) {
            const QByteArray bytes = converted(p, n);
            return out.write(bytes) == bytes.size();
        }, &readError, &readText);
        if (!copied && readError != 0) {
            out.cancelWriting();
            readFailed(); // the file of that name stays as it was
            continue;
        }
        if (!copied || !out.commit()) {
            appendLine(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
            note(UnzipWriteError);
            continue;
        }
        file.reset();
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

QByteArray CGUnzipFiles::ReadFirstEntry(const QByteArray& archive, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* source = zip_source_buffer_create(archive.constData(),
                                                    static_cast<zip_uint64_t>(archive.size()), 0, &e);
    if (!source) {
        const QString why = zipErrorText(&e);
        zip_error_fini(&e);
        return fail(why);
    }
    ZipHandle zip(zip_open_from_source(source, ZIP_RDONLY, &e));
    if (!zip) {
        zip_source_free(source);
        const QString why = zipErrorText(&e);
        zip_error_fini(&e);
        return fail(QStringLiteral("not a ZIP archive (%1)").arg(why));
    }
    zip_error_fini(&e);
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.get(), index, 0, &st) != 0)
            return fail(zipErrorText(zip_get_error(zip.get())));
        const QByteArray name(st.name ? st.name : "");
        if (name.endsWith('/'))
            continue;
        ZipFileHandle file(zip_fopen_index(zip.get(), index, 0));
        if (!file)
            return fail(zipErrorText(zip_get_error(zip.get())));
        int code = 0;
        QString why;
        // A day file is some hundred kilobytes; an entry far beyond is no day file.
        std::optional<QByteArray> data = readEntry(file.get(), qsizetype(256) << 20, &code, &why);
        if (!data)
            return fail(why);
        return *data;
    }
    return fail(QStringLiteral("the archive holds no file"));
}

} // namespace quillon

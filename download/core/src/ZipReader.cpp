/*
 * Reads ZIP archives through libzip, from a path or from memory, and unpacks single entries under
 * a size limit. An archive must be open before entries can be described or read; read() relies on
 * entry() for the name, size and encryption it checks first. Opening and reading set fault_, which
 * lets a caller tell damage, a password problem, an excessive size and a refusal by the sink
 * apart. readArchivedFile joins these steps for an archive expected to carry one file of interest.
 */
#include "download/core/ZipReader.h"

#include <QFile>

#include <zip.h>

#include <sys/stat.h>

namespace quillon {

namespace {

QString errorText(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

// zip_discard closes without writing anything back, which suits an archive opened only for
// reading.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

// The codes for content that was reached but cannot be unpacked, unsupported compression and
// encryption included. openFile reports the others as Missing.
bool isDamagedCode(int code)
{
    return code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS || code == ZIP_ER_CRC || code == ZIP_ER_COMPNOTSUPP
           || code == ZIP_ER_EOF || code == ZIP_ER_ZLIB || code == ZIP_ER_ENCRNOTSUPP;
}

} // namespace

// Whole megabytes are shortened: 5242880 reads "5 MB", while 1572864 stays "1572864 bytes".
QString zipLimitText(qint64 limit)
{
    if (limit >= (qint64(1) << 20) && limit % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MB").arg(limit >> 20);
    return QStringLiteral("%1 bytes").arg(limit);
}

// The order of the members matters: zip is destroyed before bytes, which it may still be reading
// from.
struct ZipReader::Impl {
    QByteArray bytes; // what a reader opened from memory reads
    std::unique_ptr<zip_t, ZipCloser> zip;
};

ZipReader::ZipReader() : d(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, as the unique_ptr needs. A reader that was moved from has
// no Impl left, so it may only be destroyed or assigned to.
ZipReader::~ZipReader() = default;
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;

bool ZipReader::isOpen() const { return d->zip != nullptr; }

Outcome<void> ZipReader::openFile(const QString& path)
{
    // The old archive is closed first, so a failed open leaves the reader closed rather than on
    // the previous file.
    d->zip.reset();
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z) {
        zip_error_t e;
        // zip_open gives a bare code here; the error object is built only to get its text and is
        // released once that is copied.
        zip_error_init_with_code(&e, code);
        const QString why = errorText(&e);
        zip_error_fini(&e);
        fault_ = isDamagedCode(code) ? Fault::Damaged : Fault::Missing;
        return Failure(QStringLiteral("Cannot open %1: %2").arg(path, why));
    }
    d->zip.reset(z);
    fault_ = Fault::None;
    return Success();
}

Outcome<void> ZipReader::openBytes(const QByteArray& bytes)
{
    // Must precede the assignment below, since an archive opened from memory reads from the old
    // d->bytes.
    d->zip.reset();
    d->bytes = bytes;
    zip_error_t e;
    zip_error_init(&e);
    // The 0 tells libzip not to free the buffer. It points into d->bytes, which therefore has to
    // stay unchanged while the archive is open.
    zip_source_t* source = zip_source_buffer_create(d->bytes.constData(),
                                                    static_cast<zip_uint64_t>(d->bytes.size()), 0, &e);
    if (!source) {
        const QString why = errorText(&e);
        zip_error_fini(&e);
        fault_ = Fault::Missing;
        return Failure(why);
    }
    zip_t* z = zip_open_from_source(source, ZIP_RDONLY, &e);
    if (!z) {
        // A successful open hands the source to the archive; after a failure it still belongs to
        // this function.
        zip_source_free(source);
        const QString why = errorText(&e);
        zip_error_fini(&e);
        fault_ = Fault::Damaged;
        return Failure(QStringLiteral("not a ZIP archive (%1)").arg(why));
    }
    zip_error_fini(&e);
    d->zip.reset(z);
    fault_ = Fault::None;
    return Success();
}

qint64 ZipReader::count() const
{
    // Zero while closed, so a loop over the entries does nothing.
    return d->zip ? qint64(zip_get_num_entries(d->zip.get(), 0)) : 0;
}

QString ZipReader::comment() const
{
    if (!d->zip)
        return QString();
    int length = 0;
    // With this flag libzip converts the comment to UTF-8, which is why it is decoded that way;
    // length counts bytes.
    const char* text = zip_get_archive_comment(d->zip.get(), &length, ZIP_FL_ENC_GUESS);
    return text && length > 0 ? QString::fromUtf8(text, length) : QString();
}

Outcome<ZipEntryInfo> ZipReader::entry(qint64 index) const
{
    if (!d->zip || index < 0 || index >= count())
        return Failure(QStringLiteral("Entry %1: no such entry").arg(index));
    const auto i = static_cast<zip_uint64_t>(index);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(d->zip.get(), i, ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !st.name)
        return Failure(QStringLiteral("Entry %1: %2").arg(index).arg(errorText(zip_get_error(d->zip.get()))));
    ZipEntryInfo info;
    info.name = QString::fromUtf8(st.name);
    // Capped because a larger unsigned size would turn negative and pass the limit test in read().
    // An unknown size becomes 0, and read() then relies on its own count.
    info.size = (st.valid & ZIP_STAT_SIZE) ? qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(INT64_MAX))) : 0;
    if (st.valid & ZIP_STAT_MTIME)
        info.modified = QDateTime::fromSecsSinceEpoch(st.mtime);
    info.directory = info.name.endsWith(QLatin1Char('/')) || info.name.endsWith(QLatin1Char('\\'));
    info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // Archives made on Unix keep the file mode in the upper 16 bits: 0xA1FF0000 shifts to 0xA1FF,
    // whose type bits 0xA000 mark a symbolic link.
    if (zip_file_get_external_attributes(d->zip.get(), i, 0, &opsys, &attributes) == 0)
        info.link = opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
    return info;
}

// Hands the entry to sink in pieces of up to 65536 bytes; sink returns false to stop. A failure
// can come after some pieces were taken, so the caller must discard them unless the result is a
// success.
Outcome<void> ZipReader::read(qint64 index, const QByteArray& password, qint64 limit,
                              const std::function<bool(const char*, qsizetype)>& sink)
{
    const Outcome<ZipEntryInfo> info = entry(index);
    if (!info) {
        fault_ = Fault::Damaged;
        return Failure(info.error());
    }
    const QString& name = info->name;
    auto tooLarge = [&] {
        fault_ = Fault::TooLarge;
        return Failure(QStringLiteral("%1: larger than the limit of %2").arg(name, zipLimitText(limit)));
    };
    // Refuses by the declared size before any unpacking starts.
    if (info->size > limit)
        return tooLarge();
    const auto i = static_cast<zip_uint64_t>(index);
    ZipFileHandle file(info->encrypted && !password.isEmpty()
                           ? zip_fopen_index_encrypted(d->zip.get(), i, 0, password.constData())
                           : zip_fopen_index(d->zip.get(), i, 0));
    if (!file) {
        zip_error_t* e = zip_get_error(d->zip.get());
        const int code = zip_error_code_zip(e);
        const QString why = errorText(e);
        // Cleared only after the code and text are taken, because e points into the archive's own
        // error state.
        zip_error_clear(d->zip.get());
        // A password problem is set apart from damage, so the caller can ask for another password
        // or skip the entry.
        if (info->encrypted && (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD || code == ZIP_ER_OK)) {
            fault_ = Fault::Password;
            return Failure(QStringLiteral("%1: skipped, the password is missing or wrong.").arg(name));
        }
        fault_ = Fault::Damaged;
        return Failure(QStringLiteral("%1: %2").arg(name, why));
    }
    char buffer[65536];
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            zip_error_t* e = zip_file_get_error(file.get());
            fault_ = zip_error_code_zip(e) == ZIP_ER_WRONGPASSWD ? Fault::Password : Fault::Damaged;
            return Failure(QStringLiteral("%1: %2").arg(name, errorText(e)));
        }
        if (n == 0)
            break;
        // Counts the bytes really unpacked, since the declared size may be absent or too small.
        // The test comes before sink, which thus never receives more than limit in total.
        total += n;
        if (total > limit)
            return tooLarge();
        if (!sink(buffer, static_cast<qsizetype>(n))) {
            fault_ = Fault::Refused;
            return Failure(QStringLiteral("%1: not taken").arg(name));
        }
    }
    fault_ = Fault::None;
    return Success();
}

// No password is passed, so an encrypted entry fails. Partial data stays local and is dropped on
// failure.
Outcome<QByteArray> ZipReader::readAll(qint64 index, qint64 limit)
{
    QByteArray data;
    const Outcome<void> done = read(index, {}, limit, [&](const char* p, qsizetype n) {
        data.append(p, n);
        return true;
    });
    if (!done)
        return Failure(done.error());
    return data;
}

// Takes the first .csv in any letter case, or else the first plain file: with readme.txt before
// quotes.CSV, the second is read. Folders and links are passed over, and an entry that cannot be
// described before a .csv is found fails the whole call.
Outcome<QByteArray> readArchivedFile(const QByteArray& archive, qint64 limit)
{
    ZipReader zip;
    if (Outcome<void> opened = zip.openBytes(archive); !opened)
        return Failure(opened.error());
    qint64 firstFile = -1, firstCsv = -1;
    for (qint64 i = 0; i < zip.count() && firstCsv < 0; ++i) {
        const Outcome<ZipEntryInfo> e = zip.entry(i);
        if (!e)
            return Failure(e.error());
        if (e->directory || e->link)
            continue;
        if (firstFile < 0)
            firstFile = i;
        if (e->name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
            firstCsv = i;
    }
    const qint64 pick = firstCsv >= 0 ? firstCsv : firstFile;
    if (pick < 0)
        return Failure(QStringLiteral("the archive holds no file"));
    return zip.readAll(pick, limit);
}

} // namespace quillon

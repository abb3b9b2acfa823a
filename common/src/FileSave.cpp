/*
 * Writes a file so that a failed save leaves the old contents in place: the bytes go through
 * QSaveFile, which replaces the target only on commit. Text is encoded first and then takes the
 * same path, and errors come back as a Failure with one sentence naming the file.
 */
#include "common/FileSave.h"

#include "common/Windows1252.h"

#include <QDir>
#include <QSaveFile>

namespace quillon {

namespace {

Failure failed(const QString& path, const QString& reason)
{
    QString why = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    if (!why.endsWith(u'.'))
        why += u'.';
    return Failure(QStringLiteral("Cannot save the file \"%1\": %2").arg(QDir::toNativeSeparators(path), why));
}

} // namespace

Outcome<void> saveWholeFile(const QString& path, QByteArrayView bytes)
{
    if (path.isEmpty())
        return failed(path, QStringLiteral("no file name"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(path, file.errorString());
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        // The error text is read before cancelWriting(), so that the report describes the short
        // write.
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed(path, reason);
    }
    if (!file.commit())
        return failed(path, file.errorString());
    return Success();
}

Outcome<void> saveWholeTextFile(const QString& path, QStringView text, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf8)
        return saveWholeFile(path, text.toUtf8());
    bool ok = true;
    const QByteArray bytes = toWindows1252(text, &ok);
    // Checked before any file is opened, so text that cannot be encoded leaves an existing file
    // untouched.
    if (!ok)
        return failed(path, QStringLiteral("the text holds characters that Windows-1252 cannot store"));
    return saveWholeFile(path, bytes);
}

} // namespace quillon

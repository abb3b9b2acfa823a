#include "common/FileSave.h"

#include "common/Windows1252.h"

#include <QDir>
#include <QSaveFile>

namespace quillon {

namespace {

bool failed(QString* error, const QString& path, const QString& reason)
{
    if (error) {
        QString why = reason.isEmpty() ? QStringLiteral("unknown error") : reason;
        if (!why.endsWith(u'.'))
            why += u'.';
        *error = QStringLiteral("Cannot save the file \"%1\": %2")
                     .arg(QDir::toNativeSeparators(path), why);
    }
    return false;
}

} // namespace

bool saveWholeFile(const QString& path, QByteArrayView bytes, QString* error)
{
    if (path.isEmpty())
        return failed(error, path, QStringLiteral("no file name"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(error, path, file.errorString());
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed(error, path, reason);
    }
    if (!file.commit())
        return failed(error, path, file.errorString());
    return true;
}

bool saveWholeTextFile(const QString& path, QStringView text, TextEncoding encoding,
                       QString* error)
{
    if (encoding == TextEncoding::Utf8)
        return saveWholeFile(path, text.toUtf8(), error);
    bool ok = true;
    const QByteArray bytes = toWindows1252(text, &ok);
    if (!ok)
        return failed(error, path, QStringLiteral("the text holds characters that Windows-1252 cannot store"));
    return saveWholeFile(path, bytes, error);
}

} // namespace quillon

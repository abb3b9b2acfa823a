#include "OutputFile.h"

#include <QDir>

#include <algorithm>
#include <cstring>

namespace quillon::exporter {

OutputFile::OutputFile(const QString& path) : file_(path)
{
    if (!file_.open(QIODevice::WriteOnly))
        fail();
    buffer_.resize(kChunk + (1 << 16));
}

OutputFile::~OutputFile()
{
    if (file_.isOpen())
        file_.cancelWriting();
}

void OutputFile::grow(qsizetype bytes)
{
    buffer_.resize(std::max(used_ + bytes, 2 * buffer_.size()));
}

void OutputFile::append(QByteArrayView bytes)
{
    char* at = room(bytes.size());
    std::memcpy(at, bytes.data(), size_t(bytes.size()));
    used(at + bytes.size());
}

void OutputFile::flush()
{
    if (used_ > 0 && file_.write(buffer_.constData(), used_) != used_)
        fail();
    used_ = 0;
}

void OutputFile::commit()
{
    flush();
    if (!file_.commit())
        fail();
}

void OutputFile::fail()
{
    QString why = file_.errorString();
    if (why.isEmpty())
        why = QStringLiteral("unknown error");
    if (!why.endsWith(u'.'))
        why += u'.';
    const QString message = QStringLiteral("Cannot save the file \"%1\": %2")
                                .arg(QDir::toNativeSeparators(file_.fileName()), why);
    file_.cancelWriting();
    throw OutputFailure{message};
}

} // namespace quillon::exporter

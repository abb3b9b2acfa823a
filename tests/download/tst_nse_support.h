#pragma once
// What the NSE, BSE and ZIP tests share: archives made with libzip, data
// folders with securities, reading records back, BSE's day-file header.
#include <metastock/SecurityReader.h>
#include <metastock/SecurityWriter.h>

#include "support/Fixtures.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

#include <optional>
#include <vector>

namespace nsetest {

struct Entry {
    QString name;
    QByteArray data;
    bool directory = false;
    QByteArray password;     // non-empty: AES-256 encrypted
    QString linkTarget;      // non-empty: a symbolic link
};

// A ZIP archive holding the entries, as bytes.
inline QByteArray zipBytes(const QList<Entry>& entries)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/a.zip";
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return {};
    // zip_close reads the buffers; keep them alive until then.
    std::vector<QByteArray> keep;
    keep.reserve(static_cast<size_t>(entries.size()));
    for (const Entry& e : entries) {
        if (e.directory) {
            zip_dir_add(z, e.name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // A symbolic link in a ZIP is an ordinary entry whose content is the target path.
        keep.push_back(e.linkTarget.isEmpty() ? e.data : e.linkTarget.toUtf8());
        // The final 0 leaves the buffer with the caller; libzip will not free it.
        zip_source_t* s = zip_source_buffer(z, keep.back().constData(), static_cast<zip_uint64_t>(keep.back().size()), 0);
        const zip_int64_t index = zip_file_add(z, e.name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // libzip owns the source once it has been added. After a failed add it is still ours to
        // free, and the entry is left out.
        if (index < 0) {
            zip_source_free(s);
            continue;
        }
        if (!e.password.isEmpty())
            zip_file_set_encryption(z, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, e.password.constData());
        // The Unix mode sits in the upper 16 bits: S_IFLNK with 0777 is 0xA1FF, giving 0xA1FF0000.
        if (!e.linkTarget.isEmpty())
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    // A failed close leaves the handle open, so it has to be discarded.
    if (zip_close(z) != 0) {
        zip_discard(z);
        return {};
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline QByteArray zipOne(const QString& name, const QByteArray& data)
{
    Entry e;
    e.name = name;
    e.data = data;
    return zipBytes({e});
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString fixture(const QString& name)
{
    return quillon::test::fixturePath(QStringLiteral("nse/") + name);
}

// A data folder holding empty daily securities of these symbols.
inline void makeSecurities(const QString& folder, const QStringList& symbols)
{
    metastock::SecurityWriter w;
    w.OpenFolder(folder.toStdString());
    for (const QString& s : symbols)
        w.CreateSecurity(s.toStdString(), s.toStdString(), 1);
    w.CloseFolder();
}

inline std::vector<metastock::Record> records(const QString& folder, const QString& symbol)
{
    metastock::SecurityReader r;
    r.OpenFolder(folder.toStdString());
    r.SelectSecurity(symbol.toStdString());
    return r.ReadRecords();
}

// Equal as the files store prices (single precision).
inline bool sameStored(double stored, double expected)
{
    // 403.55 has no exact float form, so both sides are rounded to float before they are compared.
    return static_cast<float>(stored) == static_cast<float>(expected);
}

// The header line of BSE's UDiFF day file.
inline const QByteArray kBseUdiffHeader =
    "TradDt,BizDt,Sgmt,Src,FinInstrmTp,FinInstrmId,ISIN,TckrSymb,SctySrs,XpryDt,FininstrmActlXpryDt,StrkPric,"
    "OptnTp,FinInstrmNm,OpnPric,HghPric,LwPric,ClsPric,LastPric,PrvsClsgPric,UndrlygPric,SttlmPric,OpnIntrst,"
    "ChngInOpnIntrst,TtlTradgVol,TtlTrfVal,TtlNbOfTxsExctd,SsnId,NewBrdLotQty,Rmks,Rsvd1,Rsvd2,Rsvd3,Rsvd4\n";

} // namespace nsetest

#pragma once
// Points the user's side files (folders.txt, cookies, the download cache) at
// a fresh temporary folder for the guard's life.
#include "common/SideFiles.h"

#include <QTemporaryDir>

namespace quillon::test {

class TempSideFiles {
public:
    TempSideFiles() { SideFiles::setRoot(dir_.path()); }
    ~TempSideFiles() { SideFiles::setRoot(QString()); }
    TempSideFiles(const TempSideFiles&) = delete;
    TempSideFiles& operator=(const TempSideFiles&) = delete;

    QString path() const { return dir_.path(); }
    bool isValid() const { return dir_.isValid(); }

private:
    QTemporaryDir dir_;
};

} // namespace quillon::test

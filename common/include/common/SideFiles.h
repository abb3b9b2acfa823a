#pragma once
// Where the program keeps the files beside its settings, in one place:
//
//   folders.txt   the download folders   the user folder (read from beside
//                                        the program while the user folder
//                                        has none, where older set-ups kept it)
//   cookies.txt   the HTTP cookie jar    the user folder
//   downloads     fetched files          the user's cache folder
//   values.dat    a data folder's date   inside that data folder
//   pendingDays.txt  the days a download  inside that data folder
//                 failed to fetch
//   symbols.csv   the shipped list       beside the program, then the
//                                        installed data folder
//   guide/        the user guide         the same (the folder that holds
//                                        index.md)
//
// The user folder is QStandardPaths' GenericDataLocation + "/Quillon"
// (~/.local/share/Quillon on Linux), the cache folder GenericCacheLocation
// + "/Quillon" (~/.cache/Quillon): the same for the program and the
// command-line tool, whatever their application names.
#include <QString>

namespace quillon {

class SideFiles {
public:
    // The user folder and the cache folder, made when missing.
    static QString userFolder();
    static QString downloadCache();

    // folders.txt: where it is written (the user folder), and where it is
    // read: the user folder's when there is one, else the one beside the
    // program when there is that, else the user folder's path.
    static QString foldersList();
    static QString foldersListToRead();

    static QString cookieFile();

    // values.dat directly inside a data folder (the folder text trimmed).
    static QString valuesFile(const QString& dataFolder);
    // pendingDays.txt beside it: the NSE days a run failed to fetch.
    static QString pendingDays(const QString& dataFolder);

    // symbols.csv: beside the program, then (installed) in the program's
    // data folder; the first that exists, else the path beside the program.
    static QString symbolList();

    // The user guide's folder: "guide" beside the program, then in the
    // installed data folder; the first that holds index.md, else the one
    // beside the program.
    static QString guideFolder();

    // Tests: every user side file under root (the cache in root + "/cache");
    // an empty text goes back to the user's folders.
    static void setRoot(const QString& root);
};

} // namespace quillon

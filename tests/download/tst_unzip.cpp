// CGUnzipFiles: its defaults, extraction into a folder, the questions,
// passwords, entries that would escape the folder, and damaged archives.
#include "tst_nse_support.h"

#include "download/core/CGUnzipFiles.h"
#include "download/core/ZipReader.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QtTest>

using namespace quillon;
using namespace quillon::test;
using namespace nsetest;

namespace {

// Makes an entry that holds data. The default empty password is what the unencrypted entries in
// these tests carry; only encryptedEntry() passes one.
Entry file(const QString& name, const QByteArray& data, const QByteArray& password = {})
{
    Entry e;
    e.name = name;
    e.data = data;
    e.password = password;
    return e;
}

// Callers pass the name with its trailing slash, as in "empty/", the usual way a ZIP marks a
// folder.
Entry folderEntry(const QString& name)
{
    Entry e;
    e.name = name;
    e.directory = true;
    return e;
}

// The target is kept as plain text and not checked here, so a test can pack a link that leads
// anywhere.
Entry symlinkEntry(const QString& name, const QString& target)
{
    Entry e;
    e.name = name;
    e.linkTarget = target;
    return e;
}

// The links under root that lead out of it (or to nothing, which a later
// entry or run could give a meaning).
QStringList linksOutOf(const QString& root)
{
    // Both sides of the comparison must be canonical. If the temporary folder is itself reached
    // through a link, a plain root path would not match the resolved targets, and links that stay
    // inside would be reported.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    QStringList out;
    // QDir::System is needed for links whose target does not exist; without it they would not be
    // listed. The iterator does not follow links to folders, so a link back to the root cannot
    // make it loop.
    QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (!f.isSymLink())
            continue;
        const QString real = f.canonicalFilePath();
        // An empty canonical path means the link resolves to nothing. The "/" keeps a neighbour
        // such as /t/target2 from passing as part of /t/target. A link to the root itself passes,
        // so "sub -> ." has to be caught through the refusal message instead.
        if (real.isEmpty() || !(real == canonicalRoot || real.startsWith(canonicalRoot + "/")))
            out << f.filePath() + " -> " + f.symLinkTarget();
    }
    return out;
}

} // namespace

// Lets linksLeadingOut_data() keep the entries of a whole archive in one column. The macro has to
// stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(QList<nsetest::Entry>)

class UnzipTest : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void overwritesAndRecreatesFolders();
    void emptyExtractDirReusesTheLast();
    // Qt Test pairs a _data slot with its test by name and runs the test once per row, so the two
    // must be renamed together.
    void overwriteQuestion_data();
    void overwriteQuestion();
    void keepsExistingWithoutOverwrite();
    void encryptedEntry_data();
    void encryptedEntry();
    void refusesEntriesThatEscape();
    void linksLeadingOut_data();
    void linksLeadingOut();
    void entryBeyondTheLimit();
    void badArchives_data();
    void badArchives();
    void optionsThatWriteNothing();
    void integerOptionsOutOfRange();
    void readsFirstEntryInMemory();

private:
    // Callers pass a folder other than the extraction target, so the archive never shows up in the
    // contents they check. A test that needs two archives at once must name them, or both would go
    // to a.zip.
    QString archive(const QTemporaryDir& dir, const QList<Entry>& entries, const QString& name = "a.zip")
    {
        const QString path = dir.path() + "/" + name;
        writeFile(path, zipBytes(entries));
        return path;
    }
};

void UnzipTest::defaults()
{
    const CGUnzipFiles u;
    // The object is const and nothing has been set on it. Overwriting on and prompting off are the
    // defaults that overwritesAndRecreatesFolders() builds on when it expects a.txt to be replaced
    // without a question.
    QCOMPARE(u.GetExtractNewer(), false);
    QCOMPARE(u.GetSpaceToUnderScore(), false);
    QCOMPARE(u.GetPromptOverwrite(), false);
    QCOMPARE(u.GetMessageLevel(), 2);
    QCOMPARE(u.GetWriteToStdOut(), false);
    QCOMPARE(u.GetTestZip(), false);
    QCOMPARE(u.GetExtractList(), 0);
    QCOMPARE(u.GetExtractOnlyNewer(), false);
    QCOMPARE(u.GetDisplayComment(), false);
    QCOMPARE(u.GetHonorDirectories(), true);
    QCOMPARE(u.GetOverWriteFiles(), true);
    QCOMPARE(u.GetConvertCRtoCRLF(), false);
    QCOMPARE(u.GetVerbose(), false);
    QCOMPARE(u.GetCaseSensitive(), true);
    QCOMPARE(u.GetPrivilege(), 0);
    QCOMPARE(u.GetZipFileName(), QString());
    QCOMPARE(u.GetExtractDir(), QString());
}

void UnzipTest::overwritesAndRecreatesFolders()
{
    TestEnvironment env;
    QTemporaryDir work, target;
    // The old text has 31 bytes and the new one 3. A write that did not truncate would leave "new
    // and longer than the new one".
    writeFile(target.path() + "/a.txt", "old and longer than the new one");
    // No entry exists for sub/ or sub/deep/, so those folders must come from the file names alone,
    // while empty/ can only come from its own entry.
    const QString zip = archive(work, {file("a.txt", "new"), folderEntry("empty/"),
                                       file("sub/deep/b.txt", "bee"), file("sub/c.txt", "sea")});
    CGUnzipFiles u;
    QCOMPARE(u.Unzip(zip, target.path()), int(CGUnzipFiles::UnzipOk));
    QCOMPARE(readFile(target.path() + "/a.txt"), QByteArray("new"));
    QCOMPARE(readFile(target.path() + "/sub/deep/b.txt"), QByteArray("bee"));
    QCOMPARE(readFile(target.path() + "/sub/c.txt"), QByteArray("sea"));
    QVERIFY(QFileInfo(target.path() + "/empty").isDir());
    QVERIFY(env.prompts.calls.isEmpty());
    QVERIFY2(CGUnzipFiles::GetLastMessage().contains("inflating: sub/deep/b.txt"), qPrintable(CGUnzipFiles::GetLastMessage()));
}

void UnzipTest::emptyExtractDirReusesTheLast()
{
    TestEnvironment env;
    QTemporaryDir work, target;
    const QString first = archive(work, {file("one.txt", "1")}, "one.zip");
    const QString second = archive(work, {file("two.txt", "2")}, "two.zip");
    CGUnzipFiles u;
    // This call must come first: it supplies the folder that the next call, with its empty
    // argument, falls back on.
    QCOMPARE(u.Unzip(first, target.path()), int(CGUnzipFiles::UnzipOk));
    QCOMPARE(u.Unzip(second, QString()), int(CGUnzipFiles::UnzipOk));
    QCOMPARE(readFile(target.path() + "/two.txt"), QByteArray("2"));
    QCOMPARE(u.GetExtractDir(), target.path());
    QCOMPARE(u.GetZipFileName(), second);
    // Neither argument: the same archive into the same folder again.
    QFile::remove(target.path() + "/two.txt");
    // The file was deleted just before, so finding it again proves that this run wrote it. That it
    // is two.txt and not one.txt shows the second archive was the one remembered.
    QCOMPARE(u.Unzip(), int(CGUnzipFiles::UnzipOk));
    QVERIFY(QFile::exists(target.path() + "/two.txt"));
}

void UnzipTest::overwriteQuestion_data()
{
    QTest::addColumn<MessageAnswer>("answer");
    QTest::addColumn<QByteArray>("aAfter");
    QTest::addColumn<bool>("bWritten");
    QTest::addColumn<int>("result");
    // No keeps a.txt but carries on to b.txt and still counts as success. Cancel ends the run
    // before b.txt and has its own result.
    QTest::newRow("Yes") << MessageAnswer::Yes << QByteArray("new") << true << int(CGUnzipFiles::UnzipOk);
    QTest::newRow("No") << MessageAnswer::No << QByteArray("old") << true << int(CGUnzipFiles::UnzipOk);
    QTest::newRow("Cancel") << MessageAnswer::Cancel << QByteArray("old") << false << int(CGUnzipFiles::UnzipCancelled);
}

void UnzipTest::overwriteQuestion()
{
    QFETCH(MessageAnswer, answer);
    QFETCH(QByteArray, aAfter);
    QFETCH(bool, bWritten);
    QFETCH(int, result);
    TestEnvironment env;
    QTemporaryDir work, target;
    writeFile(target.path() + "/a.txt", "old");
    const QString zip = archive(work, {file("a.txt", "new"), file("b.txt", "bee")});
    CGUnzipFiles u;
    u.SetPromptOverwrite(true);
    // The question comes up inside Unzip(), so the answer has to be queued beforehand. One is
    // enough, because b.txt does not exist yet and raises no question.
    env.prompts.answerMessages({answer});
    QCOMPARE(u.Unzip(zip, target.path()), result);
    // Comparing the whole list proves there was exactly one question, and a failure here returns
    // before calls[0] is read.
    QCOMPARE(env.prompts.messageTexts(), QStringList{"Overwrite a.txt?"});
    QCOMPARE(env.prompts.calls[0].buttons, MessageButtons::YesNoCancel);
    QCOMPARE(env.prompts.calls[0].icon, MessageIcon::Exclamation);
    QCOMPARE(env.prompts.calls[0].caption, appTitle());
    QCOMPARE(readFile(target.path() + "/a.txt"), aAfter);
    QCOMPARE(QFile::exists(target.path() + "/b.txt"), bWritten);
}

void UnzipTest::keepsExistingWithoutOverwrite()
{
    TestEnvironment env;
    QTemporaryDir work, target;
    writeFile(target.path() + "/a.txt", "old");
    const QString zip = archive(work, {file("a.txt", "new"), file("b c.txt", "bee")});
    CGUnzipFiles u;
    // With overwriting off and no prompt, the existing a.txt is kept silently and the result is
    // still UnzipOk. The second file shows that the run goes on, and that "b c.txt" lands as
    // "b_c.txt".
    u.SetOverWriteFiles(false);
    u.SetSpaceToUnderScore(true);
    QCOMPARE(u.Unzip(zip, target.path()), int(CGUnzipFiles::UnzipOk));
    QCOMPARE(readFile(target.path() + "/a.txt"), QByteArray("old"));
    QCOMPARE(readFile(target.path() + "/b_c.txt"), QByteArray("bee"));
    QVERIFY(env.prompts.calls.isEmpty());
}

void UnzipTest::encryptedEntry_data()
{
    QTest::addColumn<QStringList>("answers"); // "" cancels
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("written");
    // Counts the password prompts of the whole run, not those of one entry.
    QTest::addColumn<int>("questions");
    QTest::newRow("right password") << QStringList{"secret"} << int(CGUnzipFiles::UnzipOk) << true << 1;
    // Two prompts for two encrypted entries: "nope" fails on s1.txt, "secret" opens it, and s2.txt
    // must then open without a third prompt.
    QTest::newRow("wrong, then right") << QStringList{"nope", "secret"} << int(CGUnzipFiles::UnzipOk) << true << 2;
    // Cancelled: PasswordSkipped is set and the second entry asks no more.
    QTest::newRow("no password") << QStringList{""} << int(CGUnzipFiles::UnzipPasswordError) << false << 1;
}

void UnzipTest::encryptedEntry()
{
    QFETCH(QStringList, answers);
    QFETCH(int, result);
    QFETCH(bool, written);
    QFETCH(int, questions);
    // The second argument asks about encrypting rather than decrypting, since the test has to
    // write the archive itself.
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        QSKIP("this libzip cannot write AES-encrypted entries");
    TestEnvironment env;
    QTemporaryDir work, target;
    const QString zip = archive(work, {file("plain.txt", "open"), file("s1.txt", "hidden one", "secret"),
                                       file("s2.txt", "hidden two", "secret")});
    // Replies are queued in row order before Unzip() starts, because the prompts appear while it
    // runs.
    for (const QString& a : answers)
        a.isEmpty() ? env.prompts.cancelInput() : env.prompts.answerInput(a);
    CGUnzipFiles u;
    QCOMPARE(u.Unzip(zip, target.path()), result);
    const auto inputs = env.prompts.callsOf(PromptKind::Input);
    QCOMPARE(inputs.size(), questions);
    // Every row expects at least one prompt, so once the size check has passed, inputs[0] exists.
    QCOMPARE(inputs[0].text, QStringLiteral("Please Enter The Password!"));
    QCOMPARE(inputs[0].caption, appTitle());
    // The unencrypted entry must be written in every row, the cancelled one included.
    QCOMPARE(readFile(target.path() + "/plain.txt"), QByteArray("open"));
    QCOMPARE(QFile::exists(target.path() + "/s1.txt"), written);
    QCOMPARE(QFile::exists(target.path() + "/s2.txt"), written);
    if (written)
        QCOMPARE(readFile(target.path() + "/s2.txt"), QByteArray("hidden two"));
    // QCOMPARE needs both sides to have the same type, hence the cast.
    QCOMPARE(CGUnzipFiles::PasswordSkipped(), int16_t(written ? 0 : 1));
}

void UnzipTest::refusesEntriesThatEscape()
{
    TestEnvironment env;
    QTemporaryDir work, outer;
    // The target sits one level below the temporary folder, so an entry that climbs out with ".."
    // lands in outer, where it can be seen and is cleaned up.
    const QString target = outer.path() + "/target";
    // sub must exist beforehand: "sub/../../evil2.txt" only resolves to outer/evil2.txt on disk if
    // sub is there to be passed through.
    QVERIFY(QDir().mkpath(target + "/sub"));
    // A link already in the folder that leads out of it.
    QVERIFY(QFile::link(outer.path(), target + "/out"));
    // The refused entries come first and ok.txt, inside and sub/./k.txt last, so the test also
    // shows that a refusal does not stop the run. ok.txt has to precede the link to it, because a
    // link packed before its file is refused, as the last row of linksLeadingOut_data() shows.
    const QString zip = archive(work, {file("../evil.txt", "x"), file("sub/../../evil2.txt", "x"),
                                       file("/tmp/abs-evil.txt", "x"), file("..\\win-evil.txt", "x"),
                                       file("C:/drive-evil.txt", "x"), symlinkEntry("up", "../"), symlinkEntry("abs", "/etc/passwd"),
                                       file("out/through-link.txt", "x"),
                                       file("ok.txt", "fine"), symlinkEntry("inside", "ok.txt"), file("sub/./k.txt", "k")});
    CGUnzipFiles u;
    // A refusal decides the result even though other entries were written.
    QCOMPARE(u.Unzip(zip, target), int(CGUnzipFiles::UnzipEntryRefused));
    const QString message = CGUnzipFiles::GetLastMessage();
    for (const char* name : {"../evil.txt", "sub/../../evil2.txt", "/tmp/abs-evil.txt", "..\\win-evil.txt",
                             "C:/drive-evil.txt", "up", "abs", "out/through-link.txt"})
        QVERIFY2(message.contains(QString::fromLatin1(name)), name);
    // Only files are listed, so the target folder does not count. Anything that escaped by "..",
    // by a backslash or through the planted link "out" would appear here.
    const QStringList outside = QDir(outer.path()).entryList(QDir::Files);
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(',')));
    // An absolute name would bypass outer altogether, so it needs a check of its own.
    QVERIFY(!QFile::exists("/tmp/abs-evil.txt"));
    // exists() follows links, which works for "up" because its target "../" is there. For "abs"
    // the link itself is tested, so the answer does not depend on /etc/passwd existing.
    QVERIFY(!QFileInfo::exists(target + "/up") && !QFileInfo(target + "/abs").isSymLink());
    QCOMPARE(readFile(target + "/ok.txt"), QByteArray("fine"));
    // symLinkTarget() gives an absolute path although the entry stored the relative "ok.txt".
    QCOMPARE(QFileInfo(target + "/inside").symLinkTarget(), QFileInfo(target + "/ok.txt").absoluteFilePath());
    QCOMPARE(readFile(target + "/sub/k.txt"), QByteArray("k"));
}

void UnzipTest::linksLeadingOut_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QStringList>("refused"); // named in the message
    // Read as text, three steps down and three up stay in the target. With sub standing for the
    // target itself, the three ".." climb three levels above it.
    QTest::newRow("sub -> . then a long way round")
        << QList<Entry>{symlinkEntry("sub", "."), symlinkEntry("F1.DAT", "sub/sub/sub/../../../outside/F1.DAT")}
        << QStringList{"sub -> .", "F1.DAT -> sub/sub/sub/../../../outside/F1.DAT"};
    // As text, sub/.. is the target; through "sub -> ." it is the folder above. The third entry
    // would then overwrite the outside/F1.DAT that linksLeadingOut() plants there.
    QTest::newRow("sub -> . plus up -> sub/..")
        << QList<Entry>{symlinkEntry("sub", "."), symlinkEntry("up", "sub/.."), file("up/outside/F1.DAT", "x")}
        << QStringList{"sub -> .", "up -> sub/.."};
    // The same pair reversed: when up is reached, sub does not exist yet, and a later link could
    // change where up leads.
    QTest::newRow("up -> sub/.. before sub -> .")
        << QList<Entry>{symlinkEntry("up", "sub/.."), symlinkEntry("sub", ".")}
        << QStringList{"up -> sub/..", "sub -> ."};
    // Followed through sub, l2 would sit directly in the target and point above it. Only the first
    // link has to be named in the message.
    QTest::newRow("sub -> . plus sub/l2 -> ..")
        << QList<Entry>{symlinkEntry("sub", "."), symlinkEntry("sub/l2", "..")} << QStringList{"sub -> ."};
    // With s refused, ../x means x inside the target, which does not exist. linksOutOf() also
    // reports links to nothing, so s/l must not remain on disk either.
    QTest::newRow("s -> . followed by s/l -> ../x")
        << QList<Entry>{symlinkEntry("s", "."), symlinkEntry("s/l", "../x")} << QStringList{"s -> ."};
    // A link to a folder is refused even when that folder lies inside the target and already
    // exists.
    QTest::newRow("a link to a folder inside")
        << QList<Entry>{folderEntry("d/"), symlinkEntry("dl", "d")} << QStringList{"dl -> d"};
    // later.txt is in the same archive but not yet on disk when the link is reached, so the link
    // is refused.
    QTest::newRow("a link before its file")
        << QList<Entry>{symlinkEntry("early", "later.txt"), file("later.txt", "x")} << QStringList{"early -> later.txt"};
}

void UnzipTest::linksLeadingOut()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(QStringList, refused);
    TestEnvironment env;
    QTemporaryDir work, outer;
    const QString target = outer.path() + "/target";
    QVERIFY(QDir().mkpath(target));
    QVERIFY(QDir().mkpath(outer.path() + "/outside"));
    // Planted as a witness: its text must be unchanged after the run, whichever way a link tried
    // to reach it.
    writeFile(outer.path() + "/outside/F1.DAT", "outside");
    const QString zip = archive(work, entries);
    CGUnzipFiles u;
    QCOMPARE(u.Unzip(zip, target), int(CGUnzipFiles::UnzipEntryRefused));
    const QString message = CGUnzipFiles::GetLastMessage();
    for (const QString& name : refused)
        QVERIFY2(message.contains(name), qPrintable(message));
    // Comparing with an empty list, rather than testing isEmpty(), makes a failure print the
    // offending links.
    QCOMPARE(linksOutOf(target), QStringList());
    QCOMPARE(readFile(outer.path() + "/outside/F1.DAT"), QByteArray("outside"));
    // Names come back sorted, so the order is fixed. The parentheses keep the preprocessor from
    // splitting the macro argument at the comma inside the braces.
    QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"outside", "target"}));
}

void UnzipTest::entryBeyondTheLimit()
{
    TestEnvironment env;
    QTemporaryDir work, target;
    // Zeros pack to a small archive; the entry is one byte past the limit.
    const QByteArray big(kMaxZipEntryBytes + 1, '\0');
    // small.txt comes first and must survive the refusal of the entry after it.
    const QString zip = archive(work, {file("small.txt", "fine"), file("F1.DAT", big)});
    CGUnzipFiles u;
    QCOMPARE(u.Unzip(zip, target.path()), int(CGUnzipFiles::UnzipEntryRefused));
    QVERIFY2(CGUnzipFiles::GetLastMessage().contains("F1.DAT: larger than the limit of 64 MB"),
             qPrintable(CGUnzipFiles::GetLastMessage()));
    // Nothing may be left under the refused name, not even a truncated file.
    QVERIFY(!QFileInfo::exists(target.path() + "/F1.DAT"));
    QCOMPARE(readFile(target.path() + "/small.txt"), QByteArray("fine"));
    // The same bound in memory.
    const Outcome<QByteArray> tooBig = readArchivedFile(zipBytes({file("day.csv", big)}));
    // There is no result code or folder here; the refusal arrives as the error side of the
    // Outcome.
    QVERIFY(!tooBig.has_value());
    QVERIFY2(tooBig.error().contains("64 MB"), qPrintable(tooBig.error()));
}

void UnzipTest::badArchives_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::addColumn<int>("result");
    const QByteArray good = zipBytes({file("a.txt", QByteArray(5000, 'a')), file("b.txt", QByteArray(5000, 'b'))});
    QByteArray flipped = good;
    // A local ZIP header has 30 fixed bytes and the name a.txt adds 5, so without an extra field
    // the data starts at offset 35 and byte 40 is its sixth. XOR with a nonzero value always
    // changes the byte.
    flipped[40] = char(flipped[40] ^ 0x55); // inside the first entry's data
    QTest::newRow("missing") << QByteArray() << int(CGUnzipFiles::UnzipArchiveMissing);
    QTest::newRow("not a ZIP") << QByteArray("this is just text, not an archive") << int(CGUnzipFiles::UnzipArchiveDamaged);
    // A ZIP keeps its central directory at the end, so the first half has lost it.
    QTest::newRow("cut short") << good.left(good.size() / 2) << int(CGUnzipFiles::UnzipArchiveDamaged);
    QTest::newRow("damaged entry") << flipped << int(CGUnzipFiles::UnzipArchiveDamaged);
}

void UnzipTest::badArchives()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    TestEnvironment env;
    QTemporaryDir work, target;
    const QString path = work.path() + "/bad.zip";
    if (!bytes.isEmpty())
        writeFile(path, bytes);
    // Uses the name of the first entry in the good archive, so the damaged entry is one that would
    // replace this file.
    writeFile(target.path() + "/a.txt", "old");
    CGUnzipFiles u;
    QCOMPARE(u.Unzip(path, target.path()), result);
    QVERIFY(!CGUnzipFiles::GetLastMessage().isEmpty());
    // An entry that fails its check leaves the file it would replace alone.
    QCOMPARE(readFile(target.path() + "/a.txt"), QByteArray("old"));
}

void UnzipTest::optionsThatWriteNothing()
{
    TestEnvironment env;
    QTemporaryDir work, target;
    // The text of a.txt is 18 bytes, two lines of 9 with their line feeds; the listing check below
    // relies on that size. All three blocks share the target, which is never cleared between them.
    const QString zip = archive(work, {file("a.txt", "line one\nline two\n"), file("sub/b.txt", "bee")});
    {
        CGUnzipFiles u;
        u.SetTestZip(true);
        QCOMPARE(u.Unzip(zip, target.path()), int(CGUnzipFiles::UnzipOk));
        QVERIFY(CGUnzipFiles::GetLastMessage().contains("testing: a.txt"));
    }
    {
        CGUnzipFiles u;
        u.SetWriteToStdOut(true);
        u.SetConvertCRtoCRLF(true);
        QCOMPARE(u.Unzip(zip, target.path()), int(CGUnzipFiles::UnzipOk));
        // The extracted text shows up in the last message, with each line feed turned into CR LF.
        QVERIFY(CGUnzipFiles::GetLastMessage().contains("line one\r\nline two\r\n"));
    }
    {
        CGUnzipFiles u;
        u.SetExtractList(1);
        QCOMPARE(u.Unzip(zip, target.path()), int(CGUnzipFiles::UnzipOk));
        QCOMPARE(CGUnzipFiles::GetListingCount(), 2);
        const QStringList lines = CGUnzipFiles::GetListing().split("\r\n");
        QCOMPARE(lines.size(), 4); // header, two entries, and the empty text after the last CR LF
        QCOMPARE(lines[0].size(), 80);
        QCOMPARE(lines[0].mid(0, 9), QStringLiteral("Filename:"));
        QCOMPARE(lines[0].mid(52, 4), QStringLiteral("Size"));
        QCOMPARE(lines[0].mid(61, 4), QStringLiteral("Date"));
        QCOMPARE(lines[0].mid(70, 4), QStringLiteral("Time"));
        QCOMPARE(lines[1].left(5), QStringLiteral("a.txt"));
        // The size is right-aligned in seven columns: five spaces and "18" fill columns 50 to 56.
        QCOMPARE(lines[1].mid(50, 7), QStringLiteral("     18"));
        // For date and time only the separators are checked, at columns 61, 64 and 71, not the
        // digits.
        QCOMPARE(lines[1][61], QLatin1Char('/'));
        QCOMPARE(lines[1][64], QLatin1Char('/'));
        QCOMPARE(lines[1][71], QLatin1Char(':'));
    }
    // One check covers all three blocks: a file written by any of them would still be here.
    QVERIFY(QDir(target.path()).isEmpty());
}

void UnzipTest::integerOptionsOutOfRange()
{
    CGUnzipFiles u;
    // One more than a signed 16-bit integer can hold (32767). The setter accepts it, and the error
    // is expected only from Unzip().
    u.SetMessageLevel(32768);
    try {
        u.Unzip("x.zip", "dir");
        QFAIL("no error");
    } catch (const UnzipError& e) {
        // The expected text spells "UnZip" with a capital Z, unlike the class name, and is
        // compared exactly.
        QCOMPARE(e.source(), std::string("CGUnZipFiles::Unzip"));
    }
    // The arguments were taken into the properties all the same.
    QCOMPARE(u.GetZipFileName(), QStringLiteral("x.zip"));
}

void UnzipTest::readsFirstEntryInMemory()
{
    // The folder entry comes first but is passed over. value_or() turns a failed read into an
    // empty array, which then fails the comparison.
    QCOMPARE(readArchivedFile(zipBytes({folderEntry("d/"), file("d/day.csv", "A,B\n")})).value_or(QByteArray()),
             QByteArray("A,B\n"));
    const Outcome<QByteArray> notZip = readArchivedFile("not a zip");
    QVERIFY(!notZip.has_value());
    QVERIFY(!notZip.error().isEmpty());
    // A note before the day file is passed over; without a CSV entry the
    // first file is taken.
    QCOMPARE(readArchivedFile(zipBytes({file("README.txt", "read me"), file("cm01JAN2024bhav.csv", "A,B\n")}))
                 .value_or(QByteArray()),
             QByteArray("A,B\n"));
    // day.txt holds CSV text, yet README is expected: the choice follows the entry's name, not its
    // contents.
    QCOMPARE(readArchivedFile(zipBytes({file("README", "read me"), file("day.txt", "A,B\n")})).value_or(QByteArray()),
             QByteArray("read me"));
}

// Supplies main(). The moc include after it is needed because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_MAIN(UnzipTest)
#include "tst_unzip.moc"

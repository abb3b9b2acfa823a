#pragma once
// The fixtures: folders and files other programs wrote, read in place from
// one folder (QUILLON_FIXTURES_DIR when the tree was configured; the
// variable QUILLON_FIXTURES in the environment, when set, takes its place).
// They are not part of the repository, so a test that needs one asks for
// it with QUILLON_REQUIRE_FIXTURE, which skips the test, saying which path
// it looked for, when it is not there:
//
//     QUILLON_REQUIRE_FIXTURE("metastock/equis_small");
//     const QString folder = quillon::test::fixturePath("metastock/equis_small");
//
// Header-only: every test gets QUILLON_FIXTURES from quillon_add_test.
#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QTest>

namespace quillon::test {

// The folder of the fixtures.
inline QString fixturesFolder()
{
    const QByteArray fromEnvironment = qgetenv("QUILLON_FIXTURES");
    return fromEnvironment.isEmpty() ? QStringLiteral(QUILLON_FIXTURES) : QString::fromLocal8Bit(fromEnvironment);
}

// The path of a fixture ("metastock/equis_small", "nse/cm23MAR2021bhav.csv").
inline QString fixturePath(const QString& relative)
{
    return fixturesFolder() + u'/' + relative;
}

// Why a test that needs the fixture cannot run; empty when it is there.
inline QString missingFixture(const QString& relative)
{
    const QString path = fixturePath(relative);
    if (QFileInfo::exists(path))
        return {};
    return QStringLiteral("the fixture %1 is not there (looked for %2; the fixtures folder is set by "
                          "QUILLON_FIXTURES_DIR or the environment's QUILLON_FIXTURES)")
        .arg(relative, path);
}

} // namespace quillon::test

// Skips the test when the fixture is not there, with the reason.
#define QUILLON_REQUIRE_FIXTURE(relative)                                                \
    do {                                                                                 \
        const QString quillonMissingFixture = quillon::test::missingFixture(relative);   \
        if (!quillonMissingFixture.isEmpty())                                            \
            QSKIP(qPrintable(quillonMissingFixture));                                    \
    } while (false)

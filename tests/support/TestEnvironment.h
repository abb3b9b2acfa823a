#pragma once
// Every seam of the program set to a test's fake for the guard's life, and
// each put back as it was afterwards:
//   prompts        a FakePrompts (prompts)
//   clock          a fixed day (2005-08-06 unless told)
//   regional       "/" and "dd/MM/yyyy", '.' decimals, ',' groups unless told
//   settings       a fresh temporary folder (settingsPath())
//   URL opener     records the addresses (openedUrls); no browser starts
//   quit           counted (quits); the event loop goes on
//
//   quillon::test::TestEnvironment env;
//   env.setToday(QDate(2024, 1, 31));
//   ... drive the screen ...
//   QCOMPARE(env.prompts.messageTexts(), QStringList{"Done."});
#include "common/Regional.h"
#include "common/ui/OpenUrl.h"
#include "common/ui/Quit.h"
#include "support/FakePrompts.h"
#include "support/TestSettings.h"

#include <QDate>
#include <QStringList>

namespace quillon::test {

class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    void setToday(const QDate& day);
    void setRegional(const RegionalSettings& settings);
    QString settingsPath() const { return settings_.path(); }

    FakePrompts prompts;
    QStringList openedUrls;
    int quits = 0;

private:
    TempSettings settings_;
    Prompts* previousPrompts_ = nullptr;
    QDate previousToday_;
    RegionalSettings previousRegional_;
    UrlOpener previousOpener_;
    QuitFunction previousQuit_;
};

} // namespace quillon::test

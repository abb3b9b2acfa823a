// RunOrdered: items made on several threads come back in index order, no
// more are held than it allows, an early stop and a worker's exception end
// the run.
#include "OrderedWorkers.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

using quillon::cli::RunOrdered;

class OrderedWorkersTest : public QObject {
    Q_OBJECT

private slots:
    void inOrder_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("count");
        QTest::newRow("one thread") << 1 << 50;
        QTest::newRow("four threads") << 4 << 300;
        QTest::newRow("more threads than items") << 8 << 3;
        QTest::newRow("no items") << 4 << 0;
    }
    // Workers that take random times still give 0, 1, 2 ... with each
    // item made once, and never more than threads * 2 items out at once.
    void inOrder()
    {
        QFETCH(int, threads);
        QFETCH(int, count);
        std::atomic<int> made{0}, held{0}, mostHeld{0}, perThread{0};
        std::vector<size_t> seen;
        RunOrdered<size_t>(
            size_t(count), threads, 2,
            [&] {
                perThread++;
                return [&, random = std::minstd_rand(unsigned(perThread.load()))](size_t index, size_t& item) mutable {
                    const int now = ++held;
                    for (int m = mostHeld.load(); now > m && !mostHeld.compare_exchange_weak(m, now);) {
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
                    item = index;
                    ++made;
                };
            },
            [&](size_t& item) {
                seen.push_back(item);
                --held;
                return true;
            });
        QCOMPARE(made.load(), count);
        QCOMPARE(perThread.load(), threads);
        QCOMPARE(int(seen.size()), count);
        for (size_t i = 0; i < seen.size(); ++i)
            QCOMPARE(seen[i], i);
        QVERIFY(mostHeld.load() <= threads * 2);
    }

    // consume returning false ends the run: nothing after is taken.
    void stopsEarly()
    {
        std::vector<int> seen;
        RunOrdered<int>(
            1000, 4, 2, [] { return [](size_t index, int& item) { item = int(index); }; },
            [&](int& item) {
                seen.push_back(item);
                return item < 9;
            });
        QCOMPARE(int(seen.size()), 10);
        QCOMPARE(seen.back(), 9);
    }

    // A worker's exception reaches the caller after every worker ended;
    // the items before it were taken in order.
    void workerFailure()
    {
        std::vector<int> seen;
        bool thrown = false;
        try {
            RunOrdered<int>(
                100, 3, 2,
                [] {
                    return [](size_t index, int& item) {
                        if (index == 40)
                            throw std::runtime_error("item 40");
                        item = int(index);
                    };
                },
                [&](int& item) {
                    seen.push_back(item);
                    return true;
                });
        } catch (const std::runtime_error& e) {
            thrown = QByteArray(e.what()) == "item 40";
        }
        QVERIFY(thrown);
        QVERIFY(seen.size() <= 40);
        for (size_t i = 0; i < seen.size(); ++i)
            QCOMPARE(seen[i], int(i));
    }
};

QTEST_APPLESS_MAIN(OrderedWorkersTest)
#include "tst_orderedworkers.moc"

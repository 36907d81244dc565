#include "mqtt/unansweredtopics.h"

#include <QTest>

// The broker's answer names the topic it answers, whether it comes after the sender noted the
// message or, on the connection's thread, before.
class TestUnansweredTopics : public QObject
{
    Q_OBJECT
private slots:
    void answerFindsItsTopic_data();
    void answerFindsItsTopic();
};

void TestUnansweredTopics::answerFindsItsTopic_data()
{
    QTest::addColumn<bool>("answerFirst");
    QTest::newRow("noted, then answered") << false;
    QTest::newRow("answered before it was noted") << true;
}

void TestUnansweredTopics::answerFindsItsTopic()
{
    QFETCH(bool, answerFirst);
    UnansweredTopics topics;
    topics.note(1, "ambrel/box/OTHER1/ack");
    if (answerFirst) {
        QCOMPARE(topics.answer(7, 0x87), std::nullopt);
        QCOMPARE(topics.note(7, "ambrel/box/BOX123/ack"), std::optional<int>(0x87));
    } else {
        QCOMPARE(topics.note(7, "ambrel/box/BOX123/ack"), std::nullopt);
        QCOMPARE(topics.answer(7, 0x87), std::optional<QByteArray>("ambrel/box/BOX123/ack"));
    }
    // The other message still waits for its own answer.
    QCOMPARE(topics.answer(1, 0), std::optional<QByteArray>("ambrel/box/OTHER1/ack"));
}

QTEST_GUILESS_MAIN(TestUnansweredTopics)
#include "tst_unansweredtopics.moc"

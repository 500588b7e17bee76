#include "common/EmojiLines.h"
#include "common/Instrumented.h"
#include "common/TestEnv.h"
#include "notes/LongNoteTest.h"
#include "notes/NoteTextView.h"
#include "notes/PacedLayout.h"
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

// What a key typed into a long line of emoji lays out in its own turn, whatever the rest of the line
// waits for.
namespace {
const int kLaidOutMs = scaledWaitMs(30000);
}

class TestLongNoteTurns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useOffscreenWhenHeadless(); }

    // A key typed before a piece that shares a row makes the view size its range again, going over
    // the last screenful from the bottom. Pieces there laid out from the bottom up (as sizing a range
    // lays them out) go on elsewhere once the piece before them is: within the key's edit, each one
    // laid out told the view of a new size, and the view went over them again, so one key laid out
    // hundreds of them. They are laid out a turn's share at a time, as anywhere else, and are right
    // once the end is shown again. Each clock reading takes a millisecond here.
    void aKeyLaysOutATurnsShareOfPiecesThatMoved() {
        TestSteadyClock clock;
        const QString line = emojiLine(QStringLiteral("🇺🇦🇩🇪🇯🇵🇧🇷🙂🎉🔥👍🏽👩‍💻🇫🇷🇨🇦🚀🌟❤️🏳️‍🌈🇮🇹🇪🇸😀💡 example "), 100'000);
        NoteTextView v;
        QVERIFY(showText(v, line, {700, 400}));
        v.setReadOnly(false);
        QTextDocument *doc = v.document();
        QAbstractTextDocumentLayout *layout = doc->documentLayout();
        const auto *paced = dynamic_cast<const NoteDocument::PacedLayout *>(layout);
        QVERIFY(paced);
        const auto settled = [&] { return !paced->puttingOff() && LongNoteTest::screenLaidOut(v); };
        QScrollBar *bar = v.verticalScrollBar();
        QTest::keyClick(&v, Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(settled() && bar->value() == bar->maximum(), kLaidOutMs);
        QTest::keyClick(&v, Qt::Key_Home, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(settled() && bar->value() == 0, kLaidOutMs);

        const int last = doc->blockCount() - 1;
        for (int i = last - 30; i < last - 20; ++i)
            doc->findBlockByNumber(i).clearLayout();
        clock.setStepMs(1);
        for (int i = last - 21; i >= last - 30; --i)
            layout->blockBoundingRect(doc->findBlockByNumber(i));
        // Into the piece before the first that shares its row with the piece before it.
        QTextBlock shared = doc->firstBlock().next();
        while (shared.isValid() && !(shared.lineCount() == 0 && shared.layout()->lineCount() > 0))
            shared = shared.next();
        QVERIFY(shared.isValid() && shared.blockNumber() < 50);
        QTextCursor c(doc);
        c.setPosition(shared.previous().position());
        v.setTextCursor(c);
        int sized = 0;
        connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, this, [&] { ++sized; });
        const int before = paced->piecesLaidOut();
        QTest::keyClick(&v, 'T');
        QCOMPARE_GT(sized, 0);
        QVERIFY2(paced->piecesLaidOut() - before <= 4,
                 qPrintable(QStringLiteral("%1 pieces laid out by a key").arg(paced->piecesLaidOut() - before)));
        clock.setStepMs(0);
        QCOMPARE(v.wholeText(), QString(line).insert(0, u'T'));

        QTest::keyClick(&v, Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(settled() && bar->value() == bar->maximum(), kLaidOutMs);
        // Nothing of the last screenful waits to be laid out again where it goes on.
        const int shown = paced->piecesLaidOut();
        for (int i = last - 40; i <= last; ++i)
            layout->blockBoundingRect(doc->findBlockByNumber(i));
        QCOMPARE(paced->piecesLaidOut(), shown);
    }
};
QTEST_MAIN(TestLongNoteTurns)
#include "tst_long_note_turns.moc"

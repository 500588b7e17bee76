// A note's rich text read where it lies, a stretch at a time: the bytes are those of the whole, and
// a broken end or bytes that are no longer the note's are told, never read as the rich text.
#include "common/RichNotes.h"
#include "common/TestEnv.h"
#include "notes/NoteCodec.h"
#include "notes/NoteDocument.h"
#include "notes/RtfCodec.h"
#include <QRandomGenerator>
#include <QtTest>

namespace {
NoteDocument::Style style() {
    return {QFont(), Qt::black, Qt::blue};
}
} // namespace

class TestRichOpen : public QObject {
    Q_OBJECT
public:
    static void initMain() { useOffscreenWhenHeadless(); }

private slots:
    // Base64 handed over in stretches cut anywhere decodes to the bytes of the whole; what breaks
    // the rules (a stray letter, '=' before the end, letters after the padding, a length that is no
    // multiple of four) is refused wherever the cut falls, and refused for good.
    void base64InStretchesIsTheWhole() {
        QRandomGenerator rng(7);
        for (int size = 0; size < 40; ++size) {
            QByteArray bytes(size, Qt::Uninitialized);
            for (char &c : bytes) c = char(rng.bounded(256));
            const QByteArray letters = bytes.toBase64();
            for (int cuts = 0; cuts < 8; ++cuts) {
                NoteCodec::Base64Stretches b;
                QByteArray got;
                for (qsizetype at = 0; at < letters.size();) {
                    const qsizetype n = rng.bounded(int(letters.size() - at)) + 1;
                    const auto part = b.feed(QByteArrayView(letters).sliced(at, n));
                    QVERIFY(part);
                    got += *part;
                    at += n;
                }
                QVERIFY(b.whole());
                QCOMPARE(got, bytes);
            }
        }
        const QList<QByteArray> bad = {"AB*D", "AB==CDEF", "ABCDE", "A===", "====", "QUJD\nQUJD", "AB=C"};
        for (const QByteArray &letters : bad)
            for (qsizetype cut = 0; cut <= letters.size(); ++cut) {
                NoteCodec::Base64Stretches b;
                const auto first = b.feed(QByteArrayView(letters).first(cut));
                const auto second = first ? b.feed(QByteArrayView(letters).sliced(cut)) : std::nullopt;
                QVERIFY2(!second || !b.whole(), letters.constData());
                if (!second) QVERIFY(!b.feed("QUJD")); // broken for good
            }
    }

    // The rich text read where it lies ends unreadable when its Base64 breaks at the very end, and
    // gone when the bytes around it are not the note's any more.
    void aBrokenEndOrAnotherNoteIsNoRichText() {
        const QByteArray rtf = RtfCodec::write(*std::unique_ptr<QTextDocument>(
            NoteDocument::build(richNote(QStringLiteral("B"), 30000), style())));
        Note n = textNote(QStringLiteral("B"), QStringLiteral("x"));
        n.bodyRTF = rtf;
        QByteArray record;
        NoteCodec::encodeNote(record, n);
        const auto read = [&record](qint64 at, qint64 len) -> std::optional<QByteArray> {
            if (at < 0 || at + len > record.size()) return std::nullopt;
            return record.mid(at, len);
        };
        const auto away = NoteCodec::decodeHeldAway(read, 0, record.size(), 1024);
        QVERIFY(away && away->rich);
        QCOMPARE(away->held.note.body, n.body);
        const auto drain = [&](const QByteArray &head) {
            auto state = std::make_shared<NoteCodec::RichRead>();
            auto next = NoteCodec::richStretches(read, 0, *away->rich, head, state);
            QByteArray all;
            for (QByteArray b = next(); !b.isEmpty(); b = next()) all += b;
            return std::pair(all, *state);
        };
        auto [all, state] = drain(NoteCodec::headOf(n.id));
        QCOMPARE(all, rtf);
        QVERIFY(!state.gone && !state.unreadable);

        const qsizetype last = away->rich->at + away->rich->len - 4;
        record.replace(last, 4, "A=B=");
        std::tie(all, state) = drain(NoteCodec::headOf(n.id));
        QVERIFY(state.unreadable && !state.gone);
        record.replace(last, 4, "AAA");
        std::tie(all, state) = drain(NoteCodec::headOf(n.id));
        QVERIFY(state.gone); // the Base64 ends elsewhere: not the note as it was read
        std::tie(all, state) = drain(NoteCodec::headOf(QStringLiteral("another")));
        QVERIFY(state.gone);
    }
};

QTEST_MAIN(TestRichOpen)
#include "tst_rich_open.moc"

// A large note's rich text is opened where it lies in the stored document, read a stretch at a time
// as its document is made: the document is the one the whole rich text makes, the store never holds
// the note as one without rich text, and bytes that moved or were written over meanwhile are never
// shown.
#include "common/HeldPool.h"
#include "common/RichNotes.h"
#include "common/StoredNotes.h"
#include "common/TestEnv.h"
#include "notes/NoteCodec.h"
#include "notes/NoteDocument.h"
#include "notes/NoteStore.h"
#include "notes/NotesView.h"
#include "notes/RtfCodec.h"
#include "platform/Keys.h"
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QtTest>
#include <sqlite3.h>

namespace {
const QString kKey = QString::fromLatin1(kNotes);

NoteDocument::Style style() {
    return {QFont(), Qt::black, Qt::blue};
}

// A rich note whose Base64 is well past what is read in with the rest of the note.
Note largeRich() {
    Note n = richNote(QStringLiteral("R"), 160000);
    n.title = QStringLiteral("Rich");
    return n;
}

Note small(const QString &id, int chars) {
    return textNote(id, wordsLine(chars));
}

// Whether some character of the document is bold: the rich text was read, not the plain text.
bool anyBold(const QTextDocument &doc) {
    for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() == QFont::Bold) return true;
    return false;
}

// The note decoded on a worker as a page opening it asks: its rich text left where it lies.
bool decodedAway(NoteStore &store, const QString &id) {
    bool in = false;
    if (!store.decodeForPage(id, &store, [&in] { in = true; }, {})) return false;
    return QTest::qWaitFor([&] { return in; }, 20000) && store.textLent(id);
}

// Built with the rich text read through rich, on a worker, as a page builds it.
std::unique_ptr<QTextDocument> builtLater(Note note, NoteDocument::RichStretches rich) {
    std::unique_ptr<QTextDocument> got;
    bool in = false;
    QObject receiver;
    NoteDocument::buildLater(std::move(note), std::move(rich), style(), &receiver, [&](QTextDocument *d) {
        got.reset(d);
        in = true;
    });
    if (!QTest::qWaitFor([&] { return in; }, 20000)) return {};
    return got;
}

// Another program's write of the value, as a sqlite3 client makes it.
bool writeAsAnotherProgram(const QString &path, const QByteArray &bytes) {
    sqlite3 *db = nullptr;
    sqlite3_open(qPrintable(path), &db);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE prefs SET value = ?1 WHERE key = ?2", -1, &st, nullptr);
    sqlite3_bind_blob(st, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    const QByteArray key = kKey.toUtf8();
    sqlite3_bind_text(st, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

QTextDocument *shownDocument(NotesView &page) {
    auto *view = qobject_cast<QPlainTextEdit *>(page.findView());
    return view ? view->document() : nullptr;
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

    // Where its rich text is large, the note comes in without it, held lent: find() gives it whole
    // all the same, and the document made of it where it lies is the one the whole rich text makes.
    // A smaller rich text comes in with the rest of the note.
    void theDocumentIsTheOneTheWholeRichTextMakes() {
        TempPrefs prefs;
        Note large = largeRich();
        Note medium = richNote(QStringLiteral("M"), 20000);
        medium.body += wordsLine(300 * 1024); // a large note with a small rich text
        NoteStore *found = relaunchWithNotes(prefs, encodeNotes({small(QStringLiteral("S"), 50), large, medium}));
        QVERIFY(found);
        NoteStore &store = *found;

        QVERIFY(decodedAway(store, large.id));
        auto kept = store.takeLentText(large.id, store.textVersion(large.id));
        QVERIFY(kept);
        QVERIFY(!store.takeLentText(large.id, store.textVersion(large.id))); // taken once
        QVERIFY(kept->unchanged());
        Note fields = *store.findFields(large.id);
        QVERIFY(!fields.bodyRTF);
        QCOMPARE(*store.find(large.id), large); // whole, rich text and all
        fields.body = kept->body;
        auto read = std::make_shared<NoteCodec::RichRead>();
        const auto doc = builtLater(std::move(fields), [rich = kept->rich, read] { return rich(read); });
        QVERIFY(doc);
        QVERIFY(!read->gone && !read->unreadable);
        const std::unique_ptr<QTextDocument> whole(NoteDocument::build(large, style()));
        QVERIFY(anyBold(*doc));
        QCOMPARE(NoteDocument::wholeText(*doc), NoteDocument::wholeText(*whole));
        QCOMPARE(RtfCodec::write(*doc), RtfCodec::write(*whole));

        bool in = false;
        QVERIFY(store.decodeForPage(medium.id, &store, [&in] { in = true; }, {}));
        QTRY_VERIFY_WITH_TIMEOUT(in, 20000);
        QVERIFY(store.holdsDecoded(medium.id));
        QCOMPARE(*store.find(medium.id), medium);
        NoteStore::resetForTests();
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
        const auto away = NoteCodec::readAway(read, 0, record.size(), 1024);
        QVERIFY(away && away->held);
        QCOMPARE(away->held->note.body, n.body);
        {
            // Base64 with a letter written as a JSON escape (another program's JSON may escape "/"
            // or any letter) is read whole, as JSON.
            QByteArray escaped = record;
            const char letter = escaped.at(away->rich.at);
            escaped.replace(away->rich.at, 1, QByteArray("\\u00") + QByteArray::number(int(letter), 16));
            const auto whole = NoteCodec::readAway(
                [&escaped](qint64 at, qint64 len) -> std::optional<QByteArray> {
                    if (at < 0 || at + len > escaped.size()) return std::nullopt;
                    return escaped.mid(at, len);
                },
                0, escaped.size(), 1024);
            QVERIFY(whole && !whole->held);
            QCOMPARE(whole->bytes, escaped);
        }
        const auto drain = [&](const QByteArray &head) {
            auto state = std::make_shared<NoteCodec::RichRead>();
            auto next = NoteCodec::richStretches(read, 0, away->rich, head, state);
            QByteArray all;
            for (QByteArray b = next(); !b.isEmpty(); b = next()) all += b;
            return std::pair(all, *state);
        };
        auto [all, state] = drain(NoteCodec::headOf(n.id));
        QCOMPARE(all, rtf);
        QVERIFY(!state.gone && !state.unreadable);

        const qsizetype last = away->rich.at + away->rich.len - 4;
        record.replace(last, 4, "A=B=");
        std::tie(all, state) = drain(NoteCodec::headOf(n.id));
        QVERIFY(state.unreadable && !state.gone);
        record.replace(last, 4, "AAA");
        std::tie(all, state) = drain(NoteCodec::headOf(n.id));
        QVERIFY(state.gone); // the Base64 ends elsewhere: not the note as it was read
        std::tie(all, state) = drain(NoteCodec::headOf(QStringLiteral("another")));
        QVERIFY(state.gone);
    }

    // Another program writes the notes in another order while a large note is decoded on a worker:
    // the bytes where the note lay are another note's, and are never taken as this one.
    void anotherNotesBytesAreNeverTakenForTheNote() {
        TempPrefs prefs;
        const Note a = textNote(QStringLiteral("A"), wordsLine(300 * 1024));
        Note b = a;
        b.id = QStringLiteral("B");
        b.body.replace(0, 4, QStringLiteral("BBBB"));
        NoteStore *found = relaunchWithNotes(prefs, encodeNotes({a, b}));
        QVERIFY(found);
        NoteStore &store = *found;
        QVERIFY(writeAsAnotherProgram(prefs.path(), encodeNotes({b, a})));
        std::optional<QString> gotID;
        bool in = false;
        QVERIFY(store.decodeInBackground(a.id, &store, [&] {
            in = true;
            if (store.holdsDecoded(a.id)) gotID = store.find(a.id)->id;
        }));
        QTRY_VERIFY_WITH_TIMEOUT(in, 20000);
        QVERIFY(!gotID || *gotID == a.id);
        QTRY_COMPARE(store.notes().front().id, b.id); // their document read anew
        QCOMPARE(*store.find(a.id), a);
        NoteStore::resetForTests();
    }

    // The page opens the note; before its document is made, another save moves the note's bytes,
    // or another program writes the value anew. What the page shows is the text as it lies now,
    // never a document of bytes read from two places.
    void bytesMovedOrWrittenOverMeanwhileAreReadAgain_data() {
        QTest::addColumn<bool>("otherProgram");
        QTest::addRow("moved by a save") << false;
        QTest::addRow("written by another program") << true;
    }
    void bytesMovedOrWrittenOverMeanwhileAreReadAgain() {
        QFETCH(bool, otherProgram);
        TempPrefs prefs;
        Note first = small(QStringLiteral("S"), 50);
        const Note large = largeRich();
        NoteStore *found = relaunchWithNotes(prefs, encodeNotes({first, large}));
        QVERIFY(found);
        NoteStore &store = *found;
        QVERIFY(decodedAway(store, large.id));

        NotesView page;
        Note expected = large;
        {
            HeldPool held(false);
            page.resize(1000, 700);
            page.setup();
            page.show();
            page.selectNote(large.id);
            QCoreApplication::processEvents();
            // The note before it grows by thousands of bytes: the large note's bytes move.
            first.body = wordsLine(7000);
            if (otherProgram) {
                expected.body = wordsLine(2000);
                expected.bodyRTF.reset();
                QVERIFY(writeAsAnotherProgram(prefs.path(), encodeNotes({first, expected})));
            } else {
                store.update(first);
                QTRY_VERIFY(prefs.prefs().flush());
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(shownDocument(page) &&
                                     NoteDocument::wholeText(*shownDocument(page)) == expected.body,
                                 30000);
        QCOMPARE(anyBold(*shownDocument(page)), !otherProgram);
        NoteStore::resetForTests();
    }
};

QTEST_MAIN(TestRichOpen)
#include "tst_rich_open.moc"

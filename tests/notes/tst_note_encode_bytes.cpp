// The record a save writes for a note's document is the same byte for byte as it has always been, for
// every kind of text: runs of every look (fonts, sizes, colours, links, strike-through), characters of
// every kind (emoji, Windows-1252, other letters, escapes of JSON and RTF), paragraph indents, tab
// stops and lists, long notes built a piece at a time, and the fields around the text. Each record is
// known by its length and SHA-256; made in memory or beside the database, it is the same.
#include "common/RichNotes.h"
#include "common/TestEnv.h"
#include "notes/NoteDocument.h"
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTextList>
#include <QtTest>
#include <memory>

namespace {
using DocPtr = std::shared_ptr<QTextDocument>;

const NoteDocument::Style &viewStyle() {
    static const NoteDocument::Style style{QFont(QStringLiteral("Sans"), 11), QColor(30, 30, 30),
                                           QColor(20, 90, 210), 4, 1.25};
    return style;
}

// A paragraph of every look the writer tells apart, each run after the one before changing some.
void writeLooks(QTextCursor &c, int i) {
    QTextCharFormat plain, bold, italic, under, strike, px, pt, heading, red, blue, serif, odd, link, quiet;
    bold.setFontWeight(QFont::Bold);
    italic.setFontItalic(true);
    under.setFontUnderline(true);
    strike.setFontStrikeOut(true);
    px.setProperty(QTextFormat::FontPixelSize, 18 + i % 3);
    pt.setFontPointSize(9.5);
    heading.setProperty(QTextFormat::FontSizeAdjustment, 2);
    heading.setFontWeight(QFont::Bold);
    red.setForeground(QColor(200, 30, 30));
    blue.setForeground(QColor(10, 60, 230));
    serif.setFontFamilies({QStringLiteral("DejaVu Serif")});
    odd.setFontFamilies({QStringLiteral("Odd; {Font} \\ Name")});
    odd.setFontItalic(true);
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/a?q=\"x\"&ü=%1").arg(i));
    link.setFontUnderline(true);
    quiet = link;
    quiet.setProperty(RtfCodec::kLinkUnderline, true);
    c.insertText(QStringLiteral("Heading %1\n").arg(i), heading);
    c.insertText(QStringLiteral("plain {braces} \\slash\\ and a\ttab "), plain);
    c.insertText(QStringLiteral("bold "), bold);
    c.insertText(QStringLiteral("italic "), italic);
    c.insertText(QStringLiteral("under "), under);
    c.insertText(QStringLiteral("struck "), strike);
    c.insertText(QStringLiteral("big "), px);
    c.insertText(QStringLiteral("small "), pt);
    c.insertText(QStringLiteral("red €‘’“”—é ÿŸ "), red);
    c.insertText(QStringLiteral("blue Ωжω中文 "), blue);
    c.insertText(QStringLiteral("serif 🙂👍🏽🇺🇦 "), serif);
    c.insertText(QStringLiteral("odd font "), odd);
    c.insertText(QStringLiteral("a link"), link);
    c.insertText(QStringLiteral(" not underlined"), quiet);
    c.insertText(QStringLiteral(" line") + QChar(QChar::LineSeparator) + QStringLiteral("break, nbsp") +
                     QChar(QChar::Nbsp) + QStringLiteral("here, \x01 control, \"quotes\" "),
                 plain);
    c.insertText(QStringLiteral("red again"), red);
    c.insertText(QStringLiteral(" and plain.\nhttps://typed.example/path and mail@example.org\n"), plain);
}

// Paragraphs indented, with tab stops of each kind, a list, empty paragraphs, and an empty last one.
void writeLayout(QTextCursor &c) {
    QTextBlockFormat indented;
    indented.setLeftMargin(24);
    indented.setTextIndent(-12);
    indented.setTabPositions({QTextOption::Tab(40, QTextOption::LeftTab),
                              QTextOption::Tab(90, QTextOption::RightTab),
                              QTextOption::Tab(140, QTextOption::CenterTab),
                              QTextOption::Tab(200, QTextOption::DelimiterTab, u'.')});
    c.insertBlock(indented);
    c.insertText(QStringLiteral("a\tb\tc\td"));
    c.insertBlock(QTextBlockFormat());
    c.insertList(QTextListFormat::ListDisc);
    c.insertText(QStringLiteral("first item"));
    c.insertBlock();
    c.insertText(QStringLiteral("second item"));
    c.insertBlock(QTextBlockFormat());
    c.insertBlock();
    c.insertText(QStringLiteral("after an empty paragraph"));
    c.insertBlock();
}

DocPtr looksDocument() {
    auto doc = std::make_shared<QTextDocument>();
    QTextCursor c(doc.get());
    for (int i = 0; i < 3; ++i)
        writeLooks(c, i);
    writeLayout(c);
    return doc;
}

Note fieldsNote(const QString &body, std::optional<QByteArray> rtf) {
    Note n(NoteType::text, QStringLiteral("🧪"), QStringLiteral("Fields \"quoted\" \\ and ü"));
    n.id = QStringLiteral("0A0B0C0D-0000-4000-8000-000000000001");
    n.body = body;
    n.bodyRTF = std::move(rtf);
    n.link = QStringLiteral("https://example.com/stored?a=1&b=\"2\"");
    n.imageBase64 = QStringLiteral("iVBORw0KGgo=");
    n.createdInterval = 788918400.25;
    n.modifiedInterval = 818552543.786;
    return n;
}

// The document the page shows for a stored note: links found, the theme's colour given, a long one in
// pieces and gathered paragraphs.
DocPtr built(const Note &n) {
    return DocPtr(NoteDocument::build(n, viewStyle()));
}

// Lines of varied length, some past a piece, with emoji at cuts and text JSON escapes.
QString plainLines() {
    QString s;
    for (int i = 0; i < 60; ++i) {
        s += wordsLine(200 + i * 37) + QStringLiteral(" \"q\" \\ \t 🙂\n");
        if (i % 20 == 7)
            s += QString(NoteDocument::kPieceChars - 1, u'e') + QStringLiteral("😀") + wordsLine(20000);
        if (i % 20 == 8) s += QChar(0xD800) + QStringLiteral(" lone surrogate\n");
    }
    return s;
}

QString emojiFlags(qsizetype chars) {
    const QString run =
        QStringLiteral("🇺🇦🇩🇪🇯🇵🙂🎉👍🏽👩‍💻🏳️‍🌈❤️ words ");
    QString s;
    while (s.size() < chars)
        s += run;
    return s;
}

QByteArray whole(const SpooledBytes &b) {
    return b.whole().value_or(QByteArray("unreadable"));
}
} // namespace

class TestNoteEncodeBytes : public QObject {
    Q_OBJECT
public:
    static void initMain() { useOffscreenWhenHeadless(); }

private slots:
    void recordsAreAsEverWritten_data() {
        QTest::addColumn<DocPtr>("doc");
        QTest::addColumn<Note>("fields");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QByteArray>("sha256");
        const DocPtr looks = looksDocument();
        QTest::newRow("every look, as written")
            << looks << fieldsNote({}, {}) << qsizetype(4324)
            << QByteArray("7a167131fbc299fa29f99ad0118be5a947e364d2ef1c6cdb98740c92b80a0072");
        {
            auto scaled = std::make_shared<QTextDocument>();
            scaled->setProperty(RtfCodec::kSizeScale, 1.25);
            QTextCursor c(scaled.get());
            writeLooks(c, 4);
            QTest::newRow("every look, sizes scaled")
                << scaled << fieldsNote({}, {}) << qsizetype(1711)
                << QByteArray("ff8cf595a039761969bb02e25deddf4a15b733aaffe84f0abe275c8507bb45a3");
        }
        const Note stored = fieldsNote(NoteDocument::wholeText(*looks), RtfCodec::write(*looks));
        QTest::newRow("every look, as the page shows it")
            << built(stored) << stored << qsizetype(4300)
            << QByteArray("4ee3292b54297950f54de1ea705c63d88c1f4f17c8754d7c8c56a20458b8df4a");
        const Note typed = richNote(QStringLiteral("R"), 300'000);
        const Note rich = fieldsNote(typed.body, typed.bodyRTF);
        QTest::newRow("long rich note")
            << built(rich) << rich << qsizetype(978945)
            << QByteArray("9175f0183b0642b0efd021533e64c9bb4827398bb691488aee118f52261c702e");
        const Note plain = fieldsNote(plainLines(), {});
        QTest::newRow("long plain lines")
            << built(plain) << plain << qsizetype(440196)
            << QByteArray("8fb7e963c812842e984b69a3971b96f7ea5128a37f164d6d69b229dec092dea1");
        const Note flags = fieldsNote(emojiFlags(150'000), {});
        QTest::newRow("emoji and flags line")
            << built(flags) << flags << qsizetype(1697907)
            << QByteArray("0eeecfbaa0ae8332d5fe4bc9f9a1a9a9773c95c1b9412a912a30aa8598ac95ba");
        auto empty = std::make_shared<QTextDocument>();
        QTest::newRow("empty") << empty << fieldsNote({}, {}) << qsizetype(407)
                               << QByteArray(
                                      "829b33c323d4a2c004ccd2994caae684340526f56ab5e81f76f35299811ec137");
    }
    void recordsAreAsEverWritten() {
        QFETCH(DocPtr, doc);
        QFETCH(Note, fields);
        QFETCH(qsizetype, size);
        QFETCH(QByteArray, sha256);
        const QByteArray record = NoteDocument::encodeSaved(*doc, fields);
        const QByteArray hash = QCryptographicHash::hash(record, QCryptographicHash::Sha256).toHex();
        QVERIFY2(
            record.size() == size && hash == sha256,
            qPrintable(QStringLiteral("%1 bytes, %2").arg(record.size()).arg(QString::fromLatin1(hash))));
        QTemporaryDir dir;
        const SpooledBytes spooled = NoteDocument::encodeSpooled(
            *doc, fields, QFile::encodeName(dir.filePath(QStringLiteral("db"))), 0);
        QVERIFY(whole(spooled) == record);
    }

    // A copy's rich text, written a few characters at a time while the document may change between
    // the parts, is as it has always been too.
    void aRangeWrittenInPartsIsAsEverWritten() {
        const DocPtr doc = looksDocument();
        const int from = 11, to = doc->characterCount() - 5;
        RtfCodec::RangeWriter range(from, NoteDocument::storedWriteAs());
        while (range.at() >= 0)
            range.write(*doc, from, to, 7);
        const QByteArray rtf = range.take();
        const QByteArray hash = QCryptographicHash::hash(rtf, QCryptographicHash::Sha256).toHex();
        QVERIFY2(rtf.size() == 6135 &&
                     hash == "cd4b6a721962bb1d9898440508e800a752fbbc575c97db98b37f4495459b6874",
                 qPrintable(QStringLiteral("%1 bytes, %2").arg(rtf.size()).arg(QString::fromLatin1(hash))));
    }
};

QTEST_MAIN(TestNoteEncodeBytes)
#include "tst_note_encode_bytes.moc"

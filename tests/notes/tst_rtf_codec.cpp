#include "common/TestEnv.h"
#include "notes/RtfCodec.h"
#include <QAbstractTextDocumentLayout>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>
#include <cstring>
#include <limits>
#include <sys/mman.h>

namespace {
// What the codec promises to keep of one character's format, as text.
QString formatKey(const QTextCharFormat &f) {
    QString fam;
    if (const QStringList l = f.fontFamilies().toStringList(); !l.isEmpty()) fam = l.first();
    return QStringLiteral("b%1 i%2 u%3 s%4 px%5 f[%6] c%7 a[%8]")
        .arg(f.fontWeight() >= QFont::Bold)
        .arg(f.fontItalic())
        .arg(f.fontUnderline())
        .arg(f.fontStrikeOut())
        .arg(f.intProperty(QTextFormat::FontPixelSize))
        .arg(fam)
        .arg(f.foreground().style() == Qt::NoBrush ? QStringLiteral("-") : f.foreground().color().name())
        .arg(f.isAnchor() ? f.anchorHref() : QString());
}

// The document as (character, format) runs, paragraph ends included.
QStringList runs(const QTextDocument &doc) {
    QStringList out;
    QString text, key;
    auto add = [&](const QString &t, const QString &k) {
        if (k != key && !text.isEmpty()) {
            out << key + u'|' + text;
            text.clear();
        }
        key = k;
        text += t;
    };
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b != doc.begin()) add(QStringLiteral("¶"), key);
        for (auto it = b.begin(); !it.atEnd(); ++it)
            add(it.fragment().text(), formatKey(it.fragment().charFormat()));
    }
    if (!text.isEmpty()) out << key + u'|' + text;
    return out;
}

QTextCharFormat fmt(std::function<void(QTextCharFormat &)> set) {
    QTextCharFormat f;
    set(f);
    return f;
}

// A document with every attribute the writer knows, in Latin, Ukrainian and emoji text.
void richSample(QTextDocument &doc) {
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("Plain café € \\{braces}\t"), QTextCharFormat());
    c.insertText(QStringLiteral("bold "), fmt([](auto &f) { f.setFontWeight(QFont::Bold); }));
    c.insertText(QStringLiteral("italic "), fmt([](auto &f) { f.setFontItalic(true); }));
    c.insertText(QStringLiteral("under"), fmt([](auto &f) { f.setFontUnderline(true); }));
    c.insertText(QStringLiteral("struck"), fmt([](auto &f) { f.setFontStrikeOut(true); }));
    c.insertBlock();
    c.insertText(QStringLiteral("Привіт, світе! Ґанок їжак"), fmt([](auto &f) {
                     f.setProperty(QTextFormat::FontPixelSize, 20);
                     f.setForeground(QColor(200, 10, 30));
                 }));
    c.insertText(QString(QChar(QChar::LineSeparator)) + QStringLiteral("😀👍🏽 🇺🇦"),
                 fmt([](auto &f) { f.setFontFamilies({QStringLiteral("Noto Color Emoji")}); }));
    c.insertBlock();
    c.insertBlock();
    c.insertText(QStringLiteral("see "), QTextCharFormat());
    c.insertText(QStringLiteral("the site"), fmt([](auto &f) {
                     f.setAnchor(true);
                     f.setAnchorHref(QStringLiteral("https://example.org/{a}?b=c&d=%22"));
                     f.setFontUnderline(true);
                     f.setForeground(QColor(0, 0, 255));
                 }));
    c.insertText(QStringLiteral(" then "), fmt([](auto &f) {
                     f.setFontWeight(QFont::Bold);
                     f.setFontItalic(true);
                     f.setFontUnderline(true);
                     f.setProperty(QTextFormat::FontPixelSize, 9);
                     f.setFontFamilies({QStringLiteral("Inter")});
                     f.setForeground(QColor(200, 10, 30));
                 }));
}

QByteArray fixture(const QString &name) {
    QFile f(QStringLiteral(MIVO_NOTES_DATA "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestRtfCodec : public QObject {
    Q_OBJECT
public:
    static void initMain() { useOffscreenWhenHeadless(); }

private slots:
    void writerOutputIsGolden() {
        QTextDocument doc;
        QTextCursor c(&doc);
        c.insertText(QStringLiteral("a"), QTextCharFormat());
        c.insertText(QStringLiteral("b"), fmt([](auto &f) { f.setFontWeight(QFont::Bold); }));
        c.insertBlock();
        c.insertText(QStringLiteral("é€Ї😀\t"), fmt([](auto &f) {
                         f.setForeground(QColor(1, 2, 3));
                         f.setProperty(QTextFormat::FontPixelSize, 13);
                         f.setFontFamilies({QStringLiteral("Inter")});
                     }));
        c.insertText(QStringLiteral("x"), fmt([](auto &f) {
                         f.setAnchor(true);
                         f.setAnchorHref(QStringLiteral("https://a.b/"));
                     }));
        QCOMPARE(RtfCodec::write(doc),
                 QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
                            "{\\fonttbl{\\f0\\fnil Helvetica;}{\\f1\\fnil Inter;}}\n"
                            "{\\colortbl;\\red1\\green2\\blue3;}\n"
                            "a\\b b\\par\n"
                            "\\f1\\fs26\\b0\\cf1 \\'e9\\'80\\u1031?\\u-10179?\\u-8704?\\tab "
                            "{\\field{\\*\\fldinst{HYPERLINK \"https://a.b/\"}}{\\fldrslt \\plain x}}}"));
    }

    // Runs write only the words that change from the run before: a note of a run per word in one
    // font, size and colour names them once, and every change (a font or size gone included) reads
    // back as it was. What older versions wrote, every run from "\\plain", reads as before.
    void runsWriteOnlyWhatChanges() {
        QTextDocument words;
        QTextCursor c(&words);
        QTextCharFormat base;
        base.setFontFamilies({QStringLiteral("Inter")});
        base.setProperty(QTextFormat::FontPixelSize, 13);
        base.setForeground(QColor(10, 20, 30));
        for (int i = 0; i < 2000; ++i) {
            QTextCharFormat f = base;
            f.setFontWeight(i % 2 ? QFont::Bold : QFont::Normal);
            f.setFontItalic(i % 3 == 0);
            c.insertText(QStringLiteral("word "), f);
        }
        const QByteArray rtf = RtfCodec::write(words);
        QCOMPARE(rtf.count("\\f1"), 2); // the font table's and the first run's
        QCOMPARE(rtf.count("\\fs26"), 1);
        QCOMPARE(rtf.count("\\cf1"), 1);
        QVERIFY2(rtf.size() < words.characterCount() * 3, qPrintable(QString::number(rtf.size())));
        QTextDocument back;
        QVERIFY(RtfCodec::read(rtf, &back));
        QCOMPARE(runs(back), runs(words));

        QTextDocument old;
        QVERIFY(RtfCodec::read(
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fnil Helvetica;}{\\f1\\fnil "
            "Inter;}}\n{\\colortbl;\\red1\\green2\\blue3;}\na\\plain\\b b\\par\n\\plain\\f1\\fs26\\cf1 "
            "c{\\field{\\*\\fldinst{HYPERLINK \"https://a.b/\"}}{\\fldrslt \\plain x}}\\plain\\i y}",
            &old));
        QCOMPARE(runs(old),
                 (QStringList{"b0 i0 u0 s0 px0 f[] c- a[]|a", "b1 i0 u0 s0 px0 f[] c- a[]|b¶",
                              "b0 i0 u0 s0 px13 f[Inter] c#010203 a[]|c",
                              "b0 i0 u1 s0 px0 f[] c- a[https://a.b/]|x", "b0 i1 u0 s0 px0 f[] c- a[]|y"}));
        QTextDocument oldAgain;
        QVERIFY(RtfCodec::read(RtfCodec::write(old), &oldAgain));
        QCOMPARE(runs(oldAgain), runs(old));

        // Random runs: every attribute set, changed and gone in every order.
        QRandomGenerator rng(62);
        QTextDocument mixed;
        QTextCursor m(&mixed);
        for (int i = 0; i < 3000; ++i) {
            QTextCharFormat f;
            if (rng.bounded(3) == 0)
                f.setFontFamilies({rng.bounded(2) ? QStringLiteral("Inter") : QStringLiteral("Mono")});
            if (rng.bounded(3) == 0) f.setProperty(QTextFormat::FontPixelSize, 9 + rng.bounded(3));
            if (rng.bounded(3) == 0) f.setForeground(rng.bounded(2) ? QColor(200, 0, 0) : QColor(0, 0, 200));
            f.setFontWeight(rng.bounded(2) ? QFont::Bold : QFont::Normal);
            f.setFontItalic(rng.bounded(2));
            f.setFontUnderline(rng.bounded(2));
            f.setFontStrikeOut(rng.bounded(2));
            if (rng.bounded(8) == 0) {
                f.setAnchor(true);
                f.setAnchorHref(QStringLiteral("https://x.y/%1").arg(rng.bounded(3)));
                f.setFontUnderline(true);
            }
            m.insertText(QString(QChar(u'a' + rng.bounded(26))), f);
            if (rng.bounded(40) == 0) m.insertBlock();
        }
        const QByteArray once = RtfCodec::write(mixed);
        QTextDocument mixedBack;
        QVERIFY(RtfCodec::read(once, &mixedBack));
        QCOMPARE(runs(mixedBack), runs(mixed));
        QCOMPARE(RtfCodec::write(mixedBack), once);
    }

    // A bound refuses exactly what is longer than it, however far into the text that shows.
    void aBoundRefusesOnlyLongerOutput() {
        QTextDocument doc;
        richSample(doc);
        const QByteArray all = RtfCodec::write(doc);
        QCOMPARE(RtfCodec::write(doc, all.size()), all);
        QVERIFY(RtfCodec::write(doc, all.size() - 1).isEmpty());
        QVERIFY(RtfCodec::write(doc, 10).isEmpty());
        // Where the text is nearly all of it, in characters whose bytes are known exactly (and some
        // that write none), and where it is every kind of character.
        for (const QString &unit : {QStringLiteral("aé€\u0001\uFFFC"), QStringLiteral("a\t{é€Ї😀\u2028\u007F")}) {
            QTextDocument text;
            QTextCursor(&text).insertText(unit.repeated(2000));
            const QByteArray whole = RtfCodec::write(text);
            QCOMPARE(RtfCodec::write(text, whole.size()), whole);
            QVERIFY(RtfCodec::write(text, whole.size() - 1).isEmpty());
        }
    }

    // Written a stretch at a time, the RTF is the whole write's byte for byte, whatever the taker
    // leaves for the next stretch, and the bound refuses exactly what the whole write refuses.
    void stretchesJoinIntoTheWholeWrite() {
        QTextDocument doc;
        for (int i = 0; i < 60; ++i) richSample(doc);
        const QByteArray all = RtfCodec::write(doc);
        QVERIFY(all.size() > 20000);
        for (const qsizetype stretch : {qsizetype(1), qsizetype(7), qsizetype(4096)}) {
            QByteArray joined;
            int calls = 0, lasts = 0;
            const auto take = [&](QByteArray &bytes, bool last) {
                QVERIFY(last || bytes.size() >= stretch);
                // Leaves 0, 1 or 2 bytes behind, as the Base64 of whole groups of three does.
                const qsizetype n = last ? bytes.size() : bytes.size() - (calls++ % 3);
                joined += bytes.first(n);
                bytes.remove(0, n);
                lasts += last;
            };
            QVERIFY(RtfCodec::write(doc, all.size(), {}, stretch, take));
            QCOMPARE(lasts, 1);
            QVERIFY(calls > 3);
            QCOMPARE(joined, all);
            joined.clear();
            QVERIFY(!RtfCodec::write(doc, all.size() - 1, {}, stretch, take));
        }
    }

    // A range is written a slice at a time, each slice at most the characters it was given even
    // inside one long run (a piece of a line of emoji is one run of thousands of characters, written
    // on the window's thread a slice per turn), and the slices join into the bytes of one write, with
    // and without line separators written as paragraph breaks.
    void aRangeIsWrittenNoMoreThanASliceAtATime() {
        QTextDocument doc;
        richSample(doc);
        QTextCursor c(&doc);
        c.movePosition(QTextCursor::End);
        c.insertBlock();
        c.insertText(QStringLiteral("🇺🇦🙂👍🏽 x\\u{").repeated(400) + QChar(QChar::LineSeparator) +
                         QStringLiteral("é🇩🇪").repeated(300),
                     fmt([](auto &f) { f.setFontWeight(QFont::Bold); }));
        richSample(doc);
        const int from = 9, to = doc.characterCount() - 12;
        for (const bool breaks : {false, true}) {
            RtfCodec::WriteAs as;
            if (breaks) as.separatorsBreak = [](const QTextCharFormat &f) { return f.fontWeight() >= QFont::Bold; };
            RtfCodec::RangeWriter whole(from, as);
            // "All of it" as the copy asks a worker for the rest.
            const qsizetype all = whole.write(doc, from, to, std::numeric_limits<qsizetype>::max());
            QCOMPARE(whole.at(), -1);
            const QByteArray want = whole.take();
            QVERIFY(want.size() > 30000);
            for (const qsizetype slice : {qsizetype(1), qsizetype(7), qsizetype(1000)}) {
                RtfCodec::RangeWriter sliced(from, as);
                qsizetype written = 0;
                while (sliced.at() >= 0) {
                    const qsizetype n = sliced.write(doc, from, to, slice);
                    QVERIFY2(n <= slice, qPrintable(QStringLiteral("%1 > %2").arg(n).arg(slice)));
                    written += n;
                }
                QCOMPARE(written, all);
                QCOMPARE(sliced.take(), want);
            }
        }
    }

    void roundTripsKeepTextAndEveryFormat() {
        QTextDocument doc;
        richSample(doc);
        const QByteArray once = RtfCodec::write(doc);
        QTextDocument back;
        QVERIFY(RtfCodec::read(once, &back));
        QCOMPARE(back.toRawText(), doc.toRawText());
        QCOMPARE(runs(back), runs(doc));
        QCOMPARE(RtfCodec::write(back), once);
    }

    void roundTripsOfEveryCharacterClass() {
        // Every BMP code unit class the writer escapes differently, and astral characters.
        QString s;
        for (char16_t ch : {u' ', u'~', u'\\', u'{', u'}', u';', u'\u007F', u'\u0080', u'\u00A0', u'\u00FF',
                            u'\u0100', u'\u2014', u'\u20AC', u'\u7FFF', u'\u8000', u'\uFFFD'})
            s += QChar(ch);
        s += QString::fromUcs4(U"\U0001F600\U0001F1FA\U0001F1E6");
        QTextDocument doc;
        QTextCursor(&doc).insertText(s);
        QTextDocument back;
        QVERIFY(RtfCodec::read(RtfCodec::write(doc), &back));
        QCOMPARE(back.toRawText(), s);
    }

    void readsWhatEditorsWrite_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("cp1251 and fcharset204") << QStringLiteral("cp1251-editor");
        QTest::newRow("cocoa style with emoji and link") << QStringLiteral("cocoa-style");
        QTest::newRow("skipped destinations, bin, uc") << QStringLiteral("skipped-destinations");
    }
    void readsWhatEditorsWrite() {
        QFETCH(QString, name);
        const QByteArray rtf = fixture(name + QStringLiteral(".rtf"));
        QVERIFY(!rtf.isEmpty());
        QTextDocument doc;
        QVERIFY(RtfCodec::read(rtf, &doc));
        QCOMPARE(doc.toPlainText(), QString::fromUtf8(fixture(name + QStringLiteral(".txt"))));
        // What was read writes and reads back the same.
        QTextDocument again;
        QVERIFY(RtfCodec::read(RtfCodec::write(doc), &again));
        QCOMPARE(runs(again), runs(doc));
    }

    // A list as pandoc writes it: every paragraph a group of its own ended by \par, a hanging indent
    // with a tab stop after the bullet. The indents and the tab stop survive an edit's round trip, and
    // the last \par leaves no empty paragraph to type into.
    void keepsParagraphIndentsAndTabStops() {
        QTextDocument doc;
        QVERIFY(RtfCodec::read(fixture(QStringLiteral("pandoc-list.rtf")), &doc));
        QCOMPARE(doc.blockCount(), 3);
        QVERIFY(doc.toPlainText().startsWith(QStringLiteral("Shopping:\n•\tMilk")));
        QVERIFY(doc.toPlainText().endsWith(QStringLiteral("\n•\tBread")));
        const auto indents = [](const QTextDocument &d) {
            QStringList out;
            for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
                const QTextBlockFormat f = b.blockFormat();
                QString tabs;
                for (const QTextOption::Tab &t : f.tabPositions()) tabs += QStringLiteral("%1@%2 ").arg(t.type).arg(t.position);
                out << QStringLiteral("li%1 fi%2 tabs[%3]").arg(f.leftMargin()).arg(f.textIndent()).arg(tabs.trimmed());
            }
            return out;
        };
        QCOMPARE(indents(doc), (QStringList{"li0 fi0 tabs[]", "li18 fi-18 tabs[0@18]", "li18 fi-18 tabs[0@18]"}));
        // Laid out with a hanging indent: the bullet at the margin, the wrapped lines under the text.
        doc.setTextWidth(200);
        doc.documentLayout()->documentSize();
        const QTextLayout *milk = doc.findBlockByNumber(1).layout();
        QVERIFY(milk->lineCount() > 1);
        QCOMPARE(milk->lineAt(0).x(), 0.0);
        QCOMPARE(milk->lineAt(1).x(), 18.0);

        QTextCursor end(&doc);
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral(" and eggs"));
        QCOMPARE(doc.lastBlock().text(), QStringLiteral("•\tBread and eggs"));
        const QByteArray out = RtfCodec::write(doc);
        QVERIFY2(out.contains("\\pard\\li360\\fi-360\\tx360 "), out.constData());
        QCOMPARE(out.count("\\li360"), 1); // written where the indent changes, not for each paragraph
        QTextDocument back;
        QVERIFY(RtfCodec::read(out, &back));
        QCOMPARE(back.toPlainText(), doc.toPlainText());
        QCOMPARE(indents(back), indents(doc));
        QCOMPARE(RtfCodec::write(back), out);

        // Other tab kinds, a paragraph back at the margin, and an empty last paragraph of our own.
        QTextDocument own;
        QTextCursor c(&own);
        QTextBlockFormat tabbed;
        tabbed.setTabPositions({QTextOption::Tab(100, QTextOption::RightTab), QTextOption::Tab(150, QTextOption::CenterTab)});
        c.setBlockFormat(tabbed);
        c.insertText(QStringLiteral("a\tb\tc"));
        c.insertBlock(QTextBlockFormat());
        c.insertText(QStringLiteral("plain"));
        c.insertBlock();
        QTextDocument ownBack;
        QVERIFY(RtfCodec::read(RtfCodec::write(own), &ownBack));
        QCOMPARE(ownBack.blockCount(), 3);
        QCOMPARE(ownBack.toPlainText(), QStringLiteral("a\tb\tc\nplain\n"));
        QCOMPARE(indents(ownBack), indents(own));
    }

    void readsFormatsOfTheCorpus() {
        QTextDocument doc;
        QVERIFY(RtfCodec::read(fixture(QStringLiteral("cocoa-style.rtf")), &doc));
        const QStringList r = runs(doc);
        QVERIFY2(r.contains(QStringLiteral("b0 i0 u0 s0 px12 f[Helvetica] c#fb0007 a[]|red")),
                 qPrintable(r.join('\n')));
        QVERIFY2(
            r.contains(QStringLiteral("b0 i0 u1 s0 px12 f[Helvetica] c- a[https://example.org/a]|example")),
            qPrintable(r.join('\n')));
        QVERIFY2(r.contains(QStringLiteral("b0 i0 u1 s0 px12 f[Helvetica] c- a[]|line¶")),
                 qPrintable(r.join('\n')));
        QTextDocument cyr;
        QVERIFY(RtfCodec::read(fixture(QStringLiteral("cp1251-editor.rtf")), &cyr));
        QVERIFY(runs(cyr).contains(QStringLiteral("b1 i0 u0 s0 px11 f[Arial] c- a[]|світ")));
    }

    void readsCodePagesAndUnicodeEscapes_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        QTest::newRow("ansicpg1251") << QByteArray(
                                            "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'b3\\'f2}")
                                     << QStringLiteral("Привіт");
        QTest::newRow("cp1252 default") << QByteArray("{\\rtf1 caf\\'e9 \\'80}") << QStringLiteral("café €");
        QTest::newRow("negative u") << QByteArray("{\\rtf1 \\u-4064?}") << QStringLiteral("\uF020");
        QTest::newRow("surrogate pair")
            << QByteArray("{\\rtf1\\uc1 \\u-10179?\\u-8704?!}") << QStringLiteral("😀!");
        QTest::newRow("uc0") << QByteArray("{\\rtf1\\uc0 \\u1071 x}") << QStringLiteral("Яx");
        QTest::newRow("uc2 with hex fallback")
            << QByteArray("{\\rtf1\\uc2 \\u1071\\'3f\\'3fy}") << QStringLiteral("Яy");
        QTest::newRow("uc scoped to group")
            << QByteArray("{\\rtf1 {\\uc2 \\u1071ab}\\u1071cd}") << QStringLiteral("ЯЯd");
        QTest::newRow("raw 8-bit bytes")
            << QByteArray("{\\rtf1\\ansicpg1251 \xcf\xf0}") << QStringLiteral("Пр");
        QTest::newRow("unquoted hyperlink")
            << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK http://x.y }{\\fldrslt go}}}")
            << QStringLiteral("go");
        QTest::newRow("escapes") << QByteArray("{\\rtf1 a\\~b\\_c\\\\\\{\\}}")
                                 << QStringLiteral("a\u00A0b\u2011c\\{}");
        QTest::newRow("quotes and dashes")
            << QByteArray("{\\rtf1 \\lquote\\rquote\\ldblquote\\rdblquote\\emdash\\endash\\bullet}")
            << QStringLiteral("‘’“”—–•");
        QTest::newRow("unknown star destination")
            << QByteArray("{\\rtf1 a{\\*\\whatever {nested} text}b}") << QStringLiteral("ab");
        QTest::newRow("bin skips braces")
            << QByteArray("{\\rtf1 a{\\*\\x\\bin2 }}}b}") << QStringLiteral("ab");
        QTest::newRow("table cells") << QByteArray("{\\rtf1 a\\cell b\\cell\\row c}")
                                     << QStringLiteral("a\tb\t\nc");
        QTest::newRow("default font's code page before any \\f")
            << QByteArray("{\\rtf1\\deff1{\\fonttbl{\\f0 Times;}{\\f1\\fcharset204 Arial;}}\\'cf\\'f0}") << QStringLiteral("Пр");
        QTest::newRow("\\u skip ends at a brace") << QByteArray("{\\rtf1 {\\u1046}X}") << QStringLiteral("ЖX");
        QTest::newRow("known words in an unknown destination")
            << QByteArray("{\\rtf1 a{\\*\\x {\\fldrslt b}}c}") << QStringLiteral("ac");
        QTest::newRow("hex escape needs two hex digits") << QByteArray("{\\rtf1 a\\' 4b}") << QStringLiteral("a 4b");
    }
    void readsCodePagesAndUnicodeEscapes() {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QTextDocument doc;
        QVERIFY(RtfCodec::read(rtf, &doc));
        QCOMPARE(doc.toRawText().replace(QChar(QChar::ParagraphSeparator), u'\n'), text);
    }

    // What other editors' files must look like once read: the colour table survives an unknown
    // destination, a link looks like a link, and tab stops place the text after a bullet.
    void readsWhatTheUserSees() {
        QTextDocument doc;
        QVERIFY(RtfCodec::read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}{\\*\\x {\\colortbl;}}\\cf1 a}", &doc));
        QCOMPARE(runs(doc), QStringList{"b0 i0 u0 s0 px0 f[] c#ff0000 a[]|a"});

        QVERIFY(RtfCodec::read("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x.y\"}{\\fldrslt go}}}", &doc));
        QCOMPARE(runs(doc), QStringList{"b0 i0 u1 s0 px0 f[] c- a[http://x.y]|go"});

        QVERIFY(RtfCodec::read("{\\rtf1\\pard\\tx360 \\bullet\\tab Item\\par Next\\par\\pard After}", &doc));
        doc.setTextWidth(400);
        const QTextBlock first = doc.begin();
        QCOMPARE(first.blockFormat().tabPositions().size(), 1);
        QCOMPARE(first.next().blockFormat().tabPositions().size(), 1); // \par keeps the stops
        QVERIFY(first.next().next().blockFormat().tabPositions().isEmpty()); // \pard clears them
        doc.documentLayout()->blockBoundingRect(first); // lays the block out
        const double itemX = first.layout()->lineAt(0).cursorToX(2);
        QVERIFY2(itemX > 17 && itemX < 20, qPrintable(QString::number(itemX))); // at the 18-point stop
    }

    void otherCodePagesGoThroughThePlatformConverters() {
        if (!QStringDecoder("windows-1250").isValid()) QSKIP("no Windows-1250 converter on this system");
        QTextDocument doc;
        QVERIFY(RtfCodec::read("{\\rtf1\\ansi\\ansicpg1250 \\'b9\\b \\'9f}", &doc));
        QCOMPARE(doc.toPlainText(), QStringLiteral("ąź"));
        // A Polish font in a Windows-1252 document.
        QVERIFY(RtfCodec::read("{\\rtf1{\\fonttbl{\\f1\\fcharset238 Arial;}}\\'b9{\\f1\\'b9}}", &doc));
        QCOMPARE(doc.toPlainText(), QStringLiteral("¹ą"));
    }

    void hostileInputNeverCrashes_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<bool>("reads");
        QTest::newRow("not rtf") << QByteArray("hello") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("deep nesting") << QByteArray("{\\rtf1 ") + QByteArray(200000, '{') << false;
        QTest::newRow("256 deep, the limit")
            << QByteArray("{\\rtf1 ") + QByteArray(255, '{') + "x" + QByteArray(256, '}') << true;
        QTest::newRow("257 deep") << QByteArray("{\\rtf1 ") + QByteArray(256, '{') + "x" + QByteArray(257, '}')
                                  << false;
        QTest::newRow("close before open") << QByteArray("{\\rtf1 }}}") << true;
        QTest::newRow("truncated escape") << QByteArray("{\\rtf1 a\\'") << true;
        QTest::newRow("truncated hex") << QByteArray("{\\rtf1 a\\'e") << true;
        QTest::newRow("truncated word") << QByteArray("{\\rtf1 a\\") << true;
        QTest::newRow("huge bin") << QByteArray("{\\rtf1 a\\bin99999999999 b}") << true;
        QTest::newRow("negative bin") << QByteArray("{\\rtf1 a\\bin-5 b}") << true;
        QTest::newRow("huge u") << QByteArray("{\\rtf1 \\u99999999999999?}") << true;
        QTest::newRow("huge fs and cf") << QByteArray("{\\rtf1 \\fs999999999\\cf99999999999\\f-3 x}") << true;
        QTest::newRow("font table chaos")
            << QByteArray("{\\rtf1{\\fonttbl\\f1;;{\\f2{\\f3 x;}};}\\f1\\f2\\f3 y}") << true;
        QTest::newRow("colour table chaos")
            << QByteArray("{\\rtf1{\\colortbl\\red999;\\green-5\\blue;;}\\cf1\\cf2 y}") << true;
        QTest::newRow("field without result")
            << QByteArray("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}}}") << true;
        QTest::newRow("result without field") << QByteArray("{\\rtf1{\\fldrslt x}}") << true;
    }
    void hostileInputNeverCrashes() {
        QFETCH(QByteArray, rtf);
        QFETCH(bool, reads);
        QTextDocument doc;
        QCOMPARE(RtfCodec::read(rtf, &doc), reads);
        if (!reads) QVERIFY(doc.isEmpty());
    }

    // Input over the bound is refused unread (its pages, never touched, are never made).
    void inputOverTheBoundIsRefusedUnread() {
        const size_t size = size_t(RtfCodec::kMaxBytes) + 1;
        void *mem =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        QVERIFY(mem != MAP_FAILED);
        std::memcpy(mem, "{\\rtf1 a}", 9);
        QTextDocument doc;
        QVERIFY(
            !RtfCodec::read(QByteArray::fromRawData(static_cast<const char *>(mem), qsizetype(size)), &doc));
        QVERIFY(doc.isEmpty());
        munmap(mem, size);
    }

    void mutatedCorpusNeverCrashes() {
        QList<QByteArray> seeds;
        for (const char *n : {"cp1251-editor.rtf", "cocoa-style.rtf", "skipped-destinations.rtf"})
            seeds << fixture(QString::fromLatin1(n));
        QTextDocument sample;
        richSample(sample);
        seeds << RtfCodec::write(sample);
        QRandomGenerator rng(20261207);
        static const char alphabet[] = "{}\\'*0123456789-u bin fldrslt;";
        for (int round = 0; round < 3000; ++round) {
            QByteArray b = seeds[rng.bounded(int(seeds.size()))];
            const int edits = 1 + rng.bounded(8);
            for (int e = 0; e < edits && !b.isEmpty(); ++e) {
                const int at = rng.bounded(int(b.size()));
                switch (rng.bounded(3)) {
                case 0:
                    b[at] = alphabet[rng.bounded(int(sizeof alphabet - 1))];
                    break;
                case 1:
                    b.remove(at, 1 + rng.bounded(10));
                    break;
                default:
                    b.truncate(at);
                    break;
                }
            }
            QTextDocument doc;
            RtfCodec::read(b, &doc);
        }
    }

    // The reader handed the input a stretch at a time reads what it reads of the whole, wherever the
    // stretches are cut: inside a control word or its number, a \uN and the characters it drops, a \'hh,
    // the raw bytes of a \binN, a group, and past the bytes it lets go of as it goes.
    void stretchesReadAsTheWhole() {
        QTextDocument sample;
        richSample(sample);
        QList<QByteArray> inputs;
        for (const char *n : {"cp1251-editor.rtf", "cocoa-style.rtf", "skipped-destinations.rtf"})
            inputs << fixture(QString::fromLatin1(n));
        inputs << RtfCodec::write(sample)
               << QByteArray("{\\rtf1\\ansi\\uc2 a\\u-3913\\'3f\\'3fb\\u55357 ?\\u56832 ?"
                             "{\\pard\\li-20\\fi360\\tqr\\tx2880 c\\tab d\\par}\\bin4 {}\\\\x\\bin0 y\\emdash"
                             "{\\*\\unknown z}{\\field{\\*\\fldinst HYPERLINK \"https://e.x\"}{\\fldrslt e.x}}"
                             "\\fs24 \\'e9\\'\\'4\\par\\par}")
               << QByteArray("{\\rtf1 a\\bin99999999 b"); // a \bin running past the end
        // One long input, so that the reader lets go of what it read many times over.
        QByteArray longer = RtfCodec::write(sample);
        longer.chop(1);
        for (int i = 0; i < 3000; ++i)
            longer += "\\par{\\b\\u-10179 ?\\u-8704 ?}\\'e9\\bin3 }}} x";
        inputs << longer + '}';
        // Cut at random places into the input's bytes, and mutated, as hostile input may be.
        QRandomGenerator rng(20261212);
        for (int m = 0; m < 300; ++m) {
            QByteArray b = inputs[rng.bounded(int(inputs.size()) - 1)];
            for (int e = 0; e < 4 && !b.isEmpty(); ++e)
                b[rng.bounded(int(b.size()))] = "{}\\'*0123456789-u bin;"[rng.bounded(22)];
            inputs << b;
        }
        for (const QByteArray &rtf : std::as_const(inputs)) {
            QTextDocument whole;
            int wholeEnds = 0;
            const bool wholeRead = RtfCodec::read(rtf, &whole, [&](const QTextBlock &) { ++wholeEnds; });
            for (int round = 0; round < 4; ++round) {
                // Stretches of one byte up to a few kilobytes, and some empty-handed tries in between
                // never come: an empty stretch ends the input.
                const int most = round == 0 ? 1 : round == 1 ? 7 : 9000;
                qsizetype at = 0;
                const auto next = [&] {
                    const qsizetype n = std::min<qsizetype>(rtf.size() - at, 1 + rng.bounded(most));
                    const QByteArray part = rtf.mid(at, n);
                    at += n;
                    return part;
                };
                QTextDocument cut;
                int cutEnds = 0;
                QCOMPARE(RtfCodec::readStretches(next, &cut, [&](const QTextBlock &) { ++cutEnds; }), wholeRead);
                QCOMPARE(runs(cut), runs(whole));
                QCOMPARE(cutEnds, wholeEnds);
                QCOMPARE(cut.blockCount(), whole.blockCount());
                for (QTextBlock a = whole.begin(), b = cut.begin(); a.isValid(); a = a.next(), b = b.next())
                    QVERIFY(a.blockFormat() == b.blockFormat());
            }
        }
    }

    // Stretches that go on past the bound are refused, however little of them was text.
    void stretchesOverTheBoundAreRefused() {
        const QByteArray head("{\\rtf1 a\\bin2000000000 ");
        const QByteArray filler(1 << 20, 'x');
        qsizetype given = 0;
        const auto next = [&] {
            const QByteArray part = given == 0 ? head : QByteArray::fromRawData(filler.constData(), filler.size());
            given += part.size();
            return part;
        };
        QTextDocument doc;
        QVERIFY(!RtfCodec::readStretches(next, &doc));
        QVERIFY(doc.isEmpty());
        QVERIFY(given > RtfCodec::kMaxBytes && given <= RtfCodec::kMaxBytes + filler.size());
    }

    void workIsLinearInTheInput() {
        // Many tiny groups and many format changes: a quadratic path would take many minutes here and end
        // the run at its time limit, so no clock of this machine is judged.
        QByteArray groups = "{\\rtf1 ";
        for (int i = 0; i < 200000; ++i)
            groups += "{\\b x}{\\i y}";
        groups += '}';
        QTextDocument doc;
        QVERIFY(RtfCodec::read(groups, &doc));
        QCOMPARE(doc.characterCount(), 400001);
    }
};

QTEST_MAIN(TestRtfCodec)
#include "tst_rtf_codec.moc"

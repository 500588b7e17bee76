// What encoding a large note's document into its stored record costs in CPU: the encode a save runs
// on its worker (NoteDocument::encodeSpooled, spooled to a file beside a database), on documents
// built as the page builds them. Prints the CPU time of each encode, the record's size and a hash of
// its bytes, so two builds can be compared byte for byte (`bench_notes encode [plain|rich|emoji]
// [runs]`). Under `valgrind --tool=callgrind --toggle-collect='NoteDocument::encodeSpooled*'` its
// instruction counts are those of the encodes alone.
#include "NoteBudget.h"
#include "notes/NoteDocument.h"
#include "notes/RtfCodec.h"
#include <QColor>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The quit measurement's large note: 40 MB of short plain lines.
Note plainLines(qsizetype chars) {
    Note n(NoteType::text, QStringLiteral("📝"), QStringLiteral("Forty MB"));
    n.body.reserve(chars + 200);
    for (int i = 0; n.body.size() < chars; ++i)
        n.body +=
            QStringLiteral("Line %1 of a forty megabyte note: plain words to read and search, with a number "
                           "%2 at its end.\n")
                .arg(i)
                .arg(qint64(i) * 7919 % 100003);
    return n;
}

// Rich lines as the budget's rich notes hold them (bold, italic, sizes, colour, addresses, bullets),
// built from their RTF as a stored rich note is.
Note richLines(qsizetype chars) {
    for (BudgetNote &b : budgetNotes())
        if (b.name == std::string_view("1 MB")) {
            QTextDocument unit;
            RtfCodec::read(*b.note.bodyRTF, &unit);
            QTextDocument doc;
            QTextCursor c(&doc);
            while (doc.characterCount() < chars)
                c.insertFragment(QTextDocumentFragment(&unit));
            Note n(NoteType::text, QStringLiteral("📝"), QStringLiteral("Rich"));
            n.body = NoteDocument::wholeText(doc);
            n.bodyRTF = RtfCodec::write(doc);
            n.link = QStringLiteral("https://example.com/stored");
            return n;
        }
    return {};
}

quint64 fnv1a(const SpooledBytes &bytes) {
    quint64 h = 1469598103934665603ull;
    constexpr qint64 kStretch = 1 << 20;
    for (qint64 at = 0; at < bytes.size(); at += kStretch) {
        const auto part = bytes.read(at, std::min(kStretch, bytes.size() - at));
        if (!part) return 0;
        for (char c : *part)
            h = (h ^ quint8(c)) * 1099511628211ull;
    }
    return h;
}
} // namespace

int runEncodeCost(int argc, char **argv) {
    const std::string_view kind = argc > 2 ? argv[2] : "plain";
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    constexpr qsizetype kChars = 40'000'000;
    Note note = kind == "rich"    ? richLines(kChars)
                : kind == "emoji" ? emojiFlagsLineNote(kChars)
                                  : plainLines(kChars);
    // Fields of its own, so that records of two builds compare.
    note.id = QStringLiteral("40404040-4040-4040-4040-404040404040");
    note.createdInterval = note.modifiedInterval = 818552543.786;
    QFont font;
    font.setPixelSize(14);
    const NoteDocument::Style style{font, QColor(20, 20, 20), QColor(40, 90, 200), 4, 1.0};
    const std::unique_ptr<QTextDocument> doc(NoteDocument::build(note, style));
    QTemporaryDir dir;
    const QByteArray beside = QFile::encodeName(dir.filePath(QStringLiteral("mivo.sqlite3")));
    std::printf("encode %s: %lld characters, %d blocks\n", kind.data(), qint64(doc->characterCount()),
                doc->blockCount());
    for (int i = 0; i < runs; ++i) {
        const double was = threadCpuMs();
        QString preview;
        const SpooledBytes record =
            NoteDocument::encodeSpooled(*doc, note, beside, NoteDocument::kSpoolRecordFrom, &preview);
        const double ms = threadCpuMs() - was;
        std::printf("  run %d: %.0f ms CPU, %lld bytes, fnv1a %016llx\n", i + 1, ms, qint64(record.size()),
                    static_cast<unsigned long long>(fnv1a(record)));
        std::fflush(stdout);
    }
    return 0;
}

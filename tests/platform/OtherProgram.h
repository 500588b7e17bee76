#pragma once
// Another program writing a store's document while Mivo runs (python's sqlite3, a sync tool): the forms
// its writes take, a connection of its own to the database, and the records the tests write.
#include "common/Fakes.h"
#include "common/StoredNotes.h"
#include "common/TestEnv.h"
#include "notes/Note.h"
#include "notes/NoteStore.h"
#include "platform/DataNotices.h"
#include "platform/DocumentCopy.h"
#include "platform/Keys.h"
#include "platform/PrefsGate.h"
#include "pomodoro/Task.h"
#include "pomodoro/TaskStore.h"
#include <QtTest>
#include <functional>
#include <map>
#include <sqlite3.h>

namespace {
enum class Form { longer, sameSize, shorter, respaced };

// Elements of an array document as encode() writes them, joined with the other program's spacing.
template <class T>
QByteArray respaced(const std::vector<T> &records, QByteArray (*encode)(const std::vector<T> &)) {
    QByteArray out("[\n  ");
    for (size_t i = 0; i < records.size(); ++i) {
        if (i) out += " ,\n  ";
        const QByteArray one = encode({records[i]});
        out += one.mid(1, one.size() - 2);
    }
    return out + "\n]\n";
}

// What the other program stores in place of the document that holds `now`.
template <class T>
QByteArray otherDocument(Form form, std::vector<T> now, const T &added,
                         QByteArray (*encode)(const std::vector<T> &)) {
    switch (form) {
    case Form::longer:
        now.push_back(added);
        return respaced(now, encode);
    case Form::sameSize:
        std::rotate(now.begin(), now.end() - 1, now.end());
        return encode(now);
    case Form::shorter:
        return encode({added});
    case Form::respaced:
        return respaced(now, encode);
    }
    return {};
}

// The other program's connection: its own transactions, and its write lock while it holds one.
class OtherProgram {
public:
    explicit OtherProgram(const QString &path) {
        sqlite3_open(qPrintable(path), &db_);
        sqlite3_busy_timeout(db_, 10000);
    }
    ~OtherProgram() { sqlite3_close(db_); }
    bool exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // asText: as Python's sqlite3 stores a str.
    bool write(const char *key, const QByteArray &bytes, bool asText = false) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db_, "UPDATE prefs SET value = ?1 WHERE key = ?2", -1, &st, nullptr);
        if (asText)
            sqlite3_bind_text(st, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_blob(st, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, key, -1, SQLITE_STATIC);
        const bool ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db_) == 1;
        sqlite3_finalize(st);
        return ok;
    }
    // Every row of the table as another program reads it: key -> value bytes.
    std::map<QString, QByteArray> rows() {
        std::map<QString, QByteArray> out;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db_, "SELECT key, CAST(value AS BLOB) FROM prefs", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            out[QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))] =
                QByteArray(static_cast<const char *>(sqlite3_column_blob(st, 1)), sqlite3_column_bytes(st, 1));
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3 *db_ = nullptr;
};

// The copies kept aside of key.
std::map<QString, QByteArray> copiesOf(OtherProgram &other, const char *key) {
    std::map<QString, QByteArray> out;
    const QString prefix = QString::fromLatin1(key) + QStringLiteral(".unreadable-");
    for (const auto &[k, v] : other.rows())
        if (k.startsWith(prefix)) out[k] = v;
    return out;
}

// The other program writes `theirs` while Mivo makes the change `mine`: at once, or while it holds the
// write lock and Mivo's change waits for it. Mivo then saves everything it has.
void otherProgramWritesWhile(TempPrefs &prefs, OtherProgram &other, bool underLock, const char *key,
                             const QByteArray &theirs, const std::function<void()> &mine) {
    if (underLock) {
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        mine();
        QVERIFY(!prefs.prefs().flush()); // waits for the lock
        QVERIFY(other.write(key, theirs));
        QVERIFY(other.exec("COMMIT"));
    } else {
        QVERIFY(other.write(key, theirs));
        mine();
    }
    QTRY_VERIFY(prefs.prefs().flush());
}

DataNotice takeOneNotice() {
    const std::vector<DataNotice> notices = DataNotices::get().take();
    return notices.size() == 1 ? notices.front() : DataNotice{};
}

void forms() {
    QTest::addColumn<Form>("form");
    QTest::addColumn<bool>("underLock");
    for (bool lock : {false, true}) {
        const char *how = lock ? " under the lock" : "";
        QTest::addRow("longer%s", how) << Form::longer << lock;
        QTest::addRow("same size%s", how) << Form::sameSize << lock;
        QTest::addRow("shorter%s", how) << Form::shorter << lock;
        QTest::addRow("respaced%s", how) << Form::respaced << lock;
    }
}

// forms(), with the copy of the notes Mivo handed over held in memory, or (a document over the bound)
// in a file.
void notesForms() {
    QTest::addColumn<Form>("form");
    QTest::addColumn<bool>("underLock");
    QTest::addColumn<bool>("inFile");
    for (bool file : {false, true})
        for (bool lock : {false, true}) {
            const char *how = lock ? " under the lock" : "";
            const char *where = file ? ", over the bound" : "";
            QTest::addRow("longer%s%s", how, where) << Form::longer << lock << file;
            QTest::addRow("same size%s%s", how, where) << Form::sameSize << lock << file;
            QTest::addRow("shorter%s%s", how, where) << Form::shorter << lock << file;
            QTest::addRow("respaced%s%s", how, where) << Form::respaced << lock << file;
        }
}

Note textNote(int serial, int bodyLength) {
    Note n(NoteType::text, QStringLiteral("📝"), QStringLiteral("note %1").arg(serial));
    n.body = QString(bodyLength, QChar(u'a' + serial % 26));
    n.id = QStringLiteral("N%1").arg(serial);
    n.createdInterval = 788918400 + serial;
    n.modifiedInterval = n.createdInterval;
    return n;
}

// Ten notes loaded as a launch loads them, a change to the second one saved, and the third as the
// page holds it: the other program writes next.
struct SavedOnce {
    std::vector<Note> model;
    NoteStore *store = nullptr;
    Note first, mine;
};
void saveOnce(TempPrefs &prefs, SavedOnce &s) {
    for (int i = 0; i < 10; ++i) s.model.push_back(textNote(i, 8000));
    s.store = relaunchWithNotes(prefs, encodeNotes(s.model));
    QVERIFY(s.store);
    QCOMPARE(s.store->notes().size(), s.model.size());
    s.first = *s.store->find(s.model[1].id);
    s.first.title = QStringLiteral("saved");
    s.store->update(s.first);
    QVERIFY(prefs.prefs().flush());
    s.mine = *s.store->find(s.model[2].id);
}

Task task(int serial) {
    Task t;
    t.id = QStringLiteral("T%1").arg(serial);
    t.title = QStringLiteral("task \"%1\" ✓").arg(serial);
    t.category = QStringLiteral("work");
    t.day = 1 + serial % 28;
    t.month = 3;
    t.year = 2026;
    return t;
}
} // namespace

/*
 * Tests the exercise runner panel and its helpers with time moved only by the TestClock, so each
 * step end, gap, fade and countdown happens at an exact moment the test picks. init() gives every
 * test fresh prefs, a reset exercise history, a clock set to 14 March 2026 at 9:00 and a
 * RecordingSound, and cleanup() tears them down after deferred deletions have run. The tests cover
 * step clamping, resuming, pausing, skipping in the gap after a step, overlays and queues, the
 * saved history document, layout sizes, built-in animations, step pictures, browser steps and the
 * breathing circle.
 */
#include "common/NoWebPages.h"
#include "common/TestEnv.h"
#include "common/TinyServer.h"
#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include "exercises/BuiltInExercises.h"
#include "exercises/BreathingCircleView.h"
#include "exercises/ExerciseAnimView.h"
#include "exercises/ExerciseHistory.h"
#include "exercises/ExerciseRunnerPanel.h"
#include "exercises/YouTubeBrowserWindow.h"
#include "exercises/RunnerContentView.h"
#include "exercises/RunnerLogic.h"
#include "exercises/RunnerTexts.h"
#include "platform/Keys.h"
#include "ui/RingView.h"
#include "ui/TintButton.h"
#include "ui/WebModule.h"
#include <QImageReader>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>

namespace {
// Counts the events of one type a watched object receives.
class EventCounter : public QObject {
public:
    // Installs itself as an event filter on the watched object. The caller owns the counter and
    // the int it increments.
    EventCounter(QObject *watched, QEvent::Type type, int *count) : type_(type), count_(count) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override {
        // Returns false, so every event still reaches the watched object; the filter only counts.
        if (e->type() == type_) ++*count_;
        return false;
    }

private:
    QEvent::Type type_;
    int *count_;
};

// One step per entry in secs, titled with the name plus its 1-based index (the third step of "F"
// is "F3"). The step ids are "1", "2" and so on, and the id is the lowercased name. An empty list
// gives an exercise with no steps.
Exercise ex(const QString &name, std::initializer_list<qint64> secs) {
    Exercise e;
    e.id = name.toLower();
    e.name = name;
    e.emoji = QStringLiteral("🙂");
    e.category = QStringLiteral("Other");
    int i = 0;
    for (qint64 s : secs) {
        ++i;
        // The three members after the duration are left empty.
        e.steps.push_back({QString::number(i), name + QString::number(i), QStringLiteral("do it"), s, {}, {}, {}});
    }
    return e;
}
// Reads the stored history straight from prefs. Data that is absent or that does not decode gives
// an empty vector, so a size of 0 means nothing readable was recorded.
std::vector<ExerciseRecord> history() {
    return ExerciseHistoryJson::decode(Prefs::get().data(QString::fromLatin1(kExerciseHistory))).value_or(
        std::vector<ExerciseRecord>{});
}
} // namespace

class TstRunner : public QObject {
    Q_OBJECT
    std::unique_ptr<TempPrefs> prefs;
    std::unique_ptr<TestClock> clock;
    std::unique_ptr<RecordingSound> sound;

    // The panel has no parent. Tests either own it through a QScopedPointer or close it and let
    // deferred deletion destroy it.
    ExerciseRunnerPanel *open(const std::vector<Exercise> &run, qint64 step = 0,
                              std::optional<qint64> remaining = std::nullopt) {
        return new ExerciseRunnerPanel(run, step, remaining, nullptr);
    }

private slots:
    // Qt Test calls initMain before the application object exists, so the offscreen choice can
    // still take effect.
    static void initMain() { useOffscreenWhenHeadless(); }
    void init() {
        prefs = std::make_unique<TempPrefs>();
        // Reset after the new prefs are in place, so the history is loaded from the empty store.
        ExerciseHistory::resetForTests();
        // The fixed date is what the history records carry: day 14, month 3, year 2026.
        clock = std::make_unique<TestClock>(QDateTime(QDate(2026, 3, 14), QTime(9, 0)));
        sound = std::make_unique<RecordingSound>();
    }
    void cleanup() {
        // Runs deleteLater'd panels first, so a runner closed by a test goes while the clock,
        // sound and prefs it uses still exist. Those three are then dropped in the reverse order
        // of their creation.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sound.reset();
        clock.reset();
        prefs.reset();
    }

    void startStepAndRemainingTime() {
        QScopedPointer<ExerciseRunnerPanel> a(open({ex("A", {10, 10, 10})}, 7));
        // Asking for step 7 of three clamps to index 2.
        QCOMPARE(a->currentStep(), 2); // past the end: the last step
        QScopedPointer<ExerciseRunnerPanel> b(open({ex("B", {10, 10})}, -4));
        QCOMPARE(b->currentStep(), 0); // a negative start is the first step
        a->close();
        b->close();

        // Resumed with 25 s of 30 left: a sixth done from the first tick, ends 25 s later.
        QScopedPointer<ExerciseRunnerPanel> c(open({ex("C", {30, 5})}, 0, 25));
        clock->advance(0.04);
        QVERIFY(qAbs(c->content()->progressRing->progress() - 5.0 / 30) < 0.01);
        // 0.04 + 24.9 = 24.94 s, still short of the 25 s left, so no Ping yet. The next 0.1 s
        // crosses it.
        clock->advance(24.9);
        QVERIFY(!sound->played.contains("Ping"));
        clock->advance(0.1);
        QCOMPARE(sound->played, QStringList{"Ping"});
        // The move to the next step waits for a gap after the Ping that ends within 0.6 s.
        clock->advance(0.6);
        QCOMPARE(c->currentStep(), 1);

        // 40 s left of a 30-s step: the full 30 s.
        QScopedPointer<ExerciseRunnerPanel> d(open({ex("D", {30, 5})}, 0, 40));
        clock->advance(29.9);
        QCOMPARE(d->currentStep(), 0);
        // The 0.1 s still left shows as 1: remaining counts whole seconds rounded up.
        QCOMPARE(d->remaining(), 1);
        QVERIFY(d->tickerRunning());
    }

    void pauseDropsTheFraction() {
        QScopedPointer<ExerciseRunnerPanel> p(open({ex("P", {30, 5})}));
        // 30 − 12.7 = 17.3 s left, shown as 18.
        clock->advance(12.7);
        p->togglePause();
        QVERIFY(p->isPaused());
        // Pausing keeps the rounded-up 18 s. After resuming, the step still ends only after 17.9 +
        // 0.2 s, and the next step follows 0.6 s later.
        QCOMPARE(p->remaining(), 18);
        // With the ticker stopped, the 100 s that follow change nothing.
        QVERIFY(!p->tickerRunning());
        clock->advance(100);
        QCOMPARE(p->currentStep(), 0);
        p->togglePause();
        clock->advance(17.9);
        QCOMPARE(p->currentStep(), 0);
        clock->advance(0.2 + 0.6);
        QCOMPARE(p->currentStep(), 1);
        QCOMPARE(p->remaining(), 5);
    }

    void pauseInTheGapShowsTheNextStepPaused() {
        QScopedPointer<ExerciseRunnerPanel> p(open({ex("G", {2, 8})}));
        // 2.05 s puts the clock just past the end of the 2 s step, inside the gap before step 2:
        // one Ping has sounded.
        clock->advance(2.05);
        QCOMPARE(sound->played.size(), 1);
        p->togglePause();
        clock->advance(0.6);
        // Pausing in the gap does not cancel the pending move: the next step still appears, but
        // paused and with its full 8 s.
        QCOMPARE(p->currentStep(), 1);
        QVERIFY(p->isPaused());
        QCOMPARE(p->remaining(), 8);
        clock->advance(20);
        QCOMPARE(p->currentStep(), 1);
    }

    // The step generation: stale delayed work does nothing.
    void nextInTheGapSkipsOneStepOnly() {
        QScopedPointer<ExerciseRunnerPanel> p(open({ex("N", {1, 10, 10})}));
        clock->advance(1.05);
        p->skipStep(); // in the gap
        QCOMPARE(p->currentStep(), 1);
        clock->advance(0.7); // the old pending advance must not move on again
        QCOMPARE(p->currentStep(), 1);
    }

    // The last step runs out and is then also skipped in the gap. Completion must still fire only
    // once and write a single history record.
    void nextInTheGapOfTheLastStepCompletesOnce() {
        auto *p = open({ex("Last", {1})});
        QPointer<ExerciseRunnerPanel> alive(p);
        int completes = 0;
        p->onExerciseComplete = [&] { ++completes; };
        clock->advance(1.05);
        p->skipStep();
        QVERIFY(p->finalOverlayShown());
        clock->advance(1);
        QCOMPARE(completes, 1);
        QCOMPARE(history().size(), size_t(1));
        p->skipStep(); // covered by the overlay: nothing
        p->togglePause();
        QVERIFY(!p->isPaused());
        QCOMPARE(completes, 1);
        // doClose schedules deletion: once deferred deletes are sent, the QPointer reads null.
        p->doClose();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive);
    }

    // Texts are filled in by the fade and not at construction. Two quick skips must end with only
    // step 3's texts shown.
    void fadeFillsInOnlyTheCurrentStep() {
        QScopedPointer<ExerciseRunnerPanel> p(open({ex("F", {10, 10, 10})}));
        QVERIFY(p->fillPending());
        p->skipStep();
        p->skipStep();
        clock->advance(0.3);
        QCOMPARE(p->content()->stepNameLbl->text(), QStringLiteral("F3"));
        QCOMPARE(p->content()->stepNumLbl->text(), QStringLiteral("Step 3 of 3"));
        // Opacity effects (drawn through an offscreen picture) exist only while something fades:
        // between fades the texts, the visual and the ring draw directly.
        QVERIFY(p->content()->stepNameLbl->graphicsEffect());
        // 0.3 + 0.4 = 0.7 s is past the fade, so every opacity effect must have been removed.
        clock->advance(0.4);
        for (QWidget *w : p->content()->findChildren<QWidget *>())
            QVERIFY2(!w->graphicsEffect(), qPrintable(w->metaObject()->className()));
    }

    // The check on the overlay between exercises (0.4 s) and on the final one (0.5 s) fades in on
    // the clock's time, like the step's fade: stopped clock, stopped fade.
    void overlayCheckFadesInOnTheClock() {
        // Covers both overlays: with a second exercise queued, the 0.4 s overlay between
        // exercises; without one, the 0.5 s final overlay.
        for (const bool queued : {true, false}) {
            std::vector<Exercise> run{ex("Done", {10})};
            if (queued) run.push_back(ex("Next", {10}));
            QScopedPointer<ExerciseRunnerPanel> p(open(run));
            clock->advance(0.6);
            p->skipStep();
            QVERIFY(p->overlay());
            QLabel *check = nullptr;
            for (QLabel *l : p->overlay()->findChildren<QLabel *>())
                if (l->text() == QStringLiteral("✅")) check = l;
            QVERIFY(check);
            const auto opacity = [check] {
                auto *eff = qobject_cast<QGraphicsOpacityEffect *>(check->graphicsEffect());
                return eff ? eff->opacity() : 1.0;
            };
            QCOMPARE(opacity(), 0.0);
            // Running the event loop alone, without moving the clock, leaves the check invisible.
            QCoreApplication::processEvents();
            QCOMPARE(opacity(), 0.0);
            clock->advance(0.2);
            // 0.2 s into the fade: 0.2 / 0.4 = 0.5 between exercises, and 0.2 / 0.5 = 0.4 on the
            // final overlay.
            const double half = queued ? 0.5 : 0.4;
            QVERIFY2(qAbs(opacity() - half) < 0.1, qPrintable(QString::number(opacity())));
            // 0.55 s in total is past both fade lengths.
            clock->advance(0.35);
            QVERIFY(!check->graphicsEffect()); // drawn directly once it is in
        }
    }

    void closeCancelsEverythingPending() {
        {
            // Closing in the gap between steps must stop the ticker and drop the pending advance.
            auto *p = open({ex("Gap", {1, 5})});
            QPointer<ExerciseRunnerPanel> alive(p);
            clock->advance(1.05); // in the gap
            p->close();
            QVERIFY(!p->tickerRunning());
            clock->advance(2);
            QCOMPARE(p->currentStep(), 0);
            // activeTickers counts the clock's registered tickers: none may remain after close.
            QCOMPARE(clock->activeTickers(), 0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!alive);
        }
        {
            // Skipping the single step of "One" opens the countdown overlay before "Two". Closing
            // there must never start "Two" or record anything.
            auto *p = open({ex("One", {1}), ex("Two", {3})});
            p->skipStep(); // between exercises: countdown
            QVERIFY(p->overlay());
            p->close();
            clock->advance(5);
            QCOMPARE(p->exercise().name, QStringLiteral("One"));
            QCOMPARE(clock->activeTickers(), 0);
            // Nothing is recorded, because only the last exercise of a queue is recorded. This
            // panel is destroyed by cleanup's deferred-delete pass.
            QCOMPARE(history().size(), size_t(0));
        }
    }

    void queueRecordsOnlyTheLastExercise() {
        QScopedPointer<ExerciseRunnerPanel> p(open({ex("One", {5}), ex("Two", {5}), ex("Three", {20, 20, 20})}));
        int completes = 0;
        p->onExerciseComplete = [&] { ++completes; };
        // The window is named as its header reads, never after the program.
        QCOMPARE(p->window()->windowTitle(), QStringLiteral("🙂  One"));
        // Finishing "One" counts a completion, sounds Ping and starts the countdown at 3.
        p->skipStep();
        QCOMPARE(completes, 1);
        QCOMPARE(p->window()->windowTitle(), QStringLiteral("«One» ") + RunnerTexts::exerciseFinished());
        QCOMPARE(p->countdownLabel()->text(), QStringLiteral("3"));
        QCOMPARE(sound->played, QStringList{"Ping"});
        p->skipStep(); // covered: nothing
        QCOMPARE(p->exercise().name, QStringLiteral("One"));
        // The countdown ticks once a second: 3 − 2 = 1 after 2 s, and "Two" starts at 3 s, running
        // and not paused.
        clock->advance(2.0);
        QCOMPARE(p->countdownLabel()->text(), QStringLiteral("1"));
        QCOMPARE(p->exercise().name, QStringLiteral("One"));
        clock->advance(1.0);
        QCOMPARE(p->exercise().name, QStringLiteral("Two"));
        QVERIFY(!p->isPaused());
        QVERIFY(p->tickerRunning());
        QVERIFY(!p->overlay());
        p->skipStep();
        clock->advance(3.0);
        QCOMPARE(p->exercise().name, QStringLiteral("Three"));
        p->skipStep();
        p->skipStep();
        // The third step of "Three" is left to run its 20 s. The 0.6 s after it covers the gap
        // before the final overlay.
        clock->advance(20.05); // the last step runs out by time
        clock->advance(0.6);
        QVERIFY(p->finalOverlayShown());
        QCOMPARE(p->window()->windowTitle(), RunnerTexts::runFinished());
        // One completion per exercise, but only "Three" is written to history.
        QCOMPARE(completes, 3);
        QCOMPARE(sound->played.last(), QStringLiteral("Glass"));
        const auto h = history();
        QCOMPARE(h.size(), size_t(1));
        QCOMPARE(h[0].name, QStringLiteral("Three"));
        // 20 + 20 + 20 = 60 s planned is recorded, not the time actually spent.
        QCOMPARE(h[0].durationSecs, 60); // planned, although two steps were skipped
        QCOMPARE(h[0].day, 14);
        QCOMPARE(h[0].month, 3);
        QCOMPARE(h[0].year, 2026);
    }

    void anExerciseWithoutStepsFinishesAtOnce() {
        QScopedPointer<ExerciseRunnerPanel> p(open({ex("Empty", {})}));
        int completes = 0;
        p->onExerciseComplete = [&] { ++completes; };
        // A single pass of the event loop is enough: an empty exercise completes at once and is
        // recorded with 0 s.
        QCoreApplication::processEvents();
        QVERIFY(p->finalOverlayShown());
        QCOMPARE(completes, 1);
        QCOMPARE(history().size(), size_t(1));
        QCOMPARE(history()[0].durationSecs, 0);
    }

    void historyDocument() {
        Exercise e = ex("Neck \"roll\"", {20, 20});
        recordExerciseSession(e);
        recordExerciseSession(e);
        const QByteArray bytes = Prefs::get().data(QString::fromLatin1(kExerciseHistory));
        // The id is an uppercase UUID. The quotes in the name are escaped in the JSON, and
        // durationSecs is the 20 + 20 planned seconds. The second record is matched only loosely.
        static const QRegularExpression golden(QStringLiteral(
            R"(^\[\{"id":"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}","name":"Neck \\"roll\\"",)"
            R"("emoji":"🙂","day":14,"month":3,"year":2026,"durationSecs":40\},\{.*\}\]$)"));
        QVERIFY2(golden.match(QString::fromUtf8(bytes)).hasMatch(), bytes.constData());
        const auto h = history();
        QCOMPARE(h.size(), size_t(2));
        QVERIFY(h[0].id != h[1].id);

        // Hostile step lengths: the planned length saturates instead of wrapping round.
        recordExerciseSession(ex("Huge", {std::numeric_limits<qint64>::max(), 5}));
        QCOMPARE(history().back().durationSecs, std::numeric_limits<qint64>::max());
    }

    void anUnreadableHistoryIsKeptAside() {
        const QString key = QString::fromLatin1(kExerciseHistory);
        // The saved value does not decode as history, so the next record cannot simply be appended
        // to it.
        Prefs::get().setData(key, "[{\"id\":1}]");
        ExerciseHistory::resetForTests(); // loads it as a launch would
        recordExerciseSession(ex("New", {5}));
        QCOMPARE(history().size(), size_t(1));
        bool keptAside = false;
        // The unreadable bytes must survive unchanged under some other key, while the history key
        // holds only the new record.
        for (const QString &k : Prefs::get().keys())
            if (k != key && Prefs::get().data(k) == "[{\"id\":1}]") keptAside = true;
        QVERIFY(keptAside);
    }

    void layoutGeometry_data() {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("ring");
        QTest::addColumn<double>("font");
        QTest::addColumn<double>("media");
        QTest::addColumn<double>("card");
        // Columns: window width and height, then the expected ring size, time font, media height
        // and card height.
        QTest::newRow("560x720") << 560.0 << 720.0 << 216.0 << 54.0 << 192.0 << 180.0;
        // In a 380×480 window only 8 is left for media and card.
        QTest::newRow("380x480") << 380.0 << 480.0 << 160.0 << 48.0 << 8.0 << 8.0;
        // In a 400×300 window the media space would come out negative and is clamped to 0.
        QTest::newRow("negative media") << 400.0 << 300.0 << 160.0 << 48.0 << 0.0 << 0.0;
    }
    void layoutGeometry() {
        QFETCH(double, w);
        QFETCH(double, h);
        const auto l = RunnerLogic::RunnerLayout::compute(w, h);
        QVERIFY(l.valid);
        QTEST(l.ring, "ring");
        QTEST(l.timeFont, "font");
        QTEST(l.media, "media");
        QTEST(l.card, "card");
        // A window 10 wide cannot hold the layout at all, so compute reports it invalid.
        QVERIFY(!RunnerLogic::RunnerLayout::compute(10, 500).valid);

        RunnerContentView cv;
        cv.resize(int(w), int(h));
        cv.show();
        QCoreApplication::processEvents();
        QCOMPARE(cv.progressRing->width(), int(l.ring));
        // The breathing view's height is the smaller of 0.55 × width and the media size: for 560
        // wide, min(308, 192) = 192.
        QCOMPARE(cv.breatheView->height(), int(std::min(0.55 * w, l.media)));
        // QRect's bottom is top + height − 1, so this places the close button 10 px above the
        // window's bottom edge.
        QCOMPARE(cv.closeBtn->geometry().bottom(), int(h) - 10 - 1);
    }

    void builtInVisuals() {
        const auto lib = BuiltInExercises::make(AppLang::en);
        // An unknown id gives a default Exercise.
        auto find = [&](const char *id) {
            for (const Exercise &e : lib)
                if (e.id == QLatin1String(id)) return e;
            return Exercise{};
        };
        using RunnerLogic::animForBuiltIn;
        // animForBuiltIn returns the breathing phase first and the body animation second, for the
        // given step index.
        QCOMPARE(animForBuiltIn(find("builtin-neck"), 1).second, AnimKind::neckTiltLeft);
        QCOMPARE(animForBuiltIn(find("builtin-neck"), 3).second, AnimKind::none);
        QCOMPARE(animForBuiltIn(find("builtin-neck"), 3).first, BreathePhase::none);
        QCOMPARE(animForBuiltIn(find("builtin-wrist"), 2).second, AnimKind::fingerSpread);
        QCOMPARE(animForBuiltIn(find("builtin-back"), 0).second, AnimKind::catCow);
        QVERIFY(animForBuiltIn(find("builtin-box"), 0).first != BreathePhase::none);

        // A user's copy of a built-in (not built in) shows texts only; the breathing one its circle.
        Exercise copy = find("builtin-neck");
        copy.isBuiltIn = false;
        QScopedPointer<ExerciseRunnerPanel> p(open({copy}));
        p->window()->show();
        // 0.3 s lets the first step's texts and visual be filled in.
        clock->advance(0.3);
        QVERIFY(!p->content()->exerciseAnim->isVisible());
        QScopedPointer<ExerciseRunnerPanel> q(open({find("builtin-neck")}));
        q->window()->show();
        clock->advance(0.3);
        QVERIFY(q->content()->exerciseAnim->isVisible());
        // The original neck exercise's step 0 shows the right tilt.
        QCOMPARE(q->content()->exerciseAnim->kind(), AnimKind::neckTiltRight);
        QVERIFY(q->content()->exerciseAnim->frameTimerActive());
        // Hiding the window stops the frame timer.
        q->window()->hide(); // frames only while visible
        QVERIFY(!q->content()->exerciseAnim->frameTimerActive());
    }

    // Step pictures by address: http and https only, at most 10 MiB, and only for the step shown.
    void imageRequests() {
        QImage png(8, 8, QImage::Format_RGB32);
        png.fill(Qt::red);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        png.save(&buf, "PNG");
        TinyServer small(200, bytes);
        // 11 MiB is over the 10 MiB limit for a step picture.
        TinyServer huge(200, QByteArray(11 * 1024 * 1024, 'x'));
        auto withImage = [](const QString &url) {
            Exercise e = ex("Img", {10, 10});
            e.steps[0].imageURL = url;
            return e;
        };
        {
            QScopedPointer<ExerciseRunnerPanel> p(open({withImage(small.root().toString() + "a.png")}));
            clock->advance(0.3);
            QVERIFY(p->content()->imageView->isVisibleTo(p->window()));
            // QTRY_VERIFY keeps the event loop running until the download has been decoded or the
            // timeout passes.
            QTRY_VERIFY(!p->content()->imageView->image().isNull());
        }
        {
            QScopedPointer<ExerciseRunnerPanel> p(open({withImage(huge.root().toString() + "big.png")}));
            clock->advance(0.3);
            // Waits until the oversized body has been requested, then gives it 400 ms: the picture
            // must stay empty.
            QTRY_VERIFY(!huge.request.isEmpty());
            QTest::qWait(400);
            QVERIFY(p->content()->imageView->image().isNull());
        }
        {
            QScopedPointer<ExerciseRunnerPanel> p(open({withImage(small.root().toString() + "late.png")}));
            clock->advance(0.3);
            // The skip comes before the reply arrives, so a reply for step 1 must not be drawn on
            // step 2.
            p->skipStep(); // the picture arrives for a step no longer shown
            small.request.clear();
            QTest::qWait(400);
            QVERIFY(p->content()->imageView->image().isNull());
        }
        {
            // A file: address is refused and the step shows texts only.
            QScopedPointer<ExerciseRunnerPanel> p(open({withImage(QStringLiteral("file:///etc/hostname"))}));
            clock->advance(0.3);
            QVERIFY(!p->content()->imageView->isVisibleTo(p->window())); // texts only
        }
    }

    // A photo over the decoder's memory limit (a 48 MP phone photo is over the default 128 MB) still
    // shows: it is decoded at the size it is shown. The limit is lowered to keep the picture small.
    void largePhotoShowsAtItsShownSize() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        // 2400 × 1600 × 4 bytes is 15,360,000 bytes, about 14.6 MB, over the lowered limit of 8.
        QImage photo(2400, 1600, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        QVERIFY(photo.save(path, "JPG"));
        const int limit = QImageReader::allocationLimit();
        // The scope guard restores the reader's limit even when a QVERIFY returns early.
        const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
        QImageReader::setAllocationLimit(8); // MB; the whole picture needs 14.6
        // Shows that a plain full-size decode fails under this limit.
        QVERIFY(QImage(path).isNull());
        Exercise e = ex("Photo", {10});
        e.steps[0].imagePath = path;
        QScopedPointer<ExerciseRunnerPanel> p(open({e}));
        clock->advance(0.3);
        RunnerImageView *view = p->content()->imageView;
        QVERIFY(view->isVisibleTo(p->window()));
        QTRY_VERIFY(!view->image().isNull());
        // The view's size in device pixels. The decoded width must not exceed its larger side.
        const QSize box = view->size() * view->devicePixelRatioF();
        QVERIFY2(view->image().width() <= std::max(box.width(), box.height()),
                 qPrintable(QStringLiteral("%1 wide for a view of %2").arg(view->image().width()).arg(box.width())));
    }

    // A step with a link waits for its browser window, also one the user closed with its own button.
    void browserStepWaits() {
        // No web engine in tests: a module that makes no page (the window offers the default browser).
        NoWebPages none;
        Exercise e = ex("Web", {2, 10});
        // The address has no scheme.
        e.steps[0].videoURL = QStringLiteral("127.0.0.1:9/video");
        QScopedPointer<ExerciseRunnerPanel> p(open({e}));
        clock->advance(0.3);
        QVERIFY(p->browser());
        QPointer<YouTubeBrowserWindow> b = p->browser()->localWindow(); // stand-in views: in this process
        QVERIFY(b);
        QCOMPARE(b->currentUrl().scheme(), QStringLiteral("https")); // "https://" put in front
        // Closing with the window's own button leaves it attached to the step, so the step keeps
        // waiting.
        b->close(); // the title-bar button: stays attached
        clock->advance(5);
        QCOMPARE(p->currentStep(), 0);
        // Five seconds would have ended the 2 s step, yet it stays with 0 left and no Ping has
        // sounded.
        QCOMPARE(p->remaining(), 0);
        QVERIFY(sound->played.isEmpty());
        p->skipStep();
        QCOMPARE(p->currentStep(), 1);
        // Moving to the next step detaches the browser window.
        QVERIFY(!p->browser());
        installWebViews(nullptr);
    }

    // Frames draw only what changed visibly: in a long phase the circle grows by a hundredth of a
    // pixel a frame and is drawn a few times a second; in a short one, at every frame.
    void breathingCircleDrawsOnlyVisibleChanges() {
        BreathingCircleView v;
        v.resize(200, 200);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        int paints = 0;
        EventCounter counter(&v, QEvent::Paint, &paints);
        auto paintsInASecond = [&](double phaseSecs) {
            v.animatePhase(BreathePhase::inhale, Qt::green, phaseSecs);
            // 0.46 of the phase is where the circle moves fastest, so it is the hardest case for
            // drawing less.
            clock->advance(phaseSecs * 0.46); // mid-phase, where the circle moves fastest
            QCoreApplication::processEvents();
            // Reset after the processEvents, so the paints from starting the phase are not
            // counted.
            paints = 0;
            // 30 frames of 33 ms make about one second.
            for (int i = 0; i < 30; ++i) {
                clock->advanceMs(33);
                QCoreApplication::processEvents();
            }
            return paints;
        };
        // A 120 s inhale must paint 1 to 6 times in that second. A 4 s inhale must paint at least
        // 15 times and more than three times as often.
        const int slow = paintsInASecond(120), quick = paintsInASecond(4);
        QVERIFY2(slow >= 1 && slow <= 6, qPrintable(QString::number(slow)));
        QVERIFY2(quick >= 15 && quick > 3 * slow, qPrintable(QString::number(quick)));
    }

    void breathingCircleGoesOnAfterAResize() {
        BreathingCircleView v;
        v.resize(200, 200);
        v.show();
        // An exhale over 10 s, starting at scale 1.0.
        v.animatePhase(BreathePhase::exhale, Qt::green, 10);
        QCOMPARE(v.shownScale(), 1.0);
        clock->advance(4);
        const double mid = v.shownScale();
        QVERIFY(mid < 1.0 && mid > 0.55);
        v.resize(300, 300);
        // A resize must keep the current scale and not restart the phase.
        QVERIFY(qAbs(v.shownScale() - mid) < 1e-9); // no jump back to 1.0
        clock->advance(9.2);
        // The phase ends at 0.55 after 0.92 × 10 = 9.2 s, counted from the resize.
        QVERIFY(qAbs(v.shownScale() - 0.55) < 1e-9); // the full 0.92 × 10 s counted from the resize
        // The radius is half the side minus 18: 150 − 18 = 132.
        QCOMPARE(v.circleRadius(), 300 / 2 - 18.0);
        // At 40 px the radius would be 20 − 18 = 2, so the 132 radius is kept.
        v.resize(40, 40); // too small: the old circle stays
        QCOMPARE(v.circleRadius(), 300 / 2 - 18.0);
    }
};

QTEST_MAIN(TstRunner)
#include "tst_runner.moc"

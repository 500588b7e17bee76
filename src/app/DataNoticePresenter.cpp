#include "app/DataNoticeAlert.h"

#include "platform/AtomicFile.h"
#include "platform/Background.h"
#include "platform/StoreLoader.h"
#include "ui/AlertDialog.h"
#include "ui/CommonAlerts.h"
#include "ui/Lang.h"
#include "ui/Page.h"
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

DataNoticePresenter::DataNoticePresenter(QWidget *window, QObject *parent)
    : QObject(parent), window_(window) {
    connect(&DataNotices::get(), &DataNotices::added, this, &DataNoticePresenter::schedule);
    // What was found before we existed (the database, the stores created at launch).
    if (DataNotices::get().hasPending()) schedule();
}

void DataNoticePresenter::schedule() {
    if (scheduled_ || stopped_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, &DataNoticePresenter::showPending);
}

void DataNoticePresenter::stop() {
    stopped_ = true;
    disconnect(&DataNotices::get(), nullptr, this, nullptr);
}

void DataNoticePresenter::showPending() {
    if (stopped_) return; // kept for the next start
    // What the stores still loading find belongs in the same alert. Shown from the event loop after
    // the stores are in: the pages waiting for the same moment redraw first.
    if (StoreLoader::get().loading()) {
        StoreLoader::get().whenIdle(
            this, [this] { QTimer::singleShot(0, this, &DataNoticePresenter::showPending); });
        return;
    }
    if (waitForWindow()) return;
    scheduled_ = false;
    const std::vector<DataNotice> notices = DataNotices::get().take();
    if (notices.empty()) return;
    show(notices);
}

// A modal alert holds the redraws of the pages behind it until it is answered: shown over a window
// whose page has not drawn yet, it leaves that page blank. The alert waits for the page to be drawn
// and the window painted with it. A window that is not shown has nothing to draw first; behind
// another modal window the page cannot draw before it is answered anyway; and a page that still has
// not drawn after a few paints (held by a drag) is not waited for any longer.
bool DataNoticePresenter::waitForWindow() {
    constexpr int kMostPaints = 8;
    const QWindow *handle = window_ ? window_->windowHandle() : nullptr;
    if (!handle || !window_->isVisible() || window_->isMinimized() || !handle->isExposed() ||
        QApplication::activeModalWidget() || paintsWaited_ >= kMostPaints) {
        paintsWaited_ = 0;
        return false;
    }
    const auto pages = window_->findChildren<Page *>();
    const bool drawing = std::any_of(pages.begin(), pages.end(),
                                     [](const Page *p) { return p->isVisible() && p->rebuildPending(); });
    if (!drawing && painted_) {
        paintsWaited_ = 0;
        return false;
    }
    painted_ = false;
    ++paintsWaited_;
    if (!watching_) {
        watching_ = true;
        window_->installEventFilter(this);
    }
    window_->update();
    return true;
}

bool DataNoticePresenter::eventFilter(QObject *watched, QEvent *e) {
    // The window paints while it handles this event: the alert comes after it.
    if (watched == window_ && e->type() == QEvent::UpdateRequest && watching_) {
        watching_ = false;
        window_->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            painted_ = true;
            showPending();
        });
    }
    return QObject::eventFilter(watched, e);
}

void DataNoticePresenter::show(const std::vector<DataNotice> &notices) {
    if (stopped_) return;
    // Shown from the event loop, never from a page's handler: the pages draw behind it (a window
    // opened from the tray while it waits for its answer shows its page, not a blank one).
    const Page::OutsidePagesGuard outside;
    const int chosen = Dialogs::get().alert(window_, unreadableDataAlert(notices));
    const std::vector<DataNotice> copies = savableCopies(notices);
    if (chosen < 1 || chosen > int(copies.size())) return;
    const DataNotice &copy = copies[size_t(chosen - 1)];
    const QString path = Dialogs::get().savePath(window_, saveCopyLabel(copy), keptCopyFileName(copy),
                                                 {QStringLiteral("JSON (*.json)")});
    // Cancelled: the notice comes back, its copies still to be had.
    if (path.isEmpty()) return show(notices);
    const QString gone = L::t({.en = "the copy is no longer in Mivo's data.",
                               .es = "la copia ya no está en los datos de Mivo.",
                               .de = "die Kopie ist nicht mehr in den Daten von Mivo.",
                               .fr = "la copie n'est plus dans les données de Mivo.",
                               .uk = "копії більше немає в даних Mivo.",
                               .pl = "kopii nie ma już w danych Mivo."});
    // Read and written on a worker: a copy may be tens of megabytes.
    Background::run<AtomicFile::WriteResult>(
        this,
        [read = Prefs::get().readLater(copy.keptAs), path, gone] {
            const std::optional<Prefs::Value> v = read();
            const auto *bytes = v ? std::get_if<QByteArray>(&*v) : nullptr;
            if (!bytes) return AtomicFile::WriteResult{false, gone};
            return AtomicFile::write(path, *bytes);
        },
        [this, notices, more = copies.size() > 1](AtomicFile::WriteResult r) {
            if (!r.ok) alertExportFailed(window_, r.error);
            if (!r.ok || more) show(notices);
        });
}

Dialogs::Alert SaveWaitNotice::alert(const QString &databasePath) {
    Dialogs::Alert a;
    a.title = L::t({.en = "Saving is waiting for another program",
                    .es = "El guardado espera a otro programa",
                    .de = "Speichern wartet auf ein anderes Programm",
                    .fr = "L'enregistrement attend un autre programme",
                    .uk = "Збереження чекає на іншу програму",
                    .pl = "Zapis czeka na inny program"});
    a.text =
        L::t({.en =
                  "Another program is using Mivo's data; your changes are kept and will be saved as soon as "
                  "it lets go. You can keep working.",
              .es = "Otro programa está usando los datos de Mivo; tus cambios se conservan y se guardarán en "
                    "cuanto los suelte. Puedes seguir trabajando.",
              .de = "Ein anderes Programm verwendet gerade die Daten von Mivo; deine Änderungen bleiben "
                    "erhalten und werden gespeichert, sobald es sie freigibt. Du kannst weiterarbeiten.",
              .fr = "Un autre programme utilise les données de Mivo ; tes modifications sont conservées et "
                    "seront enregistrées dès qu'il les libérera. Tu peux continuer à travailler.",
              .uk = "Інша програма зараз використовує дані Mivo; ваші зміни не втрачено, їх буде збережено, "
                    "щойно та програма звільнить дані. Можна працювати далі.",
              .pl = "Inny program używa danych Mivo; twoje zmiany są zachowane i zostaną zapisane, gdy tylko "
                    "je zwolni. Możesz dalej pracować."}) +
        QStringLiteral("\n\n") + databasePath;
    a.paths = {databasePath};
    return a;
}

SaveWaitNotice::SaveWaitNotice(Prefs &prefs, QWidget *window, QObject *parent)
    : QObject(parent), prefs_(prefs), window_(window) {
    connect(&prefs, &Prefs::saveWaiting, this, &SaveWaitNotice::update);
    // Waiting from the start (the database was locked when Mivo opened it): told once the loop runs.
    if (prefs.isSaveWaiting()) QTimer::singleShot(0, this, [this] { update(prefs_.isSaveWaiting()); });
}

SaveWaitNotice::~SaveWaitNotice() {
    delete dialog_;
}

QWidget *SaveWaitNotice::shown() const {
    return dialog_ && dialog_->isVisible() ? dialog_.data() : nullptr;
}

void SaveWaitNotice::stop() {
    stopped_ = true;
    if (dialog_) dialog_->hide(); // no event loop may run to delete it later
    update(false);
}

void SaveWaitNotice::update(bool waiting) {
    if (!waiting || stopped_) {
        if (dialog_) dialog_->deleteLater();
        dialog_ = nullptr;
        return;
    }
    if (dialog_) return;
    Dialogs::Alert a = alert(prefs_.path());
    a.warning = true;
    auto *d = new AlertDialog(a, window_);
    d->setObjectName(QStringLiteral("saveWaitNotice"));
    d->setWindowModality(Qt::NonModal);
    d->setAttribute(Qt::WA_ShowWithoutActivating);
    connect(d, &QDialog::finished, d, &QObject::deleteLater);
    dialog_ = d;
    d->show();
}

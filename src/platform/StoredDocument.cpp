/*
 * Follows one document's value under key_ in a Prefs: first the bytes held before writing, then,
 * once a write shows as a new version of the key, that version, the Prefs written to and the
 * value's size. Reads, splices and the commit state go to p with that recorded version, and give
 * nothing when isIn(p) fails. hold clears the version for a new write; forget clears everything.
 */
#include "platform/StoredDocument.h"

#include "platform/Prefs.h"
#include <QObject>
#include <utility>

bool StoredDocument::isCurrentIn(const Prefs &p) const {
    return isIn(p) && p.version(key_) == version_;
}

void StoredDocument::hold(QByteArray bytes) {
    held_ = std::move(bytes);
    version_.reset();
}

bool StoredDocument::spliceHeld(const std::vector<PrefsSplice> &splices) {
    return applySplices(held_, splices);
}

bool StoredDocument::tookWrite(Prefs &p, std::optional<quint64> before, qint64 size) {
    const auto now = p.version(key_);
    // No version means nothing is stored; an unchanged one means this write did not land.
    if (!now || (before && *now == *before)) return false;
    version_ = now;
    in_ = &p;
    size_ = size;
    return true;
}

std::optional<QByteArray> StoredDocument::handOver(Prefs &p, std::optional<quint64> before) {
    // The held bytes leave only when the write took; on failure they stay for another try.
    if (!tookWrite(p, before, held_.size())) return std::nullopt;
    return std::exchange(held_, QByteArray());
}

std::optional<quint64> StoredDocument::splice(Prefs &p, std::vector<PrefsSplice> splices) {
    if (!isIn(p)) return std::nullopt;
    // The size p gives the value it splices; -1 (never read back as written) when they do not fit.
    const qint64 size = splicedSize(size_, splices).value_or(-1);
    const auto now = p.spliceData(key_, *version_, std::move(splices));
    if (!now) return std::nullopt;
    // Version and size change only after spliceData succeeds, so a refused splice leaves both as
    // they were.
    version_ = now;
    size_ = size;
    return now;
}

std::optional<QByteArray> StoredDocument::readBack(const Prefs &p) const {
    if (!isIn(p)) return std::nullopt;
    auto bytes = p.dataAsWritten(key_, *version_);
    // A size of -1 from an unfit splice never matches, so such a value is never read back.
    if (!bytes || bytes->size() != size_) return std::nullopt;
    return bytes;
}

std::optional<QByteArray> StoredDocument::readRange(const Prefs &p, qint64 at, qint64 len) const {
    if (!isIn(p)) return std::nullopt;
    return p.readRange(key_, at, len, *version_);
}

std::function<std::optional<QByteArray>()> StoredDocument::readRangeLater(const Prefs &p, qint64 at,
                                                                          qint64 len) const {
    // A callable that gives nothing, so callers run it the same way either way.
    if (!isIn(p)) return [] { return std::optional<QByteArray>(); };
    return p.readRangeLater(key_, at, len, *version_);
}

std::function<std::optional<QByteArray>(qint64, qint64)> StoredDocument::readRangesLater(const Prefs &p) const {
    if (!isIn(p)) return [](qint64, qint64) { return std::optional<QByteArray>(); };
    return p.readRangesLater(key_, *version_);
}

std::optional<quint64> StoredDocument::committedUpTo(const Prefs &p) const {
    if (!isIn(p)) return std::nullopt;
    return p.committedUpTo(key_, *version_);
}

void StoredDocument::forget() {
    held_ = QByteArray();
    version_.reset();
    in_ = nullptr;
    size_ = 0;
}

QMetaObject::Connection StoredDocument::onReplaced(Prefs &p, const QObject *context,
                                                   std::function<void()> replaced) const {
    // The lambda keeps this and &p, so both must outlive the connection or context must go first;
    // the key and isIn(p) are checked when the signal comes, not now.
    return QObject::connect(&p, &Prefs::storedValueReplaced, context,
                            [this, &p, replaced = std::move(replaced)](const QString &key) {
                                if (key == key_ && isIn(p)) replaced();
                            });
}

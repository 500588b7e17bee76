// A note's rich text left where it lies: the note decoded without it, and the rich text read from
// there a stretch at a time, so that hundreds of megabytes of Base64 are never held whole.
#include "notes/NoteCodec.h"

#include "platform/RecordJson.h"
#include <algorithm>

namespace NoteCodec {
namespace {
// How much is read at a time: a multiple of four, so that a stretch of Base64 is whole groups.
constexpr qsizetype kStretch = 4 * 1024 * 1024;
// What the written form puts before the rich text's Base64. A '"' inside a string is always
// escaped, so these bytes can only be the member itself: the rows (whose cells hold rich text of
// their own) come after it.
const QByteArray kRichMember = QByteArrayLiteral(",\"bodyRTF\":\"");
} // namespace

QByteArray headOf(const QString &id) {
    QByteArray out("{\"id\":");
    RecordJson::appendString(out, id);
    return out;
}

std::optional<ReadAway> readAway(const ReadRange &read, qint64 from, qsizetype size, qsizetype least) {
    QByteArray rest;
    qsizetype searched = 0;         // rest before this holds no start of the member
    std::optional<qsizetype> start; // where the Base64 begins
    qsizetype letters = 0;
    bool inRich = false;
    bool escaped = false;
    for (qsizetype pos = 0; pos < size;) {
        const qsizetype n = std::min(kStretch, size - pos);
        const std::optional<QByteArray> got = read(from + pos, n);
        if (!got || got->size() != n) return std::nullopt;
        pos += n;
        QByteArrayView v(*got);
        while (!v.isEmpty()) {
            if (inRich) {
                const qsizetype end = v.indexOf('"');
                // An escape in the string (another program's JSON may write "\/") is no letter of
                // Base64: such a note is read whole, its string decoded as JSON.
                escaped = escaped || (end < 0 ? v : v.first(end)).contains('\\');
                letters += end < 0 ? v.size() : end;
                if (end < 0) break;
                v = v.sliced(end);
                inRich = false;
            } else if (!start) {
                const qsizetype was = rest.size();
                rest.append(v);
                const qsizetype at = rest.indexOf(kRichMember, searched);
                if (at < 0) {
                    searched = std::max<qsizetype>(0, rest.size() - kRichMember.size() + 1);
                    break;
                }
                start = at + kRichMember.size();
                v = v.sliced(*start - was);
                rest.truncate(*start);
                inRich = true;
            } else {
                rest.append(v);
                break;
            }
        }
    }
    if (inRich) return std::nullopt; // the string never ended
    if (!start || letters < least || escaped) {
        // No rich text, or a small one: read in after all, the note's bytes whole.
        if (start) {
            const std::optional<QByteArray> rich = read(from + *start, letters);
            if (!rich || rich->size() != letters) return std::nullopt;
            rest.insert(*start, *rich);
        }
        return ReadAway{std::move(rest), std::nullopt, {}};
    }
    auto held = decodeHeldWithoutRichText(rest, letters);
    if (!held) return std::nullopt;
    return ReadAway{QByteArray(), std::move(held), RichAt{*start, letters}};
}

std::function<QByteArray()> richStretches(ReadRange read, qint64 from, RichAt rich, QByteArray head,
                                          std::shared_ptr<RichRead> state) {
    struct Reading {
        Base64Stretches base64;
        qsizetype pos = 0;
        bool over = false;
    };
    auto r = std::make_shared<Reading>();
    // Each stretch may come from another snapshot of the stored value: what frames the rich text,
    // read last, tells whether the value was still the note's.
    const auto framed = [read, from, rich, head] {
        const auto at = [&](qint64 where, const QByteArray &expected) {
            const std::optional<QByteArray> got = read(from + where, expected.size());
            return got && *got == expected;
        };
        return at(0, head) && at(rich.at - kRichMember.size(), kRichMember) &&
               at(rich.at + rich.len, QByteArrayLiteral("\""));
    };
    const auto end = [r, state, framed](bool unreadable) {
        r->over = true;
        if (!framed())
            state->gone = true;
        else if (unreadable || !r->base64.whole())
            state->unreadable = true;
        return QByteArray();
    };
    return [read = std::move(read), from, rich, state, r, end]() -> QByteArray {
        if (r->over) return {};
        while (r->pos < rich.len) {
            const qsizetype n = std::min(kStretch, rich.len - r->pos);
            const std::optional<QByteArray> got = read(from + rich.at + r->pos, n);
            if (!got || got->size() != n) {
                r->over = true;
                state->gone = true;
                return {};
            }
            r->pos += n;
            std::optional<QByteArray> bytes = r->base64.feed(*got);
            if (!bytes) return end(true);
            if (!bytes->isEmpty()) return *bytes;
        }
        return end(false);
    };
}
} // namespace NoteCodec

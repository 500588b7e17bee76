#pragma once
#include "notes/Note.h"
#include "platform/SpooledBytes.h"
#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The savedNotes document kept encoded note by note. A note's bytes are exactly what encodeNotes()
// writes for it, so a document is the join '[' a ',' b … ']' of its notes' bytes, and a save copies
// the bytes of the notes that did not change. The same bytes are the form in which notes not in use
// are held: only what the list shows is decoded at load.
namespace NoteCodec {
// Where a row's bytes lie in its note's bytes.
struct RowSpan {
    qsizetype at = 0;
    qsizetype len = 0;
};

// Appends the note's JSON object. Row i is appended by row(out, i) when given (its bytes must be what
// encoding the row gives), else encoded; rows, when given, receives where each row went. bodyWritten,
// when given, runs once the body is in out and is not read again: a caller that owns the note may let
// go of the text there, before the rich text's Base64 is made.
void encodeNote(QByteArray &out, const Note &n,
                const std::function<void(QByteArray &out, size_t i)> &row = {},
                std::vector<RowSpan> *rows = nullptr, const std::function<void()> &bodyWritten = {});
// encodeNote(), given up when stop() holds: asked between stretches of the body (of kEncodeStretch
// characters) and between rows, never once bodyWritten has run. False when it gave up: out then holds
// a part of the note, and bodyWritten has not run.
inline constexpr qsizetype kEncodeStretch = 64 * 1024;
bool encodeNoteUnless(QByteArray &out, const Note &n, const std::function<bool()> &stop,
                      const std::function<void(QByteArray &out, size_t i)> &row = {},
                      std::vector<RowSpan> *rows = nullptr, const std::function<void()> &bodyWritten = {});
void encodeRow(QByteArray &out, const NoteRow &r);

// A text note's body and rich text written into its bytes by the caller as they are made (a long
// note's from its document, a stretch at a time): body appends the body's characters as its JSON
// string holds them (appendBodyChars), richText the rich text's Base64 (appendBase64Stretch) and says
// whether the note has rich text (what it appended is taken back when not). Each appends exactly what
// encodeNote() writes there for a note that holds them.
struct TextParts {
    std::function<void(QByteArray &out)> body;
    std::function<bool(QByteArray &out)> richText;
};
// Appends the note's JSON object with its body and rich text from text (n's own are not read).
void encodeNote(QByteArray &out, const Note &n, const TextParts &text);
// The characters of a stretch of a body as the body's JSON string holds them, for TextParts::body:
// the stretches' characters joined are the body's. A stretch that is not the last keeps a high
// surrogate at its end for the next one (text keeps what is not written), so a pair is never cut.
void appendBodyChars(QByteArray &out, QString &text, bool last);
// The Base64 of rich text handed over a stretch at a time, for TextParts::richText: whole groups of
// three bytes are taken from the front of bytes (all of them when last), so the stretches' Base64
// joined is that of the whole.
void appendBase64Stretch(QByteArray &out, QByteArray &bytes, bool last);
// A note's bytes (as encodeNote() wrote them for a note with was's head) with now's emoji, title and
// time stamps in place of was's: everything else, the text and rich text above all, stays byte for
// byte, and is not decoded. Equal to encoding the note anew with those fields. Nothing when the bytes
// do not begin and end as was's note does, or when now is another note (id, type, creation).
std::optional<QByteArray> withFields(QByteArray bytes, const NoteHead &was, const NoteHead &now);
// The same for bytes that may lie in a file: where only the last fields change (the head is the same),
// the bytes in memory after the file's are changed and the file is left as it is; else they are read whole.
std::optional<SpooledBytes> withFields(SpooledBytes bytes, const NoteHead &was, const NoteHead &now);

// A document decoded for the store: what the list needs of each note and the note's bytes.
struct Index {
    QByteArray doc;              // the document as encodeNotes() writes these notes
    std::vector<NoteHead> heads; // one per note, in order
    std::vector<RowSpan> spans;  // each note's bytes in doc
};
// The document under the strict rules of decodeNotes() (rows read leniently), without decoding any
// note's text, rich text or rows. When the bytes are not in the written form already (spaces, keys
// in another order, members the notes do not have, a row read leniently), doc holds them re-encoded.
// Nothing when the document is unreadable. Safe on any thread.
std::optional<Index> index(const QByteArray &bytes);

// One note decoded from its bytes as index() or encodeNote() wrote them, with its rows' spans.
struct Held {
    Note note;
    std::vector<RowSpan> rows;
};
std::optional<Held> decodeHeld(QByteArrayView bytes);
// The same for bytes the caller hands over: room for the parser's padding is made in their own
// buffer (a large one grows where it lies, nothing copied), so they are not copied whole for the
// parse, and a note without rows lets go of them (bytes is emptied) before its text is made: a text
// of tens of megabytes is not held three times over on its way in.
std::optional<Held> decodeHeldInPlace(QByteArray &bytes);

// Base64 handed over a stretch at a time, under the rules of the stored rich text: the standard
// letters, '=' only as the last one or two, a length that is a multiple of four.
class Base64Stretches {
public:
    // The bytes of the whole groups of four among the letters carried and these; nothing once what
    // came breaks the rules (and nothing more after that).
    std::optional<QByteArray> feed(QByteArrayView letters);
    // Whether everything that came was Base64 under the rules, no letter left over.
    bool whole() const { return !broken_ && carried_ == 0; }

private:
    bool group(const char *g, QByteArray &out);
    char carry_[4] = {};
    int carried_ = 0;
    bool ended_ = false; // a padded group came: it was the last
    bool broken_ = false;
};

// A note's bytes with the letters of its rich text's Base64 (base64Size of them) taken out, the
// member's string left empty: the note without its rich text, as decodeHeldInPlace() decodes the
// whole (bodyRTF is left empty: the caller knows where the rich text lies).
std::optional<Held> decodeHeldWithoutRichText(QByteArray &rest, qsizetype base64Size);

// Bytes [at, at + len) of where a note's bytes lie; nothing when they cannot be read.
using ReadRange = std::function<std::optional<QByteArray>(qint64 at, qint64 len)>;
// Where the letters of a note's rich text's Base64 lie in its bytes.
struct RichAt {
    qsizetype at = 0;
    qsizetype len = 0;
};
// The note whose size bytes lie from `from` on, read through read a stretch at a time: a rich text
// of at least least letters of Base64 is not read in (only walked over), so the note's bytes are
// never held whole. Then held is the note decoded without it (as decodeHeldInPlace() decodes the
// whole) and rich says where it lies; else bytes holds the note's bytes, read whole. Nothing when
// the bytes cannot be read, or are no note with its rich text left out.
struct ReadAway {
    QByteArray bytes;
    std::optional<Held> held;
    RichAt rich;
};
std::optional<ReadAway> readAway(const ReadRange &read, qint64 from, qsizetype size, qsizetype least);

// How reading a rich text where it lies ended: gone, the bytes read were not (all) the note's any
// more; unreadable, its Base64 broke the rules.
struct RichRead {
    bool gone = false;
    bool unreadable = false;
};
// The rich text lying at rich in the note whose bytes begin at `from` (with head, the start of the
// note's bytes as encodeNote() writes them), a stretch at a time, for RtfCodec::readStretches(). Once
// it is read, or breaks off, the note's head and the bytes around the Base64 are read again: bytes
// that are no longer the note's tell `gone`.
std::function<QByteArray()> richStretches(ReadRange read, qint64 from, RichAt rich, QByteArray head,
                                          std::shared_ptr<RichRead> state);
// What encodeNote() writes first for a note with this id.
QByteArray headOf(const QString &id);
} // namespace NoteCodec

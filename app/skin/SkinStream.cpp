/*
 * Packs the text of a skin into a byte stream, reads it back and fills the colours into its style
 * sheet. Packing runs ComposeSkinDocument, then WriteSkinStream; reading runs ReadSkinStream,
 * which checks the sizes before it unpacks and hands the text to ParseSkinDocument. Nothing but
 * the compiled patterns outlives a call.
 */
#include "app/skin/SkinStream.h"

#include <QRegularExpression>
#include <QtEndian>

namespace skin {
namespace {

constexpr char kMagic[] = "SarnovikSkin 1";
// A skin is a few kilobytes; refuse to let a damaged header ask for gigabytes.
constexpr quint32 kMaxDocumentSize = 16u * 1024u * 1024u;

// Shared by StyleSheet and ParseSkinDocument so that both agree on what a placeholder is. A name
// runs on as far as it can: @bg2 is never @bg followed by a 2.
const QRegularExpression& placeholderPattern() {
    static const QRegularExpression re(QStringLiteral("@([A-Za-z][A-Za-z0-9_]*)"));
    return re;
}

}  // namespace

QString TSkinDocument::StyleSheet() const {
    QString out;
    out.reserve(StyleTemplate.size());
    // One pass, and inserted colours are not scanned again. With bg as #102030, "color:@bg;" is
    // put together from "color:", "#102030" and ";".
    qsizetype last = 0;
    auto it = placeholderPattern().globalMatch(StyleTemplate);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(StyleTemplate).mid(last, m.capturedStart() - last);
        const auto found = Colors.constFind(m.captured(1));
        out += found != Colors.constEnd() ? *found : m.captured(0);
        last = m.capturedEnd();
    }
    out += QStringView(StyleTemplate).mid(last);
    return out;
}

QString TSkinDocument::Color(const QString& name, const QString& fallback) const {
    return Colors.value(name, fallback);
}

QByteArray ComposeSkinDocument(const QByteArray& colors, const QByteArray& styleSheet) {
    QByteArray doc(kMagic);
    doc += "\n[colors]\n";
    doc += colors;
    // ParseSkinDocument looks for the style header with a newline on both sides, so colours that
    // lack a final newline must get one.
    if (!doc.endsWith('\n')) doc += '\n';
    doc += "[style]\n";
    doc += styleSheet;
    return doc;
}

bool ParseSkinDocument(const QByteArray& text, TSkinDocument* out) {
    const QString doc = QString::fromUtf8(text);
    const qsizetype styleAt = doc.indexOf(QLatin1String("\n[style]\n"));
    if (!doc.startsWith(QLatin1String(kMagic) + QLatin1String("\n[colors]\n")) || styleAt < 0) return false;

    TSkinDocument result;
    // sizeof counts the terminating zero, hence the 1 taken off: 14 characters of magic and 10 of
    // header put the first colour line at index 24.
    const qsizetype colorsAt = qsizetype(sizeof kMagic - 1) + 10;  // after "\n[colors]\n"
    static const QRegularExpression colorLine(
        QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9_]*)\\s*=\\s*(#[0-9A-Fa-f]{6})\\s*$"));
    const auto lines = QStringView(doc).mid(colorsAt, styleAt - colorsAt).split(u'\n');
    for (QStringView line : lines) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;
        const auto m = colorLine.match(line.toString());
        if (!m.hasMatch()) return false;
        result.Colors.insert(m.captured(1), m.captured(2).toLower());
    }
    result.StyleTemplate = doc.mid(styleAt + 9);

    // Every colour the style sheet names must exist: a half-resolved sheet draws garbage.
    auto it = placeholderPattern().globalMatch(result.StyleTemplate);
    while (it.hasNext())
        if (!result.Colors.contains(it.next().captured(1))) return false;

    // Written only after every check has passed, so a failed parse leaves the caller's document as
    // it was. A null out just asks for the verdict.
    if (out) *out = std::move(result);
    return true;
}

QByteArray WriteSkinStream(const QByteArray& document) {
    const QByteArray packed = qCompress(document, 9);
    QByteArray stream(4, '\0');
    // The count includes the 4-byte size that qCompress puts before its data: 100 packed bytes
    // make a stream of 104.
    qToLittleEndian<quint32>(quint32(packed.size()), stream.data());
    stream += packed;
    return stream;
}

TSkinStreamResult ReadSkinStream(const QByteArray& stream) {
    TSkinStreamResult r;
    if (stream.size() < 4) {
        r.Status = TSkinStreamStatus::Short;
        return r;
    }
    const quint32 count = qFromLittleEndian<quint32>(stream.constData());
    // Compared in 64 bits so that a huge count cannot wrap. Spare bytes at the end are refused
    // just as missing ones are.
    if (qint64(count) != qint64(stream.size()) - 4) {
        r.Status = TSkinStreamStatus::WrongLength;
        return r;
    }
    const QByteArray packed = stream.mid(4);
    // qCompress output: 4-byte big-endian size, then a zlib stream.
    if (packed.size() < 5) {
        r.Status = TSkinStreamStatus::Short;
        return r;
    }
    // qUncompress sizes its buffer from this field, so the limit must be tested before the call.
    const quint32 expected = qFromBigEndian<quint32>(packed.constData());
    if (expected == 0 || expected > kMaxDocumentSize) {
        r.Status = TSkinStreamStatus::BadCompression;
        return r;
    }
    const QByteArray doc = qUncompress(packed);
    if (doc.isEmpty() || quint32(doc.size()) != expected) {
        r.Status = TSkinStreamStatus::BadCompression;
        return r;
    }
    if (!ParseSkinDocument(doc, &r.Document)) {
        r.Document = TSkinDocument{};
        r.Status = TSkinStreamStatus::BadDocument;
        return r;
    }
    r.Status = TSkinStreamStatus::Ok;
    return r;
}

const char* SkinStreamStatusName(TSkinStreamStatus status) {
    switch (status) {
        case TSkinStreamStatus::Ok:
            return "Ok";
        case TSkinStreamStatus::Short:
            return "Short";
        case TSkinStreamStatus::WrongLength:
            return "WrongLength";
        case TSkinStreamStatus::BadCompression:
            return "BadCompression";
        case TSkinStreamStatus::BadDocument:
            return "BadDocument";
    }
    return "?";
}

}  // namespace skin

#pragma once
// The skin stream: a 32-bit little-endian byte count, then that many bytes of
// qCompress'ed skin document. The document is UTF-8 text:
//
//   SarnovikSkin 1
//   [colors]
//   name=#rrggbb          (one a line, '#' lines are comments)
//   [style]
//   ...Qt style sheet, colours written as @name...
//
// Everything here is pure (QtCore only) so the build-time packer can use it too.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace skin {

enum class TSkinStreamStatus {
    Ok,
    Short,           // fewer than 4 bytes, or fewer bytes than qUncompress needs
    WrongLength,     // the byte count does not match the bytes that follow it
    BadCompression,  // the payload does not decompress
    BadDocument,     // it decompresses, but is not a skin document we can use
};

struct TSkinDocument {
    QMap<QString, QString> Colors;  // name -> "#rrggbb"
    QString StyleTemplate;          // style sheet with @name placeholders

    // The style sheet with every @name replaced by its colour. Unknown names are
    // left as they are (ParseSkinDocument rejects them, so a parsed document has none).
    QString StyleSheet() const;
    QString Color(const QString& name, const QString& fallback = QString()) const;
};

struct TSkinStreamResult {
    TSkinStreamStatus Status = TSkinStreamStatus::Short;
    TSkinDocument Document;
    bool ok() const { return Status == TSkinStreamStatus::Ok; }
};

// Builds the document text from the colours file and the style sheet source.
QByteArray ComposeSkinDocument(const QByteArray& colors, const QByteArray& styleSheet);

// Parses a decompressed document; false when it is not one.
bool ParseSkinDocument(const QByteArray& text, TSkinDocument* out);

// Document -> stream (compress, then put the little-endian count in front).
QByteArray WriteSkinStream(const QByteArray& document);

// Stream -> document. Never throws; a bad stream only yields a non-Ok status.
TSkinStreamResult ReadSkinStream(const QByteArray& stream);

const char* SkinStreamStatusName(TSkinStreamStatus status);

// The skin that ships with the program, packed at build time from skin.colors
// and skin.qss in this folder.
QByteArray DefaultSkinStream();

}  // namespace skin

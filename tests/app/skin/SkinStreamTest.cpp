/*
 * Checks the skin stream format from both ends: a little-endian count of four bytes, then a
 * payload whose own first four bytes are a big-endian expanded size. The refusal tests build a
 * stream, spoil one part and expect the status for that part. withCount sets the count apart from
 * the payload: wrong to try the length check, right to carry a damaged payload past it. The last
 * test skips the stream and expands a TSkinDocument directly.
 */
#include <gtest/gtest.h>

#include <QtEndian>

#include "app/skin/SkinStream.h"

using namespace skin;

namespace {

// The count is written as given and not compared with payload.size(), so a caller can make a
// stream whose length lies. In a true stream it covers the payload alone, not its own four bytes.
QByteArray withCount(quint32 count, const QByteArray& payload) {
    QByteArray s(4, '\0');
    qToLittleEndian<quint32>(count, s.data());
    return s + payload;
}

// Includes things a reader has to accept: a comment line, an empty line, and a colour in capitals
// that comes back as #ffffff.
QByteArray goodDocument() {
    return ComposeSkinDocument("window=#203040\ntext=#FFFFFF\n# comment\n\n",
                               "QWidget { background: @window; color: @text; }\n");
}

}  // namespace

TEST(SkinStream, DefaultSkinReads) {
    const QByteArray stream = DefaultSkinStream();
    // ASSERT ends the test on a stream of four bytes or fewer, since the next line reads four
    // bytes straight from constData().
    ASSERT_GT(stream.size(), 4);
    EXPECT_EQ(qFromLittleEndian<quint32>(stream.constData()), quint32(stream.size() - 4));
    const TSkinStreamResult r = ReadSkinStream(stream);
    ASSERT_EQ(r.Status, TSkinStreamStatus::Ok) << SkinStreamStatusName(r.Status);
    EXPECT_TRUE(r.Document.Colors.contains("window"));
    EXPECT_TRUE(r.Document.Colors.contains("panel"));
    const QString qss = r.Document.StyleSheet();
    EXPECT_FALSE(qss.isEmpty());
    EXPECT_FALSE(qss.contains(u'@')) << "every colour name resolved";
}

TEST(SkinStream, GoodStreamRoundTrips) {
    const TSkinStreamResult r = ReadSkinStream(WriteSkinStream(goodDocument()));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.Document.Colors.value("window"), "#203040");
    EXPECT_EQ(r.Document.Colors.value("text"), "#ffffff");
    EXPECT_EQ(r.Document.StyleSheet(), "QWidget { background: #203040; color: #ffffff; }\n");
}

TEST(SkinStream, LengthIsLittleEndian) {
    const QByteArray s = WriteSkinStream(goodDocument());
    const quint32 n = quint32(s.size() - 4);
    // char may be signed; without the uchar cast a byte of 0x80 or more would turn negative and
    // not equal its masked value.
    EXPECT_EQ(uchar(s[0]), n & 0xff);
    EXPECT_EQ(uchar(s[1]), (n >> 8) & 0xff);
    EXPECT_EQ(uchar(s[2]), (n >> 16) & 0xff);
    EXPECT_EQ(uchar(s[3]), (n >> 24) & 0xff);
}

TEST(SkinStream, ShortStreams) {
    EXPECT_EQ(ReadSkinStream({}).Status, TSkinStreamStatus::Short);
    // The size is passed because the text holds zero bytes; without it the array would end after
    // the first byte.
    EXPECT_EQ(ReadSkinStream(QByteArray("\x01\x00\x00", 3)).Status, TSkinStreamStatus::Short);
    // A count of 0 with nothing after it: consistent, but no skin in it.
    EXPECT_EQ(ReadSkinStream(withCount(0, {})).Status, TSkinStreamStatus::Short);
    // The count is right, but three bytes cannot hold the four-byte size that opens a payload, so
    // this is Short and not BadCompression.
    EXPECT_EQ(ReadSkinStream(withCount(3, "abc")).Status, TSkinStreamStatus::Short);
}

TEST(SkinStream, WrongLength) {
    const QByteArray good = WriteSkinStream(goodDocument());
    const quint32 n = quint32(good.size() - 4);
    const QByteArray payload = good.mid(4);
    EXPECT_EQ(ReadSkinStream(withCount(n + 1, payload)).Status, TSkinStreamStatus::WrongLength);
    EXPECT_EQ(ReadSkinStream(withCount(n - 1, payload)).Status, TSkinStreamStatus::WrongLength);
    EXPECT_EQ(ReadSkinStream(good.left(good.size() - 1)).Status, TSkinStreamStatus::WrongLength);
    EXPECT_EQ(ReadSkinStream(good + 'x').Status, TSkinStreamStatus::WrongLength);
    // In 32 bits, 0xFFFFFFFF plus the count's own four bytes wraps round to 3, so this also covers
    // a length sum that overflows.
    EXPECT_EQ(ReadSkinStream(withCount(0xFFFFFFFFu, payload)).Status, TSkinStreamStatus::WrongLength);
}

TEST(SkinStream, CorruptCompression) {
    const QByteArray good = WriteSkinStream(goodDocument());
    QByteArray flipped = good;
    // Bytes 0 to 3 are the count and 4 to 7 the expanded size. Both stay as they were, so only the
    // compressed data is wrong.
    for (qsizetype i = 10; i < flipped.size(); ++i) flipped[i] = char(~uchar(flipped[i]));
    EXPECT_EQ(ReadSkinStream(flipped).Status, TSkinStreamStatus::BadCompression);

    QByteArray garbage(64, '\x5a');
    EXPECT_EQ(ReadSkinStream(withCount(quint32(garbage.size()), garbage)).Status, TSkinStreamStatus::BadCompression);

    // A header that asks for gigabytes is refused before anything is allocated.
    QByteArray huge = good.mid(4);
    qToBigEndian<quint32>(0xFFFFFFF0u, huge.data());
    EXPECT_EQ(ReadSkinStream(withCount(quint32(huge.size()), huge)).Status, TSkinStreamStatus::BadCompression);

    // The size in the header does not match what comes out.
    QByteArray lying = good.mid(4);
    qToBigEndian<quint32>(qFromBigEndian<quint32>(lying.constData()) + 7, lying.data());
    // Pins the refusal only, not which status it gets.
    EXPECT_NE(ReadSkinStream(withCount(quint32(lying.size()), lying)).Status, TSkinStreamStatus::Ok);
}

TEST(SkinStream, NotASkinDocument) {
    // All three streams here are well formed as far as the compression goes, so the refusal comes
    // from the text: no document structure, then a template name without a colour, then a colour
    // value not in # form.
    EXPECT_EQ(ReadSkinStream(WriteSkinStream("just some text")).Status, TSkinStreamStatus::BadDocument);
    EXPECT_EQ(
        ReadSkinStream(WriteSkinStream(ComposeSkinDocument("window=#203040\n", "QWidget { color: @nope; }"))).Status,
        TSkinStreamStatus::BadDocument);
    EXPECT_EQ(ReadSkinStream(WriteSkinStream(ComposeSkinDocument("window=blue\n", "QWidget {}"))).Status,
              TSkinStreamStatus::BadDocument);
}

TEST(SkinStream, LongerColourNamesAreNotCutShort) {
    // Replacing @panel blindly would also hit the start of @panelBorder and leave #111111Border,
    // so a name has to be matched at its full length.
    TSkinDocument d;
    d.Colors = {{"panel", "#111111"}, {"panelBorder", "#222222"}};
    d.StyleTemplate = "a{x:@panel;y:@panelBorder}";
    EXPECT_EQ(d.StyleSheet(), "a{x:#111111;y:#222222}");
}

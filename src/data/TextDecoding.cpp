/*
 * Guesses a file's encoding from its bytes and supplies the decoder for it. EncodingCensus is fed
 * the file in order, piece by piece, and its answers hold for what it has seen so far, so the
 * whole file goes through add() before encoding() is asked. The caller then strips markLength()
 * bytes and decodes the rest, as DecodeText does for bytes in memory.
 */
#include "TextDecoding.h"

#include <algorithm>

namespace {

// The length of the valid UTF-8 sequence at bytes[i], 0 when it is invalid,
// -1 when it may continue past the end.
int sequenceLength(QByteArrayView bytes, qsizetype i)
{
    const auto b = [&](qsizetype k) { return uchar(bytes[k]); };
    const uchar lead = b(i);
    int length = 0;
    // The second byte has a narrower range after four leads: E0 and F0 would allow overlong forms,
    // ED surrogates, F4 code points above U+10FFFF.
    uchar low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        // Reached only while the bytes so far are valid, so a broken sequence at the end is
        // invalid, not cut.
        if (i + k >= bytes.size())
            return -1;
        const uchar c = b(i + k);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

} // namespace

void EncodingCensus::add(QByteArrayView piece)
{
    // Collected up to three bytes, since a mark may be split over pieces.
    if (m_start.size() < 3)
        m_start += piece.first(std::min<qsizetype>(piece.size(), 3 - m_start.size()));
    QByteArray joined;
    QByteArrayView bytes = piece;
    if (!m_carry.isEmpty()) {
        joined = m_carry + piece.toByteArray();
        m_carry.clear();
        bytes = joined;
    }
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (uchar(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const int length = sequenceLength(bytes, i);
        if (length < 0) {
            // At most three bytes, put in front of the next piece.
            m_carry = bytes.sliced(i).toByteArray();
            return;
        }
        if (length == 0) {
            // Moves on one byte only, so a valid sequence starting right after is still found.
            ++m_invalid;
            ++i;
        } else {
            ++m_multiByte;
            i += length;
        }
    }
}

int EncodingCensus::markLength() const
{
    if (m_start.startsWith("\xEF\xBB\xBF"))
        return 3;
    if (m_start.startsWith("\xFF\xFE") || m_start.startsWith("\xFE\xFF"))
        return 2;
    return 0;
}

TextEncoding EncodingCensus::encoding() const
{
    if (m_start.startsWith("\xEF\xBB\xBF"))
        return TextEncoding::Utf8;
    if (m_start.startsWith("\xFF\xFE"))
        return TextEncoding::Utf16LE;
    if (m_start.startsWith("\xFE\xFF"))
        return TextEncoding::Utf16BE;
    // Read as UTF-8, GB18030 text gives about nine invalid sequences to one
    // valid one; a UTF-8 file with a few stray bytes gives the opposite.
    const qint64 invalid = m_invalid + (m_carry.isEmpty() ? 0 : 1);
    // With 2 invalid sequences, 8 valid ones give UTF-8 and 7 give GB18030. Plain ASCII has none
    // of either and is UTF-8.
    if (invalid == 0 || m_multiByte >= 4 * invalid)
        return TextEncoding::Utf8;
    return TextEncoding::Gb18030;
}

QStringDecoder DecoderFor(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf16LE:
        return QStringDecoder(QStringConverter::Utf16LE);
    case TextEncoding::Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE);
    case TextEncoding::Gb18030: {
        QStringDecoder gb18030("GB18030");
        // Whether Qt knows GB18030 depends on how it was built and on the platform.
        if (gb18030.isValid())
            return gb18030;
        return QStringDecoder(QStringConverter::Latin1);
    }
    case TextEncoding::Utf8:
        break;
    }
    return QStringDecoder(QStringConverter::Utf8);
}

QString DecodeText(QByteArrayView bytes)
{
    EncodingCensus census;
    census.add(bytes);
    QStringDecoder decoder = DecoderFor(census.encoding());
    return decoder.decode(bytes.sliced(census.markLength()));
}

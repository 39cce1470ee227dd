// Windows-1251 through Qt's converters.
#include "TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr char Codepage[] = "windows-1251";
}

// A fresh converter for each call means no state or error carries over from one text to the next.
QString FromWindows1251(std::string_view bytes) {
    QStringDecoder decode(Codepage);
    Q_ASSERT(decode.isValid());
    return decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToWindows1251(const QString &text) {
    QStringEncoder encode(Codepage);
    Q_ASSERT(encode.isValid());
    const QByteArray bytes = encode(text);
    return bytes.toStdString();
}

bool IsStorable(const QString &text) {
    QStringEncoder encode(Codepage);
    // The encoder works lazily: storing its result in a QByteArray is what runs the conversion, so
    // hasError must come after it.
    const QByteArray bytes = encode(text);
    return !encode.hasError();
}

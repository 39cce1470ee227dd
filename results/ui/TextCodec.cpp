// Windows-1251 through Qt's converters.
#include "TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "Invariant.h"

namespace results {

QString FromWindows1251(std::string_view bytes) {
    QStringDecoder decode(Windows1251);
    base::Expect(decode.isValid(), "Qt to decode Windows-1251");
    // The length goes along because a string_view need not end in a null byte; a null inside it is
    // decoded too.
    return decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToWindows1251(const QString &text) {
    QStringEncoder encode(Windows1251);
    base::Expect(encode.isValid(), "Qt to encode Windows-1251");
    const QByteArray bytes = encode(text);
    return bytes.toStdString();
}

bool IsStorable(const QString &text) {
    QStringEncoder encode(Windows1251);
    // Encoding runs only on conversion to QByteArray, so this otherwise unread variable is what
    // sets the error flag tested next.
    const QByteArray bytes = encode(text);
    return !encode.hasError();
}

}  // namespace results

// Registration of the shipped fonts from the program's resources.
#include "Fonts.h"

#include <QFontDatabase>
#include <QResource>
#include <QStringList>

namespace {

// Uses the resource bytes in place (they are stored uncompressed), so no copy is made.
QString Register(const QString &path) {
    const QResource resource(path);
    Q_ASSERT(resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression);
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
    const int id = QFontDatabase::addApplicationFontFromData(data);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    Q_ASSERT(!families.isEmpty());
    return families.value(0);
}

}  // namespace

const Fonts &AppFonts() {
    static const Fonts fonts = [] {
        Fonts f;
        f.display = Register(QStringLiteral(":/fonts/display-regular.ttf"));
        Register(QStringLiteral(":/fonts/display-bold.ttf"));
        f.sans = Register(QStringLiteral(":/fonts/sans-regular.ttf"));
        Register(QStringLiteral(":/fonts/sans-bold.ttf"));
        return f;
    }();
    return fonts;
}

QFont PixelFont(const QString &family, int pixelSize, bool bold) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Registration of the shipped fonts from the program's resources.
#include "Fonts.h"

#include <QFontDatabase>
#include <QResource>
#include <QStringList>

#include "Invariant.h"

namespace {

// Uses the resource bytes in place (they are stored uncompressed), so no copy is made.
QString Register(const QString &path) {
    const QResource resource(path);
    // The bytes go to Qt as they lie in the resource, so a compressed font would not be readable
    // as one.
    base::Expect(resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression,
                 "a font stored uncompressed in the program");
    // fromRawData only points at the bytes; they belong to the program's resources, not to the
    // local QResource, and so outlast this function.
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
    const int id = QFontDatabase::addApplicationFontFromData(data);
    // A font that Qt rejects gets the id -1, which has no families, so the check below catches
    // that too.
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    base::Expect(!families.isEmpty(), "a font Qt can use");
    return families.value(0);
}

}  // namespace

const Fonts &AppFonts() {
    // The static's initialiser runs on the first call only, which keeps the fonts from being
    // registered twice.
    static const Fonts fonts = [] {
        Fonts f;
        f.display = Register(QStringLiteral(":/fonts/display-regular.ttf"));
        // The family name of a bold file is dropped: PixelFont asks for bold through the regular
        // file's family.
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

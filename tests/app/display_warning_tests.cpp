// The installed Qt's X and Wayland support still give the warnings of a lost connection the program ends on.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTest>

#include <dlfcn.h>
#include <link.h>

#include "LostDisplay.h"

namespace {

// The paths of the shared objects this process has loaded.
QSet<QString> LoadedObjects() {
    QSet<QString> paths;
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<QSet<QString> *>(data)->insert(QFile::decodeName(info->dlpi_name));
            return 0;
        },
        &paths);
    return paths;
}

}  // namespace

class DisplayWarningTests : public QObject {
    Q_OBJECT
private slots:
    void theWarningIsInQtsSupport_data();
    void theWarningIsInQtsSupport();
};

void DisplayWarningTests::theWarningIsInQtsSupport_data() {
    QTest::addColumn<QString>("plugins");
    QTest::addColumn<QString>("package");
    QTest::addColumn<QByteArray>("warning");
    QTest::newRow("X11") << QStringLiteral("libqxcb*.so") << QStringLiteral("libqt6gui6")
                         << QByteArray(LostX11Warning);
    QTest::newRow("Wayland") << QStringLiteral("libqwayland*.so") << QStringLiteral("qt6-wayland")
                             << QByteArray(LostWaylandWarning);
}

// Qt's platform plugins of the window system, with the libraries they load, hold a string that starts
// with the text the program matches: Qt gives the warning from there when the connection breaks. A Qt
// whose warning says something else fails here, not on a player whose display went away.
void DisplayWarningTests::theWarningIsInQtsSupport() {
    QFETCH(QString, plugins);
    QFETCH(QString, package);
    QFETCH(QByteArray, warning);
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    const QStringList found = platforms.entryList({plugins}, QDir::Files);
    if (found.isEmpty())
        QSKIP(qPrintable(QStringLiteral("Qt's support of this window system is not installed (on Debian, ") +
                         package + QStringLiteral(")")));
    const QSet<QString> before = LoadedObjects();
    for (const QString &plugin : found)
        QVERIFY2(dlopen(QFile::encodeName(platforms.filePath(plugin)).constData(), RTLD_LAZY | RTLD_LOCAL),
                 dlerror());
    const QSet<QString> loaded = LoadedObjects() - before;
    // As a C string of its own: the start of the warning's format string.
    const QByteArray wanted = QByteArray(1, '\0') + warning;
    bool given = false;
    for (const QString &object : loaded) {
        QFile file(object);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(object));
        given = given || file.readAll().contains(wanted);
    }
    QVERIFY2(given, qPrintable(found.join(QStringLiteral(", ")) + QStringLiteral(" and what they load (") +
                               QStringList(loaded.values()).join(QStringLiteral(", ")) +
                               QStringLiteral(") give no warning that starts \"") +
                               QString::fromLatin1(warning) + QStringLiteral("\"")));
}

QTEST_GUILESS_MAIN(DisplayWarningTests)
#include "display_warning_tests.moc"

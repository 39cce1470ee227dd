// The installed Qt's Wayland support still gives the warning of a lost connection that the program ends on.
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

#include "LostWayland.h"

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

class WaylandWarningTests : public QObject {
    Q_OBJECT
private slots:
    void theWarningIsInQtsWaylandSupport();
};

// Qt's Wayland platform plugins, with the libraries they load, hold a string that starts with the text
// the program matches: Qt gives the warning from there when the connection breaks. A Qt whose warning says
// something else fails here, not on a player whose compositor went away.
void WaylandWarningTests::theWarningIsInQtsWaylandSupport() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    const QStringList plugins = platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files);
    if (plugins.isEmpty())
        QSKIP("Qt's Wayland support is not installed (on Debian, qt6-wayland)");
    const QSet<QString> before = LoadedObjects();
    for (const QString &plugin : plugins)
        QVERIFY2(dlopen(QFile::encodeName(platforms.filePath(plugin)).constData(), RTLD_LAZY | RTLD_LOCAL),
                 dlerror());
    const QSet<QString> loaded = LoadedObjects() - before;
    // As a C string of its own: the warning's format string.
    const QByteArray warning = QByteArray(1, '\0') + LostWaylandWarning;
    bool found = false;
    for (const QString &object : loaded) {
        QFile file(object);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(object));
        found = found || file.readAll().contains(warning);
    }
    QVERIFY2(found, qPrintable(plugins.join(QStringLiteral(", ")) + QStringLiteral(" and what they load (") +
                               QStringList(loaded.values()).join(QStringLiteral(", ")) +
                               QStringLiteral(") give no warning that starts \"") +
                               QLatin1String(LostWaylandWarning) + QStringLiteral("\"")));
}

QTEST_GUILESS_MAIN(WaylandWarningTests)
#include "wayland_warning_tests.moc"

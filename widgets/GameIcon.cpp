// The game's icon from the images built into the program.
#include "GameIcon.h"

#include <QSize>
#include <QString>

#include "zorvandika_resources.h"

QIcon GameIcon() {
    QIcon icon;
    for (const int size : zorvandika::resources::iconSizes())
        icon.addFile(QStringLiteral(":/icons/zorvandika-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The typefaces shipped inside the program, so it looks the same on every machine.
#pragma once

#include <QFont>
#include <QString>

// Registers the shipped fonts once; later calls return the same families.
struct Fonts {
    QString display;  // the tiles and the logo
    QString sans;     // every other text
};
const Fonts &AppFonts();

// A font of the given family at a pixel size, the way the windows declare them.
QFont PixelFont(const QString &family, int pixelSize, bool bold);

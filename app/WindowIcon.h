#pragma once
// The window's own icon, drawn as app/quarlex.svg shows it: the build needs
// no image plugin for it and the desktop entry's icon stays the one source.
#include <QIcon>

QIcon quarlexIcon();

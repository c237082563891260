#pragma once
// The samples folder and a file's bytes, as the window tests read them.
#include <QByteArray>
#include <QFile>
#include <QString>

inline const QString kSamples = QStringLiteral(QUARLEX_SAMPLES);

// "<unreadable>" when the file cannot be read, so that a comparison fails.
inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

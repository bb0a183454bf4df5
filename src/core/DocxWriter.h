#pragma once

#include <QByteArray>
#include <QString>

// A word-processor document written by the program itself (Office Open XML,
// the .docx format every current word processor opens): an empty first
// paragraph, a paragraph holding one picture, then one paragraph of text,
// right to left and justified, its line breaks kept.
namespace DocxWriter {

struct Document {
    QByteArray picture;        // PNG or JPEG bytes
    QString pictureType;       // "png" or "jpeg"
    int pictureWidth = 0;      // pixels; the picture keeps this aspect ratio
    int pictureHeight = 0;
    QString text;              // CR LF, LF or CR separate its lines
};

// The whole .docx file.
QByteArray build(const Document &document, QString *error = nullptr);

// The first of "base.ext", "base (2).ext", "base (3).ext" ... that does not
// exist in the folder.
QString freeName(const QString &folder, const QString &base, const QString &extension);

// Writes the document into the folder under the first free name (see
// freeName): an earlier document, which may hold the user's edits, is never
// overwritten. The file is written under a temporary name and renamed into
// place, so a failed write leaves no file behind. Returns the path, or an
// empty text with *error.
QString writeNew(const QString &folder, const QString &base, const Document &document,
                 QString *error = nullptr);

} // namespace DocxWriter

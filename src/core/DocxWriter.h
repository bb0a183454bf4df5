#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A word-processor document written by the program itself (Office Open XML,
// the .docx format every current word processor opens): the profile report
// as a document the clinician can edit and sign. The clinic's header (with
// its logo when one is given), the examinee's identity as a table, the
// chart picture, the lines naming incomplete scales, the interpretation one
// paragraph per line of its text, room for the clinician's note, a line for
// name, signature and date, and the clinic's address and contact details.
// Every paragraph runs right to left and justified; Persian text is written
// with the Persian yeh and keheh. The program's Persian font can be embedded
// (obfuscated, as the format prescribes) so the document looks the same on a
// machine that lacks it.
namespace DocxWriter {

struct Picture {
    QByteArray bytes;          // PNG or JPEG bytes
    QString type;              // "png" or "jpeg"
    int width = 0;             // pixels; the picture keeps this aspect ratio
    int height = 0;
};

struct EmbeddedFont {
    QString family;            // the family name inside the font files
    QByteArray regular;        // TrueType bytes; empty: not embedded
    QByteArray bold;
};

struct Document {
    QString clinicName;
    QString subtitle;
    Picture logo;                                  // empty: no logo
    QList<QPair<QString, QString>> identity;       // caption, value: the identity table
    Picture picture;                               // the chart
    QStringList incompleteScales;                  // one line per parent; empty when none
    QString text;                                  // the interpretation: CR LF, LF or CR end its paragraphs
    QString noteCaption;                           // heading of the room left for the clinician's note
    QStringList signatureCaptions;                 // name, signature, date
    QString clinicAddress;
    QString clinicDetails;                         // CR LF separated lines
    EmbeddedFont font;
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

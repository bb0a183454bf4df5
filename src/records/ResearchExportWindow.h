#pragma once

#include "scoring/ResearchExport.h"

#include <QString>

#include <functional>

class QWidget;

// The examinee browser's "خروجي پژوهشي" button: asks where to save (CSV, or
// SPSS data when the file ends in .sav), exports the examinees the grid shows
// now (its filter) off the window's thread with a progress bar that can
// cancel, and says what was written or why nothing was. codeWord is the
// clinic's word for the examinee code, the head of the first column.
//
// Returns at once; done (when given) is called once the user has been told,
// with the data file's path, or an empty text when nothing was written. An
// owner closed meanwhile stops the export and waits for it (done is then not
// called). While one export runs, the button starts no second one.
void exportResearch(QWidget *owner, const ExaminationFilter &filter, const QString &codeWord = QString(),
                    std::function<void(const QString &written)> done = {});

#pragma once

#include "scoring/ResearchExport.h"

#include <QString>

class QWidget;

// The examinee browser's "خروجي پژوهشي" button: asks where to save (CSV, or
// SPSS data when the file ends in .sav), exports
// the examinees the grid shows now (its filter) with a progress bar that can
// cancel, and says what was written or why nothing was. codeWord is the
// clinic's word for the examinee code, the head of the first column.
// Returns the data file's path, or an empty text when nothing was written.
QString exportResearch(QWidget *owner, const ExaminationFilter &filter, const QString &codeWord = QString());

#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// "معرفي پرسشنامه": a fixed page that introduces the questionnaire, its
// purpose, its reliability and what its total score means.
class Frmravansanji : public QDialog
{
    Q_OBJECT
public:
    explicit Frmravansanji(QWidget *parent = nullptr);

    // False when the theme selection could not be read: the window must not
    // open, and loadError() says which file and why.
    bool isLoaded() const { return m_themed; }
    QString loadError() const { return m_loadError; }

    QFrame *Frame1 = nullptr;        // the coloured page
    QLabel *SkinLabel2 = nullptr;    // title
    QLabel *SkinLabel4 = nullptr;    // purpose and the schemas covered
    QLabel *SkinLabel5 = nullptr;    // reliability and validity
    QLabel *SkinLabel1 = nullptr;    // how the total is made
    QLabel *SkinLabel3 = nullptr;    // the low band
    QLabel *SkinLabel6 = nullptr;    // the high band
    QLabel *SkinLabel7 = nullptr;    // hidden copy of the high band
    QPushButton *Command1 = nullptr; // "خروج" (Esc)

private:
    bool m_themed = false;
    QString m_loadError;
};

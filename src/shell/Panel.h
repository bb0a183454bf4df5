#pragma once

#include <QFrame>
#include <QRect>

// A panel of the main window: a framed area lying hidden over the home
// screen until the menu opens it. Each panel keeps its own controls and its
// own rules; the main window only decides which panel stands open.
class Panel : public QFrame
{
    Q_OBJECT
public:
    // place: where the panel stands on the main window, in twips.
    Panel(QWidget *parent, const char *name, const QRect &place);

protected:
    // Shows the panel at its place, above whatever it covers.
    void showInPlace();

private:
    QRect m_place;
};

#include "shell/Panel.h"

#include "widgets/Twips.h"

Panel::Panel(QWidget *parent, const char *name, const QRect &place) : QFrame(parent), m_place(place)
{
    setObjectName(QLatin1String(name));
    setProperty("veloraPanel", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    hide();
    Twips::place(this, m_place.x(), m_place.y(), m_place.width(), m_place.height());
}

void Panel::showInPlace()
{
    Twips::place(this, m_place.x(), m_place.y(), m_place.width(), m_place.height());
    show();
    raise();
}
